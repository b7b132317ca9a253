/*
 * Runs whole website retrievals against a loopback HTTP server and checks what they leave behind:
 * requests sent, files in the site's mirror folder, catalogue rows, status and stamps. A Harness
 * sets up a temporary profile, a catalogue with one project and one website, and a proxy that
 * leads requests for the test host to the server. A test adds routes and the links of its pages,
 * then drives a WebRetrievalRun, or the window around one, until it is released or gone. The
 * proxy, the timer scale, the dialog answerer and the dialog parent are shared by the process, so
 * they have to be put back after use.
 */
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QMdiArea>
#include <QNetworkProxy>
#include <QPointer>
#include <QProgressBar>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <memory>

#include "AppFolder.h"
#include "AppState.h"
#include "Catalogue.h"
#include "DialOnDemand.h"
#include "IncomingFileRecorder.h"
#include "LoopbackHttpServer.h"
#include "MList.h"
#include "PaintCounter.h"
#include "PaintPacer.h"
#include "ScriptedDialogs.h"
#include "Settings.h"
#include "TempProfile.h"
#include "TransactionWatch.h"
#include "UnresolvedLinkStore.h"
#include "Wait.h"
#include "WebPrepUrl.h"
#include "WebRetrievalRun.h"
#include "WebWorkTables.h"
#include "frmWebRetrieval.h"

using Reply = LoopbackHttpServer::Reply;
// Makes Reply storable in a QVariant, which QTest::addColumn and QFETCH need. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(LoopbackHttpServer::Reply)

namespace {

const QString kHost = QStringLiteral("www.alpha.test");
const QString kStart = QStringLiteral("http://www.alpha.test/");
// 34 bytes long; with the 31 bytes of the start page it enters the byte counts and the combined
// size limit below.
const QByteArray kRobots = "User-agent: *\nDisallow: /private/\n";
const QByteArray kStartPage = "<html><body>start</body></html>";

// What the link collection of a page would queue after it: the page's
// images in front, its other files and then its pages at the end, each link
// registered in Pages on the way.
struct Links {
    // The tests fill this struct with positional braces, as in {images, files, pages, localNames},
    // so the order of the fields is part of how it is used.
    QStringList images;
    QStringList files;
    QStringList pages;
    QHash<QString, QString> localNames; // a producer's own local name for a link
};

// One test's world: profile, server, catalogue rows and the links of its pages. The tests create
// it before the run, so that the run, whose slots refer back to it, is destroyed first.
class Harness {
public:
    // The steps are chained through ok, so a failed one keeps the later inserts from running and a
    // test sees a single flag. The proxy and the timer scale are set in any case, and the
    // destructor puts both back.
    Harness() {
        ok = profile.openFreshCatalogue() && server.start();
        QNetworkProxy::setApplicationProxy(server.proxy());
        TimerHook::SetScale(1.0);
        QSqlQuery q;
        ok = ok && Catalogue::Exec(q, "INSERT INTO Projects (Title) VALUES (?)", {"Alpha"});
        // The id is taken before q is used for the next statement, which would replace it.
        projectId = q.lastInsertId().toInt();
        ok = ok && Catalogue::Exec(q,
                                   "INSERT INTO Websites (ProjectID, WebSite, Levels, Refresh) "
                                   "VALUES (?, ?, 255, 0)",
                                   {projectId, kStart});
        websiteId = q.lastInsertId().toInt();
        // Defaults for a site that answers properly. A test that needs another answer routes the
        // same path again before its run.
        server.route(kHost, "/robots.txt", Reply::Data(kRobots, "text/plain"));
        server.route(kHost, "/", Reply::Html(kStartPage));
    }
    // Both settings belong to the process, not to this object; left in place they would reach into
    // the next test, which might run at a twentieth of the normal times or through a server that
    // is gone.
    ~Harness() {
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        TimerHook::SetScale(1.0);
    }

    // Builds the project afresh from the constants and the website's present stamp. A test that
    // changes the stamp, or wants the one a finished run wrote, has to call this afterwards: the
    // object returned earlier does not follow the table.
    NetProject project() const {
        NetProject p;
        p.ProjectID = projectId;
        p.Title = "Alpha";
        p.FileTypes = {"html", "gif", "txt", "pdf"};
        ProjectWebSite site;
        site.WebsiteID = websiteId;
        site.WebSite = kStart;
        site.Levels = 255;
        QSqlQuery q;
        // A failed query, a missing row and an empty date all leave the two stamp fields at their
        // defaults, the state of a website that never completed.
        if (Catalogue::Exec(q,
                            "SELECT LastUpdatedDate, LastUpdatedTime FROM Websites WHERE "
                            "WebSiteID = ?",
                            {websiteId}) &&
            q.next() && !q.value(0).isNull()) {
            // The stamp is kept as two columns. 2020-01-02 and 03:04:05 become a date at midnight
            // and a separate time, which a user of both has to join.
            site.LastUpdatedDate =
                QDateTime(QDate::fromString(q.value(0).toString(), Qt::ISODate), QTime(0, 0));
            site.LastUpdatedTime = QTime::fromString(q.value(1).toString(), "HH:mm:ss");
        }
        p.WebSites.Add(site);
        return p;
    }

    // Stands in for link collection: when the run reports a page, the links listed for it are
    // queued. Attaching twice would queue the files and pages twice, and runToEnd attaches by
    // itself. The run is the context object, so the connection ends with it.
    void attach(WebRetrievalRun& run) {
        QObject::connect(&run, &WebRetrievalRun::PageProcessed, &run,
                         [this, &run](const QString& page) { queueLinks(run, page); });
    }

    // Takes a run through its whole life: project, links, Load, Activate, then events until it is
    // released. False means it was not released in time. Slots a test connected to PageProcessed
    // before this call run ahead of queueLinks, as Qt calls slots in the order of connection.
    bool runToEnd(WebRetrievalRun& run, const NetProject& p, int timeoutMs = 20000) {
        run.setProject(p);
        attach(run);
        run.Load();
        run.Activate();
        return Wait::Until([&] { return run.IsReleased(); }, timeoutMs) == Wait::Outcome::Done;
    }

    // Requests for the test host in the order they arrived. Others are left out, so a test that
    // must exclude traffic to another host compares requestCount() as well.
    QList<QByteArray> paths() const {
        QList<QByteArray> out;
        for (const auto& r : server.requests()) {
            if (r.host == kHost) {
                out << r.path;
            }
        }
        return out;
    }
    // Finds the first request for the path, or null when it was never asked for. The pointer leads
    // to one shared copy that the next successful call overwrites, so two results cannot be
    // compared through their pointers.
    const LoopbackHttpServer::Request* request(const QByteArray& path) const {
        for (const auto& r : server.requests()) {
            if (r.host == kHost && r.path == path) {
                requestCopy = r;
                return &requestCopy;
            }
        }
        return nullptr;
    }

    static QString mirror(const QString& path = {}) {
        return WebPrepModule::SiteMirrorFolder("alpha") + path;
    }
    // The marker keeps a file that is absent apart from one that is empty, and lets a data row
    // expect absence as a plain value.
    static QByteArray contentOf(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // A file an earlier run stored and catalogued.
    bool storeEarlierFile(const QString& sitePath, const QByteArray& content) {
        // Puts both halves of a stored file in place, the bytes on disk and the catalogue row,
        // because a run is expected to keep or remove them together. The website gets no stamp
        // from this, so it still counts as never completed.
        const QString path = mirror(sitePath);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size()) {
            return false;
        }
        // The content has to be on disk, and the file let go, before the run looks at it.
        f.close();
        QSqlQuery q;
        return Catalogue::Exec(q,
                               "INSERT INTO RetrievedWebFiles (ProjectID, SourceType, SourceID, "
                               "FileType, FullPathname, Title, URL, FileLength, FirstFile) VALUES "
                               "(?, 1, ?, 'txt', ?, '', ?, ?, 0)",
                               {projectId, websiteId, path, sitePath, content.size()});
    }

    // Reads one column of the project's row. The name cannot be bound like a value, so it is
    // joined into the statement and has to be a literal column name. A failed read and an empty
    // column both give a null value.
    QVariant projectValue(const QString& column) const {
        QSqlQuery q;
        if (!Catalogue::Exec(q, "SELECT " + column + " FROM Projects WHERE ProjectID = ?",
                             {projectId}) ||
            !q.next()) {
            return {};
        }
        return q.value(0);
    }
    QVariant websiteValue(const QString& column) const {
        QSqlQuery q;
        if (!Catalogue::Exec(q, "SELECT " + column + " FROM Websites WHERE WebSiteID = ?",
                             {websiteId}) ||
            !q.next()) {
            return {};
        }
        return q.value(0);
    }
    // Counts rows instead of asking whether one exists, so that a file catalogued twice fails a
    // comparison with 1. A failed query gives -1, which matches neither 0 nor 1.
    int catalogued(const QString& sitePath) const {
        QSqlQuery q;
        if (!Catalogue::Exec(q, "SELECT COUNT(*) FROM RetrievedWebFiles WHERE FullPathname = ?",
                             {mirror(sitePath)}) ||
            !q.next()) {
            return -1;
        }
        return q.value(0).toInt();
    }

