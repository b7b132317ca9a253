#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QTreeView>

#include "MList.h"
#include "NewsRunFixture.h"
#include "PaintCounter.h"
#include "PaintPacer.h"
#include "RetrievalComponents.h"
#include "ScriptedDialogs.h"
#include "frmNews.h"

namespace {

// One group with one article, its group selected, and a server that holds
// its answer to XOVER: the run waits there until the test acts.
void holdAtOverview(NewsRunFixture& f) {
    f.addGroup(*f.a, f.siteA, "alt.texts");
    f.post(*f.a, "alt.texts", 1, "Hello there", "Body\r\n");
    LoopbackNntpServer::Behaviour hold;
    hold.delivery = LoopbackNntpServer::Delivery::Hold;
    f.a->setBehaviour("XOVER", hold);
    f.selectGroup("news.site-a.test", "alt.texts");
}

}  // namespace

// The news retrieval window as the run dispatch opens it: one instance per
// run, what it shows, its cancel button, and its release at the end.
class tst_NewsWindow : public QObject {
    Q_OBJECT
private slots:
    void runsThroughTheDispatch();
    void cancelButtonInsideAWait();
    void closedMidRun();
    void summaryFitsAndGrowsWithTheWindow();
    void statisticsPaintedOnlyWhenTheirFiguresChange();
};

void tst_NewsWindow::runsThroughTheDispatch() {
    NewsRunFixture f;
    QVERIFY(f.ok);
    f.addGroup(*f.a, f.siteA, "alt.texts");
    f.post(*f.a, "alt.texts", 1, "Hello there", "Body\r\n");
    f.selectGroup("news.site-a.test", "alt.texts");
    RegisterNewsRetrieval();
    RetrievalComponents::NewsRetrieval* news = RetrievalComponents::News();
    QVERIFY(news);
    QVERIFY(!news->IsOpen());

    ScriptedDialogs dialogs;
    news->SetNewsGroupProject(f.project);
    QPointer<frmNews> window = frmNews::Instance();
    QStringList titles;
    connect(window->Run(), &NewsRetrievalRun::CaptionChanged, this,
            [&titles](const QString& t) { titles << t; });
    QString subject;
    connect(window->Run(), &NewsRetrievalRun::HeaderShown, this,
            [&subject, window] { subject = window->lbl_Subject->text(); });
    news->Show();
    QVERIFY(news->IsOpen());
    QCOMPARE(window->button_cancel->toolTip(), QStringLiteral("Stoptthe current activity"));
    QVERIFY(Wait::Until([&] { return window.isNull(); }, 60000) == Wait::Outcome::Done);
    QVERIFY(!news->IsOpen());
    QCOMPARE(titles.value(0), QStringLiteral("Project:Usenet pictures - Newsgroup:alt.texts"));
    QCOMPARE(subject, QStringLiteral("Hello there"));
    QCOMPARE(f.value("SELECT Status FROM Projects WHERE ProjectID = ?", {f.projectId}).toString(),
             QStringLiteral("Completed successfully"));
    QCOMPARE(f.value("SELECT COUNT(*) FROM Articles").toInt(), 1);
    // The next run gets a fresh window.
    QVERIFY(frmNews::Instance() != nullptr);
    delete frmNews::Instance();
    RetrievalComponents::RegisterNewsRetrieval(nullptr);
}

void tst_NewsWindow::cancelButtonInsideAWait() {
    NewsRunFixture f;
    QVERIFY(f.ok);
    holdAtOverview(f);
    ScriptedDialogs dialogs;
    dialogs.expectMsgBox("Are you sure you want to cancel this project?", Dialogs::vbYes);

    QPointer<frmNews> window = frmNews::Instance();
    window->setNewsGroupProject(f.project);
    QString closingTitle;
    connect(f.a.get(), &LoopbackNntpServer::commandReceived, this, [&](const QByteArray& line) {
        if (line.startsWith("XOVER")) {
            QTimer::singleShot(0, this, [&] {
                QTest::mouseClick(window->button_cancel, Qt::LeftButton);
                closingTitle = window ? window->windowTitle() : QString();
            });
        }
    });
    frmNews::ShowInstance();
    QVERIFY(Wait::Until([&] { return window.isNull(); }, 60000) == Wait::Outcome::Done);
    QVERIFY(dialogs.allConsumed());
    QCOMPARE(closingTitle, QStringLiteral("Closing....Please wait."));
    QVERIFY(f.value("SELECT Status FROM Projects WHERE ProjectID = ?", {f.projectId})
                .toString()
                .startsWith("Canceled by user on "));
    QVERIFY(!UseNetModule::StopNews);
    delete frmNews::Instance();
}

