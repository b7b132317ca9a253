#include <QDirIterator>
#include <QElapsedTimer>
#include <QTest>

#include "SearchTestHarness.h"

using Reply = LoopbackHttpServer::Reply;
using Misbehaviour = FakeSearchEngine::Misbehaviour;
Q_DECLARE_METATYPE(LoopbackHttpServer::Reply)
Q_DECLARE_METATYPE(FakeSearchEngine::Misbehaviour)

namespace {

// Every file left in SearchResults but the two banners, with its size.
QMap<QString, qint64> resultFiles() {
    QMap<QString, qint64> files;
    QDirIterator it(SearchTestHarness::results(), QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (name != u"background.jpg" && name != u"background2.jpg") {
            files.insert(name, it.fileInfo().size());
        }
    }
    return files;
}

qint64 totalBytes(const QMap<QString, qint64>& files) {
    qint64 total = 0;
    for (qint64 size : files) {
        total += size;
    }
    return total;
}

QString status(qint32 project) {
    return SearchTestHarness::value("SELECT Status FROM Projects WHERE ProjectID = ?", {project})
        .toString();
}

QStringList storedUrls() {
    QStringList urls;
    QSqlQuery q(Catalogue::Db());
    if (Catalogue::Exec(q, "SELECT URL FROM SearchEngineResults ORDER BY SearchEnginesFound")) {
        while (q.next()) {
            urls << q.value(0).toString();
        }
    }
    return urls;
}

// A project of ten results (its pictures kept or not) whose one query, "hostile", the fake
// engine answers as mode says: its id, or 0 when the engine's rows could not be written.
qint32 HostileProject(SearchTestHarness& h, FakeSearchEngine& engine, Misbehaviour mode,
                      bool pictures = false) {
    const qint32 project = h.newProject(10, pictures);
    h.addQuery(project, "hostile");
    if (!engine.writeRows(31, "Fake", project))
        return 0;
    engine.misbehave(mode, "hostile");
    return project;
}

} // namespace

// The search run against an engine and result sites gone bad (the fake
// engine's misbehaving modes): no answer takes the memory, the disk or the
// run's time, the run goes on past each, says honestly what it kept, and
// keeps one copy of each result and picture.
class tst_SearchHostile : public QObject {
    Q_OBJECT
private slots:
    void badResultSite_data();
    void badResultSite();
    void engineGoneBad_data();
    void engineGoneBad();
    void everyLinkFailing();
    void duplicateHits();
    void rowWrittenAfterItsFiles();
    void refetchReplacesPicturesInPlace_data();
    void refetchReplacesPicturesInPlace();
    void leftoverWorkFilesRemoved();
    void documentOverTheFileSizeLimit();
};

void tst_SearchHostile::badResultSite_data() {
    QTest::addColumn<Misbehaviour>("mode");
    QTest::addColumn<double>("timerScale");
    QTest::addColumn<int>("withinMs");
    QTest::addColumn<QStringList>("stored");

    const QString good = FakeSearchEngine::goodLink();
    // Scaled timers: the connect wait would be 2 s, the receive watchdog 1 s
    // and the low-speed rule 6 s.
    QTest::newRow("endless page") << Misbehaviour::EndlessPage << 0.1 << 20000
                                  << QStringList{good};
    QTest::newRow("2 GiB announced") << Misbehaviour::HugeAnnounced << 0.1 << 10000
                                     << QStringList{good};
    QTest::newRow("endless picture")
        << Misbehaviour::EndlessPicture << 0.1 << 20000
        << QStringList{"http://www.site-bad.test/pictures.html", good};
    QTest::newRow("drip") << Misbehaviour::Drip << 0.1 << 25000 << QStringList{good};
    // Timers unscaled: waiting for the 20 s connect timer would show.
    QTest::newRow("refused port") << Misbehaviour::RefusedPort << 1.0 << 8000
                                  << QStringList{good};
}

