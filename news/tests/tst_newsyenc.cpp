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
    void postsDecoded_data();
    void postsDecoded();
    void badPartRefused();
    void postOverTls_data();
    void postOverTls();
};

namespace {

const QByteArray kGroup = "alt.binaries.yenc";

// The parts of data as a poster sends them: part k of count, with its range.
QList<QByteArray> yEncParts(const QByteArray& data, const QString& name, int count) {
    QList<QByteArray> parts;
    const qint64 step = (data.size() + count - 1) / count;
    for (int k = 1; k <= count; ++k) {
        const qint64 begin = (k - 1) * step + 1;
        const qint64 end = qMin<qint64>(k * step, data.size());
        parts << mMail::YEncEncode(data, name, k, count, begin, end);
    }
    return parts;
}

} // namespace

void tst_NewsYEnc::postsDecoded_data() {
    QTest::addColumn<int>("parts");        // 0: a single-part post
    QTest::addColumn<QList<int>>("order"); // the part served as article 1, 2, ...
    QTest::addColumn<QString>("name");     // name= of the post
    QTest::addColumn<QString>("kept");     // the attachment's name
    QTest::addColumn<QByteArray>("subject");

    QTest::newRow("single part") << 0 << QList<int>{0} << "pic.bin"
                                 << "pic.bin" << QByteArray("\"pic.bin\" yEnc (1/1)");
    QTest::newRow("single part, name with a path and an encoded word")
        << 0 << QList<int>{0} << "../../=?UTF-8?B?w6TDtsO8?=.bin"
        << QString::fromUtf8("äöü.bin") << QByteArray("\"x.bin\" yEnc (1/1)");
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
    QCOMPARE(QDir(f.attachments()).entryList(QDir::Files), QStringList{kept});
    QCOMPARE(NewsRunFixture::readAll(f.attachments() + QLatin1Char('/') + kept), data);
    const QStringList rows =
        f.column("SELECT ArticleFileName FROM Articles WHERE NewsGroupID = ?", {g});
    QCOMPARE(rows.size(), 1);
    QCOMPARE(NewsRunFixture::readAll(rows.first()), before + after);
    const QStringList read =
        f.column("SELECT Read FROM GroupHeaders WHERE NewsGroupID = ?", {g});
    QCOMPARE(read, QStringList(QList<QString>(order.size(), QStringLiteral("1"))));
}

// One part whose data does not match its pcrc32: no file, no row, every
// header unread and the notes name the post; once the part is mended the next
// run keeps it.
void tst_NewsYEnc::badPartRefused() {
    NewsRunFixture f;
    QVERIFY(f.ok);
    const qint32 g = f.addGroup(*f.a, f.siteA, kGroup);
    const QByteArray data = Payload(30000, 9);
    const QList<QByteArray> encoded = yEncParts(data, QStringLiteral("Broken.rar"), 3);
    QByteArray bad = encoded.at(1);
    // One data byte of part 2 changed: its line stays a valid yEnc line.
    const qsizetype at = bad.indexOf("\r\n", bad.indexOf("=ypart")) + 10;
    bad[at] = bad.at(at) == 'a' ? 'b' : 'a';
    f.post(*f.a, kGroup, 1, "\"Broken.rar\" yEnc (3/3)", encoded.at(2));
    f.post(*f.a, kGroup, 2, "\"Broken.rar\" yEnc (2/3)", bad);
    f.post(*f.a, kGroup, 3, "\"Broken.rar\" yEnc (1/3)", encoded.at(0));
    f.selectGroup("news.site-a.test", QString::fromLatin1(kGroup));
    {
        // A run started by hand shows the decoder's error as well.
        ScriptedDialogs dialogs;
        dialogs.expectMsgBox(QStringLiteral("Decoder error: 6"));
        QVERIFY(f.run());
        QVERIFY(dialogs.allConsumed());
    }
    QCOMPARE(QDir(f.attachments()).entryList(QDir::Files), QStringList());
    QCOMPARE(QDir(f.profile->dataFolder() + "/Usenet").entryList(QDir::Files), QStringList());
    QCOMPARE(f.column("SELECT \"Index\" FROM Articles WHERE NewsGroupID = ?", {g}),
             QStringList());
    QCOMPARE(f.column("SELECT Read FROM GroupHeaders WHERE NewsGroupID = ? ORDER BY ArticleNumber",
                      {g}),
             (QStringList{"0", "0", "0"}));
    const QString notes = f.lastNotes.join("\n");
    QVERIFY2(notes.contains("Broken.rar") && notes.contains("failed its checks"),
             qPrintable(notes));

    f.a->addArticle(kGroup, 2,
                    "From: poster@site-a.test\r\nSubject: \"Broken.rar\" yEnc (2/3)\r\n"
                    "Message-ID: <2." + kGroup + "@site.test>\r\n\r\n" + encoded.at(1));
    f.selectGroup("news.site-a.test", QString::fromLatin1(kGroup));
    {
        ScriptedDialogs dialogs;
        QVERIFY(f.run());
    }
    const QStringList files = QDir(f.attachments()).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    QVERIFY2(files.first().startsWith("Broken") && files.first().endsWith(".rar"),
             qPrintable(files.first()));
    QCOMPARE(NewsRunFixture::readAll(f.attachments() + QLatin1Char('/') + files.first()), data);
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
    Settings::SaveSetting("Network", "CAFile", TestTls::Get().caFile);
    LoopbackNntpServer secure;
    secure.setTls(TestTls::Get().certificate, TestTls::Get().key);
    secure.requireLogon("reader", "s3cret");
    secure.setLogonRequiredFirst(true);
    QVERIFY(secure.start());
    QSqlQuery q(Catalogue::Db());
    QVERIFY(q.exec("UPDATE NewsServers SET Port = 8563, UseTLS = 1 WHERE NewsServer = "
                   "'news.site-b.test'"));
    NewsControl::RouteForTests("news.site-b.test", 8563, secure.port());
    const qint32 g = f.addGroup(secure, f.siteB, kGroup);
    const QByteArray data = Payload(50000, 3);
    QList<QByteArray> encoded = yEncParts(data, QStringLiteral("Secure.iso"), 4);
    if (badPart) {
        QByteArray& bad = encoded[2];
        const qsizetype at = bad.indexOf("\r\n", bad.indexOf("=ypart")) + 10;
        bad[at] = bad.at(at) == 'a' ? 'b' : 'a';
    }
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
            dialogs.expectMsgBox(QStringLiteral("Decoder error: 6"));
        }
        QVERIFY(f.run());
        QVERIFY(dialogs.allConsumed());
    }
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