    // Declared before the server and therefore destroyed after it: the server has stopped by the
    // time the profile goes.
    TempProfile profile;
    LoopbackHttpServer server;
    // Keyed by the page path as PageProcessed reports it, such as "/" or "/page2.html". Pages
    // without an entry queue nothing.
    QHash<QString, Links> links;
    qint32 projectId = 0;
    qint32 websiteId = 0;
    // The tests check this first, since the ids and routes mean nothing after a failed setup.
    bool ok = false;

private:
    // Queues what the page links to in the order the run expects: images at the front of the
    // queue, files and then pages at its end. With page2.html last in the queue, its image b.gif
    // is therefore requested straight after it.
    void queueLinks(WebRetrievalRun& run, const QString& page) {
        if (!links.contains(page) || !run.Queue) {
            return;
        }
        const Links& l = links[page];
        // The control's Tag holds the depth of the page being processed, so its links lie one
        // deeper: from depth 0 they get 1.
        const quint8 depth = quint8(run.WebControl->Tag().toInt() + 1);
        auto make = [&](const QString& path, const QString& url, quint8 d) {
            CWebFile f;
            f.URL = url;
            f.Depth = d;
            // The run's own mapping is the default. A name in localNames replaces it, which is how
            // a test hands the run a target outside the mirror.
            f.LocalFileName = l.localNames.value(path, run.LocalPathFor(path));
            return f;
        };
        CWebFiles images;
        images.BaseURL = page;
        for (const QString& p : l.images) {
            if (!WebWorkTables::PagesHasRow(run.HostName, run.HostName + p)) {
                images.Add(make(p, run.HostName + p, 0));
                WebWorkTables::AddPagesRow(run.HostName, run.HostName + p);
            }
        }
        run.Queue->AddFirst(images);
        CWebFiles files;
        for (const QString& p : l.files) {
            // Files and pages carry the bare path, without the host, and are queued without a look
            // at Pages. A link listed on two pages would be queued twice here.
            files.Add(make(p, p, depth));
            WebWorkTables::AddPagesRow(run.HostName, p);
        }
        CWebFiles pages;
        pages.BaseURL = page;
        for (const QString& p : l.pages) {
            pages.Add(make(p, p, depth));
            WebWorkTables::AddPagesRow(run.HostName, p);
        }
        // Files before pages: with a limit on pages, the files of a page still arrive before its
        // linked pages use the limit up.
        run.Queue->Append(files);
        run.Queue->Append(pages);
    }
    // Mutable because request() is const and still has to keep its result somewhere that outlives
    // the call.
    mutable LoopbackHttpServer::Request requestCopy;
};

QByteArray bytes(int size, char c = 'x') {
    return QByteArray(size, c);
}

// A dial-up service without a modem: the gate always opens, and the number of connections is just
// the value last set. A test can therefore read from count whether the run holds the line.
class FakeDialUp final : public DialOnDemand::Service {
public:
    bool Gate(DialOnDemand::Attendance) override { return true; }
    int Connections() override { return count; }
    void SetConnections(int value) override { count = value; }
    QString LastError() override { return {}; }
    int count = 0;
};

// Answers the cancel question only once the run has ended by itself.
class LateAnswerer final : public Dialogs::Answerer {
public:
    explicit LateAnswerer(std::function<bool()> ended) : ended_(std::move(ended)) {
        // Remembers the answerer in force, so the destructor can put it back and these objects can
        // be nested.
        previous_ = Dialogs::CurrentAnswerer();
        Dialogs::SetAnswerer(this);
    }
    ~LateAnswerer() override { Dialogs::SetAnswerer(previous_); }
    int msgBox(const QString& prompt, int, const QString&) override {
        // Recorded before the wait, so the number of questions is right even while one is still
        // open.
        prompts << prompt;
        // Events go on being handled during the wait, which is what lets the run reach its end
        // behind the open question. After 15 s the answer is given anyway, so a run that hangs
        // cannot hang the test with it.
        Wait::Until(ended_, 15000);
        return Dialogs::vbYes;
    }
    // The remaining kinds of dialog get an empty answer; the test that uses this class expects a
    // single message box.
    Dialogs::InputResult inputBox(const QString&, const QString&, const QString&) override {
        return {};
    }
    QString fileDialog(const Dialogs::FileDialogRequest&) override { return {}; }
    int execDialog(QDialog*) override { return 0; }
    QStringList prompts;

private:
    std::function<bool()> ended_;
    Dialogs::Answerer* previous_ = nullptr;
};

// main shown with an MDI area as its centre, where the retrieval window opens, and made the
// parent of every dialog (until the test sets none again).
QMdiArea* ShowMainWindow(QMainWindow& main) {
    // The main window takes ownership of the area, so callers must not delete it.
    auto* area = new QMdiArea;
    main.setCentralWidget(area);
    main.show();
    // The caller has to set the parent back to null before its main window goes out of scope, or
    // later dialogs would get a dangling parent.
    Dialogs::SetDialogParent(&main);
    return area;
}

} // namespace

// Most slots build a Harness of their own, so they do not depend on each other's order. A slot
// with a _data partner runs once per row and starts from a new profile and server each time.
class tst_WebRun : public QObject {
    Q_OBJECT
private slots:
    void siteRetrievedInQueueOrder();
    void limits_data();
    void limits();
    void limitSkipKeepsStoredCopy_data();
    void limitSkipKeepsStoredCopy();
    void refreshModes_data();
    void refreshModes();
    void notModifiedRun();
    void notModifiedMarkEndsWithItsRequest();
    void errorAnswers_data();
    void errorAnswers();
    void redirectOnSiteIsNextRequest();
    void redirectLoopEnds();
    void directoryRedirectRecordsItsLink();
    void redirectChainStopsAfterFiveHops();
    void redirectedFileGetsItsLocalName();
    void pathsOutsideTheMirrorAreSkipped();
    void oversizedResponseAbandoned_data();
    void oversizedResponseAbandoned();
    void silentUrlGivenUp();
    void hostNeverAnsweringKeepsPreviousCopy();
    void cancelMidRun();
    void escAnsweredNoLeavesRunAlone();
    void endAndUnloadRunOnce();
    void cancelWhileWebsiteEnds();
    void questionOpenWhileRunEnds();
    void windowShowsRunAndCloses();
    void windowInsideTheMainWindowsArea();
    void windowPaintsAtItsOwnPace();
    void projectWithoutWebsites();
    void bareHostAndUnplaceableSite();
    void closingTheWindowMidRunStopsIt();
    void closingWhileAPageIsRecorded();
    void storedFilesCataloguedWhateverEndsTheRun_data();
    void storedFilesCataloguedWhateverEndsTheRun();
    void storedFilesCataloguedWhileATransferStalls();
    void noEventsWhileATransactionIsOpen();
    void dialUpLineHeldWhileOpen();
    void ifModifiedSinceText_data();
    void ifModifiedSinceText();
};

void tst_WebRun::siteRetrievedInQueueOrder() {
    Harness h;
    QVERIFY(h.ok);
    h.server.route(kHost, "/img/a.gif", Reply::Data(bytes(100, 'a'), "image/gif"));
    h.server.route(kHost, "/img/b.gif", Reply::Data(bytes(200, 'b'), "image/gif"));
    h.server.route(kHost, "/files/doc.pdf", Reply::Data(bytes(300, 'p'), "application/pdf"));
    const QByteArray page2 = "<html><body>page two</body></html>";
    h.server.route(kHost, "/page2.html", Reply::Html(page2));
    // The two /private/ links are queued like the others. The robots file has to hold them back,
    // so their absence from the request list below is the run's doing and not the queue's.
    h.links["/"] = {{"/img/a.gif", "/private/x.gif"},
                    {"/files/doc.pdf"},
                    {"/page2.html", "/private/secret.html"},
                    {}};
    h.links["/page2.html"] = {{"/img/b.gif"}, {}, {}, {}};

    WebRetrievalRun run;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(h.runToEnd(run, h.project()));
    // An upper bound in tenths of a second. The division rounds down, so one is added: 1234 ms
    // give 12 + 1 = 13.
    const qint64 wallTenths = clock.elapsed() / 100 + 1;

    // Robots first, then the start page, its images, its files, its pages;
    // nothing the robots file excludes.
    QCOMPARE(h.paths(), (QList<QByteArray>{"/robots.txt", "/", "/img/a.gif", "/files/doc.pdf",
                                           "/page2.html", "/img/b.gif"}));
    // Only requests for files carry the condition.
    for (const QByteArray& path : h.paths()) {
        // The robots file counts as a file here and carries the condition; the start page and
        // page2.html have to come without it, since their text is needed for the links in it.
        const bool page = path == "/" || path.endsWith(".html");
        QCOMPARE(h.request(path)->hasHeader("If-Modified-Since"), !page);
    }
    // The website has no stamp and no stored copy yet, so the oldest date the run uses is sent and
    // the server has no reason to answer 304.
    QCOMPARE(h.request("/img/a.gif")->header("If-Modified-Since"),
             QByteArray("Sat, 30 Dec 1899 00:00:00 GMT"));

    QCOMPARE(Harness::contentOf(Harness::mirror("/robots.txt")), kRobots);
    QCOMPARE(Harness::contentOf(Harness::mirror("/img/a.gif")), bytes(100, 'a'));
    QCOMPARE(Harness::contentOf(Harness::mirror("/files/doc.pdf")), bytes(300, 'p'));
    QCOMPARE(Harness::contentOf(Harness::mirror("/page2.html")), page2);
    // Nothing but the files themselves: no transfer file is left beside them.
    QCOMPARE(QDir(Harness::mirror("/img")).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"a.gif", "b.gif"}));
    QCOMPARE(h.catalogued("/img/b.gif"), 1);
    QCOMPARE(h.catalogued("/robots.txt"), 1);

    // The project's row: status, stamp, elapsed tenths, files and bytes.
    QCOMPARE(h.projectValue("Status").toString(), QString("Completed successfully"));
    QCOMPARE(h.projectValue("LastUpdatedDate").toString(),
             QDate::currentDate().toString(Qt::ISODate));
    QVERIFY(QTime::fromString(h.projectValue("LastUpdatedTime").toString(), "HH:mm:ss").isValid());
    const double tenths = h.projectValue("WebElapsedTime").toDouble();
    // Zero is refused as well: the elapsed time has to have been measured, and cannot exceed what
    // the test's own clock saw.
    QVERIFY2(tenths > 0 && tenths <= wallTenths, qPrintable(QString::number(tenths)));
    // The six are the robots file, the start page, a.gif, doc.pdf, page2.html and b.gif.
    QCOMPARE(h.projectValue("WebNumberFilesRetrieved").toInt(), 6);
    // 34 + 31 + 100 + 200 + 300 + 34 = 699 bytes, bodies alone without headers.
    const qint64 expectedBytes =
        kRobots.size() + kStartPage.size() + 100 + 200 + 300 + page2.size();
    QCOMPARE(h.projectValue("WebNumberBytesRetrieved").toLongLong(), expectedBytes);
    // The robots file is a selected type here ("txt"); the statistics count it there.
    QCOMPARE(run.FilesObject.Item("TXT")->FilesWritten, 1);
    QCOMPARE(run.FilesObject.Item("GIF")->FilesWritten, 2);

    // A completed website is stamped; its work rows are gone.
    QVERIFY(!h.websiteValue("LastUpdatedDate").isNull());
    // The check is made after the run's release, since the page rows are needed for as long as the
    // website is being read.
    QVERIFY(!WebWorkTables::PagesHasRow(kHost, "/"));
}