void tst_SearchHostile::badResultSite() {
    QFETCH(Misbehaviour, mode);
    QFETCH(double, timerScale);
    QFETCH(int, withinMs);
    QFETCH(QStringList, stored);

    SearchTestHarness h;
    QVERIFY(h.ok);
    TimerHook::SetScale(timerScale);
    FakeSearchEngine engine(h.server);
    const qint32 project = HostileProject(h, engine, mode, true);
    QVERIFY(project > 0);

    QElapsedTimer clock;
    clock.start();
    SearchRetrievalRun run;
    QVERIFY(h.runToEnd(run, project, 60000));
    QVERIFY2(clock.elapsed() < withinMs, qPrintable(QString::number(clock.elapsed())));

    QCOMPARE(storedUrls(), stored);
    // The closed port was asked for straight, not through the loopback proxy.
    QVERIFY(h.requestsTo("127.0.0.1").isEmpty());
    QCOMPARE(run.ResultsKept(), int(stored.size()));
    QCOMPARE(run.StatusText(), stored.size() == 1
                                   ? QStringLiteral("1 result kept.")
                                   : QStringLiteral("%1 results kept.").arg(stored.size()));
    QVERIFY(!run.KeepsNoticeShown());
    QCOMPARE(status(project), QStringLiteral("Completed successfully"));
    // Nothing of the bad answer stays: each stored page and summary is small,
    // and no work file is left.
    const QMap<QString, qint64> files = resultFiles();
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QVERIFY2(!it.key().startsWith(u'.') && !it.key().endsWith(u".tmp"), qPrintable(it.key()));
    }
    QVERIFY2(totalBytes(files) < 64 * 1024, qPrintable(QString::number(totalBytes(files))));
    if (mode == Misbehaviour::EndlessPicture) {
        QVERIFY(!files.contains("endless.gif"));
        QCOMPARE(SearchTestHarness::contentOf(SearchTestHarness::results("small.gif")),
                 QByteArray("GIF89a-small"));
    }
}

void tst_SearchHostile::engineGoneBad_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("withinMs");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("status");
    QTest::newRow("refused") << "refused" << 6000 << "Not completed: no search engine answered."
                             << "Not completed: no search engine answered.";
    QTest::newRow("reset") << "reset" << 6000 << "Not completed: no search engine answered."
                           << "Not completed: no search engine answered.";
    QTest::newRow("endless page") << "endless" << 20000
                                  << "Not completed: no search engine answered."
                                  << "Not completed: no search engine answered.";
    QTest::newRow("no hits") << "empty" << 6000 << "No results." << "Completed successfully";
}

