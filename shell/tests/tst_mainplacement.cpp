/*
 * Checks that the main window takes its size, position, maximised state and toolbar from the
 * settings and writes them back at exit. Tests that touch settings open a TempProfile first, store
 * keys as text, then build a frmMain and call LoadSettings; SaveSettings followed by a second
 * window plays an exit and a restart. Stored values are in twips, so expected sizes are converted
 * to pixels for the window at hand. A position judged to be off the screen brings the window up
 * maximised over the default size of 9720 x 7320 twips.
 */
#include <QAction>
#include <QFrame>
#include <QScreen>
#include <QTest>

#include "ErrorReport.h"
#include "FormPlacement.h"
#include "MainWindow.h"
#include "ScriptedDialogs.h"
#include "Settings.h"
#include "TempProfile.h"

// The main window's own placement keys: the off-screen test, the stored
// size, position and state, and the inverted toolbar key.
class tst_MainPlacement : public QObject {
    Q_OBJECT
private slots:
    // ErrOn is a global that decides whether an unreadable value is shown in a message box. It is
    // turned off before each test and each data row.
    void init() { ErrOn = false; }
    void offScreen_data();
    void offScreen();
    void firstStart();
    void storedPlacementIsUsed();
    void offScreenComesUpMaximised();
    void exitAndRestartKeepThePlace();
    void maximisedExitKeepsTheOldPosition();
    void toolBarKey_data();
    void toolBarKey();
    void toolBarChoiceIsStoredAtExit();
    void notANumberSize();
    void notANumberPosition_data();
    void notANumberPosition();

private:
    // Values are passed as text, which lets a test store something that is not a number.
    static void store(const QString& key, const QString& value) {
        Settings::SaveSetting("Settings", key, value);
    }
    static QString stored(const QString& key) { return Settings::GetSetting("Settings", key); }
    // The primary screen need not begin at 0,0, so expected positions are added to its top left
    // corner.
    static QRect screenArea() { return QGuiApplication::primaryScreen()->geometry(); }
};

void tst_MainPlacement::offScreen_data() {
    QTest::addColumn<QString>("left"); // "<absent>" for no key
    QTest::addColumn<QString>("top");
    QTest::addColumn<bool>("off");
    // A screen of 12000 x 9000 twips and a window 9720 twips wide:
    // left may reach 12000 - 1080 = 10920 and go down to 1080 - 9720 = -8640;
    // top may go from -200 to 9000 - 350 = 8650.
    QTest::newRow("no keys") << "<absent>"
                             << "<absent>" << false;
    QTest::newRow("top left") << "0"
                              << "0" << false;
    // 1080 is 9 percent of 12000, the strip that must stay on the screen. At 10920 the strip left
    // at the right is 12000 - 10920 = 1080; at -8640 the window's right edge lies at 9720 - 8640 =
    // 1080. One twip further, either way, counts as off.
    QTest::newRow("left at 91 percent") << "10920"
                                        << "0" << false;
    QTest::newRow("left beyond 91 percent") << "10921"
                                            << "0" << true;
    QTest::newRow("right edge at 9 percent") << "-8640"
                                             << "0" << false;
    QTest::newRow("right edge left of 9 percent") << "-8641"
                                                  << "0" << true;
    QTest::newRow("top -200") << "0"
                              << "-200" << false;
    QTest::newRow("top -201") << "0"
                              << "-201" << true;
    QTest::newRow("top at the bottom less 350") << "0"
                                                << "8650" << false;
    QTest::newRow("top one twip lower") << "0"
                                        << "8651" << true;
    QTest::newRow("left not a number") << "far"
                                       << "0" << true;
    QTest::newRow("top not a number") << "0"
                                      << "high" << true;
    // An empty value is not the same as an absent key: it is there but is no number, so it counts
    // as off the screen.
    QTest::newRow("left empty") << ""
                                << "0" << true;
    // A missing left does not by itself put the window off the screen.
    QTest::newRow("only top stored") << "<absent>"
                                     << "100" << false;
}

void tst_MainPlacement::offScreen() {
    QFETCH(QString, left);
    QFETCH(QString, top);
    QFETCH(bool, off);
    // The marker becomes nullopt, which keeps a missing key apart from an empty string.
    auto value = [](const QString& t) -> std::optional<QString> {
        if (t == "<absent>") {
            return std::nullopt;
        }
        return t;
    };
    QCOMPARE(frmMain::IsPositionOffScreen(value(left), value(top), 12000, 9000, 9720), off);
}