// A row names one limit, its value, the files and pages linked from the start page, and what has
// to be on disk afterwards. filesRetrieved counts the robots file and the start page too. canceled
// tells a limit that ends the run from one that merely passes over a response.
void tst_WebRun::limits_data() {
    QTest::addColumn<QString>("limit");
    QTest::addColumn<int>("value");
    QTest::addColumn<QList<int>>("fileSizes"); // /f1.txt, /f2.txt ... linked from the start page
    QTest::addColumn<QStringList>("pages");    // pages linked from the start page
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QStringList>("notWritten");
    QTest::addColumn<int>("filesRetrieved");
    QTest::addColumn<bool>("canceled");

    // Downloaded files: N + 1 files are written on a website; the next response stops the run.
    QTest::newRow("files: N+1 written, run completes")
        << "files" << 2 << QList<int>{10, 10} << QStringList{}
        << QStringList{"/robots.txt", "/f1.txt", "/f2.txt"} << QStringList{} << 4 << false;
    // With N = 2 the robots file, f1 and f2 make the N + 1 = 3 files, and the response for f3 ends
    // the run. The start page is not counted against this limit but is in the total of 4.
    QTest::newRow("files: the response after N+1 stops the run")
        << "files" << 2 << QList<int>{10, 10, 10} << QStringList{}
        << QStringList{"/f1.txt", "/f2.txt"} << QStringList{"/f3.txt"} << 4 << true;
    // Pages kept: N + 1 pages are kept; after that every response is skipped.
    QTest::newRow("html: N+1 pages kept") << "html" << 1 << QList<int>{} << QStringList{"/p1.html"}
                                          << QStringList{"/p1.html"} << QStringList{} << 3 << false;
    // With N = 1 the start page and p1 are the two pages kept. f1 was queued ahead of the pages
    // and still arrives; p2, and late.txt found on p1, come after the limit and are skipped.
    // Total: robots, start page, f1, p1.
    QTest::newRow("html: later pages and files skipped")
        << "html" << 1 << QList<int>{10} << QStringList{"/p1.html", "/p2.html"}
        << QStringList{"/f1.txt", "/p1.html"} << QStringList{"/p2.html", "/late.txt"} << 4 << false;
    // One file's size, in kilobytes of 1024 bytes.
    QTest::newRow("size: exactly N KB is fetched")
        << "size" << 1 << QList<int>{1024, 10} << QStringList{} << QStringList{"/f1.txt", "/f2.txt"}
        << QStringList{} << 4 << false;
    // 1025 bytes against 1 * 1024. Only the file itself is passed over: f2 is still fetched, so
    // the total is the robots file, the start page and f2.
    QTest::newRow("size: one byte more is skipped")
        << "size" << 1 << QList<int>{1025, 10} << QStringList{} << QStringList{"/f2.txt"}
        << QStringList{"/f1.txt"} << 3 << false;
    // Combined size, in megabytes of 1,024,000 bytes, by the lengths announced on the website.
    const int room = 1024000 - int(kRobots.size()) - int(kStartPage.size());
    // room is 1024000 - 34 - 31 = 1023935, so the three announced lengths add up to exactly the
    // limit.
    QTest::newRow("combined: exactly N MB is fetched")
        << "combined" << 1 << QList<int>{room} << QStringList{} << QStringList{"/f1.txt"}
        << QStringList{} << 3 << false;
    // One byte more announces 1024001 in all. The run stops at that header, with the robots file
    // and the start page as its two files.
    QTest::newRow("combined: one byte more stops the run")
        << "combined" << 1 << QList<int>{room + 1} << QStringList{} << QStringList{}
        << QStringList{"/f1.txt"} << 2 << true;
}

// Builds the site from the row, sets the one limit named in it and leaves the others as project()
// gives them.
void tst_WebRun::limits() {
    QFETCH(QString, limit);
    QFETCH(int, value);
    QFETCH(QList<int>, fileSizes);
    QFETCH(QStringList, pages);
    QFETCH(QStringList, written);
    QFETCH(QStringList, notWritten);
    QFETCH(int, filesRetrieved);
    QFETCH(bool, canceled);

    Harness h;
    QVERIFY(h.ok);
    Links start;
    for (int i = 0; i < fileSizes.size(); ++i) {
        // Numbered from 1, so fileSizes[0] is /f1.txt, as the rows above name it.
        const QString path = QString("/f%1.txt").arg(i + 1);
        start.files << path;
        h.server.route(kHost, path.toLatin1(), Reply::Data(bytes(fileSizes[i]), "text/plain"));
    }
    start.pages = pages;
    for (const QString& p : pages) {
        h.server.route(kHost, p.toLatin1(), Reply::Html("<html>" + p.toLatin1() + "</html>"));
    }
    h.links["/"] = start;
    // A file linked from the first linked page comes after the page limit was passed.
    h.links["/p1.html"] = {{}, {"/late.txt"}, {}, {}};
    h.server.route(kHost, "/late.txt", Reply::Data("late", "text/plain"));

    NetProject p = h.project();
    if (limit == "files") {
        p.Limit_DownloadedFiles = value;
    } else if (limit == "html") {
        p.Limit_HTMLFiles = value;
    } else if (limit == "size") {
        p.Limit_MaxFileSize = value;
    } else {
        p.Limit_CombinedFileSize = value;
    }
    WebRetrievalRun run;
    QVERIFY(h.runToEnd(run, p));

    for (const QString& path : written) {
        QVERIFY2(QFile::exists(Harness::mirror(path)), qPrintable(path));
    }
    for (const QString& path : notWritten) {
        QVERIFY2(!QFile::exists(Harness::mirror(path)), qPrintable(path));
    }
    QCOMPARE(h.projectValue("WebNumberFilesRetrieved").toInt(), filesRetrieved);
    const QString status = h.projectValue("Status").toString();
    // A limit that stops the run ends it with the same status text as a cancel by the user, so the
    // prefix is what tells the two outcomes apart.
    QCOMPARE(status.startsWith("Canceled by user on "), canceled);
    if (!canceled) {
        QCOMPARE(status, QString("Completed successfully"));
    }
    // A stopped website is not stamped.
    QCOMPARE(h.websiteValue("LastUpdatedDate").isNull(), canceled);
}

// Both rows end in a completed run, which is the case that removes stored files the run did not
// see.
void tst_WebRun::limitSkipKeepsStoredCopy_data() {
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QString>("skipped"); // stored by an earlier run, skipped by this one
    QTest::newRow("file over the size limit") << "size" << "/f1.txt";
    QTest::newRow("page after the page limit") << "html" << "/p2.html";
}

// A file that a limit passes over is still on the site: the copy an earlier
// run stored stays, on disk and in the catalogue. A file the site no longer
// has still goes.
void tst_WebRun::limitSkipKeepsStoredCopy() {
    QFETCH(QString, limit);
    QFETCH(QString, skipped);
    Harness h;
    QVERIFY(h.ok);
    QVERIFY(h.storeEarlierFile(skipped, "STORED"));
    // Nothing links to this file. It is the control: the run does clean up, so the skipped file's
    // survival is not just a cleanup that never happened.
    QVERIFY(h.storeEarlierFile("/gone.txt", "GONE"));
    h.server.route(kHost, "/f1.txt", Reply::Data(bytes(2000), "text/plain"));
    h.server.route(kHost, "/p1.html", Reply::Html("<html>one</html>"));
    h.server.route(kHost, "/p2.html", Reply::Html("<html>two</html>"));
    h.links["/"] = {{}, {"/f1.txt"}, {"/p1.html", "/p2.html"}, {}};
    NetProject p = h.project();
    // At 1 KB the 2000 bytes of f1 are too many. At one HTML file the start page and p1 fill the N
    // + 1 places and p2 is passed over.
    if (limit == "size") {
        p.Limit_MaxFileSize = 1;
    } else {
        p.Limit_HTMLFiles = 1;
    }
    WebRetrievalRun run;
    QVERIFY(h.runToEnd(run, p));
    // The skipped file has to have been asked for. Were it never requested, its survival would say
    // nothing about the limit.
    QVERIFY(h.request(skipped.toLatin1()));
    QCOMPARE(h.projectValue("Status").toString(), QString("Completed successfully"));
    QCOMPARE(Harness::contentOf(Harness::mirror(skipped)), QByteArray("STORED"));
    QCOMPARE(h.catalogued(skipped), 1);
    QVERIFY(!QFile::exists(Harness::mirror("/gone.txt")));
    QCOMPARE(h.catalogued("/gone.txt"), 0);
}

// For each value of Refresh: which date goes into the request, and what the completed run makes of
// the website's row. Value 1 falls back to 0 after its one full run, while 2 stays and has its
// stamp emptied.
void tst_WebRun::refreshModes_data() {
    QTest::addColumn<int>("refresh");
    QTest::addColumn<bool>("conditional"); // the stored file's own date is sent
    QTest::addColumn<int>("refreshAfter");
    QTest::addColumn<bool>("stampedAfter"); // today's stamp written
    QTest::addColumn<bool>("stampEmptyAfter");
    QTest::newRow("0: only what changed") << 0 << true << 0 << true << false;
    QTest::newRow("1: everything once") << 1 << false << 0 << true << false;
    QTest::newRow("2: everything every time") << 2 << false << 2 << false << true;
    // An unknown value is neither today's stamp nor an empty one: the date of 2020 set by the test
    // has to survive.
    QTest::newRow("other value: row left alone") << 7 << false << 7 << false << false;
}

void tst_WebRun::refreshModes() {
    QFETCH(int, refresh);
    QFETCH(bool, conditional);
    QFETCH(int, refreshAfter);
    QFETCH(bool, stampedAfter);
    QFETCH(bool, stampEmptyAfter);
    Harness h;
    QVERIFY(h.ok);
    QSqlQuery q;
    // Gives the website an old stamp before project() is called, so that the run starts with it
    // and any change to it can be seen.
    QVERIFY(Catalogue::Exec(q,
                            "UPDATE Websites SET Refresh = ?, LastUpdatedDate = '2020-01-02', "
                            "LastUpdatedTime = '03:04:05' WHERE WebSiteID = ?",
                            {refresh, h.websiteId}));
    h.server.route(kHost, "/a.txt", Reply::Data("A", "text/plain"));
    h.links["/"] = {{}, {"/a.txt"}, {}, {}};
    // A copy stored by an earlier run, with its own date.
    const QString stored =
        WebPrepModule::SiteMirrorFolder(QStringLiteral("alpha")) + QStringLiteral("/a.txt");
    QVERIFY(QDir().mkpath(QFileInfo(stored).path()));
    {
        QFile file(stored);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old");
        // The text is flushed before the date is set, since a write after that would replace the
        // modification time. The block then closes the file before the run starts.
        file.flush();
        QVERIFY(file.setFileTime(QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7), QTimeZone::utc()),
                                 QFileDevice::FileModificationTime));
    }
    WebRetrievalRun run;
    QVERIFY(h.runToEnd(run, h.project()));

    const QByteArray sent = h.request("/a.txt")->header("If-Modified-Since");
    // The expected date is the file's own of 2021, not the website's stamp of 2020. Where
    // everything is to be fetched, the 1899 date takes its place.
    QCOMPARE(sent, conditional ? QByteArray("Thu, 04 Mar 2021 05:06:07 GMT")
                               : QByteArray("Sat, 30 Dec 1899 00:00:00 GMT"));
    QCOMPARE(h.websiteValue("Refresh").toInt(), refreshAfter);
    const QString date = h.websiteValue("LastUpdatedDate").toString();
    // Three outcomes are told apart here: today's date, the old date and no date. For Refresh 7
    // both this and the null checks below have to come out false.
    QCOMPARE(date == QDate::currentDate().toString(Qt::ISODate), stampedAfter);
    QCOMPARE(h.websiteValue("LastUpdatedDate").isNull(), stampEmptyAfter);
    QCOMPARE(h.websiteValue("LastUpdatedTime").isNull(), stampEmptyAfter);
}

