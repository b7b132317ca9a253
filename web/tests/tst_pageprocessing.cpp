/*
 * Runs whole pages through ProcessFile, and smaller inputs through KeepsPage and KeywordText,
 * against a temporary catalogue and a mirror folder on disk. FakeRun owns the state of a run, and
 * its page() lends that state to a PageRun by pointer and callback, so after the call a test can
 * read back what was queued, counted, recorded or stopped. The catalogue is opened once before the
 * tests, and the work tables and mirror folders are emptied before each data row. Expected results
 * are checked in several places at once: the returned outcome, the file on disk, the counters per
 * file type, the download queue and the catalogue rows.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>

#include <memory>

#include "Catalogue.h"
#include "PageProcessing.h"
#include "TempProfile.h"
#include "TransactionWatch.h"
#include "UnresolvedLinkStore.h"
#include "WebPrepUrl.h"
#include "WebWorkTables.h"

using namespace PageProcessing;

namespace {

const QString kHost = QStringLiteral("www.example.com");
const QString kSite = QStringLiteral("example");
// The Content-Length of 99 fits none of the bodies on purpose of the checks below: the lengths
// they expect are those of the converted text, down to 0 for an empty body.
const QString kHeader = QStringLiteral("HTTP/1.1 200 OK\r\nContent-Length: 99\r\n\r\n");

// Gives an empty array for a missing file as well as for an empty one, so a test that expects an
// empty file has to check separately that it exists.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs on the default database connection. A failed statement or an empty result gives -1, which
// no real count can be, so a comparison with 0 cannot pass because the query broke.
int count(const QString& sql, const QVariantList& values = {}) {
    QSqlQuery query;
    if (!Catalogue::Exec(query, sql, values) || !query.next()) {
        return -1;
    }
    return query.value(0).toInt();
}

// Keeps the order of the texts, which the rows "match, then no match" and "no match, then match"
// depend on. The one matchCase value goes to every query in the list.
SearchQueries queries(const QStringList& texts, bool matchCase = false) {
    SearchQueries list;
    for (const QString& text : texts) {
        SearchQuery query;
        query.Query = text;
        query.MatchCase = matchCase;
        list.Add(query);
    }
    return list;
}

// The run state one page works on, with the run's routines recorded.
struct FakeRun {
    // page() hands out the addresses of these members and its callbacks capture this, so a FakeRun
    // must outlive its PageRun and must not be copied or moved while one is in use.
    NetProject project;
    // One buffer serves all pages of a run: a second call of page() replaces the text that an
    // earlier PageRun still points to.
    QString pageBuffer;
    qint64 sitePagesKept = 0;
    WebFiles filesObject;
    // The PageRun gets the address of the pointer itself, not of the queue, so once EndProject has
    // destroyed the queue the code under test finds null instead of a dangling pointer.
    std::unique_ptr<DownloadQueue> queue = std::make_unique<DownloadQueue>();
    bool stopFlag = false;
    QStringList must, any, nots;
    QList<CIncomingFile> recorded;
    QStringList calls;
    QStringList statusTexts;
    // Called each time the code under test lets events run. Left empty it does nothing; a test
    // sets it to act in the middle of a page, for example to raise stopFlag.
    std::function<void()> onEvents;

    explicit FakeRun(const QStringList& fileTypes) {
        // The same number as RunProjectID in page(), and the one expected later in the recorded
        // file.
        project.ProjectID = 7;
        project.FileTypes = fileTypes;
        filesObject = WebFiles::ForFileTypes(fileTypes);
    }

    // Builds the input for one page. Links are not parsed out of the body here: anchors, images
    // and tags must be passed in to match it, or the page has links in its text that the run is
    // not told of.
    PageRun page(const QString& path, const QString& body, const QStringList& anchors = {},
                 const QStringList& images = {}, const QStringList& tags = {}) {
        // The buffer holds header and body together, while Text further down gets the body alone.
        pageBuffer = kHeader + body;
        PageRun run;
        run.Project = &project;
        run.HostName = kHost;
        run.SiteName = kSite;
        run.SiteFolder = WebPrepModule::SiteMirrorFolder(kSite);
        run.SiteLevels = 3;
        // Comes back as SourceID in the record of a kept page.
        run.CurrentWebsiteID = 11;
        run.RunProjectID = 7;
        run.PageBuffer = &pageBuffer;
        run.SitePagesKept = &sitePagesKept;
        run.FilesObject = &filesObject;
        run.Queue = &queue;
        run.StopFlag = &stopFlag;
        run.MustTerms = &must;
        run.AnyTerms = &any;
        run.NotTerms = &nots;
        run.Document = QStringLiteral("http://") + kHost + path;
        run.Text = body;
        run.Title = QStringLiteral("Title of ") + path;
        run.HeaderText = kHeader;
        run.Tag = QStringLiteral("1");
        run.Anchors = anchors;
        run.Images = images;
        run.Tags = tags;
        run.DoEvents = [this] {
            if (onEvents) {
                onEvents();
            }
        };
        run.SetStatusText = [this](const QString& text) { statusTexts.append(text); };
        // Destroys the queue as the end of a run would, so a caller that goes on using it after a
        // cancel fails here too. The names in calls keep the order of EndProject and Unload.
        run.EndProject = [this] {
            calls.append(QStringLiteral("EndProject"));
            queue.reset();
        };
        run.Unload = [this] { calls.append(QStringLiteral("Unload")); };
        run.RecordIncomingFile = [this](const CIncomingFile& file) { recorded.append(file); };
        return run;
    }

    // Tells a queue that was destroyed (-1) from one that is still there but empty (0).
    int queuedFiles() const { return queue ? queue->FileCount() : -1; }
};

} // namespace

// Qt Test finds the set-up and clean-up slots by name, not by position: initTestCase runs before
// keywordText although it is declared after it, and init runs again before each data row.
class TestPageProcessing : public QObject {
    Q_OBJECT
private slots:
    void keywordText_data();
    void keywordText();
    void initTestCase();
    void init();
    void cleanupTestCase();

    void keepDecision_data();
    void keepDecision();
    void localFiles_data();
    void localFiles();
    void keptPageIsRewrittenCountedAndRecorded();
    void pageNotKeptIsFollowedThenDeleted_data();
    void pageNotKeptIsFollowedThenDeleted();
    void directoryPageNameIsRecordedForItsLinks();
    void headerOnlyPageIsAnEmptyFile();
    void cancelDuringConversion();
    void pagesOutsideTheFolderAreSkipped_data();
    void pagesOutsideTheFolderAreSkipped();
    void noEventsWhileThePagesRowsAreWritten_data();
    void noEventsWhileThePagesRowsAreWritten();

private:
    std::unique_ptr<TempProfile> profile_;
    QString folder_;
};

// A failure here makes Qt Test skip the test functions, so they can count on an open catalogue.
// folder_ is computed by the same call that page() uses for SiteFolder, which lets the tests
// compare full paths.
void TestPageProcessing::initTestCase() {
    profile_ = std::make_unique<TempProfile>();
    QString error;
    QVERIFY2(profile_->openFreshCatalogue(&error), qPrintable(error));
    folder_ = WebPrepModule::SiteMirrorFolder(kSite);
}

void TestPageProcessing::init() {
    WebWorkTables::ClearPages();
    UnresolvedLinkStore::Clear();
    // Removes the parent of the site's folder with all it holds, so a file left by one row cannot
    // satisfy or spoil the existence checks of the next. A folder that does not exist yet is no
    // error.
    QDir(QFileInfo(folder_).path()).removeRecursively();
}

void TestPageProcessing::cleanupTestCase() {
    profile_.reset();
}

// All rows are judged on the text "an apple and a pear". A page is kept only if its type is in the
// list, whatever the case, and every query matches; a matching query does not make up for a type
// that is not selected.
void TestPageProcessing::keepDecision_data() {
    QTest::addColumn<QStringList>("fileTypes");
    QTest::addColumn<QStringList>("queries");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<QString>("pageType");
    QTest::addColumn<bool>("keep");
    const QStringList web{"htm", "HTML"};
    QTest::newRow("selected type, no queries") << web << QStringList() << false << "html" << true;
    QTest::newRow("type in another case") << web << QStringList() << false << "HTM" << true;
    QTest::newRow("type not selected") << web << QStringList() << false << "asp" << false;
    QTest::newRow("type not selected, query matches")
        << web << QStringList{"apple"} << false << "asp" << false;
    QTest::newRow("one query matches") << web << QStringList{"apple"} << false << "HTML" << true;
    QTest::newRow("one query fails") << web << QStringList{"cherry"} << false << "HTML" << false;
    // This row and the next hold the same two queries in both orders, so neither the first nor the
    // last result alone may decide.
    QTest::newRow("match, then no match")
        << web << QStringList{"apple", "cherry"} << false << "HTML" << false;
    QTest::newRow("no match, then match")
        << web << QStringList{"cherry", "apple"} << false << "HTML" << false;
    // Traced on the text: "apple" is there, "pear OR plum" holds through pear, and "NOT fig" holds
    // because fig is absent.
    QTest::newRow("every query matches")
        << web << QStringList{"apple", "pear OR plum", "NOT fig"} << false << "HTML" << true;
    QTest::newRow("case counts") << web << QStringList{"Apple"} << true << "HTML" << false;
    QTest::newRow("case does not count") << web << QStringList{"APPLE"} << false << "HTML" << true;
}

void TestPageProcessing::keepDecision() {
    QFETCH(QStringList, fileTypes);
    QFETCH(QStringList, queries);
    QFETCH(bool, matchCase);
    QFETCH(QString, pageType);
    QFETCH(bool, keep);
    NetProject project;
    project.FileTypes = fileTypes;
    if (!queries.isEmpty()) {
        // The leading colons are needed: the local variable queries, fetched from the data row,
        // hides the helper function of that name.
        project.SearchQueries = ::queries(queries, matchCase);
    }
    QStringList must, any, nots;
    QCOMPARE(KeepsPage(project, pageType, "an apple and a pear", must, any, nots), keep);
}

// A path that ends in a slash has no file name, so the page is stored under a number from 1 to
// 99999999 without a leading zero, plus ".HTML". Other paths keep their name unchanged, even
// "list", which gets no extension but is still counted as HTML.
void TestPageProcessing::localFiles_data() {
    QTest::addColumn<QString>("pagePath");
    QTest::addColumn<QString>("localPattern"); // below the mirror folder
    QTest::addColumn<QString>("type");
    QTest::newRow("root") << "/"
                          << "^/[1-9][0-9]{0,7}\\.HTML$"
                          << "HTML";
    QTest::newRow("directory") << "/docs/"
                               << "^/docs/[1-9][0-9]{0,7}\\.HTML$"
                               << "HTML";
    QTest::newRow("page") << "/docs/a.html"
                          << "^/docs/a\\.html$"
                          << "HTML";
    QTest::newRow("no extension") << "/cgi-bin/list"
                                  << "^/cgi-bin/list$"
                                  << "HTML";
    QTest::newRow("htm") << "/b.htm"
                         << "^/b\\.htm$"
                         << "HTM";
    // Stored with its query in its name; kept and counted by the type of its name alone.
    QTest::newRow("query") << "/list.asp?id=3"
                           << "^/list\\.asp\\?id=3$"
                           << "ASP";
    // The type must come from "list.htm", before the question mark; taking what follows the last
    // dot would give "2".
    QTest::newRow("query holding a dot") << "/list.htm?v=1.2"
                                         << "^/list\\.htm\\?v=1\\.2$"
                                         << "HTM";
}

void TestPageProcessing::localFiles() {
    QFETCH(QString, pagePath);
    QFETCH(QString, localPattern);
    QFETCH(QString, type);
    // Selects the types of all rows, so each page is kept and its file stays on disk for the
    // checks.
    FakeRun fake({"html", "htm", "asp"});
    PageRun run = fake.page(pagePath, "<p>x</p>");
    const PageOutcome outcome = ProcessFile(run);
    QVERIFY(outcome.Keep);
    // Cutting off folder_ by length leaves the path with its leading slash. The cut does not check
    // what it removes, which is why the prefix is compared on its own afterwards.
    QVERIFY2(
        QRegularExpression(localPattern).match(outcome.LocalFile.mid(folder_.size())).hasMatch(),
        qPrintable(outcome.LocalFile));
    QVERIFY(outcome.LocalFile.startsWith(folder_ + u'/'));
    // The body has no links to convert, so the file must equal it byte for byte, without the HTTP
    // header.
    QCOMPARE(readFile(outcome.LocalFile), QByteArray("<p>x</p>"));
    QCOMPARE(fake.filesObject.Item(type)->FilesWritten, 1);
    QCOMPARE(fake.sitePagesKept, 1);
}

void TestPageProcessing::keptPageIsRewrittenCountedAndRecorded() {
    FakeRun fake({"html", "gif"});
    const QString body =
        "<html><head><BASE HREF=/docs/><title>T</title></head><body>"
        "<a href=\"http://www.example.com/docs/b.html\">b</a><a href=\"/\">home</a>"
        "<img src=\"/img/i.gif\"></body></html>";
    // Registers the root beforehand, so the page's link to "/" is rewritten in the text but not
    // queued again.
    QVERIFY(WebWorkTables::AddPagesRow(kHost, "/")); // as the website's start does
    PageRun run = fake.page("/docs/a.html", body, {"http://www.example.com/docs/b.html", "/"},
                            {"/img/i.gif"}, {"<BASE HREF=/docs/>", "<img src=\"/img/i.gif\">"});
    const PageOutcome outcome = ProcessFile(run);

    // The page lies one folder deep, so each link climbs to the site's root first: "/img/i.gif"
    // becomes "../img/i.gif" and "/" becomes "../". BASE is overwritten with four other letters,
    // since a browser that obeyed it would resolve these relative links against the wrong folder.
    const QByteArray expected = "<html><head><XXXX HREF=/docs/><title>T</title></head><body>"
                                "<a href=\"../docs/b.html\">b</a><a href=\"../\">home</a>"
                                "<img src=\"../img/i.gif\"></body></html>";
    QCOMPARE(readFile(folder_ + "/docs/a.html"), expected);
    QCOMPARE(outcome.Length, qint64(expected.size()));
    QCOMPARE(fake.statusTexts,
             (QStringList{"Converting HTML document...", "Writing converted HTML document..."}));

    // Both byte counters are expected to hold the size after conversion. Here that is 16 bytes
    // less than the body: the absolute link loses 20, and the two links that gain ".." and a slash
    // add 2 each.
    const WebFile* html = fake.filesObject.Item("HTML");
    QCOMPARE(html->FilesWritten, 1);
    QCOMPARE(html->FilesRetrieved, 1);
    QCOMPARE(html->BytesWritten, qint64(expected.size()));
    QCOMPARE(html->BytesReceived, qint64(expected.size()));
    QCOMPARE(html->FilesDiscarded, 0);

    QCOMPARE(fake.recorded.size(), 1);
    const CIncomingFile& record = fake.recorded.first();
    // The cast is there because QCOMPARE wants the same type on both sides.
    QCOMPARE(record.SourceType, qint16(SourceWebsite));
    QCOMPARE(record.SourceID, 11);
    QCOMPARE(record.ProjectID, 7);
    QCOMPARE(record.FullPathname, folder_ + "/docs/a.html");
    QVERIFY(record.AddFile);
    QCOMPARE(record.Title, QString("Title of /docs/a.html"));
    QCOMPARE(record.URL, QString("/docs/a.html"));

    // The image first, then the page; the root is registered already.
    QCOMPARE(fake.queue->Count(), 2);
    // Groups and items are numbered from 1. Group 1 holds the image with its host in front, group
    // 2 the page as a path within the site.
    QCOMPARE(fake.queue->Group(2)->Count(), 1);
    QCOMPARE(fake.queue->Group(1)->Item(1)->URL, QString("www.example.com/img/i.gif"));
    QCOMPARE(fake.queue->Group(2)->Item(1)->URL, QString("/docs/b.html"));
    QCOMPARE(fake.sitePagesKept, 1);
}

void TestPageProcessing::pageNotKeptIsFollowedThenDeleted_data() {
    QTest::addColumn<QStringList>("fileTypes");
    QTest::addColumn<QStringList>("queries");
    QTest::addColumn<QString>("countedAs");
    // With html not selected the page has no entry of its own and is counted under OTHER; a page
    // of a selected type that fails its query is counted under its own type.
    QTest::newRow("type not selected") << QStringList{"gif"} << QStringList() << "OTHER";
    QTest::newRow("query fails") << QStringList{"html", "gif"} << QStringList{"missing"} << "HTML";
}

void TestPageProcessing::pageNotKeptIsFollowedThenDeleted() {
    QFETCH(QStringList, fileTypes);
    QFETCH(QStringList, queries);
    QFETCH(QString, countedAs);
    FakeRun fake(fileTypes);
    fake.project.FileTypes = fileTypes;
    if (!queries.isEmpty()) {
        fake.project.SearchQueries = ::queries(queries);
    }
    const QString body = "<a href=\"/b.html\">b</a><img src=\"/i.gif\">";
    PageRun run = fake.page("/a.html", body, {"/b.html"}, {"/i.gif"});
    const PageOutcome outcome = ProcessFile(run);
    QVERIFY(!outcome.Keep);
    // The page lies in the root, so its links just lose their slash, 2 bytes in all. The length of
    // the converted text is reported and counted as discarded although the file is gone.
    const QByteArray converted = "<a href=\"b.html\">b</a><img src=\"i.gif\">";
    QCOMPARE(outcome.Length, qint64(converted.size()));
    QVERIFY(!QFileInfo::exists(folder_ + "/a.html"));
    QVERIFY(fake.recorded.isEmpty());
    QCOMPARE(fake.sitePagesKept, 0);
    const WebFile* entry = fake.filesObject.Item(countedAs);
    QCOMPARE(entry->FilesDiscarded, 1);
    QCOMPARE(entry->BytesDiscarded, qint64(converted.size()));
    QCOMPARE(entry->FilesWritten, 0);
    // Its links are followed all the same.
    QCOMPARE(fake.queue->FileCount(), 2);
    QCOMPARE(fake.queue->Group(1)->Item(1)->URL, QString("www.example.com/i.gif"));
    // The linked page is queued even in the row that selects only gif: the file types decide what
    // is kept, not which pages are visited.
    QCOMPARE(fake.queue->Group(2)->Item(1)->URL, QString("/b.html"));
}

void TestPageProcessing::directoryPageNameIsRecordedForItsLinks() {
    // The two rows differ only in their second argument. Processing the page is expected to fill
    // in the file name for the first and leave the second empty.
    QVERIFY(WebWorkTables::AddUnresolvedLink(kSite, "/", "/docs/", ""));
    QVERIFY(WebWorkTables::AddUnresolvedLink(kSite, "/x.html", "/docs/", ""));
    // "HTML" is not selected: the page is deleted, but its row is filled.
    FakeRun fake({"gif"});
    PageRun run = fake.page("/docs/", "<p>index</p>");
    const PageOutcome outcome = ProcessFile(run);
    QVERIFY(!outcome.Keep);
    QVERIFY(!QFileInfo::exists(outcome.LocalFile));
    const QList<UnresolvedLinkStore::Row> rows = UnresolvedLinkStore::AllRows();
    // Guards the two at() calls below, and allows for further rows that processing the page may
    // add.
    QVERIFY(rows.size() >= 2);
    QCOMPARE(rows.at(0).resolvedFileName, outcome.LocalFile);
    QCOMPARE(rows.at(1).resolvedFileName, QString());

    // Every run of the page saves it under a new name.
    FakeRun kept({"html"});
    PageRun first = kept.page("/docs/", "<p>index</p>");
    // The first page has to be processed before the second is built, because both share one
    // pageBuffer.
    const QString firstFile = ProcessFile(first).LocalFile;
    PageRun second = kept.page("/docs/", "<p>index</p>");
    const QString secondFile = ProcessFile(second).LocalFile;
    QVERIFY(firstFile != secondFile);
    // Both files must still be there: the second run neither overwrites nor removes the first
    // one's file.
    QVERIFY(QFileInfo::exists(firstFile));
    QVERIFY(QFileInfo::exists(secondFile));
}

void TestPageProcessing::headerOnlyPageIsAnEmptyFile() {
    FakeRun fake({"html"});
    PageRun run = fake.page("/empty.html", "");
    const PageOutcome outcome = ProcessFile(run);
    QVERIFY(outcome.Keep);
    // Asks for the file itself, as readFile would give the same empty result if nothing had been
    // written.
    QVERIFY(QFileInfo(folder_ + "/empty.html").isFile());
    QCOMPARE(outcome.Length, 0);
    QCOMPARE(fake.filesObject.Item("HTML")->FilesWritten, 1);
    QCOMPARE(fake.filesObject.Item("HTML")->BytesWritten, 0);
    QCOMPARE(fake.recorded.size(), 1);
}

// Stops a run halfway and checks that nothing of the page is left: no file, no record, no count
// and no row in Pages.
void TestPageProcessing::cancelDuringConversion() {
    FakeRun fake({"html", "gif"});
    // The cancel arrives while the page is waiting for events.
    fake.onEvents = [&] { fake.stopFlag = true; };
    PageRun run = fake.page("/a.html", "<a href=\"/b.html\">b</a><img src=\"/i.gif\">", {"/b.html"},
                            {"/i.gif"});
    const PageOutcome outcome = ProcessFile(run);
    QVERIFY(outcome.Stopped);
    // The order matters: the project is ended, which destroys the queue, before the unload is
    // asked for.
    QCOMPARE(fake.calls, (QStringList{"EndProject", "Unload"}));
    QVERIFY(!QFileInfo::exists(folder_ + "/a.html"));
    QVERIFY(fake.recorded.isEmpty());
    QCOMPARE(fake.filesObject.Item("HTML")->FilesWritten, 0);
    QCOMPARE(count("SELECT COUNT(*) FROM Pages"), 0);

    // A directory page leaves no empty file under the name it was given.
    FakeRun directory({"html"});
    directory.onEvents = [&] { directory.stopFlag = true; };
    PageRun dirRun = directory.page("/docs/", "<p>index</p>");
    const PageOutcome dirOutcome = ProcessFile(dirRun);
    QVERIFY(dirOutcome.Stopped);
    // Without this the next check would prove nothing, since a file with an empty name never
    // exists.
    QVERIFY(!dirOutcome.LocalFile.isEmpty());
    QVERIFY(!QFileInfo::exists(dirOutcome.LocalFile));
}

// Two steps up from the site's folder lead out of the folder that contains it. The row with
// backslashes must be refused on systems where a backslash is an ordinary character in a name as
// well as where it separates folders.
void TestPageProcessing::pagesOutsideTheFolderAreSkipped_data() {
    QTest::addColumn<QString>("pagePath");
    QTest::newRow("page") << "/../../escape.html";
    QTest::newRow("directory") << "/../../up/";
    QTest::newRow("backslashes") << "/..\\..\\escape.html";
}

void TestPageProcessing::pagesOutsideTheFolderAreSkipped() {
    QFETCH(QString, pagePath);
    FakeRun fake({"html"});
    PageRun run = fake.page(pagePath, "<a href=\"/b.html\">b</a>", {"/b.html"});
    const PageOutcome outcome = ProcessFile(run);
    QCOMPARE(outcome.LocalFile, QString());
    QVERIFY(fake.recorded.isEmpty());
    QCOMPARE(fake.sitePagesKept, 0);
    // The queue is intact but empty: unlike a page that is merely not kept, a page outside the
    // folder does not have its links followed.
    QCOMPARE(fake.queuedFiles(), 0);
    // Looks one level and two levels above the site's folder, so a path that was only partly
    // shortened would be noticed too.
    const QString webPages = QFileInfo(folder_).path();
    QVERIFY(!QFileInfo::exists(webPages + "/escape.html"));
    QVERIFY(!QFileInfo::exists(QFileInfo(webPages).path() + "/escape.html"));
    QVERIFY(!QFileInfo::exists(QFileInfo(webPages).path() + "/up"));
}

// What the keyword queries read: the visible text as the control gives it
// (one character per byte, entities as written), read in the page's set.
void TestPageProcessing::keywordText_data() {
    QTest::addColumn<QByteArray>("visible");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("expected");

    const QString apostrophe = QStringLiteral("Python\u2019s caf\u00E9");
    const QString utf8Header =
        QStringLiteral("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\n\r\n");
    const QString latin1Header =
        QStringLiteral("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=ISO-8859-1\r\n\r\n");
    const QString plainHeader =
        QStringLiteral("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n");
    // The same text as apostrophe in UTF-8: E2 80 99 is the curly quote U+2019 and C3 A9 is the
    // accented e, U+00E9.
    const QByteArray utf8 = "Python\xE2\x80\x99s caf\xC3\xA9";
    QTest::newRow("charset in the header") << utf8 << utf8Header << QByteArray() << apostrophe;
    // The lone byte E9 is an accented e in Latin-1 but not valid UTF-8, so the expected text comes
    // out only if the header wins over the meta tag.
    QTest::newRow("header before the page's meta")
        << QByteArray("caf\xE9") << latin1Header << QByteArray("<meta charset=\"utf-8\">")
        << QStringLiteral("caf\u00E9");
    QTest::newRow("meta charset") << utf8 << plainHeader
                                  << QByteArray("<html><head><META CHARSET='utf-8'>") << apostrophe;
    QTest::newRow("meta http-equiv")
        << QByteArray("caf\xE9") << plainHeader
        << QByteArray(
               "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">")
        << QStringLiteral("caf\u00E9");
    // With no charset named, this row and the next fix the order of guesses: UTF-8 if the bytes
    // are valid as such, Latin-1 otherwise. A charset name that is not known is treated like a
    // missing one.
    QTest::newRow("valid UTF-8 without a charset")
        << utf8 << plainHeader << QByteArray() << apostrophe;
    QTest::newRow("Latin-1 when not UTF-8")
        << QByteArray("caf\xE9") << plainHeader << QByteArray() << QStringLiteral("caf\u00E9");
    QTest::newRow("unknown charset")
        << utf8 << QStringLiteral("Content-Type: text/html; charset=x-none\r\n") << QByteArray()
        << apostrophe;
    // Covers named, decimal and hexadecimal entities: 8217 is 2019 in hexadecimal, so both numbers
    // give the same quote.
    QTest::newRow("entities decoded")
        << QByteArray("Python&rsquo;s caf&eacute; &amp; &#8217;&#x2019;") << plainHeader
        << QByteArray() << QStringLiteral("Python\u2019s caf\u00E9 & \u2019\u2019");
    // The bytes must be decoded before the entities. Decoding &rsquo; first would put U+2019 into
    // the text, which no longer fits the one character per byte that the charset step starts from.
    QTest::newRow("entity after decoding bytes")
        << QByteArray("caf\xC3\xA9&rsquo;") << utf8Header << QByteArray()
        << QStringLiteral("caf\u00E9\u2019");
}

void TestPageProcessing::keywordText() {
    QFETCH(QByteArray, visible);
    QFETCH(QString, header);
    QFETCH(QByteArray, page);
    QFETCH(QString, expected);
    // fromLatin1 turns each byte into one character of the same value, so E2 80 99 arrives as
    // three characters. The last argument has the header in front of the page, like pageBuffer in
    // a run.
    QCOMPARE(PageProcessing::KeywordText(QString::fromLatin1(visible), header,
                                         QString::fromLatin1(header.toLatin1() + page)),
             expected);
}

void TestPageProcessing::noEventsWhileThePagesRowsAreWritten_data() {
    QTest::addColumn<bool>("linksFirst");
    QTest::newRow("links queued with the page's rows") << false;
    QTest::newRow("links queued before the page is written") << true;
}

// The page's catalogue rows and its links' work rows go in one transaction;
// an event run inside it (the window closed, a timer writing rows) could
// write into it, commit it or roll it back. The page has every kind of link
// whose collection keeps the window alive: anchors, images, a background, a
// frame.
void TestPageProcessing::noEventsWhileThePagesRowsAreWritten() {
    QFETCH(bool, linksFirst);
    FakeRun fake({"html", "gif", "jpg"});
    int pausesInTransaction = 0;
    // Lets pending events really run, then tries to open a transaction. If that one does not
    // become active, another is already open, and the pause is counted as having fallen inside it.
    fake.onEvents = [&] {
        QCoreApplication::processEvents();
        Catalogue::Transaction own;
        pausesInTransaction += own.active() ? 0 : 1;
    };
    const QString body = "<html><body background=\"/img/bg.jpg\"><a href=\"b.html\">b</a>"
                         "<a href=\"/docs/\">docs</a><img src=\"/img/i.gif\"><frame src=\"f.html\">"
                         "<table background=\"tile.gif\"></table></body></html>";
    // The backgrounds and the frame reach the run only through the tags. The image i.gif is given
    // both as an image and as a tag, yet counts once in the total below.
    PageRun run = fake.page("/a.html", body, {"b.html", "/docs/"}, {"/img/i.gif"},
                            {"<body background=\"/img/bg.jpg\">", "<img src=\"/img/i.gif\">",
                             "<frame src=\"f.html\">", "<table background=\"tile.gif\">"});
    // Setting this callback is what selects the second path, where links are queued before the
    // page is written; in the other row it stays unset.
    if (linksFirst) {
        run.SendNextFileEarly = [] { return true; };
    }
    TransactionWatch watch;
    const PageOutcome outcome = ProcessFile(run);
    watch.stop();
    QVERIFY(outcome.Saved);
    QCOMPARE(fake.recorded.size(), 1);
    // Three images, then the two pages and the folder.
    QCOMPARE(fake.queuedFiles(), 6);
    // Without at least one turn of the event loop, the two zero counts that follow would hold
    // trivially.
    QVERIFY(watch.turns > 0);
    QCOMPARE(watch.turnsInTransaction, 0);
    QCOMPARE(pausesInTransaction, 0);
}

// Creates a QCoreApplication without any GUI, which is enough for the event loop used above.
QTEST_GUILESS_MAIN(TestPageProcessing)
#include "tst_pageprocessing.moc"
