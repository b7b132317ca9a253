/*
 * Runs a download project against posted articles and checks the traces it leaves: the ARTICLE
 * commands received, the Articles rows, the files on disk, the read flags and the
 * RetrievedArticles count. Each data row turns a few option strings into project settings after
 * the articles are posted and before the run starts. A second, smaller test finds the exact byte
 * at which the combined size limit stops further fetching.
 */
#include <QTest>

#include "NewsRunFixture.h"
#include "ScriptedDialogs.h"

// A project's filters, limits and discard options over one group of four
// articles: what is fetched, kept, catalogued and marked read.
class tst_NewsOptions : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with its _data slot by name and runs it once per data row, so both must
    // be renamed together.
    void options_data();
    void options();
    void combinedSizeLimit_data();
    void combinedSizeLimit();
};

void tst_NewsOptions::options_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("fetched");
    // Articles rows: number, "y" when the row keeps the article text, the
    // attachment's name.
    QTest::addColumn<QStringList>("rows");
    // One digit per article in number order: "0100" means that article 2 alone ends up marked
    // read.
    QTest::addColumn<QString>("read");

    const QStringList all{"ARTICLE 1", "ARTICLE 2", "ARTICLE 3", "ARTICLE 4"};
    const QStringList allRows{"1:y:one.jpg", "2:y:two.gif", "3:y:three.jpg", "4:y:"};
    QTest::newRow("no filter") << QStringList{} << all << allRows << "1111";
    // A plain query ignores letter case, so "wanted" also finds "plain Wanted text" in article 4.
    // Article 2 is ruled out before fetching and stays unread.
    QTest::newRow("subject") << QStringList{"subject", "query=wanted"}
                             << QStringList{"ARTICLE 1", "ARTICLE 3", "ARTICLE 4"}
                             << QStringList{"1:y:one.jpg", "3:y:three.jpg", "4:y:"} << "1011";
    QTest::newRow("From") << QStringList{"from", "query=wanted"} << QStringList{"ARTICLE 2"}
                          << QStringList{"2:y:two.gif"} << "0100";
    // One matching field is enough: articles 1, 3 and 4 match by subject, article 2 by its sender.
    QTest::newRow("subject or From")
        << QStringList{"subject", "from", "query=wanted"} << all << allRows << "1111";
    QTest::newRow("switches without a query")
        << QStringList{"subject", "from", "body"} << all << allRows << "1111";
    QTest::newRow("query with letter case")
        << QStringList{"subject", "casequery=Wanted"} << QStringList{"ARTICLE 4"}
        << QStringList{"4:y:"} << "0001";
    // The text is known only after fetching, so four articles are requested. Those without
    // "picture" then leave no row and stay unread, unlike articles dropped by the discard and file
    // name options below.
    QTest::newRow("body") << QStringList{"body", "query=picture"} << all
                          << QStringList{"1:y:one.jpg", "3:y:three.jpg"} << "1010";
    // Sizes are judged before fetching, with 1 KB as 1024 bytes: article 4 at 102400 passes,
    // article 3 at 102401 is never requested.
    QTest::newRow("size at the limit and above")
        << QStringList{"maxkb=100"} << QStringList{"ARTICLE 1", "ARTICLE 2", "ARTICLE 4"}
        << QStringList{"1:y:one.jpg", "2:y:two.gif", "4:y:"} << "1101";
    // The run goes on while the count equals the limit, so one file more than the number is
    // expected: two here, three for files=2.
    QTest::newRow("file limit 1") << QStringList{"files=1"} << QStringList{"ARTICLE 1", "ARTICLE 2"}
                                  << QStringList{"1:y:one.jpg", "2:y:two.gif"} << "1100";
    QTest::newRow("file limit 2") << QStringList{"files=2"}
                                  << QStringList{"ARTICLE 1", "ARTICLE 2", "ARTICLE 3"}
                                  << QStringList{"1:y:one.jpg", "2:y:two.gif", "3:y:three.jpg"}
                                  << "1110";
    // Article 4 has no attachment, so without its text nothing remains to catalogue and it gets no
    // row, yet it counts as read.
    QTest::newRow("discard body") << QStringList{"discardbody"} << all
                                  << QStringList{"1:n:one.jpg", "2:n:two.gif", "3:n:three.jpg"}
                                  << "1111";
    QTest::newRow("discard attachment") << QStringList{"discardattachment"} << all
                                        << QStringList{"1:y:", "2:y:", "3:y:", "4:y:"} << "1111";
    QTest::newRow("discard articles without attachment")
        << QStringList{"discardnoattachment"} << all
        << QStringList{"1:y:one.jpg", "2:y:two.gif", "3:y:three.jpg"} << "1111";
    // Type and name filters ignore letter case and drop the whole article, text included. An
    // article without an attachment is not affected, which is why article 4 stays in these three
    // rows.
    QTest::newRow("file types") << QStringList{"type=JPG"} << all
                                << QStringList{"1:y:one.jpg", "3:y:three.jpg", "4:y:"} << "1111";
    QTest::newRow("files to exclude")
        << QStringList{"exclude=ONE.jpg"} << all
        << QStringList{"2:y:two.gif", "3:y:three.jpg", "4:y:"} << "1111";
    QTest::newRow("files to download") << QStringList{"download=Three.JPG"} << all
                                       << QStringList{"3:y:three.jpg", "4:y:"} << "1111";
}