// Two runs over the same site. The first stores everything and stamps the website; the second
// meets a server that answers 304 for the robots file and a.txt and sends b.txt anew.
void tst_WebRun::notModifiedRun() {
    Harness h;
    QVERIFY(h.ok);
    h.server.route(kHost, "/a.txt", Reply::Data("AAA", "text/plain"));
    h.server.route(kHost, "/b.txt", Reply::Data("BBB", "text/plain"));
    h.server.route(kHost, "/private/p.txt", Reply::Data("P", "text/plain"));
    h.links["/"] = {{}, {"/a.txt", "/b.txt", "/private/p.txt"}, {}, {}};
    {
        // The block destroys the first run before the second begins, so what the second knows
        // comes from the disk and the catalogue.
        WebRetrievalRun first;
        QVERIFY(h.runToEnd(first, h.project()));
    }
    QCOMPARE(h.paths(), (QList<QByteArray>{"/robots.txt", "/", "/a.txt", "/b.txt"}));
    QVERIFY(!h.websiteValue("LastUpdatedDate").isNull());

    // The second run asks only for what changed since the stamp of the first.
    h.server.clearLog();
    // The server's new robots text excludes nothing, but it is answered with 304. If the run took
    // the empty answer for the file, /private/p.txt would be requested.
    h.server.route(kHost, "/robots.txt",
                   Reply::Data("User-agent: *\n", "text/plain").notModifiedIfConditional());
    h.server.route(kHost, "/a.txt", Reply::Data("XXX", "text/plain").notModifiedIfConditional());
    h.server.route(kHost, "/b.txt", Reply::Data("NEW", "text/plain"));
    // Read again to pick up the stamp the first run has just written.
    const NetProject second = h.project();
    const ProjectWebSite* site = second.WebSites.Item(1);
    // Joins the stamp's date and time as local time and converts them the way the run does. The
    // last two characters are the line end of the header text, which the value logged by the
    // server does not have.
    const QString condition =
        WebRetrievalRun::IfModifiedSinceText(
            QDateTime(site->LastUpdatedDate.date(), site->LastUpdatedTime, Qt::LocalTime))
            .chopped(2);
    {
        WebRetrievalRun run;
        QVERIFY(h.runToEnd(run, second));
    }
    // The stored robots file still excludes /private/.
    QCOMPARE(h.paths(), (QList<QByteArray>{"/robots.txt", "/", "/a.txt", "/b.txt"}));
    QCOMPARE(h.request("/a.txt")->header("If-Modified-Since"), condition.toLatin1());
    QVERIFY(!condition.contains("1899"));
    // The unchanged files stay as stored and catalogued; the changed one is written, its
    // file-closed event not swallowed by the 304 before it.
    QCOMPARE(Harness::contentOf(Harness::mirror("/a.txt")), QByteArray("AAA"));
    QCOMPARE(Harness::contentOf(Harness::mirror("/robots.txt")), kRobots);
    QCOMPARE(Harness::contentOf(Harness::mirror("/b.txt")), QByteArray("NEW"));
    QCOMPARE(h.catalogued("/a.txt"), 1);
    QCOMPARE(h.catalogued("/robots.txt"), 1);
    // Written this time: the start page and b.txt.
    QCOMPARE(h.projectValue("WebNumberFilesRetrieved").toInt(), 2);
}

void tst_WebRun::notModifiedMarkEndsWithItsRequest() {
    // The file-closed event of a 304 may never come when the next request
    // starts first; the mark it leaves must not swallow the next file's.
    Harness h;
    QVERIFY(h.ok);
    // The requests started below never get an answer, so the packets and events passed in by hand
    // are the only ones the run sees.
    h.server.setFallback(Reply::Silence());
    WebRetrievalRun run;
    run.setProject(h.project());
    // The run is neither loaded nor activated here, so the state its handlers work on is set by
    // hand: statistics, host, folder and a queue with one file.
    run.FilesObject = WebFiles::ForFileTypes({"txt"});
    run.HostName = "www.quiet.test";
    run.SiteName = "alpha";
    run.SiteFolder = Harness::mirror();
    QVERIFY(QDir().mkpath(run.SiteFolder));
    run.Queue = std::make_unique<DownloadQueue>();
    CWebFiles group;
    CWebFile next;
    next.URL = "/b.txt";
    next.LocalFileName = Harness::mirror("/b.txt");
    group.Add(next);
    run.Queue->Append(group);
    run.PageMode = false;
    // The next packet has to be read as the start of an answer, with status line and header, and
    // not as more of a body.
    run.FirstPacket = true;
    run.CurrentFileName = Harness::mirror("/a.txt");

    // 29 is the length of the text: 25 characters of status line and two line ends of two bytes.
    // The second packet below is 15 + 2 + 17 + 4 = 38.
    run.WebControl_PacketReceived("HTTP/1.1 304 Not Modified\r\n\r\n", 29);
    QVERIFY(run.SkipFileClosed);
    // Called directly in place of waiting for the timer, which fixes the order under test: the
    // next request starts while the mark of the 304 is still set.
    run.NextFileTimer_Timer(); // before the 304's file-closed event
    QCOMPARE(run.CurrentFileName, Harness::mirror("/b.txt"));

    // The control has put the new body in place of the target.
    QFile incoming(Harness::mirror("/b.txt"));
    QVERIFY(incoming.open(QIODevice::WriteOnly));
    incoming.write("NEW");
    incoming.close();
    run.WebControl_PacketReceived("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n", 38);
    // Had the mark outlived its request, this event would be taken for the 304's and skipped, and
    // the count below would stay at 0.
    run.WebControl_FileClosed();
    QCOMPARE(Harness::contentOf(Harness::mirror("/b.txt")), QByteArray("NEW"));
    QCOMPARE(run.SiteFilesWritten, 1);
    // The run was never activated and will not end by itself, so it is unloaded by hand while the
    // server is still there.
    run.Unload();
}

// storedKept says whether old.txt, which no page links, survives. That depends on whether the
// website counts as completed, so the same flag also gives the expected stamp in the test.
void tst_WebRun::errorAnswers_data() {
    QTest::addColumn<Reply>("robots");
    QTest::addColumn<Reply>("start");
    QTest::addColumn<Reply>("file");
    QTest::addColumn<bool>("storedKept");
    QTest::addColumn<QByteArray>("fileAfter");

    const Reply robots = Reply::Data(kRobots, "text/plain");
    const Reply start = Reply::Html(kStartPage);
    const Reply good = Reply::Data("FRESH", "text/plain");
    // A missing robots file does not keep a website from completing: the linked file is refreshed,
    // and old.txt goes.
    QTest::newRow("completed website drops what it no longer has")
        << Reply::NotFound() << start << good << false << QByteArray("FRESH");
    // Without a usable start page there are no links to follow: f.txt keeps its old text although
    // FRESH is on offer.
    QTest::newRow("start page with an error status")
        << robots << Reply::Html("<html>down</html>", 503) << good << true << QByteArray("GOOD");
    QTest::newRow("start page redirected off the site")
        << robots << Reply::Redirect(302, "http://www.elsewhere.test/") << good << true
        << QByteArray("GOOD");
    // A 500 says nothing about whether the file still exists, so the stored copy stays and the
    // website counts as incomplete.
    QTest::newRow("server error for a file")
        << robots << start << Reply::Data("ERROR PAGE", "text/html", 500) << true
        << QByteArray("GOOD");
    // A 404 is a definite answer: the stored copy goes, and the website still completes, so
    // old.txt goes too.
    QTest::newRow("a file the site no longer has")
        << robots << start << Reply::NotFound() << false << QByteArray("<missing>");
}

void tst_WebRun::errorAnswers() {
    QFETCH(Reply, robots);
    QFETCH(Reply, start);
    QFETCH(Reply, file);
    QFETCH(bool, storedKept);
    QFETCH(QByteArray, fileAfter);

    Harness h;
    QVERIFY(h.ok);
    QVERIFY(h.storeEarlierFile("/old.txt", "OLD"));
    QVERIFY(h.storeEarlierFile("/f.txt", "GOOD"));
    h.server.route(kHost, "/robots.txt", robots);
    h.server.route(kHost, "/", start);
    h.server.route(kHost, "/f.txt", file);
    h.links["/"] = {{}, {"/f.txt"}, {}, {}};
    WebRetrievalRun run;
    QVERIFY(h.runToEnd(run, h.project()));

    // An error page never takes a stored file's place.
    QCOMPARE(Harness::contentOf(Harness::mirror("/f.txt")), fileAfter);
    QCOMPARE(QFile::exists(Harness::mirror("/old.txt")), storedKept);
    QCOMPARE(h.catalogued("/old.txt"), storedKept ? 1 : 0);
    // A website that did not complete is not stamped, so an empty stamp and a kept old.txt go
    // together in every row.
    QCOMPARE(h.websiteValue("LastUpdatedDate").isNull(), storedKept);
    // The redirect off the site must not even leave a folder for the other host.
    QVERIFY(!QFile::exists(WebPrepModule::SiteMirrorFolder("elsewhere")));
}

void tst_WebRun::redirectOnSiteIsNextRequest() {
    Harness h;
    QVERIFY(h.ok);
    // The target new.html is linked nowhere, so the redirect alone brings it in. It has to come
    // ahead of later.html, which was queued long before.
    h.server.route(kHost, "/old.html", Reply::Redirect(302, "http://www.alpha.test/new.html"));
    h.server.route(kHost, "/new.html", Reply::Html("<html>new</html>"));
    h.server.route(kHost, "/later.html", Reply::Html("<html>later</html>"));
    h.links["/"] = {{}, {}, {"/old.html", "/later.html"}, {}};
    WebRetrievalRun run;
    QVERIFY(h.runToEnd(run, h.project()));
    QCOMPARE(h.paths(),
             (QList<QByteArray>{"/robots.txt", "/", "/old.html", "/new.html", "/later.html"}));
    QCOMPARE(Harness::contentOf(Harness::mirror("/new.html")), QByteArray("<html>new</html>"));
    QVERIFY(!QFile::exists(Harness::mirror("/old.html")));
}