// Two queries to an engine that cannot be had end at once, and the run says
// why; an engine that answers with no hits says "No results.".
void tst_SearchHostile::engineGoneBad() {
    QFETCH(QString, how);
    QFETCH(int, withinMs);
    QFETCH(QString, notice);
    QFETCH(QString, status);

    SearchTestHarness h;
    QVERIFY(h.ok);
    const qint32 project = h.newProject(10);
    h.addQuery(project, "one");
    h.addQuery(project, "two");
    const QString host = how == u"refused"
                             ? QStringLiteral("127.0.0.1:%1").arg(FakeSearchEngine::closedPort())
                             : QStringLiteral("www.engine.test");
    FakeSearchEngine engine(h.server, host);
    QVERIFY(engine.writeRows(31, "Fake", project));
    for (const QByteArray query : {"one", "two"}) {
        if (how == u"reset") {
            engine.answer(query, Reply::CloseConnection());
        } else if (how == u"endless") {
            engine.answer(query, Reply::Endless("text/html", "<a href=\"http://x.test/\">x</a>\n"));
        } else {
            engine.answer(query, QStringList());
        }
    }
    QElapsedTimer clock;
    clock.start();
    SearchRetrievalRun run;
    QString finished;
    bool keepShown = false;
    connect(&run, &SearchRetrievalRun::RunFinished, &run,
            [&](const QString& text, bool keep) {
                finished = text;
                keepShown = keep;
            });
    QVERIFY(h.runToEnd(run, project, 60000));
    QVERIFY2(clock.elapsed() < withinMs, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(finished, notice);
    QVERIFY(keepShown);
    QCOMPARE(run.StatusText(), notice);
    QCOMPARE(::status(project), status);
    QCOMPARE(totalBytes(resultFiles()), 0);
    QVERIFY(h.requestsTo("127.0.0.1").isEmpty());
}

// Loops, a file: target, a closed port, a reset and a 404: nothing kept, and
// the run does not say it completed.
void tst_SearchHostile::everyLinkFailing() {
    SearchTestHarness h;
    QVERIFY(h.ok);
    FakeSearchEngine engine(h.server);
    const qint32 project = HostileProject(h, engine, Misbehaviour::EveryLinkFailing);
    QVERIFY(project > 0);
    QElapsedTimer clock;
    clock.start();
    SearchRetrievalRun run;
    QVERIFY(h.runToEnd(run, project, 60000));
    QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(storedUrls(), QStringList());
    QCOMPARE(run.StatusText(), QStringLiteral("Not completed: no result could be fetched."));
    QVERIFY(run.KeepsNoticeShown());
    QCOMPARE(status(project), QStringLiteral("Not completed: no result could be fetched."));
    QCOMPARE(totalBytes(resultFiles()), 0);
    // The loop was followed once, not for ever.
    QCOMPARE(h.server.requestsFor("www.site-bad.test", "/loop").size(), 2);
}

// Each hit once per query and engine, whatever fragment it carries; on a
// later day it is probed once.
void tst_SearchHostile::duplicateHits() {
    SearchTestHarness h;
    QVERIFY(h.ok);
    FakeSearchEngine engine(h.server);
    const qint32 project = HostileProject(h, engine, Misbehaviour::DuplicateHits);
    QVERIFY(project > 0);
    {
        SearchRetrievalRun run;
        QVERIFY(h.runToEnd(run, project));
        QCOMPARE(run.TotalLinks(), 2);
        QCOMPARE(run.StatusText(), QStringLiteral("2 results kept."));
    }
    QCOMPARE(storedUrls(),
             QStringList({"http://www.site-bad.test/one.html", FakeSearchEngine::goodLink()}));
    QCOMPARE(h.server.requestsFor("www.site-bad.test", "/one.html").size(), 1);
    QCOMPARE(SearchTestHarness::value("SELECT COUNT(*) FROM SearchEnginesFound").toInt(), 2);

    QVERIFY(SearchTestHarness::exec("UPDATE SearchEngineResults SET DateReceived = ?",
                                    {QDate::currentDate().addDays(-1).toString(Qt::ISODate)}));
    h.server.clearLog();
    {
        SearchRetrievalRun run;
        QVERIFY(h.runToEnd(run, project));
    }
    QCOMPARE(h.server.requestsFor("www.site-bad.test", "/one.html").size(), 2); // probe, fetch
    QCOMPARE(SearchTestHarness::value("SELECT COUNT(*) FROM SearchEngineResults").toInt(), 2);
}

// While a new result's pictures are fetched, no row names its files yet: a
// run killed then leaves no row naming files that are not whole.
void tst_SearchHostile::rowWrittenAfterItsFiles() {
    SearchTestHarness h;
    QVERIFY(h.ok);
    FakeSearchEngine engine(h.server);
    const qint32 project = HostileProject(h, engine, Misbehaviour::RefetchWithPictures, true);
    QVERIFY(project > 0);
    QStringList halfDone;
    int pictureRequests = 0;
    connect(&h.server, &LoopbackHttpServer::requestReceived, this, [&](int index) {
        const auto request = h.server.requests().value(index);
        if (!request.path.endsWith(".svg") && !request.path.endsWith(".gif")) {
            return;
        }
        ++pictureRequests;
        QSqlQuery q(Catalogue::Db());
        if (!Catalogue::Exec(q, "SELECT FileName, SummaryFileName FROM SearchEngineResults")) {
            halfDone << "<no query>";
            return;
        }
        while (q.next()) {
            for (int column : {0, 1}) {
                const QFileInfo file(q.value(column).toString());
                if (!file.isFile() || file.size() == 0) {
                    halfDone << file.fileName();
                }
            }
        }
    });
    SearchRetrievalRun run;
    QVERIFY(h.runToEnd(run, project));
    QCOMPARE(pictureRequests, 3);
    QCOMPARE(halfDone, QStringList());
    QCOMPARE(storedUrls().size(), 3);
}

void tst_SearchHostile::refetchReplacesPicturesInPlace_data() {
    QTest::addColumn<QString>("second");
    QTest::newRow("identical body") << "identical";
    QTest::newRow("304") << "304";
    QTest::newRow("changed body") << "changed";
}

// A result page fetched again on a later day brings its pictures back into
// the files they had, not beside them under new numbers; a picture that has
// not changed keeps its file as it was.
void tst_SearchHostile::refetchReplacesPicturesInPlace() {
    QFETCH(QString, second);
    SearchTestHarness h;
    QVERIFY(h.ok);
    const qint32 project = h.newProject(10, true);
    h.addQuery(project, "hostile");
    FakeSearchEngine engine(h.server);
    QVERIFY(engine.writeRows(31, "Fake", project));
    // Another project's picture of the same name is there already.
    QVERIFY(QDir().mkpath(SearchTestHarness::results()));
    {
        QFile other(SearchTestHarness::results("py.svg"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("<svg>another site's</svg>");
    }
    engine.misbehave(Misbehaviour::RefetchWithPictures, "hostile");
    {
        SearchRetrievalRun run;
        QVERIFY(h.runToEnd(run, project));
    }
    const QMap<QString, qint64> first = resultFiles();
    QCOMPARE(SearchTestHarness::contentOf(SearchTestHarness::results("py.svg")),
             QByteArray("<svg>another site's</svg>"));
    QCOMPARE(SearchTestHarness::value("SELECT COUNT(*) FROM SearchResultPictures").toInt(), 3);
    const QString pyFile =
        SearchTestHarness::value("SELECT FileName FROM SearchResultPictures WHERE URL = ?",
                                 {FakeSearchEngine::refetchPictures().at(0)})
            .toString();
    QVERIFY(pyFile.endsWith(".svg") && !pyFile.endsWith("/py.svg"));
    const QString logo = SearchTestHarness::results("logo.gif");
    const QDateTime old = QDateTime::currentDateTime().addDays(-2);
    for (const QString& path : {pyFile, logo}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    }

    if (second == u"304") {
        for (const QString& address : FakeSearchEngine::refetchPictures()) {
            const QUrl url(address);
            engine.reply(url.host(), url.path().toLatin1(),
                         Reply::Data("not sent", "image/gif").notModifiedIfConditional());
        }
    } else if (second == u"changed") {
        engine.picture("www.site-pics.test", "/img/logo.gif", "GIF89a-logo, changed");
    }
    QVERIFY(SearchTestHarness::exec("UPDATE SearchEngineResults SET DateReceived = ?",
                                    {QDate::currentDate().addDays(-1).toString(Qt::ISODate)}));
    h.server.clearLog();
    {
        SearchRetrievalRun run;
        QVERIFY(h.runToEnd(run, project));
    }
    // Every page was fetched again, and so was each picture, once, asked
    // whether it changed since it was stored.
    QCOMPARE(h.server.requestsFor("www.site-pics.test", "/a.html").size(), 2);
    for (const QString& address : FakeSearchEngine::refetchPictures()) {
        const auto asked =
            h.server.requestsFor("www.site-pics.test", QUrl(address).path().toLatin1());
        QCOMPARE(asked.size(), 1);
        QVERIFY(asked.first().hasHeader("If-Modified-Since"));
    }
    const QMap<QString, qint64> after = resultFiles();
    QCOMPARE(after.keys(), first.keys());
    QCOMPARE(SearchTestHarness::value("SELECT COUNT(*) FROM SearchResultPictures").toInt(), 3);
    QCOMPARE(QFileInfo(pyFile).lastModified().date(), old.date());
    if (second == u"changed") {
        QCOMPARE(SearchTestHarness::contentOf(logo), QByteArray("GIF89a-logo, changed"));
    } else {
        QCOMPARE(QFileInfo(logo).lastModified().date(), old.date());
        QCOMPARE(SearchTestHarness::contentOf(logo), QByteArray("GIF89a-logo"));
    }
    // The stored page shows the files the pictures have.
    const QString page =
        SearchTestHarness::value("SELECT FileName FROM SearchEngineResults WHERE URL = ?",
                                 {QStringLiteral("http://www.site-pics.test/a.html")})
            .toString();
    const QByteArray stored = SearchTestHarness::contentOf(page);
    QVERIFY(stored.contains("src=\"" + QFileInfo(pyFile).fileName().toLatin1() + "\""));
    QVERIFY(stored.contains("src=\"logo.gif\""));
    QVERIFY(stored.contains("background=\"bg.gif\""));
}

// What a killed run left of its transfers goes when the next one loads; the
// stored files stay.
void tst_SearchHostile::leftoverWorkFilesRemoved() {
    SearchTestHarness h;
    QVERIFY(h.ok);
    QVERIFY(QDir().mkpath(SearchTestHarness::results()));
    const QStringList leftovers{".IncomingPage.tmp.part1x9k2", ".py.svg.partq", ".12345.html.part0"};
    const QStringList kept{"12345.html", "py.svg", "notes.part", ".hidden"};
    for (const QString& name : leftovers + kept) {
        QFile file(SearchTestHarness::results(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    SearchRetrievalRun run;
    run.Form_Load();
    for (const QString& name : leftovers) {
        QVERIFY2(!QFileInfo::exists(SearchTestHarness::results(name)), qPrintable(name));
    }
    for (const QString& name : kept) {
        QVERIFY2(QFileInfo::exists(SearchTestHarness::results(name)), qPrintable(name));
    }
    run.Form_Unload();
}

// A result that is no page is a document: the project's file-size limit
// passes over a larger one, which leaves nothing behind.
void tst_SearchHostile::documentOverTheFileSizeLimit() {
    SearchTestHarness h;
    QVERIFY(h.ok);
    const qint32 project = h.newProject(10);
    QVERIFY(SearchTestHarness::exec(
        "UPDATE Projects SET Limit_FileSize = 4, Limit_FileSize_Checked = 1 WHERE ProjectID = ?",
        {project}));
    h.addQuery(project, "docs");
    FakeSearchEngine engine(h.server);
    QVERIFY(engine.writeRows(31, "Fake", project));
    engine.answer("docs", QStringList{"http://www.site-a.test/big.pdf",
                                      "http://www.site-a.test/small.pdf",
                                      "http://www.site-a.test/long.pdf"});
    engine.reply("www.site-a.test", "/big.pdf",
                 Reply::Data(QByteArray(5000, 'b'), "application/pdf"));
    engine.reply("www.site-a.test", "/small.pdf",
                 Reply::Data(QByteArray(3000, 's'), "application/pdf"));
    engine.reply("www.site-a.test", "/long.pdf",
                 Reply::Data(QByteArray(5000, 'l'), "application/pdf").withoutLength());
    SearchRetrievalRun run;
    QVERIFY(h.runToEnd(run, project));
    QCOMPARE(storedUrls(), QStringList{"http://www.site-a.test/small.pdf"});
    QCOMPARE(run.StatusText(), QStringLiteral("1 result kept."));
    QVERIFY(totalBytes(resultFiles()) < 8000);
}

QTEST_GUILESS_MAIN(tst_SearchHostile)
#include "tst_searchhostile.moc"
