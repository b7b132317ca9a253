/*
 * Posts yEnc articles to a loopback news server, lets a real news run fetch them, and looks at
 * what the run left behind. The tests follow one path: NewsRunFixture supplies the server, the
 * profile and the catalogue, the posts go into one group, and the run is started while a
 * ScriptedDialogs catches its message boxes. Articles have to be posted and the group selected
 * before the run starts. Between them the tests judge the attachment folder, the article file, the
 * rows of Articles and GroupHeaders, and the notes of the run.
 */
#include <QDir>
#include <QSqlQuery>
#include <QSslSocket>
#include <QTest>

#include "NewsRunFixture.h"
#include "ScriptedDialogs.h"
#include "Settings.h"
#include "TestTls.h"
#include "mMail.h"

// yEnc posts fetched by a news run from a loopback news server: single files
// and posts of parts (served in any order), decoded byte for byte, or refused
// whole when a check fails.
class tst_NewsYEnc : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls the _data slot first, then runs the slot of the same name once for each row,
    // so a column added there needs a QFETCH of the same name and type in the test.
    void postsDecoded_data();
    void postsDecoded();
    void badPartRefused_data();
    void badPartRefused();
    void postOverTls_data();
    void postOverTls();
};

namespace {

// The name also goes into the Message-IDs that badPartRefused writes by hand, so it has to stay
// plain ASCII without blanks.
const QByteArray kGroup = "alt.binaries.yenc";

// The parts of data as a poster sends them: part k of count, with its range.
QList<QByteArray> yEncParts(const QByteArray& data, const QString& name, int count) {
    QList<QByteArray> parts;
    // Rounded up, so that count steps cover all the data: 40000 bytes in 3 parts give a step of
    // 13334 and the ranges 1-13334, 13335-26668 and 26669-40000. Rounding down would lose the last
    // byte. A count of 0 would divide by zero.
    const qint64 step = (data.size() + count - 1) / count;
    for (int k = 1; k <= count; ++k) {
        // Ranges count from 1 and include both ends, as a yEnc =ypart line states them. The cap on
        // the end makes the last part the short one.
        const qint64 begin = (k - 1) * step + 1;
        const qint64 end = qMin<qint64>(k * step, data.size());
        parts << mMail::YEncEncode(data, name, k, count, begin, end);
    }
    return parts;
}

} // namespace

void tst_NewsYEnc::postsDecoded_data() {
    QTest::addColumn<int>("parts");        // 0: a single-part post
    // The length of this list is also the number of headers expected to be read, which is why the
    // single-part rows hold one entry although its value is not used.
    QTest::addColumn<QList<int>>("order"); // the part served as article 1, 2, ...
    QTest::addColumn<QString>("name");     // name= of the post
    QTest::addColumn<QString>("kept");     // the attachment's name
    QTest::addColumn<QByteArray>("subject");

    QTest::newRow("single part") << 0 << QList<int>{0} << "pic.bin"
                                 << "pic.bin" << QByteArray("\"pic.bin\" yEnc (1/1)");
    // Two things are asked of one name: the path in front of it is dropped, and the encoded word
    // is turned into its letters.
    QTest::newRow("single part, name with a path and an encoded word")
        << 0 << QList<int>{0} << "../../=?UTF-8?B?w6TDtsO8?=.bin"
        << QString::fromUtf8("äöü.bin") << QByteArray("\"x.bin\" yEnc (1/1)");
    // The [1/2] in front is a counter that has nothing to do with the three parts; the part stands
    // after yEnc, where %1 is filled in for each article.
    QTest::newRow("three parts, served out of order")
        << 3 << QList<int>{3, 1, 2} << "Archive.rar"
        << "Archive.rar" << QByteArray("[1/2] - \"Archive.rar\" yEnc (%1/3)");
    QTest::newRow("five parts, served backwards")
        << 5 << QList<int>{5, 4, 3, 2, 1} << "Backup.7z"
        << "Backup.7z" << QByteArray("\"Backup.7z\" yEnc (%1/5) 40 KB");
}

