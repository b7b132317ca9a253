/*
 * Runs the news reader through the main window: opening it from the Newsgroups command, hiding it
 * with the close box, ending it for good, and reaching its search by keyboard. QuitFlag decides
 * between hiding and ending, so the tests set it before they ask for a real unload. The reader is
 * deleted through a deferred delete, which has to be delivered by hand before LoadedNewsReader can
 * be expected to return null.
 */
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "AppState.h"
#include "BrowserHost.h"
#include "Catalogue.h"
#include "HelpViewer.h"
#include "MList.h"
#include "MainWindow.h"
#include "MainWindowFixture.h"
#include "NewsReaderServices.h"
#include "ProjectsWindowServices.h"
#include "ScriptedDialogs.h"
#include "Settings.h"
#include "SingleInstance.h"
#include "TempProfile.h"
#include "Wait.h"
#include "WindowServices.h"
#include "frmNewsReader.h"

// The news reader as the main window opens, hides and ends it.
class tst_NewsReaderService : public QObject, protected MainWindowFixture {
    Q_OBJECT
private slots:
    // initTestCase runs once, ahead of the first init, so the scale is in place before a main
    // window exists.
    void initTestCase() { TimerHook::SetScale(0.01); }
    void init();
    void cleanup();
    void opensMaximisedHidesAndEnds();
    void noServersUnloadsAtOnce();
    void findKeysReachTheReader();

private:
};

void tst_NewsReaderService::init() {
    setUpProfile();
    createMain();
    RegisterNewsReaderServices();
}

void tst_NewsReaderService::cleanup() {
    // Without the flag Unload would merely hide the reader, and it would still exist when tearDown
    // takes the main window away.
    QuitFlag = true;
    if (auto* r = WindowServices::Services().newsReader)
        r->Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    tearDown();
}

void tst_NewsReaderService::opensMaximisedHidesAndEnds() {
    QVERIFY(startUp());
    QSqlQuery q(Catalogue::Db());
    QVERIFY(q.exec("INSERT INTO NewsServers (NewsServer) VALUES ('news.site-a.test')"));
    // Counts on the server inserted just above having received id 1.
    QVERIFY(q.exec("INSERT INTO NewsGroups (NewsServerID, NewsGroup) VALUES (1, 'alt.test')"));
    main->Newsgroups();
    frmNewsReader* reader = LoadedNewsReader();
    QVERIFY(reader);
    auto* frame = qobject_cast<QMdiSubWindow*>(reader->parentWidget());
    QVERIFY(frame);
    QVERIFY(frame->isMaximized());
    QCOMPARE(reader->windowTitle(), QString("News Reader"));
    QCOMPARE(reader->StatusText->text(), QString("Idle"));
    // The hidden menus reach the reader.
    WindowServices::Services().newsReader->mnu_article_selectall_Click();
    main->resize(1000, 700);
    QTest::qWait(50);
    // With the variable unset or empty no picture is taken; otherwise its value is the file the
    // window is saved to.
    const QString shot = qEnvironmentVariable("WENDRIN_READER_SHOT");
    if (!shot.isEmpty())
        QVERIFY(main->grab().save(shot));

    // The close box only hides it; the next opening finds the same window.
    frame->close();
    QVERIFY(!frame->isVisible());
    // Comparing pointers shows that the reader was kept, not closed and built again.
    QCOMPARE(LoadedNewsReader(), reader);
    main->Newsgroups();
    QCOMPARE(LoadedNewsReader(), reader);
    QVERIFY(frame->isVisible());

    // With QuitFlag set the close request really ends it.
    QuitFlag = true;
    WindowServices::Services().newsReader->Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!LoadedNewsReader());
    QuitFlag = false;
}

void tst_NewsReaderService::noServersUnloadsAtOnce() {
    QVERIFY(startUp());
    ScriptedDialogs dialogs;
    // Has to be scripted first, because the box comes up during the Newsgroups call.
    dialogs.expectMsgBox("You have not configured any News Servers yet.");
    main->Newsgroups();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(dialogs.allConsumed());
    QVERIFY(!LoadedNewsReader());
}

// The find keys shown in the header list's popup menu work in the reader.
void tst_NewsReaderService::findKeysReachTheReader() {
    QVERIFY(startUp());
    QSqlQuery q(Catalogue::Db());
    QVERIFY(q.exec("INSERT INTO NewsServers (NewsServer) VALUES ('news.site-a.test')"));
    QVERIFY(q.exec("INSERT INTO NewsGroups (NewsServerID, NewsGroup) VALUES (1, 'alt.test')"));
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    main->Newsgroups();
    frmNewsReader* reader = LoadedNewsReader();
    QVERIFY(reader);
    main->activateWindow();
    // Key events need a focused widget in an active window, hence the waits for exposure,
    // activation and focus, in that order.
    QVERIFY(QTest::qWaitForWindowActive(main.get()));
    reader->list_articles->setFocus();
    QTRY_VERIFY(reader->list_articles->hasFocus());

    ScriptedDialogs dialogs;
    int shown = 0;
    // The first answer is for the search dialog, the next for the message box that follows when
    // nothing matches.
    dialogs.expectDialog([&](QDialog* d) {
        ++shown;
        d->findChild<QLineEdit*>("txt_search")->setText("nothing like it");
        d->findChild<QPushButton*>("button_ok")->click();
        return d->result();
    });
    dialogs.expectMsgBox("Search not found.");
    QTest::keyClick(reader->list_articles, Qt::Key_F, Qt::ControlModifier);
    // One search dialog for Ctrl+F. F3 below has just a message box scripted, since it reuses the
    // text without asking again.
    QCOMPARE(shown, 1);
    // Find Next goes on with the kept search.
    dialogs.expectMsgBox("Search not found.");
    QTest::keyClick(reader->list_articles, Qt::Key_F3);
    QVERIFY(dialogs.allConsumed());
}

QTEST_MAIN(tst_NewsReaderService)
#include "tst_newsreaderservice.moc"