// The program ending closes its child windows: a run cut off that way did not
// complete, and its row must not say it did.
void tst_NewsWindow::closedMidRun() {
    NewsRunFixture f;
    QVERIFY(f.ok);
    holdAtOverview(f);
    ScriptedDialogs dialogs;

    QPointer<frmNews> window = frmNews::Instance();
    window->setNewsGroupProject(f.project);
    connect(f.a.get(), &LoopbackNntpServer::commandReceived, this, [&](const QByteArray& line) {
        if (line.startsWith("XOVER")) {
            QTimer::singleShot(0, this, [&] {
                if (window) {
                    window->close();
                }
            });
        }
    });
    frmNews::ShowInstance();
    QVERIFY(Wait::Until([&] { return window.isNull(); }, 60000) == Wait::Outcome::Done);
    QVERIFY(dialogs.messages().isEmpty());
    QVERIFY(f.value("SELECT Status FROM Projects WHERE ProjectID = ?", {f.projectId})
                .toString()
                .startsWith("Canceled by user on "));
    QCOMPARE(f.value("SELECT COUNT(*) FROM Articles").toInt(), 0);
    QVERIFY(!UseNetModule::StopNews);
    delete frmNews::Instance();
}

// At its design size the window shows its whole attachment summary (the
// counts column is not cut off), and the list grows with the window.
void tst_NewsWindow::summaryFitsAndGrowsWithTheWindow() {
    NewsRunFixture f;
    QVERIFY(f.ok);
    holdAtOverview(f);
    ScriptedDialogs dialogs;
    QPointer<frmNews> window = frmNews::Instance();
    window->setNewsGroupProject(f.project);
    bool checked = false;
    connect(f.a.get(), &LoopbackNntpServer::commandReceived, this, [&](const QByteArray& line) {
        if (!line.startsWith("XOVER"))
            return;
        QTimer::singleShot(0, this, [&] {
            checked = true;
            QTreeView* view = window->List_files->view();
            QHeaderView* header = view->header();
            const auto fits = [&] {
                QCoreApplication::processEvents();
                int total = 0;
                for (int c = 0; c < header->count(); ++c)
                    total += header->sectionSize(c);
                const int counts = header->sectionSize(header->count() - 1);
                return total <= view->viewport()->width() &&
                       view->horizontalScrollBar()->maximum() == 0 &&
                       counts >= view->fontMetrics().horizontalAdvance("Files Written");
            };
            QCOMPARE(header->count(), 3);
            QVERIFY(window->List_files->geometry().right() < window->width());
            QVERIFY(fits());
            const QSize list = window->List_files->size();
            window->resize(window->size() + QSize(300, 200));
            QCoreApplication::processEvents();
            QVERIFY(window->List_files->width() >= list.width() + 250);
            QVERIFY(window->List_files->height() >= list.height() + 150);
            QVERIFY(fits());
            f.a->releaseHeld();
        });
    });
    frmNews::ShowInstance();
    QVERIFY(Wait::Until([&] { return window.isNull(); }, 60000) == Wait::Outcome::Done);
    QVERIFY(checked);
    delete frmNews::Instance();
}

// The run asks for its statistics with every tick of a walk over thousands of headers: a list
// whose figures stand still is neither rebuilt nor painted again; one whose figures change is.
void tst_NewsWindow::statisticsPaintedOnlyWhenTheirFiguresChange() {
    NewsRunFixture f;
    QVERIFY(f.ok);
    holdAtOverview(f);
    // The run waits at the overview for as long as the test takes.
    TimerHook::SetScale(1.0);
    ScriptedDialogs dialogs;
    dialogs.expectMsgBox("Are you sure you want to cancel this project?", Dialogs::vbYes);
    QPointer<frmNews> window = frmNews::Instance();
    window->setNewsGroupProject(f.project);
    int stillPaints = -1;
    bool shownAgain = false;
    // Acted out while the run waits for the overview, as a person's clicks would come.
    const auto act = [&] {
        QWidget* viewport = window->List_files->view()->viewport();
        // Whatever the window painted on showing is done with.
        Wait::Until([&] { return viewport->updatesEnabled(); }, 5000);
        QTest::qWait(2 * PaintPacer::kIntervalMs);
        PaintCounter paints(viewport);
        for (int i = 0; i < 300; ++i) {
            emit window->Run()->FilesObjectChanged();
            QCoreApplication::processEvents();
        }
        QTest::qWait(3 * PaintPacer::kIntervalMs);
        stillPaints = viewport->updatesEnabled() ? paints.paints : -2;
        // A file counted: the list shows it.
        const int rows = window->List_files->ListCount();
        if (WebFile* other = window->Run()->FilesObject.ItemOrOther(QStringLiteral("OTHER"))) {
            other->FilesWritten = 1;
            other->BytesWritten = 1234;
        }
        emit window->Run()->FilesObjectChanged();
        shownAgain = Wait::Until([&] { return paints.paints > 0; }, 5000) == Wait::Outcome::Done &&
                     window->List_files->ListCount() > rows;
        QTest::mouseClick(window->button_cancel, Qt::LeftButton);
    };
    connect(f.a.get(), &LoopbackNntpServer::commandReceived, this, [&](const QByteArray& line) {
        if (line.startsWith("XOVER")) {
            QTimer::singleShot(0, this, act);
        }
    });
    frmNews::ShowInstance();
    QVERIFY(Wait::Until([&] { return window.isNull(); }, 60000) == Wait::Outcome::Done);
    QVERIFY(dialogs.allConsumed());
    QCOMPARE(stillPaints, 0);
    QVERIFY(shownAgain);
    delete frmNews::Instance();
}

QTEST_MAIN(tst_NewsWindow)
#include "tst_newswindow.moc"