// The attachment is the posted file byte for byte; the article keeps the
// text around the encoded data; every header of the post is read.
void tst_NewsYEnc::postsDecoded() {
    QFETCH(int, parts);
    QFETCH(QList<int>, order);
    QFETCH(QString, name);
    QFETCH(QString, kept);
    QFETCH(QByteArray, subject);
    NewsRunFixture f;
    QVERIFY(f.ok);
    const qint32 g = f.addGroup(*f.a, f.siteA, kGroup);
    const QByteArray data = Payload(40000, 5);
    const QByteArray before = "Posted by a friend.\r\n";
    const QByteArray after = "-- \r\nsignature\r\n";
    if (parts == 0) {
        f.post(*f.a, kGroup, 1, subject, before + mMail::YEncEncode(data, name) + after);
    } else {
        const QList<QByteArray> encoded = yEncParts(data, name, parts);
        for (int i = 0; i < order.size(); ++i) {
            const int k = order.at(i);
            // The leading text travels with part 1 and the signature with the last part, whichever
            // articles those are. In the order 3, 1, 2 the signature comes in article 1 and the
            // greeting in article 2, so the text has to be joined by part and not by article
            // number.
            const QByteArray body = (k == 1 ? before : QByteArray()) + encoded.at(k - 1) +
                                    (k == parts ? after : QByteArray());
            f.post(*f.a, kGroup, i + 1, QString::fromLatin1(subject).arg(k).toLatin1(), body);
        }
    }
    f.selectGroup("news.site-a.test", QString::fromLatin1(kGroup));
    {
        ScriptedDialogs dialogs;
        QVERIFY(f.run());
        QVERIFY2(dialogs.messages().isEmpty(), qPrintable(dialogs.messages().join("; ")));
    }
    // Comparing the whole list also proves that no second file, such as one for a single part, was
    // left in the folder.
    QCOMPARE(QDir(f.attachments()).entryList(QDir::Files), QStringList{kept});
    QCOMPARE(NewsRunFixture::readAll(f.attachments() + QLatin1Char('/') + kept), data);
    const QStringList rows =
        f.column("SELECT ArticleFileName FROM Articles WHERE NewsGroupID = ?", {g});
    // However many articles carried the post, it makes one row, and the file of that row holds the
    // text with the encoded blocks taken out.
    QCOMPARE(rows.size(), 1);
    QCOMPARE(NewsRunFixture::readAll(rows.first()), before + after);
    const QStringList read =
        f.column("SELECT Read FROM GroupHeaders WHERE NewsGroupID = ?", {g});
    QCOMPARE(read, QStringList(QList<QString>(order.size(), QStringLiteral("1"))));
}

void tst_NewsYEnc::badPartRefused_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("unattended");
    QTest::addColumn<QString>("check"); // what the person is told failed
    QTest::newRow("a data byte of part 2 changed")
        << "data" << false << "the CRC of part 2 of 3 did not match";
    QTest::newRow("part 2 states a wrong size")
        << "size" << false << "part 2 of 3 is not of the size it states";
    QTest::newRow("every part states a wrong CRC of the file")
        << "crc32" << false << "the CRC of the whole file did not match";
    QTest::newRow("a scheduled run tells nobody")
        << "data" << true << "the CRC of part 2 of 3 did not match";
}

