/*
 * Drives the search window through whole runs against a local fake engine and checks what the user
 * sees and what lands in the Projects table. The run tests build the harness first, then a project
 * with its queries, then script the engine's answers, and only then give the project to the window
 * and show it. They hold the window through a QPointer, because it goes away by itself after the
 * run, and wait for that pointer to become null. The font test is apart: it starts no run and
 * emits the run's signals by hand.
 */
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "ScriptedDialogs.h"
#include "SearchTestHarness.h"
#include "frmSearchEngineProject.h"

using Reply = LoopbackHttpServer::Reply;

namespace {

const QString kSiteA = QStringLiteral("www.site-a.test");

// The title goes into the markup as it is, so it must hold no characters that HTML would read as
// tags.
QByteArray page(const QByteArray& title) {
    return "<html><head><title>" + title + "</title></head><body>text</body></html>";
}

} // namespace

// The search window over a run against the fake engine: Stop and Esc with
// either answer, and what its labels show while the run goes on.
class tst_SearchWindow : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs these slots in the order of declaration. A slot ending in _data fills the table
    // for the test of the same name, which then runs once for each row.
    void cancel_data();
    void cancel();
    void windowLabels();
    void endNotice_data();
    void endNotice();
    void searchLineFitsTheFont_data();
    void searchLineFitsTheFont();
};

// "escape" in the first column sends the Esc key to the window; the other value clicks the Stop
// button. The second column is the answer that the scripted message box gives.
void tst_SearchWindow::cancel_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("answer");
    QTest::newRow("Stop, No") << "button" << int(Dialogs::vbNo);
    QTest::newRow("Stop, Yes") << "button" << int(Dialogs::vbYes);
    QTest::newRow("Esc, Yes") << "escape" << int(Dialogs::vbYes);
}

void tst_SearchWindow::cancel() {
    QFETCH(QString, how);
    QFETCH(int, answer);

    SearchTestHarness h;
    QVERIFY(h.ok);
    const qint32 project = h.newProject(5);
    h.addQuery(project, "one");
    h.addQuery(project, "two");
    FakeSearchEngine engine(h.server);
    QVERIFY(engine.writeRows(31, "One", project));
    // The first answer never comes; the wait for it is where the cancel lands.
    engine.answer("one", Reply::Silence());
    engine.answer("two", QStringList());
    TimerHook::SetScale(0.2);

    ScriptedDialogs dialogs;
    // The answer must be scripted before the cancel, because the question is asked and answered
    // inside the click or key press itself.
    dialogs.expectMsgBox("Are you sure you want to cancel this project?", answer);
    QPointer<frmSearchEngineProject> window = new frmSearchEngineProject();
    SearchRetrievalRun* run = window->Run();
    window->setSearchEngineProject(LoadSearchEngineProject(project));
    bool unloaded = false;
    connect(run, &SearchRetrievalRun::RunUnloaded, run, [&] { unloaded = true; });
    window->show();
    // Once the first request has arrived, the run is waiting for the silent answer, so the cancel
    // hits a run in progress and not one that has yet to start.
    QVERIFY(h.server.waitForRequests(1, 10000));
    if (how == "escape") {
        QTest::keyClick(window.data(), Qt::Key_Escape);
    } else {
        window->button_cancel->click();
    }
    // No waiting here: the click returns only after the question has been answered, so the dialog
    // must be used up by now.
    QVERIFY(dialogs.allConsumed());
    QCOMPARE(dialogs.lastStyle(), int(Dialogs::vbQuestion | Dialogs::vbYesNo));
    if (answer == Dialogs::vbNo) {
        QVERIFY(!unloaded);
        QVERIFY(!run->CancelRequested);
        // The silent answer times out and the second query is still asked.
        QCOMPARE(Wait::Until([&] { return unloaded; }, 20000), Wait::Outcome::Done);
        // The list is compared whole, so a repeated, missing or reordered query fails the test as
        // well.
        QCOMPARE(h.requestsTo("www.engine.test"),
                 QList<QByteArray>({"/search?q=one", "/search?q=two"}));
        QCOMPARE(
            SearchTestHarness::value("SELECT Status FROM Projects WHERE ProjectID = ?", {project})
                .toString(),
            QStringLiteral("Completed successfully"));
    } else {
        // With Yes the run is already unloaded when the click returns; the event loop is not given
        // a further turn first.
        QVERIFY(unloaded);
        QVERIFY(run->CancelRequested);
        QVERIFY(
            SearchTestHarness::value("SELECT Status FROM Projects WHERE ProjectID = ?", {project})
                .toString()
                .startsWith("Canceled by user on "));
        // Gives a run that wrongly went on 300 ms to send its second query. Without the pause the
        // request list would prove nothing, as the query might merely be late.
        Wait::Pause(300);
        QCOMPARE(h.requestsTo("www.engine.test"), QList<QByteArray>({"/search?q=one"}));
    }
    // The window goes once its run is released.
    QCOMPARE(Wait::Until([&] { return window.isNull(); }, 5000), Wait::Outcome::Done);
    QVERIFY(!frmSearchEngineProject::IsLoaded());
}