void tst_WebRun::redirectLoopEnds() {
    Harness h;
    QVERIFY(h.ok);
    // b.html and c.html are found only as redirect targets: b.html is
    // registered when a.html leads to it, so c.html's way back ends there.
    h.server.route(kHost, "/a.html", Reply::Redirect(302, "http://www.alpha.test/b.html"));
    h.server.route(kHost, "/b.html", Reply::Redirect(301, "http://www.alpha.test/c.html"));
    h.server.route(kHost, "/c.html", Reply::Redirect(302, "/b.html"));
    h.links["/"] = {{}, {}, {"/a.html"}, {}};
    WebRetrievalRun run;
    QVERIFY(h.runToEnd(run, h.project()));
    QCOMPARE(h.paths(), (QList<QByteArray>{"/robots.txt", "/", "/a.html", "/b.html", "/c.html"}));
    QCOMPARE(h.projectValue("Status").toString(), QString("Completed successfully"));
}

// The page links /dir, but the content arrives as /dir/. The start page's link text therefore
// matches no stored page by itself, which is why a row for it is needed.
void tst_WebRun::directoryRedirectRecordsItsLink() {
    Harness h;
    QVERIFY(h.ok);
    h.server.route(kHost, "/dir", Reply::Redirect(301, "http://www.alpha.test/dir/"));
    h.server.route(kHost, "/dir/", Reply::Html("<html>listing</html>"));
    h.links["/"] = {{}, {}, {"/dir"}, {}};
    WebRetrievalRun run;
    // Stays at -1 if /dir/ is never reported as a page, which keeps that failure apart from a
    // count of 0.
    int rows = -1;
    // The rows are counted while the page is being processed, because they are removed when the
    // website ends.
    QObject::connect(&run, &WebRetrievalRun::PageProcessed, &run, [&](const QString& page) {
        if (page == "/dir/") {
            const QList<UnresolvedLinkStore::Row> site = UnresolvedLinkStore::Rows("alpha");
            rows = int(std::count_if(site.cbegin(), site.cend(), [](const auto& row) {
                return row.originalFileName == u"/" && row.originalLink == u"/dir";
            }));
        }
    });
    QVERIFY(h.runToEnd(run, h.project()));
    QCOMPARE(h.paths(), (QList<QByteArray>{"/robots.txt", "/", "/dir", "/dir/"}));
    // The page that linked /dir gets the link recorded for its late resolution.
    QCOMPARE(rows, 1);
    // The work rows are gone once the website has ended.
    QCOMPARE(UnresolvedLinkStore::RowCount(), 0);
}

void tst_WebRun::redirectChainStopsAfterFiveHops() {
    Harness h;
    QVERIFY(h.ok);
    // Eight redirects, more than the run may follow, so that the end of the chain is the run's
    // decision and not the server's.
    for (int i = 1; i <= 8; ++i) {
        h.server.route(kHost, QString("/r%1.html").arg(i).toLatin1(),
                       Reply::Redirect(302, QString("/r%1.html").arg(i + 1).toLatin1()));
    }
    h.links["/"] = {{}, {}, {"/r1.html"}, {}};
    WebRetrievalRun run;
    QVERIFY(h.runToEnd(run, h.project()));
    // r1 is the link itself; r2 to r6 are the five hops. The redirect that r6 answers with is not
    // followed, so r7 is never asked for.
    QCOMPARE(h.paths(), (QList<QByteArray>{"/robots.txt", "/", "/r1.html", "/r2.html", "/r3.html",
                                           "/r4.html", "/r5.html", "/r6.html"}));
}

// The local name has to come from the redirect's target, /img/new.gif, and not from the link that
// led there.
void tst_WebRun::redirectedFileGetsItsLocalName() {
    Harness h;
    QVERIFY(h.ok);
    h.server.route(kHost, "/old.gif", Reply::Redirect(301, "/img/new.gif"));
    h.server.route(kHost, "/img/new.gif", Reply::Data("GIF89a", "image/gif"));
    h.links["/"] = {{}, {"/old.gif"}, {}, {}};
    WebRetrievalRun run;
    QVERIFY(h.runToEnd(run, h.project()));
    QCOMPARE(h.paths(), (QList<QByteArray>{"/robots.txt", "/", "/old.gif", "/img/new.gif"}));
    QCOMPARE(Harness::contentOf(Harness::mirror("/img/new.gif")), QByteArray("GIF89a"));
    QCOMPARE(h.catalogued("/img/new.gif"), 1);
    // The redirect answer itself is nowhere stored.
    QVERIFY(!QFile::exists(Harness::mirror("/old.gif")));
}

void tst_WebRun::pathsOutsideTheMirrorAreSkipped() {
    Harness h;
    QVERIFY(h.ok);
    // Two ways out of the mirror folder are tried: a queue entry whose local name lies elsewhere,
    // and a redirect whose path climbs out with dot segments.
    const QString outside = h.profile.dataFolder() + "/evil.txt";
    Links start;
    start.files = {"/evil.txt", "/x.gif", "/fine.txt"};
    start.localNames["/evil.txt"] = outside;
    h.links["/"] = start;
    h.server.route(kHost, "/evil.txt", Reply::Data("EVIL", "text/plain"));
    h.server.route(kHost, "/x.gif", Reply::Redirect(302, "/../../../escape.gif"));
    h.server.route(kHost, "/fine.txt", Reply::Data("FINE", "text/plain"));
    WebRetrievalRun run;
    QVERIFY(h.runToEnd(run, h.project()));
    // evil.txt is refused before any request, since its target is known from the queue. x.gif
    // itself is a proper path and is requested, but its redirect is not followed. fine.txt shows
    // that the run carries on after both.
    QCOMPARE(h.paths(), (QList<QByteArray>{"/robots.txt", "/", "/x.gif", "/fine.txt"}));
    QVERIFY(!QFile::exists(outside));
    QVERIFY(!QFile::exists(AppFolder() + "/escape.gif"));
    QVERIFY(!QFile::exists(AppFolder() + "/WebPages/escape.gif"));
    QCOMPARE(Harness::contentOf(Harness::mirror("/fine.txt")), QByteArray("FINE"));
}

// The same 1500 bytes in three shapes. Without an announced length the limit of 1024 can only be
// noticed while the body is arriving, so what has been received has to be thrown away then.
void tst_WebRun::oversizedResponseAbandoned_data() {
    QTest::addColumn<Reply>("reply");
    QTest::newRow("no length announced")
        << Reply::Data(bytes(1500), "application/octet-stream").withoutLength();
    QTest::newRow("chunked") << Reply::Data(bytes(1500), "application/octet-stream").chunked(100);
    QTest::newRow("announced length") << Reply::Data(bytes(1500), "application/octet-stream");
}

void tst_WebRun::oversizedResponseAbandoned() {
    QFETCH(Reply, reply);
    Harness h;
    QVERIFY(h.ok);
    h.server.route(kHost, "/big.txt", reply);
    h.server.route(kHost, "/small.txt", Reply::Data("small", "text/plain"));
    h.links["/"] = {{}, {"/big.txt", "/small.txt"}, {}, {}};
    NetProject p = h.project();
    p.Limit_MaxFileSize = 1;
    WebRetrievalRun run;
    QVERIFY(h.runToEnd(run, p));
    QVERIFY(!QFile::exists(Harness::mirror("/big.txt")));
    QCOMPARE(h.catalogued("/big.txt"), 0);
    // The abandoned transfer must not take the next one down with it.
    QCOMPARE(Harness::contentOf(Harness::mirror("/small.txt")), QByteArray("small"));
}

void tst_WebRun::silentUrlGivenUp() {
    Harness h;
    QVERIFY(h.ok);
    TimerHook::SetScale(0.05); // the 15 s watchdog fires after 750 ms
    QVERIFY(h.storeEarlierFile("/old.txt", "OLD"));
    // The request is accepted but never answered, so the watchdog is the only thing that can move
    // the run on to after.txt.
    h.server.route(kHost, "/slow.txt", Reply::Silence());
    h.server.route(kHost, "/after.txt", Reply::Data("after", "text/plain"));
    h.links["/"] = {{}, {"/slow.txt", "/after.txt"}, {}, {}};
    WebRetrievalRun run;
    QVERIFY(h.runToEnd(run, h.project()));
    QCOMPARE(h.paths(), (QList<QByteArray>{"/robots.txt", "/", "/slow.txt", "/after.txt"}));
    QCOMPARE(Harness::contentOf(Harness::mirror("/after.txt")), QByteArray("after"));
    QVERIFY(!QFile::exists(Harness::mirror("/slow.txt")));
    // A website with a request given up did not complete: nothing stored is
    // removed and it is not stamped.
    QCOMPARE(Harness::contentOf(Harness::mirror("/old.txt")), QByteArray("OLD"));
    QCOMPARE(h.catalogued("/old.txt"), 1);
    QVERIFY(h.websiteValue("LastUpdatedDate").isNull());
    // The two records differ on purpose: the project's run reached its end, while the website,
    // with a request given up, stays without a stamp.
    QCOMPARE(h.projectValue("Status").toString(), QString("Completed successfully"));
}

void tst_WebRun::hostNeverAnsweringKeepsPreviousCopy() {
    Harness h;
    QVERIFY(h.ok);
    // The robots file and the start page each have to run into the watchdog, so at full scale this
    // would take twice 15 s.
    TimerHook::SetScale(0.05);
    QVERIFY(h.storeEarlierFile("/a.txt", "STORED A"));
    QVERIFY(h.storeEarlierFile("/docs/b.txt", "STORED B"));
    h.server.route(kHost, "/robots.txt", Reply::Silence());
    h.server.route(kHost, "/", Reply::Silence());
    WebRetrievalRun run;
    QVERIFY(h.runToEnd(run, h.project()));
    QCOMPARE(h.paths(), (QList<QByteArray>{"/robots.txt", "/"}));
    QCOMPARE(Harness::contentOf(Harness::mirror("/a.txt")), QByteArray("STORED A"));
    QCOMPARE(Harness::contentOf(Harness::mirror("/docs/b.txt")), QByteArray("STORED B"));
    QCOMPARE(h.catalogued("/docs/b.txt"), 1);
    // Nothing arrived: the run does not say it completed.
    QCOMPARE(h.projectValue("Status").toString(),
             QString("Not completed: The start page of http://www.alpha.test/ did not arrive."));
    // An empty answer must not be counted as a file, nor take the place of a stored one.
    QCOMPARE(h.projectValue("WebNumberFilesRetrieved").toInt(), 0);
    QVERIFY(h.websiteValue("LastUpdatedDate").isNull());
}