// A post that fails a check: no file, no row, every header unread, and the
// notes (and, in a run started by hand, a box) name the post and what failed.
// Once the post is mended the next run keeps it, under the name the refused
// decode did not take.
void tst_NewsYEnc::badPartRefused() {
    QFETCH(QString, damage);
    QFETCH(bool, unattended);
    QFETCH(QString, check);
    NewsRunFixture f;
    QVERIFY(f.ok);
    const qint32 g = f.addGroup(*f.a, f.siteA, kGroup);
    const QByteArray data = Payload(30000, 9);
    const QList<QByteArray> encoded = yEncParts(data, QStringLiteral("Broken.rar"), 3);
    // The damage goes into this copy; encoded stays whole and is served as the mended post further
    // down.
    QList<QByteArray> posted = encoded;
    if (damage == "data") {
        // One data byte of part 2 changed: its line stays a valid yEnc line.
        QByteArray& bad = posted[1];
        // The first line end after =ypart closes that header line. Adding 10 skips the line end
        // and eight data characters, so the ninth is overwritten. The choice between a and b makes
        // sure that the character really changes.
        const qsizetype at = bad.indexOf("\r\n", bad.indexOf("=ypart")) + 10;
        bad[at] = bad.at(at) == 'a' ? 'b' : 'a';
    } else if (damage == "size") {
        QByteArray& bad = posted[1];
        // The searched text is 11 characters long, so the digit lands in front of the number: a
        // stated size of 10000 becomes 110000, while the data stays as it was.
        const qsizetype at = bad.indexOf("=yend size=") + 11;
        bad.insert(at, '1');
    } else {
        // The text crc32= also occurs inside pcrc32=, the CRC of a part, so the search runs from
        // the end to reach the CRC of the file. The parts still pass one by one, and the failure
        // shows only when the file is whole.
        for (QByteArray& part : posted) {
            part.replace(part.lastIndexOf("crc32=") + 6, 8, "12345678");
        }
    }
    f.post(*f.a, kGroup, 1, "\"Broken.rar\" yEnc (3/3)", posted.at(2));
    f.post(*f.a, kGroup, 2, "\"Broken.rar\" yEnc (2/3)", posted.at(1));
    f.post(*f.a, kGroup, 3, "\"Broken.rar\" yEnc (1/3)", posted.at(0));
    f.selectGroup("news.site-a.test", QString::fromLatin1(kGroup));
    // The message names the subject without its part marker, so it stands for the whole post and
    // not for one of its three articles.
    const QString told = "The post \"\"Broken.rar\" yEnc\" was passed over: its yEnc attachment "
                         "Broken.rar failed its checks (" +
                         check + "); nothing of it was kept.";
    {
        ScriptedDialogs dialogs;
        dialogs.allowAnyMsgBox();
        QVERIFY(f.run([unattended](NewsRetrievalRun& run) { run.Unattended = unattended; }));
        // The exact list shows that a run started by hand tells the person once, not once for each
        // part.
        QCOMPARE(dialogs.messages(), unattended ? QStringList() : QStringList{told});
    }
    QVERIFY2(f.lastNotes.contains(told), qPrintable(f.lastNotes.join("\n")));
    // Hidden files are listed too, so a temporary file with a leading dot would not go unnoticed.
    QCOMPARE(QDir(f.attachments()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(QDir(f.profile->dataFolder() + "/Usenet").entryList(QDir::Files), QStringList());
    QCOMPARE(f.column("SELECT \"Index\" FROM Articles WHERE NewsGroupID = ?", {g}),
             QStringList());
    QCOMPARE(
        f.column("SELECT Read FROM GroupHeaders WHERE NewsGroupID = ? ORDER BY ArticleNumber", {g}),
        (QStringList{"0", "0", "0"}));

    // The whole parts go out under the article numbers used before: part 1 is article 3, part 3 is
    // article 1. They are added at the server alone, since the three header rows of the first run
    // are still in the catalogue, unread.
    for (int k = 1; k <= 3; ++k) {
        f.a->addArticle(kGroup, 4 - k,
                        "From: poster@site-a.test\r\nSubject: \"Broken.rar\" yEnc (" +
                            QByteArray::number(k) + "/3)\r\nMessage-ID: <" +
                            QByteArray::number(4 - k) + "." + kGroup + "@site.test>\r\n\r\n" +
                            encoded.at(k - 1));
    }
    f.selectGroup("news.site-a.test", QString::fromLatin1(kGroup));
    {
        ScriptedDialogs dialogs;
        QVERIFY(f.run());
    }
    QCOMPARE(QDir(f.attachments()).entryList(QDir::Files), QStringList{"Broken.rar"});
    QCOMPARE(NewsRunFixture::readAll(f.attachments() + "/Broken.rar"), data);
    QCOMPARE(f.column("SELECT Read FROM GroupHeaders WHERE NewsGroupID = ? ORDER BY ArticleNumber",
                      {g}),
             (QStringList{"1", "1", "1"}));
}

void tst_NewsYEnc::postOverTls_data() {
    QTest::addColumn<bool>("badPart");
    QTest::newRow("parts out of order") << false;
    QTest::newRow("one part with a bad CRC") << true;
}

// The same over the loopback server's TLS mode, on a port above 255: a post
// of four parts served out of order decoded byte for byte, or refused whole.
void tst_NewsYEnc::postOverTls() {
    QFETCH(bool, badPart);
    if (!TestTls::Get().ok()) {
        QSKIP(qPrintable("No test certificate could be made (" + TestTls::Get().error +
                         "), so yEnc over TLS is not tested here."));
    }
    if (!QSslSocket::supportsSsl()) {
        QSKIP("Qt has no TLS backend here, so yEnc over TLS is not tested.");
    }
    NewsRunFixture f;
    QVERIFY(f.ok);
    // Stored before the run starts, so that the run can check the server's certificate against the
    // authority that the test made.
    Settings::SaveSetting("Network", "CAFile", TestTls::Get().caFile);
    LoopbackNntpServer secure;
    secure.requireLogon("reader", "s3cret");
    secure.setLogonRequiredFirst(true);
    QVERIFY(f.serveSecureSiteB(secure, 8563));
    const qint32 g = f.addGroup(secure, f.siteB, kGroup);
    const QByteArray data = Payload(50000, 3);
    QList<QByteArray> encoded = yEncParts(data, QStringLiteral("Secure.iso"), 4);
    if (badPart) {
        // Index 2 is part 3, the one that the expected message names.
        QByteArray& bad = encoded[2];
        const qsizetype at = bad.indexOf("\r\n", bad.indexOf("=ypart")) + 10;
        bad[at] = bad.at(at) == 'a' ? 'b' : 'a';
    }
    // Article 1 brings part 2, article 2 part 4, article 3 part 1 and article 4 part 3, so a
    // damaged part 3 is the last to be served.
    const QList<int> order{2, 4, 1, 3};
    for (int i = 0; i < order.size(); ++i) {
        const int k = order.at(i);
        f.post(secure, kGroup, i + 1,
               "[2/5] - \"Secure.iso\" yEnc (" + QByteArray::number(k) + "/4)",
               encoded.at(k - 1));
    }
    f.selectGroup("news.site-b.test", QString::fromLatin1(kGroup));
    {
        ScriptedDialogs dialogs;
        if (badPart) {
            // The text stops before the closing words that badPartRefused compares in full.
            dialogs.expectMsgBox(QStringLiteral(
                "The post \"[2/5] - \"Secure.iso\" yEnc\" was passed over: its yEnc attachment "
                "Secure.iso failed its checks (the CRC of part 3 of 4 did not match)"));
        }
        QVERIFY(f.run());
        QVERIFY(dialogs.allConsumed());
    }
    // One handshake means that the whole run, from logon to the last part, used a single TLS
    // connection.
    QCOMPARE(secure.tlsHandshakeCount(), 1);
    const QString read =
        f.column("SELECT Read FROM GroupHeaders WHERE NewsGroupID = ? ORDER BY ArticleNumber", {g})
            .join(QLatin1Char(','));
    if (badPart) {
        QCOMPARE(QDir(f.attachments()).entryList(QDir::Files), QStringList());
        QCOMPARE(read, QStringLiteral("0,0,0,0"));
        QVERIFY2(f.lastNotes.join("\n").contains("Secure.iso"), qPrintable(f.lastNotes.join("\n")));
        return;
    }
    QCOMPARE(QDir(f.attachments()).entryList(QDir::Files), QStringList{"Secure.iso"});
    QCOMPARE(NewsRunFixture::readAll(f.attachments() + "/Secure.iso"), data);
    QCOMPARE(read, QStringLiteral("1,1,1,1"));
}

QTEST_MAIN(tst_NewsYEnc)
#include "tst_newsyenc.moc"