void tst_SearchWindow::windowLabels() {
    SearchTestHarness h;
    QVERIFY(h.ok);
    const qint32 project = h.newProject(5);
    // The space comes back as a plus sign: the engine is scripted under "offline+reading", and the
    // window shows the query in that form too.
    h.addQuery(project, "offline reading");
    FakeSearchEngine engine(h.server);
    QVERIFY(engine.writeRows(31, "Example Engine", project));
    engine.answer("offline+reading",
                  QStringList{"http://www.site-a.test/1.html", "http://www.site-a.test/2.html"});
    engine.page(kSiteA, "/1.html", page("One"));
    engine.page(kSiteA, "/2.html", page("Two"));

    QPointer<frmSearchEngineProject> window = new frmSearchEngineProject();
    auto label = [&](const char* name) {
        QLabel* l = window->findChild<QLabel*>(QLatin1String(name));
        return l ? l : new QLabel(QStringLiteral("<no %1>").arg(QLatin1String(name)));
    };
    // These are the texts before a project is set, so the total is still 0 and the title carries
    // no query.
    QCOMPARE(window->windowTitle(), QStringLiteral("Web Search"));
    QCOMPARE(label("Label1_0")->text(), QStringLiteral("Searching"));
    QCOMPARE(label("lbl_info")->text(), QStringLiteral("for the query:"));
    QCOMPARE(label("lbl_retrieving")->text(), QStringLiteral("Retrieving link"));
    QCOMPARE(label("lbl_of")->text(), QStringLiteral("of"));
    QCOMPARE(label("lbl_total")->text(), QStringLiteral("0"));
    auto* stop = window->findChild<QPushButton*>("button_cancel");
    QVERIFY(stop);
    QCOMPARE(stop->text(), QStringLiteral("Stop"));
    QCOMPARE(stop->toolTip(), QStringLiteral("Stop current activity"));
    auto* help = window->findChild<QPushButton*>("button_help");
    QVERIFY(help);
    QCOMPARE(help->text(), QStringLiteral("Help"));
    QCOMPARE(help->toolTip(), QStringLiteral("Help about this screen"));
    QVERIFY(window->findChild<QWidget*>("Progress"));
    QVERIFY(window->findChild<QWidget*>("StatusBar"));

    window->setSearchEngineProject(LoadSearchEngineProject(project));
    SearchRetrievalRun* run = window->Run();
    QStringList seen;
    // Connected before the window is shown, so that the change to the first link is recorded too.
    // The window is the context object, which ends the connection when the window goes.
    connect(run, &SearchRetrievalRun::CurrentLinkChanged, window, [&] {
        QLabel* engineName = label("lbl_SearchEngine");
        QLabel* info = label("lbl_info");
        QLabel* query = label("lbl_SearchQuery");
        QLabel* current = label("lbl_current");
        QLabel* of = label("lbl_of");
        // One entry per link: title, engine, query, current number, total and visibility, joined
        // by bars. The second of two links thus ends in "2|2|shown".
        seen << QStringList({window->windowTitle(), engineName->text(), query->text(),
                             current->text(), label("lbl_total")->text(),
                             current->isVisibleTo(window) ? "shown" : "hidden"})
                    .join('|');
        // A label at x 50 with width 30 covers 50 to 79, so the next one must start at 80 or
        // later: 80 > 50 + 30 - 1.
        QVERIFY(info->x() > engineName->x() + engineName->width() - 1);
        QVERIFY(query->x() > info->x() + info->width() - 1);
        QVERIFY(of->x() > current->x() + current->width() - 1);
        QCOMPARE(info->y(), engineName->y());
    });
    window->show();
    // The window's end also marks the end of the run, so the list of links is complete when it is
    // compared.
    QCOMPARE(Wait::Until([&] { return window.isNull(); }, 30000), Wait::Outcome::Done);
    QCOMPARE(seen, QStringList(
                       {"Web Search - offline+reading|Example Engine|offline+reading|1|2|shown",
                        "Web Search - offline+reading|Example Engine|offline+reading|2|2|shown"}));
}