// With no keys stored the window is in its normal state, at the screen's corner, with the default
// size. At 96 dpi, with 1440 twips to the inch, that is 648 x 488 pixels.
void tst_MainPlacement::firstStart() {
    TempProfile profile;
    frmMain w;
    w.LoadSettings();
    QVERIFY(!(w.windowState() & Qt::WindowMaximized));
    QCOMPARE(w.width(), TwipsToPixelsX(9720, &w));
    QCOMPARE(w.height(), TwipsToPixelsY(7320, &w));
    QCOMPARE(w.geometry().topLeft(), screenArea().topLeft());
    QVERIFY(w.Item("MI_View_Tool_Bar")->isChecked());
    // The window has not been shown, so isVisible() would be false in any case. isVisibleTo()
    // tells whether the bar would appear if the window were.
    QVERIFY(w.IDP_Top()->isVisibleTo(&w));
}

void tst_MainPlacement::storedPlacementIsUsed() {
    TempProfile profile;
    // At 96 dpi these are 300, 400, 100 and 20 pixels, all whole, so converting there and back
    // returns the same numbers.
    store("MainHeight", "4500");
    store("MainWidth", "6000");
    store("MainLeft", "1500");
    store("MainTop", "300");
    store("MainWindowState", "0");
    frmMain w;
    w.LoadSettings();
    QVERIFY(!(w.windowState() & Qt::WindowMaximized));
    QCOMPARE(w.size(), QSize(TwipsToPixelsX(6000, &w), TwipsToPixelsY(4500, &w)));
    // The stored position is the client area's, framed or not.
    QCOMPARE(w.geometry().topLeft(),
             screenArea().topLeft() + QPoint(TwipsToPixelsX(1500, &w), TwipsToPixelsY(300, &w)));
    // File > Exit in the normal state stores the same values back.
    w.SaveSettings();
    QCOMPARE(stored("MainWidth"), QStringLiteral("6000"));
    QCOMPARE(stored("MainHeight"), QStringLiteral("4500"));
    QCOMPARE(stored("MainLeft"), QStringLiteral("1500"));
    QCOMPARE(stored("MainTop"), QStringLiteral("300"));
    QCOMPARE(stored("MainWindowState"), QStringLiteral("0"));
}

// File > Exit and a new start, twice, with the window shown in its frame:
// it comes back where it was, to the pixel, each time.
void tst_MainPlacement::exitAndRestartKeepThePlace() {
    TempProfile profile;
    // A start past the first-run questions, with no tip of the day.
    Settings::SaveSetting("Connection", "Type", "NETWORK");
    Settings::SaveSetting("Options", "Show Tips at Startup", "0");
    ScriptedDialogs dialogs; // nothing may be asked
    QRect placed;
    {
        frmMain w;
        w.LoadSettings();
        w.setGeometry(QRect(screenArea().topLeft() + QPoint(150, 120), QSize(640, 480)));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        placed = w.geometry();
        // The frame must differ from the client area, or the test could not tell one from the
        // other when the place is stored and restored.
        QVERIFY(w.frameGeometry() != placed); // the frame is drawn around it
        w.SaveSettings();
    }
    // The second round starts from what the first restart stored, so a small shift that adds up
    // with each start would show as well.
    for (int start = 1; start <= 2; ++start) {
        frmMain w;
        w.LoadSettings();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.geometry(), placed);
        w.SaveSettings();
    }
}

void tst_MainPlacement::offScreenComesUpMaximised() {
    TempProfile profile;
    // Serves only to convert the screen's width to twips.
    frmMain probe;
    const double screenWidth = PixelsToTwipsX(screenArea().width(), &probe);
    // A left equal to the full screen width is past the 91 percent limit. The stored size differs
    // from the default so that the check below can tell which one was used.
    store("MainLeft", QString::number(qRound(screenWidth)));
    store("MainWidth", "3000");
    store("MainHeight", "2000");
    frmMain w;
    w.LoadSettings();
    QVERIFY(w.windowState() & Qt::WindowMaximized);
    // Its normal size is the default one, not the stored one.
    w.setWindowState(Qt::WindowNoState);
    QCOMPARE(w.width(), TwipsToPixelsX(9720, &w));
    QCOMPARE(w.height(), TwipsToPixelsY(7320, &w));
}