void tst_WebRun::cancelMidRun() {
    Harness h;
    QVERIFY(h.ok);
    QVERIFY(h.storeEarlierFile("/old.txt", "OLD"));
    // Sent in slow pieces, so the transfer is still going on when the cancel arrives 200 ms after
    // the request.
    h.server.route(kHost, "/big.bin",
                   Reply::Data(bytes(4000), "application/octet-stream").slow(64, 50));
    h.server.route(kHost, "/after.txt", Reply::Data("after", "text/plain"));
    h.links["/"] = {{}, {"/big.bin", "/after.txt"}, {}, {}};
    ScriptedDialogs dialogs;
    dialogs.expectMsgBox("Are you sure you want to cancel this project?", Dialogs::vbYes);
    WebRetrievalRun run;
    // The signal gives the position of the request in the server's log. The click is delayed until
    // part of the body has arrived, which makes this a cancel in the middle of a file.
    QObject::connect(&h.server, &LoopbackHttpServer::requestReceived, &run, [&](int index) {
        if (h.server.requests().at(index).path == "/big.bin") {
            QTimer::singleShot(200, &run, &WebRetrievalRun::button_cancel_Click);
        }
    });
    QVERIFY(h.runToEnd(run, h.project()));
    QVERIFY(dialogs.allConsumed());
    QCOMPARE(dialogs.lastStyle(), Dialogs::vbQuestion | Dialogs::vbYesNo);

    const QString status = h.projectValue("Status").toString();
    QVERIFY2(status.startsWith("Canceled by user on ") && status.contains(" at "),
             qPrintable(status));
    QVERIFY(
        status.contains(QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat)));
    QVERIFY(!h.paths().contains("/after.txt"));
    QVERIFY(!QFile::exists(Harness::mirror("/big.bin")));
    // The stored copy survives a cancelled run, and the website keeps its stamp.
    QCOMPARE(Harness::contentOf(Harness::mirror("/old.txt")), QByteArray("OLD"));
    QCOMPARE(h.catalogued("/old.txt"), 1);
    QVERIFY(h.websiteValue("LastUpdatedDate").isNull());
    // The robots file and the start page. The file that was cut off does not count.
    QCOMPARE(h.projectValue("WebNumberFilesRetrieved").toInt(), 2);
    QVERIFY(h.projectValue("WebElapsedTime").toDouble() > 0);
}

// The counterpart of cancelMidRun: the same question is asked during a transfer but answered No,
// and the file has to arrive whole with the rest of the queue after it.
void tst_WebRun::escAnsweredNoLeavesRunAlone() {
    Harness h;
    QVERIFY(h.ok);
    h.server.route(kHost, "/big.bin",
                   Reply::Data(bytes(640), "application/octet-stream").slow(64, 30));
    h.server.route(kHost, "/after.txt", Reply::Data("after", "text/plain"));
    h.links["/"] = {{}, {"/big.bin", "/after.txt"}, {}, {}};
    ScriptedDialogs dialogs;
    dialogs.expectMsgBox("Are you sure you want to cancel this project?", Dialogs::vbNo);
    WebRetrievalRun run;
    QObject::connect(&h.server, &LoopbackHttpServer::requestReceived, &run, [&](int index) {
        if (h.server.requests().at(index).path == "/big.bin") {
            // 27 is the Esc key, which asks the same question as the cancel button.
            QTimer::singleShot(50, &run, [&run] { run.Form_KeyPress(27); });
        }
    });
    QVERIFY(h.runToEnd(run, h.project()));
    QVERIFY(dialogs.allConsumed());
    QVERIFY(h.paths().contains("/after.txt"));
    QCOMPARE(Harness::contentOf(Harness::mirror("/big.bin")), bytes(640));
    QCOMPARE(h.projectValue("Status").toString(), QString("Completed successfully"));
}

// Once a run has closed, its public entry points must do nothing: no second unload, no request, no
// question and no write to the project's row.
void tst_WebRun::endAndUnloadRunOnce() {
    Harness h;
    QVERIFY(h.ok);
    ScriptedDialogs dialogs; // no question may be asked once the run has closed
    WebRetrievalRun run;
    int unloads = 0;
    int closes = 0;
    QObject::connect(&run, &WebRetrievalRun::RunUnloaded, &run, [&] { ++unloads; });
    QObject::connect(&run, &WebRetrievalRun::CloseRequested, &run, [&] { ++closes; });
    QVERIFY(h.runToEnd(run, h.project()));
    QSqlQuery q;
    // A text the run would never write. If one of the late calls ended the project again, its
    // status would replace it.
    QVERIFY(Catalogue::Exec(q, "UPDATE Projects SET Status = 'kept' WHERE ProjectID = ?",
                            {h.projectId}));
    const int requests = h.server.requestCount();

    run.EndProject();
    run.Unload();
    run.StartNextWebSite();
    run.GetNextFile();
    run.button_cancel_Click();
    run.Form_KeyPress(27);
    run.Activate();
    // Gives anything the calls may have posted to the event loop the time to show itself before
    // the counts are compared.
    Wait::Pause(100);

    QCOMPARE(unloads, 1);
    QCOMPARE(closes, 1);
    QCOMPARE(h.projectValue("Status").toString(), QString("kept"));
    QCOMPARE(h.server.requestCount(), requests);
    QVERIFY(dialogs.messages().isEmpty());
}

void tst_WebRun::cancelWhileWebsiteEnds() {
    Harness h;
    QVERIFY(h.ok);
    ScriptedDialogs dialogs;
    dialogs.expectMsgBox("Are you sure you want to cancel this project?", Dialogs::vbYes);
    WebRetrievalRun run;
    int endings = 0;
    int unloads = 0;
    QObject::connect(&run, &WebRetrievalRun::RunUnloaded, &run, [&] { ++unloads; });
    QObject::connect(&run, &WebRetrievalRun::StatusTextChanged, &run, [&](const QString& text) {
        // The exact status text marks the moment: it is sent while the website is being ended, so
        // the click lands inside that work. If the text changed, the expected question would never
        // be asked and allConsumed() would fail.
        if (text == "Resolving Links....") {
            // A cancel arriving while the website ends asks for the end again.
            ++endings;
            run.button_cancel_Click();
        }
    });
    QVERIFY(h.runToEnd(run, h.project()));
    QVERIFY(dialogs.allConsumed());
    // A second ending would show the text again. The cancel has to be noted and honoured without
    // starting the end anew.
    QCOMPARE(endings, 1);
    QCOMPARE(unloads, 1);
    QVERIFY(h.projectValue("Status").toString().startsWith("Canceled by user on "));
    QVERIFY(h.websiteValue("LastUpdatedDate").isNull());
}

void tst_WebRun::questionOpenWhileRunEnds() {
    Harness h;
    QVERIFY(h.ok);
    h.server.route(kHost, "/slow.txt", Reply::Data(bytes(256), "text/plain").slow(64, 40));
    h.links["/"] = {{}, {"/slow.txt"}, {}, {}};

    // A QPointer because the window deletes itself when the run is over; it turns null then, and
    // the tests wait for that.
    QPointer<frmWebRetrieval> window = frmWebRetrieval::Instance();
    window->setProject(h.project());
    h.attach(*window->Run());
    // The question stays open until the run is unloaded or the window gone. The window is tested
    // first, as Run() cannot be asked through a null pointer.
    LateAnswerer answerer([&] { return !window || window->Run()->IsUnloaded(); });
    QObject::connect(&h.server, &LoopbackHttpServer::requestReceived, window, [&](int index) {
        if (h.server.requests().at(index).path == "/slow.txt") {
            // The zero timer lets the server finish its signal before the question opens its own
            // wait for events.
            QTimer::singleShot(0, window, [&] { window->button_cancel_Click(); });
        }
    });
    frmWebRetrieval::ShowInstance();
    QVERIFY(Wait::Until([&] { return window.isNull(); }, 20000) == Wait::Outcome::Done);
    QCOMPARE(answerer.prompts.size(), 1);
    // The run ended by itself while the question was open: the late Yes changes nothing.
    QCOMPARE(h.projectValue("Status").toString(), QString("Completed successfully"));
    QCOMPARE(Harness::contentOf(Harness::mirror("/slow.txt")), bytes(256));
    QVERIFY(!frmWebRetrieval::IsLoaded());
}

void tst_WebRun::windowShowsRunAndCloses() {
    Harness h;
    QVERIFY(h.ok);
    h.server.route(kHost, "/a.gif", Reply::Data(bytes(1234567), "image/gif"));
    h.links["/"] = {{"/a.gif"}, {}, {}, {}};

    QPointer<frmWebRetrieval> window = frmWebRetrieval::Instance();
    QCOMPARE(window->windowTitle(), QString("Web Retrieval"));
    window->setProject(h.project());
    h.attach(*window->Run());
    QString caption;
    QString listCaption;
    QString heading;
    QStringList rows;
    bool loadedWhileRunning = false;
    bool showsTheRunsLast = false;
    // The texts and rows are copied when the run unloads, because the window and everything in it
    // are gone by the time the test can compare them.
    QObject::connect(window->Run(), &WebRetrievalRun::RunUnloaded, window, [&] {
        // The status line and the bar, set with the paints, show what the run said last.
        showsTheRunsLast = window->StatusPanel1->text() == window->Run()->StatusText() &&
                           !window->Run()->StatusText().isEmpty() &&
                           window->Progress->value() == window->Run()->Progress();
        caption = window->windowTitle();
        listCaption = window->List_files->Caption();
        heading = window->List_files->Columns(2).Heading();
        for (int i = 0; i < window->List_files->ListCount(); ++i) {
            rows << window->List_files->List(i);
        }
    });
    // IsLoaded() is read in the middle of the run as well, so that the later check for false shows
    // a change and not a value that was never true.
    QObject::connect(window->Run(), &WebRetrievalRun::PageProcessed, window,
                     [&] { loadedWhileRunning = frmWebRetrieval::IsLoaded(); });
    frmWebRetrieval::ShowInstance();
    QVERIFY(Wait::Until([&] { return window.isNull(); }, 20000) == Wait::Outcome::Done);

    QVERIFY(loadedWhileRunning);
    QVERIFY(showsTheRunsLast);
    QVERIFY(!frmWebRetrieval::IsLoaded());
    QCOMPARE(caption, QString("Web Retrieval - Alpha"));
    QCOMPARE(listCaption, QString("\rAlpha Summary\r"));
    QCOMPARE(heading, QString("Files Retrieved\rBytes Retrieved"));
    // gif, txt (the robots file), html (the start page), then the total row.
    QCOMPARE(rows.size(), 4);
    const QChar esc(27);
    // Cells begin with an Esc character, and a carriage return parts the two lines of a cell: the
    // count of files, then the bytes, as in the heading.
    QVERIFY2(rows.at(1).startsWith(esc + QString("gif") + esc + "1\r"), qPrintable(rows.at(1)));
    QVERIFY(rows.last().startsWith(esc + QString("Total:") + esc + "3\r"));
    // Closing the window has to store its position. The left edge stands for the rest.
    QVERIFY(Settings::HasSetting("Settings", "frmWebRetrievalLeft"));
    QCOMPARE(h.projectValue("Status").toString(), QString("Completed successfully"));
}

