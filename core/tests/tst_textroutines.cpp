/*
 * Checks helpers for elapsed time, IP addresses, file extensions and text replacement, and a
 * function that deletes a list of files and folders. The text helpers run from tables: a function
 * ending in _data fills the rows, and Qt Test calls its partner once per row to fetch the columns
 * by name and compare one result. The deletion tests put real files into a temporary profile, call
 * DeleteFileList, then look at the disk, the dialog log and a count of progress starts. The
 * progress recorder and the scripted dialogs must exist before the call whose behaviour they
 * watch.
 */
#include <QDir>
#include <QFile>
#include <QTest>

#include "CSHFileOp.h"
#include "ScriptedDialogs.h"
#include "TempProfile.h"
#include "WebPrepText.h"

using namespace WebPrepModule;

namespace {

// Records whether a file operation showed its progress window.
class RecordingProgress final : public FileOpProgress {
public:
    // The object registers its own address, so it has to outlive the file operations of its test.
    // The destructor passes null, as otherwise a later test would run with a pointer to a dead
    // stack object.
    RecordingProgress() { CSHFileOp::SetProgress(this); }
    ~RecordingProgress() override { CSHFileOp::SetProgress(nullptr); }
    // Start is the one call that leaves a trace, so a count of 0 after an operation means that no
    // progress display was begun.
    void Start(const QString&, int, QWidget*) override { ++starts; }
    bool Step(int, const QString&) override { return true; }
    void Finish() override {}
    int starts = 0;
};

// QFile::write returns the number of bytes taken, or -1, so a short or failed write compares
// unequal to the size. The folder must already exist, since opening a file does not create it. The
// QFile closes on return, which puts the data on disk before the caller goes on.
bool WriteFile(const QString& path, const QByteArray& data = "x") {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace

// Qt Test finds the private slots through the meta-object and pairs a test with its table by name,
// so both halves of a pair have to be renamed together.
class tst_TextRoutines : public QObject {
    Q_OBJECT
private slots:
    void formatElapsedTime_data();
    void formatElapsedTime();
    void isIPAddress_data();
    void isIPAddress();
    void extensionAfterFirstDot_data();
    void extensionAfterFirstDot();
    void fileType_data();
    void fileType();
    void replaceText_data();
    void replaceText();
    void deleteFileListRemovesFoldersSilently();
    void deleteFileListReportsWhatItCannotDelete();
    void deleteFileListTakesNamesLiterally();
    void deleteFileListEmptyDoesNothing();
};

// The input counts tenths of a second. Negative input gives zero, part seconds are cut, and hours
// take at least two digits without wrapping at a day.
void tst_TextRoutines::formatElapsedTime_data() {
    QTest::addColumn<int>("tenths");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << 0 << "00:00:00";
    QTest::newRow("negative") << -50 << "00:00:00";
    QTest::newRow("under a second") << 9 << "00:00:00";
    QTest::newRow("12.5 seconds") << 125 << "00:00:12";
    QTest::newRow("one minute") << 600 << "00:01:00";
    QTest::newRow("one hour") << 36000 << "01:00:00";
    QTest::newRow("tenth dropped") << 36001 << "01:00:00";
    // 35999 tenths are 3599.9 seconds. Rounding would give 01:00:00, so this row tells cutting
    // from rounding.
    QTest::newRow("tenth short of an hour") << 35999 << "00:59:59";
    // The sum is 1224000 + 10200 + 367 = 1234567 tenths; the last 7 tenths are dropped.
    QTest::newRow("34:17:36.7") << (34 * 36000 + 17 * 600 + 367) << "34:17:36";
    QTest::newRow("hundred hours keep digits") << (123 * 36000 + 5 * 600 + 70) << "123:05:07";
}

void tst_TextRoutines::formatElapsedTime() {
    QFETCH(int, tenths);
    QFETCH(QString, expected);
    QCOMPARE(FormatElapsedTime(tenths), expected);
}

// An address is four parts of digits, none above 255. Text from a slash on is ignored, while a
// port makes the entry fail.
void tst_TextRoutines::isIPAddress_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("expected");
    QTest::newRow("plain") << "192.168.0.1" << true;
    QTest::newRow("with path") << "192.168.0.1/index.htm" << true;
    QTest::newRow("leading zeros") << "010.1.2.3" << true;
    QTest::newRow("blanks around a part") << " 10 .1.2.3" << true;
    QTest::newRow("fourth above 255") << "192.168.0.256" << false;
    QTest::newRow("first above 255") << "300.1.1.1" << false;
    QTest::newRow("three parts") << "192.168.0" << false;
    QTest::newRow("five parts") << "192.168.0.1.5" << false;
    QTest::newRow("port") << "192.168.0.1:80" << false;
    QTest::newRow("empty fourth") << "192.168.0." << false;
    QTest::newRow("four digits") << "192.168.0.1234" << false;
    QTest::newRow("empty part") << "192..0.1" << false;
    QTest::newRow("words") << "www.example.com" << false;
    QTest::newRow("word part") << "a.b.c.1" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_TextRoutines::isIPAddress() {
    QFETCH(QString, entry);
    QFETCH(bool, expected);
    QCOMPARE(IsIPAddress(entry), expected);
}

// The first dot is looked for in the name after the last slash, and an absent dot gives an empty
// result.
void tst_TextRoutines::extensionAfterFirstDot_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two dots") << "archive.tar.gz"
                              << "tar.gz";
    QTest::newRow("none") << "README"
                          << "";
    QTest::newRow("leading dot") << ".profile"
                                 << "profile";
    QTest::newRow("trailing dot") << "name."
                                  << "";
    QTest::newRow("empty") << ""
                           << "";
    // Searching the whole path would stop at the dot of .local and return everything from
    // "local/share" on.
    QTest::newRow("dot in the data folder counts for nothing")
        << "/home/u/.local/share/Wendrin/WebPages/example/a.jpg"
        << "jpg";
    QTest::newRow("dotted folder below the site folder")
        << "/home/u/.local/share/Wendrin/WebPages/example/v1.2/archive.tar.gz"
        << "tar.gz";
    QTest::newRow("path to a name without a dot") << "/home/u/.local/README"
                                                  << "";
}

void tst_TextRoutines::extensionAfterFirstDot() {
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(GetExtensionAfterFirstDot(name), expected);
}

// Here the last dot of the name decides, so email.mime.html gives html where the first-dot rule
// would give mime.html. Letter case is kept, as the HTM row shows.
void tst_TextRoutines::fileType_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("dotted name") << "/d/WebPages/python/library/email.mime.html"
                                 << "html";
    QTest::newRow("version number") << "/d/WebPages/python/whatsnew/3.11.html"
                                    << "html";
    QTest::newRow("dotted folder") << "/home/u/.local/share/Wendrin/WebPages/v1.2/README"
                                   << "";
    QTest::newRow("archive") << "/d/WebPages/a/archive.tar.gz"
                             << "gz";
    // Upper-casing a sharp s yields two letters, so a position found in an upper-cased copy would
    // be one off in the original text.
    QTest::newRow("sharp s") << "/d/WebPages/a/stra\u00dfe.html"
                             << "html";
    QTest::newRow("dot file") << "/d/WebPages/a/.htaccess"
                              << "htaccess";
    QTest::newRow("name alone") << "index.HTM"
                                << "HTM";
    // After the final slash the name is empty, and the dot of a.b belongs to a folder.
    QTest::newRow("folder") << "/d/WebPages/a.b/"
                            << "";
}