// The off-screen left makes the window come up maximised. Saving in that state writes the state
// "2" but leaves the stored left and width alone, so the maximised measures do not replace them.
void tst_MainPlacement::maximisedExitKeepsTheOldPosition() {
    TempProfile profile;
    store("MainLeft", "999999");
    store("MainTop", "0");
    store("MainWidth", "5000");
    frmMain w;
    w.LoadSettings();
    QVERIFY(w.windowState() & Qt::WindowMaximized);
    w.SaveSettings();
    QCOMPARE(stored("MainWindowState"), QStringLiteral("2"));
    QCOMPARE(stored("MainLeft"), QStringLiteral("999999"));
    QCOMPARE(stored("MainWidth"), QStringLiteral("5000"));
    // The toolbar key is still written when maximised. Its sense is inverted: "False" means that
    // the bar is shown.
    QCOMPARE(stored("MainMI_View_Tool_Bar"), QStringLiteral("False"));
    frmMain next;
    next.LoadSettings();
    QVERIFY(next.windowState() & Qt::WindowMaximized);
}

// "True" hides the bar, in capitals or small letters; a missing key shows it.
void tst_MainPlacement::toolBarKey_data() {
    QTest::addColumn<QString>("stored"); // "<absent>" for no key
    QTest::addColumn<bool>("shown");
    QTest::newRow("absent") << "<absent>" << true;
    QTest::newRow("False") << "False" << true;
    QTest::newRow("True") << "True" << false;
    QTest::newRow("true, small letters") << "true" << false;
}

void tst_MainPlacement::toolBarKey() {
    // Inside this test the name stored is the fetched column and hides the helper function of the
    // same name.
    QFETCH(QString, stored);
    QFETCH(bool, shown);
    TempProfile profile;
    if (stored != "<absent>") {
        store("MainMI_View_Tool_Bar", stored);
    }
    frmMain w;
    w.LoadSettings();
    QCOMPARE(w.Item("MI_View_Tool_Bar")->isChecked(), shown);
    QCOMPARE(w.IDP_Top()->isVisibleTo(&w), shown);
}

void tst_MainPlacement::toolBarChoiceIsStoredAtExit() {
    TempProfile profile;
    frmMain w;
    w.LoadSettings();
    QAction* item = w.Item("MI_View_Tool_Bar");
    item->trigger(); // the user unticks View > Tool Bar
    QVERIFY(!item->isChecked());
    QVERIFY(!w.IDP_Top()->isVisibleTo(&w));
    QVERIFY(!Settings::HasSetting("Settings", "MainMI_View_Tool_Bar")); // stored only at exit
    w.SaveSettings();
    QCOMPARE(stored("MainMI_View_Tool_Bar"), QStringLiteral("True"));
    frmMain next;
    next.LoadSettings();
    QVERIFY(!next.Item("MI_View_Tool_Bar")->isChecked());
    QVERIFY(!next.IDP_Top()->isVisibleTo(&next));
    // The bar was hidden by the stored key, so one click brings it back.
    next.MI_View_Tool_Bar_Click();
    QVERIFY(next.IDP_Top()->isVisibleTo(&next));
}

// A bad height must not spoil the rest: its value is shown in a box, the height stays as the
// window was built, and the width is still taken from the settings.
void tst_MainPlacement::notANumberSize() {
    TempProfile profile;
    store("MainHeight", "tall");
    store("MainWidth", "6000");
    frmMain w;
    // Read before LoadSettings, because this is the height that has to be left in place.
    const int designHeight = w.height();
    ScriptedDialogs script;
    ErrOn = true;
    script.expectMsgBox("tall");
    w.LoadSettings();
    ErrOn = false;
    QVERIFY(script.allConsumed());
    QCOMPARE(w.height(), designHeight);
    QCOMPARE(w.width(), TwipsToPixelsX(6000, &w));
}

void tst_MainPlacement::notANumberPosition_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("errOn");
    QTest::newRow("left, ErrOn") << "MainLeft"
                                 << "far" << true;
    QTest::newRow("top, ErrOn") << "MainTop"
                                << "high" << true;
    QTest::newRow("left, quietly") << "MainLeft"
                                   << "far" << false;
}

// Counts as off the screen: maximised over the default size, and with ErrOn
// the unreadable value is shown first.
void tst_MainPlacement::notANumberPosition() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(bool, errOn);
    TempProfile profile;
    store(key, value);
    // A readable width stored beside the bad position; it is ignored, as the default of 9720
    // checked at the end shows.
    store("MainWidth", "3000");
    ScriptedDialogs script; // an unexpected message fails the test
    if (errOn) {
        script.expectMsgBox(value);
    }
    ErrOn = errOn;
    frmMain w;
    w.LoadSettings();
    ErrOn = false;
    QVERIFY(script.allConsumed());
    QVERIFY(w.windowState() & Qt::WindowMaximized);
    // Leaving the maximised state brings out the normal size beneath it.
    w.setWindowState(Qt::WindowNoState);
    QCOMPARE(w.width(), TwipsToPixelsX(9720, &w));
}

QTEST_MAIN(tst_MainPlacement)
#include "tst_mainplacement.moc"
