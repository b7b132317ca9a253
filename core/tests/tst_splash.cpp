/*
 * Shows frmSplash as the start-up screen and as the About box, and checks how it looks and what
 * makes it go away. Each test holds the window in a QPointer, which turns null when the window is
 * deleted, so a window that is gone can be told from one that is merely hidden.
 */
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "Splash.h"
#include "Wait.h"

// The splash screen and About box.
class tst_Splash : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests. A scale of 0.01 makes 10 ms out of 1000.
    void initTestCase() { TimerHook::SetScale(0.01); }
    void startUpLooksAndWaits();
    void timerClosesIt();
    void closedBy_data();
    void closedBy();
};

void tst_Splash::startUpLooksAndWaits() {
    QPointer<frmSplash> s = new frmSplash;
    s->show();
    QCOMPARE(s->lblVersion->text(), QStringLiteral("Version %1.%2.%3")
                                        .arg(kProgramVersion.Major)
                                        .arg(kProgramVersion.Minor)
                                        .arg(kProgramVersion.Revision));
    QCOMPARE(s->button_ok->text(), QStringLiteral("&Close"));
    QVERIFY(!s->button_ok->isVisible());
    QVERIFY(!s->Timer1->isActive());
    QCOMPARE(s->Timer1->interval(), 1000);
    // Without the timer it stays.
    QTest::qWait(50);
    QVERIFY(s && s->isVisible());
    // Nothing has closed this window, so the test has to delete it.
    delete s.data();
}

void tst_Splash::timerClosesIt() {
    QPointer<frmSplash> s = new frmSplash;
    s->show();
    s->EnableTimer();
    QVERIFY(s->Timer1->isActive());
    // Waits for the deletion, not just for the window to hide.
    QTRY_VERIFY_WITH_TIMEOUT(!s, 2000); // closed and released
}

void tst_Splash::closedBy_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("key") << "key";
    QTest::newRow("click on the frame") << "frame";
    QTest::newRow("Close button") << "button";
}

void tst_Splash::closedBy() {
    QFETCH(QString, how);
    QPointer<frmSplash> s = new frmSplash;
    s->button_ok->setVisible(true); // as the About box shows it
    s->show();
    // Input sent before the window is on screen could be lost, so the test waits first.
    QVERIFY(QTest::qWaitForWindowExposed(s.data()));
    if (how == "key") {
        QTest::keyClick(s.data(), Qt::Key_A);
    } else if (how == "frame") {
        QTest::mouseClick(s->frame, Qt::LeftButton, {}, QPoint(5, 5));
    } else {
        QTest::mouseClick(s->button_ok, Qt::LeftButton);
    }
    QTRY_VERIFY(!s);
}

QTEST_MAIN(tst_Splash)
#include "tst_splash.moc"