void tst_TextRoutines::fileType() {
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(GetFileType(path), expected);
}

void tst_TextRoutines::replaceText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("expected");
    QTest::newRow("not found") << "hello"
                               << "xyz"
                               << "q" << BinaryCompare << "hello";
    // The result "baba" holds a new "ab" at index 1, made of two replacements side by side. It
    // must stay as it is.
    QTest::newRow("same length") << "abab"
                                 << "ab"
                                 << "ba" << BinaryCompare << "baba";
    QTest::newRow("longer") << "a.b.c"
                            << "."
                            << "::" << BinaryCompare << "a::b::c";
    // Matches at 0, 3 and 6 go, at both ends and in the middle, leaving 8 - 6 = 2 characters.
    QTest::newRow("shorter") << "xxaxxbxx"
                             << "xx"
                             << "" << BinaryCompare << "ab";
    QTest::newRow("case counts") << "AB ab"
                                 << "ab"
                                 << "X" << BinaryCompare << "AB X";
    QTest::newRow("any case") << "AB ab"
                              << "ab"
                              << "X" << TextCompare << "X X";
    // Matching resumes behind a match, so four letters give matches at 0 and 2, not three
    // overlapping ones.
    QTest::newRow("no overlap") << "aaaa"
                                << "aa"
                                << "b" << BinaryCompare << "bb";
    // Searching the inserted text again would find a new "a" each time and never end.
    QTest::newRow("replacement not searched again") << "aa"
                                                    << "a"
                                                    << "aa" << BinaryCompare << "aaaa";
    QTest::newRow("same length not searched again") << "ab"
                                                    << "a"
                                                    << "a" << BinaryCompare << "ab";
    // An empty search text matches nowhere, so the text comes back unchanged.
    QTest::newRow("empty find") << "abc"
                                << ""
                                << "x" << BinaryCompare << "abc";
    QTest::newRow("empty text") << ""
                                << "a"
                                << "b" << BinaryCompare << "";
}

