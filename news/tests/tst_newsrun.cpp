/*
 * Runs whole news retrievals against the fixture's loopback servers and checks what they leave
 * behind: the commands the servers logged, the attachment files, the catalogue rows and the status
 * text. The first test posts a varied set of articles and runs twice, so its second half depends
 * on the catalogue the first run filled. The second test uses attachment names that point outside
 * their folder. Each test builds its own fixture, and adds groups, selects them and posts articles
 * before it calls run().
 */
#include <QTest>

#include "NewsRunFixture.h"
#include "ScriptedDialogs.h"

// Whole news runs against loopback news servers: two servers, three groups,
// text, uuencoded, multi-part and MIME articles, hostile attachment names,
// and a second run that takes nothing twice.
class tst_NewsRun : public QObject {
    Q_OBJECT
private slots:
    void wholeRun();
    void attachmentNamesStayInside();
};

namespace {

// These are whole header lines, so the value ends in a line break. The boundary has to match the
// one mimeBody writes.
const QByteArray kMime =
    "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"=_sep42\"\r\n";

// Text part first, then one attachment in base64. The text must end in a line break, because a
// boundary counts only at the start of a line. The name goes between the quotes unchanged, and the
// part says image/gif whatever the name is.
QByteArray mimeBody(const QByteArray& text, const QByteArray& name, const QByteArray& data) {
    return "This is a multi-part message.\r\n\r\n--=_sep42\r\nContent-Type: text/plain\r\n\r\n" +
           text + "--=_sep42\r\nContent-Type: image/gif; name=\"" + name +
           "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64Lines(data) +
           "--=_sep42--\r\n";
}

} // namespace

