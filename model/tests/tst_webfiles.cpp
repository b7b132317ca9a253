/*
 * Checks the counters WebFiles keeps for each file type and the texts that FormatListNumber and
 * FormatGeneralDate give. Entries are reached by a key that ignores case or by a position starting
 * at 1, and the tests change them through the pointers handed out. Texts that depend on the system
 * locale are built from that same locale.
 */
#include <QLocale>
#include <QTest>

#include "ListFormat.h"
#include "WebFiles.h"
#include "WebPrepText.h"

// Run statistics by file type, and how counts appear in lists.
class tst_WebFiles : public QObject {
    Q_OBJECT
private slots:
    void builtFromProjectTypes_data();
    void builtFromProjectTypes();
    void lookupIgnoresCaseAndFallsBackToOther();
    void keysAndPositions();
    void totalsCountOnlyWrittenFiles();
    void listNumbers_data();
    void listNumbers();
    void generalDate();
};

void tst_WebFiles::builtFromProjectTypes_data() {
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("no types selected") << QStringList{} << QStringList{"Other"};
    // The catch-all is added after the project's own types, so their positions match the project's
    // order.
    QTest::newRow("in the project's order")
        << QStringList{"html", "gif", "zip"} << QStringList{"html", "gif", "zip", "Other"};
    // The first spelling is kept and later ones are dropped, leaving jpg at position 1 and gif at
    // 2.
    QTest::newRow("same type in another case once")
        << QStringList{"jpg", "JPG", "gif"} << QStringList{"jpg", "gif", "Other"};
    // The project's own entry then serves as the catch-all, so there is no second one and its
    // spelling stays lower-case.
    QTest::newRow("a type named like the catch-all")
        << QStringList{"other"} << QStringList{"other"};
}

void tst_WebFiles::builtFromProjectTypes() {
    QFETCH(QStringList, types);
    QFETCH(QStringList, entries);
    const WebFiles files = WebFiles::ForFileTypes(types);
    QStringList seen;
    for (const WebFile& f : files) {
        seen << f.FileType;
    }
    QCOMPARE(seen, entries);
    QCOMPARE(files.Count(), entries.size());
    QVERIFY(files.Item(WebFiles::OtherKey()));
}

void tst_WebFiles::lookupIgnoresCaseAndFallsBackToOther() {
    WebFiles files = WebFiles::ForFileTypes({"html", "gif"});
    QVERIFY(files.Item("html"));
    QCOMPARE(files.Item("html")->FileType, QStringLiteral("html"));
    // These are pointers, so equality means the very same entry and not just equal contents.
    QCOMPARE(files.Item("Html"), files.Item("HTML"));
    // Item gives null for an unknown type, while ItemOrOther falls back to the catch-all.
    QVERIFY(!files.Item("zip"));
    QCOMPARE(files.ItemOrOther("zip"), files.Item("OTHER"));
    QCOMPARE(files.ItemOrOther(""), files.Item("OTHER"));
    QCOMPARE(files.ItemOrOther("GIF"), files.Item("gif"));
    // The type is read from the name as it stands: a letter that grows when
    // upper-cased (sharp s becomes "SS") shifts nothing.
    const QString name = QStringLiteral("/d/WebPages/de/stra\u00dfe.html");
    QCOMPARE(files.ItemOrOther(WebPrepModule::GetFileType(name).toUpper()), files.Item("html"));
    QCOMPARE(files.ItemOrOther(WebPrepModule::GetFileType(name)), files.Item("html"));
    // A selected type holding such a letter is found under the type as written, as the
    // news run looks it up and as the web run reads it from an address.
    WebFiles german = WebFiles::ForFileTypes({QStringLiteral("stra\u00dfe")});
    QVERIFY(german.ItemOrOther(QStringLiteral("stra\u00dfe")));
    QCOMPARE(german.ItemOrOther(QStringLiteral("stra\u00dfe"))->FileType,
             QStringLiteral("stra\u00dfe"));
    // Upper-casing turns both this spelling and the stored one into STRASSE, so they still meet
    // although the sharp s was left alone here.
    QCOMPARE(german.ItemOrOther(QStringLiteral("STRA\u00dfE"))->FileType,
             QStringLiteral("stra\u00dfe"));

    // A project without types counts every file under "Other".
    WebFiles none = WebFiles::ForFileTypes({});
    WebFile* other = none.ItemOrOther("html");
    QVERIFY(other);
    // Counting through the returned pointer has to change the stored entry, which is the only one
    // and so sits at position 1.
    other->FilesWritten += 1;
    QCOMPARE(none.Item(1)->FilesWritten, 1);
}