void tst_TextRoutines::replaceText() {
    QFETCH(QString, text);
    QFETCH(QString, find);
    QFETCH(QString, replacement);
    QFETCH(int, mode);
    QFETCH(QString, expected);
    QCOMPARE(ReplaceText(text, find, replacement, mode), expected);
}

// A folder with nested content and a loose file go in one call, without a question, a message or a
// progress start.
void tst_TextRoutines::deleteFileListRemovesFoldersSilently() {
    TempProfile profile;
    ScriptedDialogs dialogs; // any question or message fails the test
    RecordingProgress progress;
    const QString site = profile.dataFolder() + QStringLiteral("/WebPages/example");
    QVERIFY(QDir().mkpath(site + QStringLiteral("/docs/sub")));
    QVERIFY(WriteFile(site + QStringLiteral("/index.html")));
    QVERIFY(WriteFile(site + QStringLiteral("/docs/sub/a.gif")));
    const QString loose = profile.dataFolder() + QStringLiteral("/loose.txt");
    QVERIFY(WriteFile(loose));
    // This file lies beside the site folder, so it shows that the deletion stays within the
    // entries named.
    const QString kept = profile.dataFolder() + QStringLiteral("/WebPages/other.txt");
    QVERIFY(WriteFile(kept));

    DeleteFileList({site, loose});

    QVERIFY(!QFileInfo::exists(site));
    QVERIFY(!QFileInfo::exists(loose));
    QVERIFY(QFileInfo::exists(kept));
    QCOMPARE(progress.starts, 0);
    QVERIFY(dialogs.log().isEmpty());
}

void tst_TextRoutines::deleteFileListReportsWhatItCannotDelete() {
    TempProfile profile;
    ScriptedDialogs dialogs;
    dialogs.expectMsgBox(QStringLiteral("Cannot delete gone.txt"));
    const QString present = profile.dataFolder() + QStringLiteral("/present.txt");
    QVERIFY(WriteFile(present));

    // The missing file comes first on purpose: the present one is reached only if the failure does
    // not end the loop.
    DeleteFileList({profile.dataFolder() + QStringLiteral("/gone.txt"), present});

    QVERIFY(dialogs.allConsumed());
    QVERIFY(!QFileInfo::exists(present)); // the rest is still deleted
}

// A question mark is a wildcard in file patterns. Read as one, the name would also match
// page.php-id=1 and, with letter case ignored, PAGE.PHP_ID=1. The third kept name differs at the
// dot, which an unescaped regular expression takes for any character.
void tst_TextRoutines::deleteFileListTakesNamesLiterally() {
    TempProfile profile;
    ScriptedDialogs dialogs; // any question or message fails the test
    const QString site = profile.dataFolder() + QStringLiteral("/WebPages/example");
    const QString query = site + QStringLiteral("/page.php?id=1");
    const QStringList kept = {site + QStringLiteral("/page.php-id=1"),
                              site + QStringLiteral("/PAGE.PHP_ID=1"),
                              site + QStringLiteral("/pageXphp?id=1")};
    QVERIFY(QDir().mkpath(site));
    QVERIFY(WriteFile(query));
    for (const QString& path : kept) {
        QVERIFY(WriteFile(path));
    }
    DeleteFileList({query});
    QVERIFY(!QFileInfo::exists(query));
    for (const QString& path : kept) {
        // The path is given as the message because a bare failure inside the loop would not tell
        // which file went missing.
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    }
    QVERIFY(dialogs.log().isEmpty());
}

// An empty list must return before any dialog or progress display comes up.
void tst_TextRoutines::deleteFileListEmptyDoesNothing() {
    ScriptedDialogs dialogs;
    RecordingProgress progress;
    DeleteFileList({});
    QVERIFY(dialogs.log().isEmpty());
    QCOMPARE(progress.starts, 0);
}

QTEST_MAIN(tst_TextRoutines)
#include "tst_textroutines.moc"
