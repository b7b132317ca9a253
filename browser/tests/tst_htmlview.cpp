/*
 * Drives the browser window against the real web engine and checks what it shows, what it asks the
 * user and what a loopback server was asked for. Pages are written under the application folder or
 * mirrored from that server, then opened with NET_BROWSER::LoadAddress, and NET_BROWSER::Loaded()
 * gives the window to inspect. Loading is asynchronous, so expected results are polled for with a
 * timeout, while the absence of an effect is checked after a fixed wait. Each test runs between
 * init, which opens the catalogue, and cleanup, which deletes the window before the catalogue
 * closes.
 */
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QNetworkProxy>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include "AppFolder.h"
#include "HtmlView.h"
#include "LoopbackHttpServer.h"
#include "NetProject.h"
#include "NET_BROWSER.h"
#include "OpenAddress.h"
#include "ProjectsFixture.h"
#include "ScriptedDialogs.h"
#include "Wait.h"
#include "WebPrepUrl.h"
#include "WebRetrievalRun.h"

namespace {

// Creates the parent folders first, because QFile does not make directories when it opens a file
// for writing. WriteOnly truncates, so an existing file of that name is replaced. The path is
// handed back unchanged so that a call can stand inside an expression.
QString Write(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(content);
    }
    return path;
}

} // namespace

// The browser window on the real web engine, offscreen.
class tst_HtmlView : public QObject, protected CatalogueFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void storedPageScriptDoesNotRun();
    void missingLinkedPageLoadsFromTheWeb();
    void storedArchiveOpensNothing();
    void rootStartsWithoutSandbox();
    void endedPageProcessIsAMessage();
    void mirroredPageLoadsNothingFromTheNetwork();
};

void tst_HtmlView::init() {
    QString error;
    QVERIFY2(openCatalogue(&error), qPrintable(error));
    catchDesktopOpens();
}

void tst_HtmlView::cleanup() {
    // Deleting a null pointer does nothing, so this also serves a test that ended before a window
    // existed. The window has to go while the catalogue is still open.
    delete NET_BROWSER::Loaded();
    closeCatalogue();
}

void tst_HtmlView::storedPageScriptDoesNotRun() {
    // The title is the witness: it stays "stored" unless the script in the body runs and replaces
    // it.
    const QString page = Write(AppFolder() + "/WebPages/flowers/script.html",
                               "<html><head><title>stored</title></head><body>"
                               "<script>document.title = 'script ran';</script>"
                               "<p>text</p></body></html>");
    NET_BROWSER::LoadAddress(QUrl::fromLocalFile(page));
    NET_BROWSER* w = NET_BROWSER::Loaded();
    QVERIFY(w);
    QTRY_COMPARE_WITH_TIMEOUT(w->windowTitle(), QStringLiteral("Web Browser -  stored"), 30000);
    // An enabled print button is taken throughout these tests as the sign that the page has
    // finished loading; the title alone can arrive earlier.
    QTRY_VERIFY_WITH_TIMEOUT(w->IDB_Print->isEnabled(), 30000);
    // A script that ran would have renamed the page by now.
    QTest::qWait(300);
    QCOMPARE(w->windowTitle(), QStringLiteral("Web Browser -  stored"));
    QCOMPARE(w->Browser->CurrentURL(), QUrl::fromLocalFile(page));
}