void tst_WebFiles::keysAndPositions() {
    WebFiles files;
    WebFile a;
    a.FileType = "a";
    WebFile b;
    b.FileType = "b";
    WebFile c;
    c.FileType = "c";
    // The key is separate from FileType: this entry has type a under key A, and the next one tries
    // to take the same key in lower case.
    files.Add(a, "A");
    files.Add(b, "a"); // key already present: ignored
    files.Add(c, "");  // no key: reachable by position only
    QCOMPARE(files.Count(), 2);
    // b was ignored, so c takes position 2.
    QCOMPARE(files.Item(2)->FileType, QStringLiteral("c"));
    QVERIFY(!files.Item(""));
    // Positions run from 1 to Count(); both sides beyond that give null.
    QVERIFY(!files.Item(0));
    QVERIFY(!files.Item(3));

    // An entry handed out stays put while others are added.
    WebFile* first = files.Item("A");
    // Fifty more entries, with keys 0 to 49, would make a container that stores them in one block
    // move them, leaving the pointer dangling.
    for (int i = 0; i < 50; ++i) {
        files.Add(WebFile{}, QString::number(i));
    }
    QCOMPARE(first, files.Item(1));

    // Removing an unknown key or position does nothing, so the count stays at 2 + 50 = 52.
    files.Remove("missing");
    files.Remove(99);
    QCOMPARE(files.Count(), 52);
    // Finds the entry added as A, and c moves up to position 1.
    files.Remove("a");
    QCOMPARE(files.Item(1)->FileType, QStringLiteral("c"));
    // Takes c, which has no key and can only be removed by position. The fifty numbered entries
    // remain.
    files.Remove(1);
    QVERIFY(!files.Item("A"));
    QCOMPARE(files.Count(), 50);
}

void tst_WebFiles::totalsCountOnlyWrittenFiles() {
    WebFiles files = WebFiles::ForFileTypes({"html"});
    WebFile* html = files.Item("HTML");
    html->FilesWritten = 2;
    html->BytesWritten = 3'000'000'000LL; // beyond 32 bits
    // Discarded files must stay out of both totals: 2 + 1 = 3 files, not 10.
    html->FilesDiscarded = 7;
    html->BytesDiscarded = 900;
    WebFile* other = files.Item("OTHER");
    other->FilesWritten = 1;
    // The sum, 5000000000, is too large even for an unsigned 32-bit number, so the total itself
    // has to be 64 bits wide.
    other->BytesWritten = 2'000'000'000LL;
    QCOMPARE(files.TotalFilesWritten(), 3);
    QCOMPARE(files.TotalBytesWritten(), 5'000'000'000LL);
}

void tst_WebFiles::listNumbers_data() {
    // Taken from the system, since the separator may be a comma, a point or a space.
    const QString sep = QLocale::system().groupSeparator();
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero shows nothing") << qint64(0) << QString();
    QTest::newRow("below a thousand") << qint64(999) << QStringLiteral("999");
    QTest::newRow("grouped") << qint64(1234567) << "1" + sep + "234" + sep + "567";
    QTest::newRow("64-bit") << qint64(5'000'000'000LL)
                            << "5" + sep + "000" + sep + "000" + sep + "000";
}

void tst_WebFiles::listNumbers() {
    QFETCH(qint64, value);
    QFETCH(QString, text);
    QCOMPARE(FormatListNumber(value), text);
}

void tst_WebFiles::generalDate() {
    const QLocale locale = QLocale::system();
    const QDate day(2024, 3, 5);
    // A time of exactly midnight is left out and the date stands alone.
    QCOMPARE(FormatGeneralDate(QDateTime(day, QTime(0, 0))),
             locale.toString(day, QLocale::ShortFormat));
    const QString withTime = FormatGeneralDate(QDateTime(day, QTime(14, 3, 9)));
    QVERIFY(withTime.startsWith(locale.toString(day, QLocale::ShortFormat) + " "));
    // The hour is not checked, as 14 may appear as 2 on a twelve-hour clock. Seconds have to be
    // shown.
    QVERIFY2(withTime.contains("03") && withTime.contains("09"), qPrintable(withTime));
    // An invalid date gives an empty text.
    QCOMPARE(FormatGeneralDate(QDateTime()), QString());
}

QTEST_GUILESS_MAIN(tst_WebFiles)
#include "tst_webfiles.moc"