void tst_WebRun::windowInsideTheMainWindowsArea() {
    Harness h;
    QVERIFY(h.ok);
    QMainWindow main;
    QMdiArea* area = ShowMainWindow(main);
    QPointer<frmWebRetrieval> window = frmWebRetrieval::Instance();
    window->setProject(h.project());
    // No links are attached here, so the run is as short as it can be: the robots file and the
    // start page.
    frmWebRetrieval::ShowInstance();
    QCOMPARE(area->subWindowList().size(), 1);
    QVERIFY(frmWebRetrieval::IsLoaded());
    // Waits for both: the inner window may be deleted before or after the frame the area keeps
    // around it.
    QVERIFY(Wait::Until([&] { return window.isNull() && area->subWindowList().isEmpty(); },
                        20000) == Wait::Outcome::Done);
    // Done before main goes out of scope at the end of the test, as no dialog may be given a
    // destroyed parent.
    Dialogs::SetDialogParent(nullptr);
    QCOMPARE(h.projectValue("Status").toString(), QString("Completed successfully"));
    // The next run gets a fresh window.
    QPointer<frmWebRetrieval> next = frmWebRetrieval::Instance();
    QVERIFY(next);
    QVERIFY(!frmWebRetrieval::IsLoaded());
    // This one was never shown and has no run to end, so nothing would close and delete it.
    delete next;
}

// A run of many small files moves the progress bar several times a file; the bar is painted
// at the window's pace, never once per step.
void tst_WebRun::windowPaintsAtItsOwnPace() {
    Harness h;
    QVERIFY(h.ok);
    constexpr int kFiles = 500;
    // The 500 files, the robots file and the start page make 502 requests; the ceiling leaves some
    // room above that.
    h.server.setMaxRequests(kFiles + 50);
    Links links;
    for (int i = 0; i < kFiles; ++i) {
        const QString path = QStringLiteral("/f%1.txt").arg(i);
        // Every file has its own size, 100 bytes for the first and 599 for the last, so the check
        // on f499 would notice content put under the wrong name.
        h.server.route(kHost, path.toLatin1(), Reply::Data(bytes(100 + i), "text/plain"));
        links.files << path;
    }
    h.links["/"] = links;
    QMainWindow main;
    ShowMainWindow(main);
    QPointer<frmWebRetrieval> window = frmWebRetrieval::Instance();
    window->setProject(h.project());
    h.attach(*window->Run());
    PaintCounter bar(window->Progress);
    int steps = 0;
    // Counts what the run reports, while PaintCounter counts what is drawn. The test is about the
    // gap between the two.
    QObject::connect(window->Run(), &WebRetrievalRun::ProgressChanged, window, [&] { ++steps; });
    QElapsedTimer elapsed;
    elapsed.start();
    frmWebRetrieval::ShowInstance();
    QVERIFY(Wait::Until([&] { return window.isNull(); }, 60000) == Wait::Outcome::Done);
    const qint64 ms = elapsed.elapsed();
    Dialogs::SetDialogParent(nullptr);
    QCOMPARE(Harness::contentOf(Harness::mirror("/f499.txt")), bytes(599));
    // Each file moves the bar at least twice (to its share received and back to 0).
    QVERIFY2(steps >= 2 * kFiles, qPrintable(QString::number(steps)));
    QVERIFY2(bar.paints > 0, "the bar was never painted");
    // Fewer than 125 paints for 500 files, against at least 1000 steps of the bar.
    QVERIFY2(bar.paints * 4 < kFiles,
             qPrintable(QStringLiteral("%1 paints for %2 files").arg(bar.paints).arg(kFiles)));
    // At most one paint per interval, plus ten for showing, resizing and the like: a run lasting
    // 100 intervals may paint 110 times. This holds on a slow machine too, where the bound above
    // alone would say little.
    QVERIFY2(bar.paints <= ms / PaintPacer::kIntervalMs + 10,
             qPrintable(QStringLiteral("%1 paints in %2 ms").arg(bar.paints).arg(ms)));
}

// Without websites the run has to release itself at once, within 2 s, and send nothing. The status
// stays empty, since neither an end nor a cancel took place.
void tst_WebRun::projectWithoutWebsites() {
    Harness h;
    QVERIFY(h.ok);
    NetProject p = h.project();
    p.WebSites = ProjectWebSites();
    WebRetrievalRun run;
    QVERIFY(h.runToEnd(run, p, 2000));
    QCOMPARE(h.server.requestCount(), 0);
    QVERIFY(h.projectValue("Status").isNull());
}

void tst_WebRun::bareHostAndUnplaceableSite() {
    Harness h;
    QVERIFY(h.ok);
    NetProject p = h.project();
    // An address without a site label has no folder for its copy: it is passed over.
    ProjectWebSite unplaceable;
    // An id without a row in Websites, so it cannot be mixed up with the real one.
    unplaceable.WebsiteID = h.websiteId + 100;
    unplaceable.WebSite = "localhost";
    // Copied from the harness's website, so it keeps the id and levels and differs in its address
    // alone: a host name without scheme or trailing slash. Items count from 1.
    ProjectWebSite bare = *p.WebSites.Item(1);
    bare.WebSite = kHost;
    p.WebSites = ProjectWebSites();
    p.WebSites.Add(unplaceable);
    p.WebSites.Add(bare);
    WebRetrievalRun run;
    int seeded = -1;
    // Looks while the page is being processed, since the Pages rows are removed at the end. -1
    // would mean that no page was processed at all.
    QObject::connect(&run, &WebRetrievalRun::PageProcessed, &run,
                     [&] { seeded = WebWorkTables::PagesHasRow(kHost, "/") ? 1 : 0; });
    QVERIFY(h.runToEnd(run, p));
    // Counts requests to any host, which shows that localhost was not contacted; paths() alone
    // would leave it out.
    QCOMPARE(h.server.requestCount(), 2);
    QCOMPARE(h.paths(), (QList<QByteArray>{"/robots.txt", "/"}));
    QCOMPARE(run.HostName, kHost);
    QCOMPARE(run.SiteName, QString("alpha"));
    QCOMPARE(seeded, 1);
    QCOMPARE(h.projectValue("Status").toString(), QString("Completed successfully"));
}

void tst_WebRun::closingTheWindowMidRunStopsIt() {
    Harness h;
    QVERIFY(h.ok);
    QVERIFY(h.storeEarlierFile("/old.txt", "OLD"));
    h.server.route(kHost, "/big.bin",
                   Reply::Data(bytes(4000), "application/octet-stream").slow(64, 50));
    h.server.route(kHost, "/gone.txt", Reply::Data("GONE", "text/plain"));
    // gone.txt comes first and is stored complete before big.bin starts, so this run has recorded
    // something by the time it is closed.
    h.links["/"] = {{}, {"/gone.txt", "/big.bin"}, {}, {}};
    QPointer<frmWebRetrieval> window = frmWebRetrieval::Instance();
    window->setProject(h.project());
    h.attach(*window->Run());
    QObject::connect(&h.server, &LoopbackHttpServer::requestReceived, window, [&](int index) {
        if (h.server.requests().at(index).path == "/big.bin") {
            // Closing the window asks no question, unlike the cancel button, but it has to end in
            // the same status.
            QTimer::singleShot(100, window, [&] { window->close(); });
        }
    });
    frmWebRetrieval::ShowInstance();
    QVERIFY(Wait::Until([&] { return window.isNull(); }, 20000) == Wait::Outcome::Done);
    // A run closed from outside did not complete, and its row says so.
    QVERIFY(h.projectValue("Status").toString().startsWith("Canceled by user on "));
    QVERIFY(!QFile::exists(Harness::mirror("/big.bin")));
    QCOMPARE(Harness::contentOf(Harness::mirror("/old.txt")), QByteArray("OLD"));
    // Stored by the run that was cut off, and kept. The second run below has to be able to remove
    // it.
    QCOMPARE(Harness::contentOf(Harness::mirror("/gone.txt")), QByteArray("GONE"));

    // The recorder has let go of the website that was cut off: its rows of
    // this run are gone, and the next file it records is a first file.
    QSqlQuery q;
    QVERIFY(Catalogue::Exec(q, "SELECT COUNT(*) FROM TempFileCompare WHERE SourceID = ?",
                            {h.websiteId}) &&
            q.next());
    QCOMPARE(q.value(0).toInt(), 0);
    QCOMPARE(modIncomingFile::LastRecordedSourceID(), -1);

    // So the next completed run of the website counts only what it sees
    // itself: a file the site no longer links is removed.
    modIncomingFile::ClearTempFileCompare();
    // The start page now links nothing, so gone.txt is not seen by the second run. A seen mark
    // left over from the first would keep the file.
    h.links["/"] = {};
    WebRetrievalRun run;
    QVERIFY(h.runToEnd(run, h.project()));
    QCOMPARE(h.projectValue("Status").toString(), QString("Completed successfully"));
    QVERIFY(!QFile::exists(Harness::mirror("/gone.txt")));
    QCOMPARE(h.catalogued("/gone.txt"), 0);
}

void tst_WebRun::closingWhileAPageIsRecorded() {
    Harness h;
    QVERIFY(h.ok);
    QPointer<frmWebRetrieval> window = frmWebRetrieval::Instance();
    window->setProject(h.project());
    // Closed in the pause for events between writing the start page and
    // cataloguing it. That pause lets events run only when the run's last
    // turn of the event loop lies kDoEventsIntervalMs back; otherwise the
    // close would wait for the event loop and race the run's own end.
    QObject::connect(window->Run(), &WebRetrievalRun::StatusTextChanged, window,
                     [&](const QString& text) {
                         if (text == "Writing converted HTML document...") {
                             // Blocks without handling events, so the interval has certainly
                             // passed when the run reaches its pause. The zero timer set after it
                             // is already due then, and the close happens inside that pause.
                             QThread::msleep(WebRetrievalRun::kDoEventsIntervalMs + 1);
                             QTimer::singleShot(0, window, [&] { window->close(); });
                         }
                     });
    frmWebRetrieval::ShowInstance();
    QVERIFY(Wait::Until([&] { return window.isNull(); }, 20000) == Wait::Outcome::Done);
    QVERIFY(h.projectValue("Status").toString().startsWith("Canceled by user on "));
    // Nothing was catalogued after the recorder was told the website ended:
    // neither the start page nor its seen mark.
    QSqlQuery q;
    // The start page is catalogued under the URL "/", so this finds its row whatever its local
    // file name is.
    QVERIFY(Catalogue::Exec(q, "SELECT COUNT(*) FROM RetrievedWebFiles WHERE URL = ?", {"/"}) &&
            q.next());
    QCOMPARE(q.value(0).toInt(), 0);
    QVERIFY(Catalogue::Exec(q, "SELECT COUNT(*) FROM TempFileCompare WHERE SourceID = ?",
                            {h.websiteId}) &&
            q.next());
    QCOMPARE(q.value(0).toInt(), 0);
    QCOMPARE(modIncomingFile::LastRecordedSourceID(), -1);
}