// A page mirrored with its stylesheets, fonts, icons, srcset pictures and scripts, its
// links to them written as site paths and as absolute addresses of its own server: shown
// from the disk, it asks that server for nothing, its stored script does not run, and its
// stylesheets apply.
void tst_HtmlView::mirroredPageLoadsNothingFromTheNetwork() {
    // Works in three phases: the server is given a small site, a retrieval run mirrors it to disk,
    // and the mirrored page is opened while the server is still listening, so that a stray request
    // would be counted rather than lost.
    LoopbackHttpServer server;
    QVERIFY(server.start());
    const QString root = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    const QByteArray origin = root.toLatin1();
    using Reply = LoopbackHttpServer::Reply;
    // Each part is referred to in a different way: with the full origin (site.css, band.png), by
    // site path, with a query, in srcset, in a style block and in a style attribute. A form that
    // was not rewritten to a local file would show up later as a new request.
    server.route("*", "/",
                 Reply::Html("<html><head><title>styled</title>"
                             "<link rel=\"stylesheet\" href=\"" + origin + "/css/site.css\">"
                             "<link rel=\"icon\" href=\"/favicon.ico?v=2\">"
                             "<link rel=\"stylesheet\" href=\"/css/busted.css?v=3\">"
                             "<link rel=\"stylesheet\" href=\"/fonts?family=F\">"
                             "<script src=\"/js/app.js?v=12\"></script>"
                             "<style>h1{background:url(/img/h1.png)}</style></head><body>"
                             "<h1>Title</h1><p class=\"f\">text</p>"
                             "<img src=\"/img/a.png\" srcset=\"/img/a-2x.png 2x\">"
                             "<div style=\"width:50px;height:50px;background:url(" + origin +
                             "/img/band.png)\">band</div></body></html>"));
    // Adds a second level that is reached only by reading the stylesheet. The font is given
    // relative to the sheet, so ../fonts/f.woff2 seen from /css/site.css becomes /fonts/f.woff2.
    server.route("*", "/css/site.css",
                 Reply::Data("@import url(/css/more.css);\n"
                             "@font-face{font-family:F;src:url(../fonts/f.woff2) format('woff2')}"
                             "p.f{font-family:F}body{background:url(/img/body.png)}",
                             "text/css"));
    server.route("*", "/css/more.css",
                 Reply::Data("h1{border:1px solid red}", "text/css"));
    // A stylesheet with a cache-busting query, and one without an extension (a font
    // service's): each applies offline too.
    server.route("*", "/css/busted.css?v=3",
                 Reply::Data("p.f{border-bottom:1px dashed blue}", "text/css"));
    // The query makes /img/h1.png?v=1 a different address from the /img/h1.png of the style block,
    // so both need a route of their own.
    server.route("*", "/fonts?family=F",
                 Reply::Data("h1{border-left:2px dotted green;background:url(/img/h1.png?v=1)}",
                             "text/css"));
    server.route("*", "/js/app.js?v=12",
                 Reply::Data("document.title = 'script ran';", "text/javascript"));
    // One byte is enough for these bodies, since the test looks at whether they are requested and
    // not at how they are drawn.
    for (const QByteArray path : {"/favicon.ico?v=2", "/img/h1.png", "/img/h1.png?v=1",
                                  "/img/a.png", "/img/a-2x.png", "/img/band.png", "/img/body.png",
                                  "/fonts/f.woff2"}) {
        server.route("*", path, Reply::Data("x", "application/octet-stream"));
    }
    const int p = AddProject("Styled");
    AddWebsite(p, root + u'/');
    for (const char* type : {"html", "css", "js", "png", "ico", "woff2"}) {
        // File types are looked up by name because their ids are not known here. A name that
        // FileType lacks would select no row and so add nothing.
        Sql(QStringLiteral("INSERT INTO SelectedFileTypes (ProjectID, FileTypeID) SELECT ?, "
                           "FileTypeID FROM FileType WHERE FileType = ?"),
            {p, QString::fromLatin1(type)});
    }
    {
        // The inner block ends the life of the run before the page is viewed, so nothing it does
        // can add to the requests counted afterwards.
        WebRetrievalRun run;
        run.WebControl->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        run.setProject(LoadNetProject(Catalogue::Db(), p));
        run.Load();
        run.Activate();
        QVERIFY(Wait::Until([&] { return run.IsReleased(); }, 30000) == Wait::Outcome::Done);
    }
    // Shows that the mirror really found these parts; without it, silence from the server later
    // would prove little. Zero requests would mean a missed link, two a repeated download.
    // more.css and f.woff2 can only have been found through site.css.
    for (const QByteArray path :
         {"/css/site.css", "/css/more.css", "/css/busted.css?v=3", "/fonts?family=F",
          "/js/app.js?v=12", "/favicon.ico?v=2", "/img/band.png", "/img/a-2x.png",
          "/img/h1.png?v=1", "/fonts/f.woff2"}) {
        QVERIFY2(server.requestsFor("127.0.0.1", path).size() == 1, path.constData());
    }
    // The mirror folder is derived from the address by the program's own functions, host name
    // first and site name from that, so the test holds no copy of the naming rule.
    const QString folder = WebPrepModule::SiteMirrorFolder(
        WebPrepModule::GetSiteName(WebPrepModule::GetHostName(root)));
    // The file name given to the address "/" is not assumed. QDir name filters ignore case by
    // default, so *.HTML also matches .html, and exactly one match makes pages.first() the
    // mirrored page.
    const QStringList pages = QDir(folder).entryList({"*.HTML"}, QDir::Files);
    QCOMPARE(pages.size(), 1);
    // The baseline must be taken after mirroring and before LoadAddress, so that any growth comes
    // from viewing alone.
    const qsizetype asked = server.requests().size();

    NET_BROWSER::LoadAddress(QUrl::fromLocalFile(folder + u'/' + pages.first()));
    NET_BROWSER* w = NET_BROWSER::Loaded();
    QVERIFY(w);
    QTRY_VERIFY_WITH_TIMEOUT(w->IDB_Print->isEnabled(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(w->windowTitle(), QStringLiteral("Web Browser -  styled"), 30000);
    // Late loads (fonts, pictures a stylesheet names) would have been asked for by now.
    QTest::qWait(1000);
    QCOMPARE(w->windowTitle(), QStringLiteral("Web Browser -  styled"));
    QCOMPARE(server.requests().size(), asked);
    // It looks as it did online: the stylesheet and the one it imports were read from the
    // disk (the page's own scripts stay off; this one runs beside them).
    auto* view = qobject_cast<QWebEngineView*>(w->Browser->Widget());
    QVERIFY(view);
    QString style;
    bool answered = false;
    // runJavaScript returns at once and the callback comes later, writing to these locals by
    // reference, hence the wait before they are read. The flag tells an empty answer apart from no
    // answer yet.
    view->page()->runJavaScript(
        QStringLiteral("[getComputedStyle(document.querySelector('h1')).borderTopStyle,"
                       "getComputedStyle(document.querySelector('p.f')).borderBottomStyle,"
                       "getComputedStyle(document.querySelector('h1')).borderLeftStyle].join()"),
        QWebEngineScript::ApplicationWorld, [&](const QVariant& value) {
            style = value.toString();
            answered = true;
        });
    QTRY_VERIFY_WITH_TIMEOUT(answered, 10000);
    // Each border style names the sheet it came from: solid is more.css, reached through the
    // import in site.css; dashed is busted.css?v=3; dotted is /fonts?family=F. A sheet that failed
    // to load would leave its own place as "none".
    QCOMPARE(style, QStringLiteral("solid,dashed,dotted"));
}

void tst_HtmlView::missingLinkedPageLoadsFromTheWeb() {
    LoopbackHttpServer server;
    QVERIFY(server.start());
    server.route("*", "/docs/missing.html",
                 LoopbackHttpServer::Reply::Html(
                     "<html><head><title>from the web</title></head><body>web</body></html>"));
    const QString site = QStringLiteral("http://127.0.0.1:%1/docs/start.html").arg(server.port());
    const int p = AddProject("P");
    const int s = AddWebsite(p, site);
    const QString folder = WebPrepModule::SiteMirrorFolder(
        WebPrepModule::GetSiteName(WebPrepModule::GetHostName(site)));
    // One link filling the page, to a page that was never stored.
    const QString index =
        Write(folder + "/docs/index.html",
              "<html><head><title>index</title></head><body style='margin:0'>"
              "<a href='missing.html' style='display:block;position:absolute;left:0;top:0;"
              "width:100%;height:100%'>missing</a></body></html>");
    AddWebFile(p, s, index, "html", "index");

    ScriptedDialogs dialogs;
    QString offered;
    // The answer has to be registered before the click that raises the question. The handler notes
    // the offered address and declines if the internal browser is not preselected, which would
    // make the later title check fail.
    dialogs.expectDialog([&](QDialog* d) {
        auto* remote = qobject_cast<frmRemotePage*>(d);
        offered = remote->lbl_url->text();
        if (!remote->option_internal->isChecked()) {
            return int(QDialog::Rejected);
        }
        // Clicking the real button runs the dialog's own accept path, and result() passes on what
        // that path decided.
        remote->button_ok->click();
        return remote->result();
    });

    NET_BROWSER::LoadAddress(QUrl::fromLocalFile(index));
    NET_BROWSER* w = NET_BROWSER::Loaded();
    // A fixed size guarantees that the click at 40,40 falls inside the view.
    w->resize(600, 400);
    QTRY_VERIFY_WITH_TIMEOUT(w->windowTitle().endsWith("index") && w->IDB_Print->isEnabled(),
                             30000);
    auto* view = qobject_cast<QWebEngineView*>(w->Browser->Widget());
    QVERIFY(view);
    // QWebEngineView draws and takes input through a child widget, which it exposes as its focus
    // proxy. A mouse event sent to the view itself would not reach the page, so the view is only
    // the fallback.
    QWidget* target = view->focusProxy() ? view->focusProxy() : view;
    QTRY_VERIFY_WITH_TIMEOUT(target->isVisible(), 10000);
    QTest::qWait(200);
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(40, 40));

    QTRY_VERIFY_WITH_TIMEOUT(dialogs.allConsumed(), 30000);
    const QString expected =
        QStringLiteral("http://127.0.0.1:%1/docs/missing.html").arg(server.port());
    QCOMPARE(offered, expected);
    QTRY_VERIFY_WITH_TIMEOUT(w->windowTitle().endsWith("from the web"), 30000);
    // One request shows that the page was fetched once, after the answer; the empty desktop list
    // shows that it was not passed to an outside browser as well.
    QCOMPARE(server.requestsFor("127.0.0.1", "/docs/missing.html").size(), 1);
    QVERIFY(desktop.isEmpty());

    // The question is no step of the history: Back leads to the stored page
    // that held the link, and asks nothing (an unexpected question fails).
    QTest::mouseClick(w->IDB_Back, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(w->windowTitle().endsWith("index") && w->IDB_Print->isEnabled(),
                             30000);
    QCOMPARE(w->Browser->CurrentURL(), QUrl::fromLocalFile(index));
    QTest::qWait(500);
    // The log still holds just the question answered before going back, even after time for a late
    // one.
    QCOMPARE(dialogs.log().size(), 1);
    QCOMPARE(w->Browser->CurrentURL(), QUrl::fromLocalFile(index));
}

void tst_HtmlView::rootStartsWithoutSandbox() {
    // The variable belongs to the whole process, so its value is kept here and put back at the end
    // for whatever runs next.
    const QByteArray before = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    // Cleared first so that its state after each call is the work of PrepareWebEngine and not of
    // the machine's settings.
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    // The argument acts as the user id: 1000 stands for an ordinary user and leaves the sandbox
    // alone, 0 is root and sets the variable. The return value says whether it was set.
    QVERIFY(!PrepareWebEngine(1000));
    QVERIFY(!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"));
    QVERIFY(PrepareWebEngine(0));
    QCOMPARE(qgetenv("QTWEBENGINE_DISABLE_SANDBOX"), QByteArray("1"));
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", before);
}

void tst_HtmlView::endedPageProcessIsAMessage() {
    NET_BROWSER* w = NET_BROWSER::ShowInstance();
    auto* view = qobject_cast<QWebEngineView*>(w->Browser->Widget());
    QVERIFY(view && view->page());
    ScriptedDialogs dialogs;
    dialogs.expectMsgBox("could not show the page");
    // Qt signals are public, so the test can announce a crash itself without killing a process.
    // The expected message is registered beforehand because the window may react during the emit.
    emit view->page()->renderProcessTerminated(QWebEnginePage::CrashedTerminationStatus, 11);
    QTRY_VERIFY_WITH_TIMEOUT(dialogs.allConsumed(), 5000);
    // A page process that ended normally (the view going away) says nothing.
    emit view->page()->renderProcessTerminated(QWebEnginePage::NormalTerminationStatus, 0);
    QTest::qWait(50);
    // Still the one message from the crash; a second would mean that normal endings are reported
    // too.
    QCOMPARE(dialogs.log().size(), 1);
    QVERIFY(NET_BROWSER::Loaded());
}

void tst_HtmlView::storedArchiveOpensNothing() {
    // The length is passed explicitly for the four signature bytes, and filler follows, since the
    // archive is never unpacked here.
    const QString zip = Write(AppFolder() + "/WebPages/flowers/pack.zip",
                              QByteArray("PK\x03\x04", 4) + QByteArray(100, 'x'));
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // The real download folder is consulted, so a pack.zip that was already there must not count
    // against the test; only a change in its presence does.
    const bool existedBefore = QFile::exists(downloads + "/pack.zip");
    NET_BROWSER::LoadAddress(QUrl::fromLocalFile(zip));
    // Nothing is supposed to happen, so there is no event to wait for and a fixed pause has to do.
    QTest::qWait(1500);
    QVERIFY(desktop.isEmpty());
    QCOMPARE(QFile::exists(downloads + "/pack.zip"), existedBefore);
}

QTEST_MAIN(tst_HtmlView)
#include "tst_htmlview.moc"