void tst_NewsOptions::options() {
    QFETCH(QStringList, options);
    QFETCH(QStringList, fetched);
    QFETCH(QStringList, rows);
    QFETCH(QString, read);

    NewsRunFixture f;
    QVERIFY(f.ok);
    const qint32 g = f.addGroup(*f.a, f.siteA, "alt.binaries.mixed");
    f.selectGroup("news.site-a.test", "alt.binaries.mixed");
    f.post(*f.a, "alt.binaries.mixed", 1, "wanted picture one",
           "A picture\r\n" + UUEncode(Payload(300, 1), "one.jpg"), {}, "alice@site-a.test");
    f.post(*f.a, "alt.binaries.mixed", 2, "other stuff",
           "Stuff\r\n" + UUEncode(Payload(300, 2), "two.gif"), {}, "bob@wanted.test");
    // Reported as one byte above 100 KB.
    f.post(*f.a, "alt.binaries.mixed", 3, "wanted big file",
           "Big Picture\r\n" + UUEncode(Payload(300, 3), "three.jpg"), {}, "carol@site-a.test",
           102401);
    f.post(*f.a, "alt.binaries.mixed", 4, "plain Wanted text", "Just words\r\n", {},
           "dave@site-a.test", 102400);

    NewsGroupProject& p = f.project;
    // A switch without "=" gets an empty value. An unknown name is skipped silently, so a misspelt
    // option would run as if it were not there.
    for (const QString& option : options) {
        const QString name = option.section('=', 0, 0);
        const QString value = option.section('=', 1);
        if (name == "subject") {
            p.SearchSubject = true;
        } else if (name == "from") {
            p.SearchFrom = true;
        } else if (name == "body") {
            p.SeachArticleBody = true;
        } else if (name == "query" || name == "casequery") {
            p.Searches.Add(SearchQuery{0, value, name == "casequery"});
        } else if (name == "maxkb") {
            p.Limit_MaxFileSize = value.toLongLong();
        } else if (name == "files") {
            p.Limit_DownloadedFiles = value.toLongLong();
        } else if (name == "discardbody") {
            p.DiscardBody = true;
        } else if (name == "discardattachment") {
            p.DiscardAttachment = true;
        } else if (name == "discardnoattachment") {
            p.DiscardArticlesWithNoAttachment = true;
        } else if (name == "type") {
            p.FileTypes << value;
        } else if (name == "exclude") {
            p.FilesToExclude << value;
        } else if (name == "download") {
            p.FilesToDownload << value;
        }
    }
    ScriptedDialogs dialogs;
    QVERIFY(f.run());
    // A run cut short by a limit is expected to report this status too.
    QCOMPARE(f.lastStatus, QStringLiteral("Completed successfully"));
    QCOMPARE(NewsRunFixture::commands(*f.a, "ARTICLE"), fetched);

    QStringList got;
    QStringList keptAttachments;
    for (const QString& row :
         f.column("SELECT ArticleNumber, ArticleFileName, AttachmentFileName FROM Articles "
                  "WHERE NewsGroupID = ? ORDER BY \"Index\"",
                  {g})) {
        // Empty columns must survive the split: "4|path|" gives three parts and becomes "4:y:".
        const QStringList c = row.split('|');
        got << c.at(0) + ":" + (c.at(1).isEmpty() ? "n" : "y") + ":" +
                   QFileInfo(c.at(2)).fileName();
        // QFileInfo reports size 0 for a missing file, so this also proves that the file exists.
        if (!c.at(1).isEmpty()) {
            QVERIFY2(QFileInfo(c.at(1)).size() > 0, qPrintable(c.at(1)));
        }
        if (!c.at(2).isEmpty()) {
            keptAttachments << QFileInfo(c.at(2)).fileName();
        }
    }
    QCOMPARE(got, rows);
    // Only what a row names is left on disk.
    QStringList files = QDir(f.attachments()).entryList(QDir::Files);
    // Rows come in catalogue order and files in directory order, so both lists are sorted alike
    // before comparing.
    files.sort();
    keptAttachments.sort();
    QCOMPARE(files, keptAttachments);
    QStringList articleFiles = QDir(f.profile->dataFolder() + "/Usenet").entryList(QDir::Files);
    QCOMPARE(articleFiles.size(), int(std::count_if(rows.begin(), rows.end(), [](const QString& r) {
                 return r.section(':', 1, 1) == "y";
             })));
    QCOMPARE(
        f.column("SELECT Read FROM GroupHeaders WHERE NewsGroupID = ? ORDER BY ArticleNumber", {g})
            .join(QString()),
        read);
    // Kept articles count here, not fetched ones: the "body" row fetches four and expects two.
    QCOMPARE(f.value("SELECT COUNT(*) FROM RetrievedArticles WHERE ProjectID = ?", {f.projectId})
                 .toInt(),
             int(rows.size()));
}