void tst_NewsRun::wholeRun() {
    NewsRunFixture f;
    QVERIFY(f.ok);
    const qint32 g1 = f.addGroup(*f.a, f.siteA, "alt.binaries.pictures");
    const qint32 g2 = f.addGroup(*f.b, f.siteB, "alt.test.texts");
    const qint32 g3 = f.addGroup(*f.b, f.siteB, "alt.binaries.other");
    QVERIFY(g1 && g2 && g3);
    f.selectGroup("news.site-a.test", "alt.binaries.pictures");
    f.selectGroup("news.site-b.test", "alt.test.texts");
    f.selectGroup("news.site-b.test", "alt.binaries.other");

    const QByteArray pic = Payload(1000, 1);
    const QByteArray holiday = Payload(4000, 2);
    const QByteArray gifA = Payload(700, 3);
    const QByteArray gifB = Payload(333, 4);
    const QByteArray both = Payload(200, 5);
    const QByteArray png = Payload(150, 6);

    // Group 1: a picture, a three-part post with its (0/3) text, MIME, a
    // bare base64 body, uu and MIME together, a lone (2/5), an incomplete post.
    f.post(*f.a, "alt.binaries.pictures", 10, "A picture for you",
           "Here is a picture\r\n\r\n" + UUEncode(pic, "pic.jpg"));
    const QByteArray holidayUU = UUEncode(holiday, "holiday.jpg");
    // Cuts the encoded text at line ends. Each search starts at one or two thirds of the size and
    // finds the next line break; the 2 added moves the cut behind it. No encoded line is split,
    // and the three pieces in order give the whole text.
    const qsizetype third = holidayUU.size() / 3;
    const qsizetype cut1 = holidayUU.indexOf("\r\n", third) + 2;
    const qsizetype cut2 = holidayUU.indexOf("\r\n", 2 * third) + 2;
    f.post(*f.a, "alt.binaries.pictures", 20, "Holiday.jpg (0/3)", "About the holiday.\r\n");
    f.post(*f.a, "alt.binaries.pictures", 23, "Holiday.jpg (3/3)", holidayUU.mid(cut2));
    f.post(*f.a, "alt.binaries.pictures", 21, "Holiday.jpg (1/3)", holidayUU.left(cut1));
    f.post(*f.a, "alt.binaries.pictures", 22, "Holiday.jpg (2/3)",
           holidayUU.mid(cut1, cut2 - cut1));
    f.post(*f.a, "alt.binaries.pictures", 30, "MIME picture",
           mimeBody("See the picture.\r\n", "a.gif", gifA), kMime);
    f.post(*f.a, "alt.binaries.pictures", 31, "Bare base64", Base64Lines(gifB),
           "Content-Type: image/gif; name=\"b.gif\"\r\nContent-Transfer-Encoding: base64\r\n");
    f.post(*f.a, "alt.binaries.pictures", 32, "Both kinds",
           mimeBody("Also this:\r\n" + UUEncode(both, "both.bin"), "c.png", png), kMime);
    // From here on nothing can be completed: part 2 of 5 stands alone, and Broken.zip has two of
    // its three parts.
    f.post(*f.a, "alt.binaries.pictures", 40, "Lonely.bin (2/5)", "part two\r\n");
    f.post(*f.a, "alt.binaries.pictures", 50, "Broken.zip (1/3)", "one\r\n");
    f.post(*f.a, "alt.binaries.pictures", 51, "Broken.zip (2/3)", "two\r\n");
    // Group 2 (same server): a text article with bytes above 127.
    f.post(*f.b, "alt.test.texts", 5, "Plain text",
           "Hello world\r\nGr\xfc\xdf"
           "e \xe9t\xe9\r\n");
    // Group 3 (the other server, with a logon): a text article.
    f.post(*f.b, "alt.binaries.other", 7, "Other server", "From the other side.\r\n");

    {
        ScriptedDialogs dialogs;
        QVERIFY(f.run());
        QVERIFY2(dialogs.messages().isEmpty(), qPrintable(dialogs.messages().join("; ")));
    }
    QCOMPARE(f.lastStatus, QStringLiteral("Completed successfully"));
    QVERIFY(!UseNetModule::StopNews);

    // Requests: one connection and no second logon for the two groups of
    // site A; the overview from 0; no fetch for what was passed over.
    QCOMPARE(f.a->connectionCount(), 1);
    QCOMPARE(NewsRunFixture::commands(*f.a, "MODE"), QStringList{"MODE READER"});
    QCOMPARE(NewsRunFixture::commands(*f.a, "GROUP"), QStringList{"GROUP alt.binaries.pictures"});
    QCOMPARE(NewsRunFixture::commands(*f.a, "XOVER").size(), 1);
    QCOMPARE(NewsRunFixture::commands(*f.a, "XOVER").first(), QStringLiteral("XOVER 1-1000"));
    // Ascending order, although 23 was posted before 21. Articles 40, 50 and 51 are absent: the
    // overview is enough to pass over a post with missing parts.
    QCOMPARE(NewsRunFixture::commands(*f.a, "ARTICLE"),
             (QStringList{"ARTICLE 10", "ARTICLE 20", "ARTICLE 21", "ARTICLE 22", "ARTICLE 23",
                          "ARTICLE 30", "ARTICLE 31", "ARTICLE 32"}));
    QCOMPARE(NewsRunFixture::commands(*f.b, "AUTHINFO USER"), QStringList{"AUTHINFO USER reader"});
    // Site B has two groups but sees one connection and one logon, so the second GROUP goes over
    // the session already open.
    QCOMPARE(f.b->connectionCount(), 1);
    QCOMPARE(NewsRunFixture::commands(*f.b, "GROUP"),
             (QStringList{"GROUP alt.test.texts", "GROUP alt.binaries.other"}));
    QCOMPARE(NewsRunFixture::commands(*f.b, "ARTICLE"), (QStringList{"ARTICLE 5", "ARTICLE 7"}));

    // Files, byte for byte.
    const QString att = f.attachments();
    QCOMPARE(NewsRunFixture::readAll(att + "/pic.jpg"), pic);
    QCOMPARE(NewsRunFixture::readAll(att + "/holiday.jpg"), holiday);
    QCOMPARE(NewsRunFixture::readAll(att + "/a.gif"), gifA);
    QCOMPARE(NewsRunFixture::readAll(att + "/b.gif"), gifB);
    QCOMPARE(NewsRunFixture::readAll(att + "/both.bin"), both);
    QCOMPARE(NewsRunFixture::readAll(att + "/c.png"), png);
    QCOMPARE(QDir(att).entryList(QDir::Files).size(), 6);

    // Articles rows: number, article text, attachment name.
    const auto articles = [&](qint32 group) {
        // Gives number:text:attachment:extension for each row. The text is read from the file the
        // row names, with line breaks shown as "/", and "-" stands for a row without a text file.
        QStringList rows;
        for (const QString& row :
             f.column("SELECT ArticleNumber, ArticleFileName, AttachmentFileName, Extension "
                      "FROM Articles WHERE NewsGroupID = ? ORDER BY \"Index\"",
                      {group})) {
            const QStringList c = row.split('|');
            rows << c.at(0) + ":" +
                        (c.at(1).isEmpty() ? QString("-")
                                           : QString::fromLatin1(NewsRunFixture::readAll(c.at(1)))
                                                 .replace("\r\n", "/")) +
                        ":" + QFileInfo(c.at(2)).fileName() + ":" + c.at(3);
        }
        return rows;
    };
    // There is a row for each attachment, so 20 stands for the whole holiday post and 32 has two
    // rows, the second without text. A uuencoded block is taken out of a plain article's text (10)
    // but stays in the text of a MIME article (32).
    QCOMPARE(
        articles(g1),
        (QStringList{"10:Here is a picture//:pic.jpg:jpg", "20:About the holiday./:holiday.jpg:jpg",
                     "30://"
                     "/See the picture./:a.gif:gif",
                     "31: :b.gif:gif",
                     "32://"
                     "/Also this:/" +
                         QString::fromLatin1(UUEncode(both, "both.bin")).replace("\r\n", "/") +
                         ":both.bin:bin",
                     "32:-:c.png:png"}));
    // The literal is broken before the letter e because a hex escape takes in every hex digit that
    // follows it. Reading the file as Latin-1 shows that the bytes above 127 were stored
    // unchanged.
    QCOMPARE(articles(g2), QStringList{QString::fromLatin1("5:Hello world/Gr\xfc\xdf"
                                                           "e \xe9t\xe9/::")});
    QCOMPARE(articles(g3), QStringList{"7:From the other side./::"});
    // Each stored article is catalogued for the project.
    QCOMPARE(f.value("SELECT COUNT(*) FROM RetrievedArticles WHERE ProjectID = ?", {f.projectId})
                 .toInt(),
             8);
    // The count alone would also pass with entries that point at nothing. The join shows that the
    // eight entries lead to existing Articles rows.
    QCOMPARE(f.value("SELECT COUNT(*) FROM RetrievedArticles r JOIN Articles a "
                     "ON a.\"Index\" = r.ArticleIndex WHERE r.ProjectID = ?",
                     {f.projectId})
                 .toInt(),
             8);

    // Read marks: every part of the post; not the lone part or the
    // incomplete post.
    QCOMPARE(f.column("SELECT ArticleNumber || '=' || Read FROM GroupHeaders WHERE NewsGroupID = ? "
                      "ORDER BY ArticleNumber",
                      {g1}),
             (QStringList{"10=1", "20=1", "21=1", "22=1", "23=1", "30=1", "31=1", "32=1", "40=0",
                          "50=0", "51=0"}));

    // The project's row.
    QCOMPARE(
        f.value("SELECT NewsNumberFilesRetrieved FROM Projects WHERE ProjectID = ?", {f.projectId})
            .toInt(),
        6);
    // Decoded sizes are summed, not the sizes of the encoded articles: 1000 + 4000 + 700 + 333 +
    // 200 + 150 = 6383.
    QCOMPARE(
        f.value("SELECT NewsNumberBytesRetrieved FROM Projects WHERE ProjectID = ?", {f.projectId})
            .toLongLong(),
        qint64(pic.size() + holiday.size() + gifA.size() + gifB.size() + both.size() + png.size()));
    QVERIFY(!f.value("SELECT LastUpdatedDate FROM Projects WHERE ProjectID = ?", {f.projectId})
                 .toString()
                 .isEmpty());

    // A second run fetches and records nothing twice; the overview starts at
    // the highest stored number.
    const int rowsBefore = f.value("SELECT COUNT(*) FROM Articles").toInt();
    // The server's log runs on over both runs, so "nothing fetched" means an unchanged count, not
    // zero.
    const int articleRequests = NewsRunFixture::commands(*f.a, "ARTICLE").size();
    f.selectGroup("news.site-a.test", "alt.binaries.pictures");
    f.selectGroup("news.site-b.test", "alt.test.texts");
    f.selectGroup("news.site-b.test", "alt.binaries.other");
    {
        ScriptedDialogs dialogs;
        QVERIFY(f.run());
    }
    QCOMPARE(f.lastStatus, QStringLiteral("Completed successfully"));
    QCOMPARE(NewsRunFixture::commands(*f.a, "ARTICLE").size(), articleRequests);
    QCOMPARE(f.value("SELECT COUNT(*) FROM Articles").toInt(), rowsBefore);
    // Entry 1 is the second run's request. 51 is the highest number in GroupHeaders, even though
    // article 51 was never fetched.
    QCOMPARE(NewsRunFixture::commands(*f.a, "XOVER").value(1), QStringLiteral("XOVER 51-1000"));
    QCOMPARE(NewsRunFixture::commands(*f.b, "ARTICLE").size(), 2);
    QCOMPARE(QDir(att).entryList(QDir::Files).size(), 6);
    // The project's figure covers the latest run and is not a running total, so it drops from 6 to
    // 0.
    QCOMPARE(
        f.value("SELECT NewsNumberFilesRetrieved FROM Projects WHERE ProjectID = ?", {f.projectId})
            .toInt(),
        0);
}