// The rows of stored files are written several files at a time: a run that ends before the
// next write (cancelled, closed, stopped by a limit, deleted) still catalogues every file it
// put on disk.
void tst_WebRun::storedFilesCataloguedWhateverEndsTheRun_data() {
    QTest::addColumn<QString>("ending");
    QTest::addColumn<int>("stored"); // of the ten small files before the slow one
    QTest::newRow("cancelled") << "cancel" << 10;
    QTest::newRow("closed from outside") << "close" << 10;
    // big.bin is never requested in this row: the limit strikes at an earlier file, so the handler
    // for big.bin does not fire.
    QTest::newRow("stopped by the file limit") << "limit" << 5;
    // The run object is destroyed without being told to end, so writing the held rows falls to its
    // destructor.
    QTest::newRow("deleted without its unload") << "delete" << 10;
}

void tst_WebRun::storedFilesCataloguedWhateverEndsTheRun() {
    QFETCH(QString, ending);
    QFETCH(int, stored);
    Harness h;
    QVERIFY(h.ok);
    Links start;
    for (int i = 0; i < 10; ++i) {
        const QString path = QString("/f%1.txt").arg(i);
        start.files << path;
        h.server.route(kHost, path.toLatin1(), Reply::Data("file " + QByteArray::number(i),
                                                           "text/plain"));
    }
    start.files << "/big.bin";
    h.server.route(kHost, "/big.bin",
                   Reply::Data(bytes(4000), "application/octet-stream").slow(64, 50));
    h.links["/"] = start;
    NetProject p = h.project();
    if (ending == "limit") {
        // Six files written (the robots file and five of these); the next header stops the run.
        p.Limit_DownloadedFiles = 5;
    }
    ScriptedDialogs dialogs;
    if (ending == "cancel") {
        dialogs.expectMsgBox("Are you sure you want to cancel this project?", Dialogs::vbYes);
    }
    // Held by a pointer so that the delete row can destroy it in the middle of a transfer.
    auto run = std::make_unique<WebRetrievalRun>();
    // The big file is last in the queue, so its request means that the ten small ones are on disk.
    QObject::connect(&h.server, &LoopbackHttpServer::requestReceived, run.get(), [&](int index) {
        if (h.server.requests().at(index).path != "/big.bin") {
            return;
        }
        // Well before the held rows would be written by their time.
        QTimer::singleShot(20, run.get(), [&] {
            if (ending == "cancel") {
                run->button_cancel_Click();
            } else if (ending == "close") {
                run->CloseWindow();
            } else if (ending == "delete") {
                run.reset();
            }
        });
    });
    // runToEnd would go on asking a destroyed run whether it is released, so this row does the
    // same steps itself and waits for the pointer to become null.
    if (ending == "delete") {
        run->setProject(p);
        h.attach(*run);
        run->Load();
        run->Activate();
        QVERIFY(Wait::Until([&] { return !run; }, 20000) == Wait::Outcome::Done);
    } else {
        QVERIFY(h.runToEnd(*run, p));
        QVERIFY(dialogs.allConsumed());
        QVERIFY(h.projectValue("Status").toString().startsWith("Canceled by user on "));
    }
    // Two things are checked: any small file on disk has exactly one row, and the number on disk
    // is the one expected. Without the second, a run that stored nothing would pass.
    int onDisk = 0;
    for (int i = 0; i < 10; ++i) {
        const QString path = QString("/f%1.txt").arg(i);
        if (QFile::exists(Harness::mirror(path))) {
            ++onDisk;
            QVERIFY2(h.catalogued(path) == 1, qPrintable(path));
        }
    }
    QCOMPARE(onDisk, stored);
    QCOMPARE(h.catalogued("/robots.txt"), 1);
}

// While a transfer stalls, the files stored before it are catalogued within moments: a crash
// then loses no more than the rows of the last kRecordBatchMs.
void tst_WebRun::storedFilesCataloguedWhileATransferStalls() {
    Harness h;
    QVERIFY(h.ok);
    Links start;
    for (int i = 0; i < 5; ++i) {
        const QString path = QString("/f%1.txt").arg(i);
        start.files << path;
        h.server.route(kHost, path.toLatin1(), Reply::Data("file", "text/plain"));
    }
    // Last in the queue: once it is requested the five files are stored, and nothing further
    // arrives that could cause a write of their rows.
    start.files << "/stalls.bin";
    h.server.route(kHost, "/stalls.bin", Reply::Silence());
    h.links["/"] = start;
    WebRetrievalRun run;
    run.setProject(h.project());
    h.attach(run);
    run.Load();
    run.Activate();
    QVERIFY(Wait::Until([&] { return h.request("/stalls.bin") != nullptr; }, 10000) ==
            Wait::Outcome::Done);
    const auto allCatalogued = [&] {
        for (int i = 0; i < 5; ++i) {
            if (h.catalogued(QString("/f%1.txt").arg(i)) != 1) {
                return false;
            }
        }
        return h.catalogued("/robots.txt") == 1;
    };
    // Five times the batch time leaves room for a slow machine and still ends long before the
    // watchdog could move the run on.
    QVERIFY(Wait::Until(allCatalogued, 5 * WebRetrievalRun::kRecordBatchMs) ==
            Wait::Outcome::Done);
    // Still waiting on the silent server (its watchdog gives up after 15 s).
    QVERIFY(!run.IsUnloaded());
    // Ends the run by hand; otherwise the test would sit out the watchdog.
    run.CloseWindow();
    QVERIFY(Wait::Until([&] { return run.IsReleased(); }, 5000) == Wait::Outcome::Done);
}

// A run keeps its window alive while it collects a page's links and records
// its files, but never with a catalogue transaction open: an event run then
// (the window closed, a timer writing rows) could act on half its writes.
void tst_WebRun::noEventsWhileATransactionIsOpen() {
    Harness h;
    QVERIFY(h.ok);
    {
        // The run's own pause is held back inside one, and not counted: the
        // next pause outside it lets the events run at once.
        WebRetrievalRun idle;
        int delivered = 0;
        {
            Catalogue::Transaction rows;
            // Queued, so it is delivered only when events are handled, and delivered tells whether
            // a pause really let them run.
            QMetaObject::invokeMethod(
                &idle, [&] { ++delivered; }, Qt::QueuedConnection);
            // True although nothing was delivered: a pause held back by the transaction is no sign
            // that the run should stop.
            QVERIFY(idle.DoEvents());
            QCOMPARE(delivered, 0);
        }
        // The transaction's block has ended. Had the held-back call been counted as a pause, this
        // one would come too soon after it and deliver nothing.
        QVERIFY(idle.DoEvents());
        QCOMPARE(delivered, 1);
    }
    // The harness has no links for this page, so the run collects them from the HTML itself:
    // pages, an image and two backgrounds. That collecting writes rows, which is the work being
    // watched.
    h.server.route(kHost, "/",
                   Reply::Html("<html><body background=\"/img/bg.gif\">"
                               "<a href=\"page2.html\">two</a><a href=\"/docs/\">docs</a>"
                               "<img src=\"img/a.gif\"><table background=\"/img/tile.gif\">"
                               "</table></body></html>"));
    h.server.route(kHost, "/page2.html",
                   Reply::Html("<html><body><a href=\"/\">home</a>"
                               "<img src=\"/img/a.gif\"></body></html>"));
    h.server.route(kHost, "/docs/", Reply::Html("<html><body>docs</body></html>"));
    for (const QByteArray path : {"/img/bg.gif", "/img/a.gif", "/img/tile.gif"}) {
        h.server.route(kHost, path, Reply::Data(bytes(50), "image/gif"));
    }
    TransactionWatch watch;
    WebRetrievalRun run;
    QVERIFY(h.runToEnd(run, h.project()));
    // Stopped before the checks, so that the queries below are not part of what is counted.
    watch.stop();
    QCOMPARE(h.projectValue("Status").toString(), QString("Completed successfully"));
    QCOMPARE(h.catalogued("/img/tile.gif"), 1);
    QCOMPARE(h.catalogued("/page2.html"), 1);
    // Guards the next check: a watch that saw no turn of the event loop would report zero turns in
    // a transaction as well.
    QVERIFY(watch.turns > 0);
    QCOMPARE(watch.turnsInTransaction, 0);
}

void tst_WebRun::dialUpLineHeldWhileOpen() {
    Harness h;
    QVERIFY(h.ok);
    FakeDialUp dialUp;
    // The fake and the flag are process-wide. The run lives in the inner block, so it has let go
    // of the line and is destroyed before both are taken back.
    DialOnDemand::RegisterService(&dialUp);
    UseDialUp = true;
    int whileRunning = -1;
    {
        WebRetrievalRun run;
        // The count is read during the run. It starts at -1, so a run without a processed page
        // cannot pass for one that held the line.
        QObject::connect(&run, &WebRetrievalRun::PageProcessed, &run,
                         [&] { whileRunning = dialUp.count; });
        QVERIFY(h.runToEnd(run, h.project()));
        // Checked inside the block: the line has to be given up when the run is released, not when
        // its object is destroyed.
        QCOMPARE(dialUp.count, 0);
    }
    UseDialUp = false;
    DialOnDemand::RegisterService(nullptr);
    QCOMPARE(whileRunning, 1);
}

// The expected texts end in a line end, as the function returns a header value ready to be
// followed by the next header.
void tst_WebRun::ifModifiedSinceText_data() {
    QTest::addColumn<QDateTime>("stamp");
    QTest::addColumn<QString>("expected");
    QTest::newRow("never completed") << QDateTime() << "Sat, 30 Dec 1899 00:00:00 GMT\r\n";
    // 7200 s are two hours: 23:30 becomes 21:30 on the same day.
    QTest::newRow("two hours ahead of GMT")
        << QDateTime(QDate(2023, 6, 1), QTime(23, 30), Qt::OffsetFromUTC, 7200)
        << "Thu, 01 Jun 2023 21:30:00 GMT\r\n";
    // 01:00:05 less two hours is 23:00:05 of the day before, so the weekday, the day and the month
    // change as well.
    QTest::newRow("across midnight")
        << QDateTime(QDate(2023, 6, 1), QTime(1, 0, 5), Qt::OffsetFromUTC, 7200)
        << "Wed, 31 May 2023 23:00:05 GMT\r\n";
}

void tst_WebRun::ifModifiedSinceText() {
    QFETCH(QDateTime, stamp);
    QFETCH(QString, expected);
    QCOMPARE(WebRetrievalRun::IfModifiedSinceText(stamp), expected);
}

// The window tests need a QApplication, which this main creates. The moc file below belongs to the
// Q_OBJECT class defined in this source.
QTEST_MAIN(tst_WebRun)
#include "tst_webrun.moc"