void tst_NewsOptions::combinedSizeLimit_data() {
    QTest::addColumn<int>("firstSize");
    QTest::addColumn<QStringList>("fetched");
    // A limit of 1 stands for 1000 * 1024 = 1024000 bytes. Reaching it exactly still lets article
    // 2 through; one byte more stops the run after article 1.
    QTest::newRow("at the limit") << 1024000 << QStringList{"ARTICLE 1", "ARTICLE 2"};
    QTest::newRow("one byte above") << 1024001 << QStringList{"ARTICLE 1"};
}

void tst_NewsOptions::combinedSizeLimit() {
    QFETCH(int, firstSize);
    QFETCH(QStringList, fetched);
    NewsRunFixture f;
    QVERIFY(f.ok);
    f.addGroup(*f.a, f.siteA, "alt.binaries.big");
    f.selectGroup("news.site-a.test", "alt.binaries.big");
    f.post(*f.a, "alt.binaries.big", 1, "big", UUEncode(Payload(firstSize, 1), "big.bin"));
    f.post(*f.a, "alt.binaries.big", 2, "small", UUEncode(Payload(10, 2), "small.bin"));
    f.project.Limit_CombinedFileSize = 1;
    ScriptedDialogs dialogs;
    QVERIFY(f.run());
    QCOMPARE(NewsRunFixture::commands(*f.a, "ARTICLE"), fetched);
    // The attachment that crosses the limit is still saved whole.
    QCOMPARE(QFileInfo(f.attachments() + "/big.bin").size(), qint64(firstSize));
    QCOMPARE(f.lastStatus, QStringLiteral("Completed successfully"));
}

// The class is declared in a .cpp file, so its moc output has to be included below for the
// Q_OBJECT code to be built.
QTEST_MAIN(tst_NewsOptions)
#include "tst_newsoptions.moc"