// "refused" points the engine at a closed port, "empty" answers without links and "results"
// answers with one link. The last column tells whether the window outlives its run to show the
// notice.
void tst_SearchWindow::endNotice_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("closedByUser");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<bool>("stays");
    QTest::newRow("no engine answered, 5 s pass")
        << "refused" << false << "Not completed: no search engine answered." << true;
    QTest::newRow("no engine answered, Stop") << "refused" << true
                                             << "Not completed: no search engine answered." << true;
    QTest::newRow("no results, Esc") << "empty" << true << "No results." << true;
    QTest::newRow("no results, 5 s pass") << "empty" << false << "No results." << true;
    QTest::newRow("results: closes at once") << "results" << false << "1 result kept." << false;
}

// A run that kept nothing leaves its window open with the reason on the
// status line until the user closes it or the notice time passes; meanwhile
// the run is over and the next run would get a window of its own.
void tst_SearchWindow::endNotice() {
    QFETCH(QString, engine);
    QFETCH(bool, closedByUser);
    QFETCH(QString, notice);
    QFETCH(bool, stays);

    SearchTestHarness h;
    QVERIFY(h.ok);
    const qint32 project = h.newProject(5);
    h.addQuery(project, "one");
    // For "refused" the engine's address is a local port on which nobody listens, so the
    // connection fails and the answer scripted below is not fetched.
    FakeSearchEngine fake(h.server, engine == "refused"
                                        ? QStringLiteral("127.0.0.1:%1")
                                              .arg(FakeSearchEngine::closedPort())
                                        : QStringLiteral("www.engine.test"));
    QVERIFY(fake.writeRows(31, "Fake", project));
    fake.answer("one", engine == "results" ? QStringList{"http://www.site-a.test/1.html"}
                                           : QStringList());
    fake.page(kSiteA, "/1.html", page("One"));

    // Taken from Instance() and not made with new, so that the later comparison with Instance()
    // tells whether the finished window has been let go.
    QPointer<frmSearchEngineProject> window = frmSearchEngineProject::Instance();
    SearchRetrievalRun* run = window->Run();
    window->setSearchEngineProject(LoadSearchEngineProject(project));
    bool unloaded = false;
    connect(run, &SearchRetrievalRun::RunUnloaded, run, [&] { unloaded = true; });
    window->show();
    QCOMPARE(Wait::Until([&] { return unloaded; }, 20000), Wait::Outcome::Done);
    // Started when the run is unloaded, so the times below measure the notice and not the search.
    QElapsedTimer clock;
    clock.start();
    if (!stays) {
        QCOMPARE(Wait::Until([&] { return window.isNull(); }, 5000), Wait::Outcome::Done);
        // The bound lies below the 5 s of the notice, so a window that closed only when the notice
        // ran out would fail here.
        QVERIFY(clock.elapsed() < 4000);
        return;
    }
    // Lets pending events run; a window that closes with its run would be gone after this.
    Wait::Pause(300);
    QVERIFY(!window.isNull());
    QVERIFY(window->isVisible());
    QCOMPARE(window->StatusPanel1->text(), notice);
    // IsLoaded() has to be asked before Instance(), which hands out another window here. That
    // extra window is deleted at once so that it does not outlive the test.
    QVERIFY(!frmSearchEngineProject::IsLoaded());
    QVERIFY(frmSearchEngineProject::Instance() != window.data());
    delete frmSearchEngineProject::Instance();
    // An engine that answered with nothing still counts as a completed run, though the window says
    // "No results."; a refused one stores the notice itself as the status.
    QCOMPARE(SearchTestHarness::value("SELECT Status FROM Projects WHERE ProjectID = ?", {project})
                 .toString(),
             engine == "empty" ? QStringLiteral("Completed successfully") : notice);
    if (closedByUser) {
        // Nothing is left to stop: Stop and Esc close the window, and no
        // question is asked.
        ScriptedDialogs dialogs;
        if (engine == "empty") {
            QTest::keyClick(window.data(), Qt::Key_Escape);
        } else {
            QTest::mouseClick(window->button_cancel, Qt::LeftButton);
        }
        QVERIFY(dialogs.log().isEmpty());
        QCOMPARE(Wait::Until([&] { return window.isNull(); }, 2000), Wait::Outcome::Done);
        // Less than 4 s on the clock shows that the user's action closed the window and not the
        // end of the notice time.
        QVERIFY(clock.elapsed() < 4000);
        return;
    }
    QCOMPARE(Wait::Until([&] { return window.isNull(); }, 10000), Wait::Outcome::Done);
    // The lower bound allows half a second of slack under the 5 s, and a failure prints the
    // measured time. The wait above sets the upper bound.
    QVERIFY2(clock.elapsed() >= 4500, qPrintable(QString::number(clock.elapsed())));
}