// Expects only the last component of a name to be used, with either kind of slash, and a number in
// brackets where the name is taken. "../../x", "/etc/x", "..\x" and "x" therefore all compete for
// x.
void tst_NewsRun::attachmentNamesStayInside() {
    NewsRunFixture f;
    QVERIFY(f.ok);
    const qint32 g = f.addGroup(*f.a, f.siteA, "alt.binaries.hostile");
    f.selectGroup("news.site-a.test", "alt.binaries.hostile");
    // QFile does not create folders, so this one has to exist before keep.txt can be written into
    // it.
    QDir().mkpath(f.attachments());
    {
        QFile keep(f.attachments() + "/keep.txt");
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.write("mine");
    }
    const QStringList names{"../../x", "/etc/x", "..\\x", "a/b", "keep.txt", "x"};
    // Each name once in a begin line and once in a MIME part header.
    qint64 number = 1;
    for (const QString& name : names) {
        // Odd numbers carry the uuencoded form, even ones the MIME form. The number also goes into
        // Payload, so the content can be worked out again from a row's ArticleNumber.
        f.post(*f.a, "alt.binaries.hostile", number, "uu " + name.toLatin1(),
               UUEncode(Payload(64, int(number)), name.toLatin1()));
        ++number;
        f.post(*f.a, "alt.binaries.hostile", number, "mime " + name.toLatin1(),
               mimeBody("t\r\n", name.toLatin1(), Payload(64, int(number))), kMime);
        ++number;
    }
    ScriptedDialogs dialogs;
    QVERIFY(f.run());
    QCOMPARE(NewsRunFixture::readAll(f.attachments() + "/keep.txt"), QByteArray("mine"));
    QStringList files = QDir(f.attachments()).entryList(QDir::Files);
    files.sort();
    // Twelve attachments and the earlier keep.txt make thirteen files. Four names end in x and
    // come in two forms each, hence x to x (8). A blank sorts before a full stop, which puts "keep
    // (2).txt" ahead of "keep.txt".
    QCOMPARE(files, (QStringList{"b", "b (2)", "keep (2).txt", "keep (3).txt", "keep.txt", "x",
                                 "x (2)", "x (3)", "x (4)", "x (5)", "x (6)", "x (7)", "x (8)"}));
    // Nothing landed beside the folder.
    QVERIFY(!QFileInfo::exists(f.profile->dataFolder() + "/x"));
    QVERIFY(!QFileInfo::exists(f.profile->dataFolder() + "/Usenet/x"));
    // Each kept file is the one its row names, with its own content.
    for (const QString& row : f.column(
             "SELECT ArticleNumber, AttachmentFileName FROM Articles WHERE NewsGroupID = ?", {g})) {
        const QStringList c = row.split('|');
        // Together with the content check below, this shows that no row names a file outside the
        // folder or another row's file.
        QVERIFY2(c.at(1).startsWith(f.attachments() + "/"), qPrintable(c.at(1)));
        QCOMPARE(NewsRunFixture::readAll(c.at(1)), Payload(64, c.at(0).toInt()));
    }
}

QTEST_MAIN(tst_NewsRun)
#include "tst_newsrun.moc"
