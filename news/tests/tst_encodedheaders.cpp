/*
 * Sends header text down two paths and compares what comes out with its decoded form. The run test
 * posts two articles through NewsRunFixture, lets a single search pick among them, then reads the
 * catalogue and the saved file back; its data rows repeat this once by subject and once by sender.
 * The preview test involves no server: it hands a header straight to ArticlePreview and reads the
 * labels.
 */
#include <QDir>
#include <QLabel>
#include <QTest>

#include "ArticlePreview.h"
#include "NewsRunFixture.h"
#include "ScriptedDialogs.h"

// Subjects, senders and attachment names written as RFC 2047 encoded words, as today's
// posting tools write them: a news run matches them decoded, names the attachment decoded
// and keeps the server's text in the catalogue; the news window's preview shows them
// decoded.
class tst_EncodedHeaders : public QObject {
    Q_OBJECT
private slots:
    void runMatchesAndNamesDecoded_data();
    void runMatchesAndNamesDecoded();
    void previewShowsThemDecoded();
};

namespace {

// The delimiter lines here have to agree with the boundary declared in kMime. The closing
// delimiter is appended straight after Base64Lines(data), so that text must end with its own line
// break. The name goes between quotation marks unescaped.
QByteArray MimeWithAttachment(const QByteArray& name, const QByteArray& data) {
    return "This is a multi-part message.\r\n\r\n--=_sep42\r\nContent-Type: text/plain\r\n\r\n"
           "Greetings.\r\n--=_sep42\r\nContent-Type: image/gif; name=\"" +
           name + "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64Lines(data) +
           "--=_sep42--\r\n";
}

const QByteArray kMime =
    "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"=_sep42\"\r\n";

} // namespace

void tst_EncodedHeaders::runMatchesAndNamesDecoded_data() {
    QTest::addColumn<bool>("bySubject");
    QTest::addColumn<QString>("query");
    // The literal is split before its last letter because a hex escape swallows every hex digit
    // after it: unsplit, the e would be read as part of \x9f.
    QTest::newRow("subject") << true << QString::fromUtf8("Gr\xc3\xbc\xc3\x9f" "e");
    QTest::newRow("sender") << false << QString::fromUtf8("J\xc3\xb6rg");
}

void tst_EncodedHeaders::runMatchesAndNamesDecoded() {
    QFETCH(bool, bySubject);
    QFETCH(QString, query);
    NewsRunFixture f;
    QVERIFY(f.ok);
    const qint32 group = f.addGroup(*f.a, f.siteA, "alt.binaries.pictures");
    f.selectGroup("news.site-a.test", "alt.binaries.pictures");
    f.project.Searches.Add(SearchQuery{0, query, false});
    // Exactly one of the two switches is on, so a row can match only through the field it names.
    f.project.SearchSubject = bySubject;
    f.project.SearchFrom = !bySubject;
    const QByteArray picture = Payload(600, 7);
    // The blank between two adjacent encoded words vanishes on decoding and an underscore stands
    // for a space, so this reads "Grüße aus Berlin".
    const QByteArray subject = "=?UTF-8?Q?Gr=C3=BC=C3=9Fe?= =?UTF-8?Q?_aus_Berlin?=";
    // In ISO-8859-1 the letter ö is the single byte F6, while the query was built from the UTF-8
    // pair C3 B6. The two are equal only once the name is decoded with its own charset.
    const QByteArray from = "=?ISO-8859-1?Q?J=F6rg?= <joerg@site-a.test>";
    f.post(*f.a, "alt.binaries.pictures", 1, subject,
           MimeWithAttachment("=?UTF-8?B?w6l0w6kuZ2lm?=", picture), kMime, from);
    // Neither the raw text of the query's words nor an unrelated post is taken.
    f.post(*f.a, "alt.binaries.pictures", 2, "=?UTF-8?Q?Hallo?=",
           MimeWithAttachment("other.gif", Payload(300, 8)), kMime,
           "=?UTF-8?Q?Anna?= <anna@site-a.test>");
    ScriptedDialogs dialogs; // any message fails the test
    QVERIFY(f.run());
    QCOMPARE(f.column("SELECT ArticleNumber FROM Articles WHERE NewsGroupID = ?", {group}),
             QStringList({"1"}));
    const QString attachment =
        f.value("SELECT AttachmentFileName FROM Articles WHERE NewsGroupID = ?", {group})
            .toString();
    QCOMPARE(QFileInfo(attachment).fileName(), QString::fromUtf8("\xc3\xa9t\xc3\xa9.gif"));
    QCOMPARE(QFileInfo(attachment).absolutePath(), QDir(f.attachments()).absolutePath());
    QCOMPARE(NewsRunFixture::readAll(attachment), picture);
    // The catalogue keeps what the server sent.
    QCOMPARE(f.value("SELECT Subject FROM GroupHeaders WHERE ArticleNumber = 1").toString(),
             QString::fromLatin1(subject));
    // From is an SQL keyword, so the column name has to be quoted.
    QCOMPARE(f.value("SELECT \"From\" FROM GroupHeaders WHERE ArticleNumber = 1").toString(),
             QString::fromLatin1(from));
}

void tst_EncodedHeaders::previewShowsThemDecoded() {
    QWidget window;
    auto* preview = new ArticlePreview(&window);
    window.show();
    UseNetModule::ArticleHeader h;
    // The encoded word stands between quotation marks amid plain text; the marks and both counters
    // must come through unchanged.
    h.Subject = "[1/2] - \"=?UTF-8?B?w6l0w6kuanBn?=\" yEnc (1/3)";
    h.From = "=?UTF-8?Q?J=C3=B6rg?= <joerg@site-a.test>";
    preview->ShowHeader(h, "Part 1 of 3");
    QCOMPARE(preview->lbl_Subject->text(),
             QString::fromUtf8("[1/2] - \"\xc3\xa9t\xc3\xa9.jpg\" yEnc (1/3) - Part 1 of 3"));
    QCOMPARE(preview->lbl_From->text(), QString::fromUtf8("J\xc3\xb6rg <joerg@site-a.test>"));
}

QTEST_MAIN(tst_EncodedHeaders)
#include "tst_encodedheaders.moc"