void tst_SearchWindow::searchLineFitsTheFont_data() {
    QTest::addColumn<int>("pointSize");
    QTest::newRow("small") << 7;
    QTest::newRow("usual") << 10;
    QTest::newRow("large") << 24;
}

// "Searching", the engine's name, "for the query:" and the query stand side
// by side in the window's font, never over each other.
void tst_SearchWindow::searchLineFitsTheFont() {
    QFETCH(int, pointSize);
    SearchTestHarness h;
    QVERIFY(h.ok);
    auto* window = new frmSearchEngineProject();
    QFont font = window->font();
    font.setPointSize(pointSize);
    // The font is set before the texts arrive, so the line has to be laid out for the new size.
    window->setFont(font);
    // Emitted from outside in place of a real run, which fills the two labels without an engine or
    // a project.
    emit window->Run()->SearchEngineChanged(QStringLiteral("Mojeek"));
    emit window->Run()->SearchQueryChanged(QStringLiteral("offline+reading"));
    const QList<QLabel*> line{window->Label1_0, window->lbl_SearchEngine, window->lbl_info,
                              window->lbl_SearchQuery};
    for (int i = 1; i < line.size(); ++i) {
        // Measured by the size hint, the room the text needs, and not by the width: a label
        // squeezed too narrow would otherwise pass. A label at x 100 that needs 60 pixels puts the
        // next one at 160 or beyond.
        QVERIFY2(line[i]->x() >= line[i - 1]->x() + line[i - 1]->sizeHint().width(),
                 qPrintable(line[i]->objectName()));
        QCOMPARE(line[i]->y(), line[0]->y());
    }
    delete window;
}

// Supplies a main() with the QApplication that widgets need. The .moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(tst_SearchWindow)
#include "tst_searchwindow.moc"
