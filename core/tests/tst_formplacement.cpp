/*
 * Checks that window placement survives a trip through the settings, for top-level windows as well
 * as for windows inside an MDI area. The object name ties a widget to its stored values: all
 * widgets placed here are called frmTest, and the helpers of the class build the matching keys.
 * Values are stored in twips, so expected pixels are computed with the same DPI-dependent
 * conversions, and the tests hold on any screen resolution. Title lookup for open windows and the
 * reading of truth values are tested at the end.
 */
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include "ErrorReport.h"
#include "FormPlacement.h"
#include "ScriptedDialogs.h"
#include "Settings.h"
#include "TempProfile.h"

// Window placement in the settings, IsFormOpen, and settings read as truth values.
class tst_FormPlacement : public QObject {
    Q_OBJECT
private slots:
    void init();
    void twipsFollowTheDpi();
    void noKeysGiveTheDefaults();
    void positionOnlyLeavesTheSize();
    void roundTrip();
    void minimisedSavesNothing();
    void maximisedKeepsNormalBounds();
    void childWindowPlacesItsFrame();
    void childBesideAMaximisedOneTakesItsPlacement();
    void notANumberKeepsTheProperty();
    void isFormOpen();
    void truthValues_data();
    void truthValues();

private:
    // The suffix "Left" gives "frmTestLeft", the same key that LoadFormPosition forms from the
    // object name. A widget under another name would not see what store() wrote.
    static QString key(const char* suffix) {
        return QStringLiteral("frmTest") + QLatin1String(suffix);
    }
    static QString stored(const char* suffix) {
        return Settings::GetSetting(QStringLiteral("Settings"), key(suffix));
    }
    static void store(const char* suffix, const QString& value) {
        Settings::SaveSetting(QStringLiteral("Settings"), key(suffix), value);
    }
};

// QtTest calls this before each test and each data row, so a switch left on by an earlier one
// cannot carry over.
void tst_FormPlacement::init() {
    ErrOn = false;
}

void tst_FormPlacement::twipsFollowTheDpi() {
    QWidget w;
    // 1440 twips are one inch, so the result equals the DPI: 96 pixels at 96 DPI, where one pixel
    // is 15 twips.
    QCOMPARE(TwipsToPixelsX(1440, &w), w.logicalDpiX());
    QCOMPARE(TwipsToPixelsY(2880, &w), 2 * w.logicalDpiY());
    QCOMPARE(qRound(PixelsToTwipsX(w.logicalDpiX(), &w)), 1440);
}

void tst_FormPlacement::noKeysGiveTheDefaults() {
    TempProfile profile;
    QWidget w;
    w.setObjectName("frmTest");
    // Starts away from the origin and maximised, so that a load which did nothing could not pass
    // for one that applied the defaults.
    w.move(300, 200);
    w.setWindowState(Qt::WindowMaximized);
    LoadFormPosition(&w, false);
    QCOMPARE(w.windowState() & Qt::WindowMaximized, Qt::WindowStates());
    // The default size is 8000 by 5000 twips, roughly 533 by 333 pixels at 96 DPI.
    QCOMPARE(w.width(), TwipsToPixelsX(8000, &w));
    QCOMPARE(w.height(), TwipsToPixelsY(5000, &w));
    QCOMPARE(w.pos(), QPoint(0, 0));
}

void tst_FormPlacement::positionOnlyLeavesTheSize() {
    TempProfile profile;
    store("Height", "9999");
    store("Width", "9999");
    store("WindowState", "2");
    store("Left", "1500");
    store("Top", "750");
    QWidget w;
    w.setObjectName("frmTest");
    w.resize(321, 123);
    // With true as second argument the stored size and state are passed over, and only Left and
    // Top apply. At 96 DPI, 1500 and 750 twips are 100 and 50 pixels.
    LoadFormPosition(&w, true);
    QCOMPARE(w.size(), QSize(321, 123));
    QCOMPARE(w.windowState() & Qt::WindowMaximized, Qt::WindowStates());
    QCOMPARE(w.pos(), QPoint(TwipsToPixelsX(1500, &w), TwipsToPixelsY(750, &w)));
    // Saving still writes all five keys.
    SaveFormPosition(&w);
    QCOMPARE(stored("WindowState"), QStringLiteral("0"));
    QCOMPARE(stored("Width").toInt(), qRound(PixelsToTwipsX(321, &w)));
    QCOMPARE(stored("Height").toInt(), qRound(PixelsToTwipsY(123, &w)));
}

// A twip is finer than a pixel at usual resolutions, so rounding to whole twips and back returns
// the same pixels.
void tst_FormPlacement::roundTrip() {
    TempProfile profile;
    QWidget first;
    first.setObjectName("frmTest");
    first.resize(410, 290);
    first.move(40, 60);
    SaveFormPosition(&first);
    QWidget second;
    second.setObjectName("frmTest");
    LoadFormPosition(&second, false);
    QCOMPARE(second.size(), QSize(410, 290));
    QCOMPARE(second.pos(), QPoint(40, 60));
}

void tst_FormPlacement::minimisedSavesNothing() {
    TempProfile profile;
    store("Height", "1111");
    store("WindowState", "0");
    QWidget w;
    w.setObjectName("frmTest");
    w.resize(500, 500);
    w.setWindowState(Qt::WindowMinimized);
    SaveFormPosition(&w);
    QCOMPARE(stored("Height"), QStringLiteral("1111"));
    // Height could have been rewritten with the same value unnoticed; a Width key that never
    // existed and still does not shows that nothing was written at all.
    QVERIFY(!Settings::HasSetting("Settings", key("Width")));
}

void tst_FormPlacement::maximisedKeepsNormalBounds() {
    TempProfile profile;
    QWidget w;
    w.setObjectName("frmTest");
    w.resize(300, 200);
    w.move(20, 30);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.setWindowState(Qt::WindowMaximized);
    // A window system may apply the new size later, so this keeps processing events until the
    // window has really grown. Saving earlier could not show that the normal bounds are used.
    QTRY_VERIFY(w.width() > 300);
    SaveFormPosition(&w);
    QCOMPARE(stored("WindowState"), QStringLiteral("2"));
    QCOMPARE(stored("Width").toInt(), qRound(PixelsToTwipsX(300, &w)));
    QCOMPARE(stored("Height").toInt(), qRound(PixelsToTwipsY(200, &w)));

    QWidget next;
    next.setObjectName("frmTest");
    LoadFormPosition(&next, false);
    QVERIFY(next.windowState() & Qt::WindowMaximized);
    // Leaving the maximised state brings out the normal size, which must have been set during
    // loading along with the state.
    next.setWindowState(Qt::WindowNoState);
    QCOMPARE(next.size(), QSize(300, 200));
}

void tst_FormPlacement::childWindowPlacesItsFrame() {
    TempProfile profile;
    store("Left", "1500");
    store("Top", "1500");
    store("Width", "6000");
    store("Height", "3000");
    QMdiArea area;
    area.resize(900, 700);
    // Adding the widget to the area makes it a child of the sub-window, which the area owns; it
    // must not be deleted here.
    auto* child = new QLabel("child");
    child->setObjectName("frmTest");
    QMdiSubWindow* sub = area.addSubWindow(child);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    LoadFormPosition(child, false);
    QCOMPARE(sub->pos(), QPoint(TwipsToPixelsX(1500, sub), TwipsToPixelsY(1500, sub)));
    QCOMPARE(sub->size(), QSize(TwipsToPixelsX(6000, sub), TwipsToPixelsY(3000, sub)));
    sub->move(10, 20);
    // The widget passed in is the inner one, yet position and size belong to the sub-window around
    // it. Inside its frame the widget sits at some small offset, not at 10, 20.
    SaveFormPosition(child);
    QCOMPARE(stored("Left").toInt(), qRound(PixelsToTwipsX(10, sub)));
    QCOMPARE(stored("Top").toInt(), qRound(PixelsToTwipsY(20, sub)));
}

// A child window shown while another is maximised is maximised by the area
// too; its stored size and state must still be what it opens at, not the
// size it had before it was first laid out.
void tst_FormPlacement::childBesideAMaximisedOneTakesItsPlacement() {
    TempProfile profile;
    store("Left", "300");
    store("Top", "450");
    store("Width", "6000");
    store("Height", "3000");
    store("WindowState", "0");
    QMdiArea area;
    area.resize(900, 700);
    QMdiSubWindow* other = area.addSubWindow(new QLabel("other"));
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    other->showMaximized();
    area.setActiveSubWindow(other);
    QVERIFY(other->isMaximized());

    auto* child = new QLabel("child");
    child->setObjectName("frmTest");
    QMdiSubWindow* sub = area.addSubWindow(child);
    sub->show();
    area.setActiveSubWindow(sub);
    // Loading comes after showing and activating, because that is when the area hands the
    // maximised state on. Loaded earlier, the placement could be overridden again.
    LoadFormPosition(child, false);
    QVERIFY(!sub->isMaximized());
    QCOMPARE(sub->size(), QSize(TwipsToPixelsX(6000, sub), TwipsToPixelsY(3000, sub)));
    QCOMPARE(sub->pos(), QPoint(TwipsToPixelsX(300, sub), TwipsToPixelsY(450, sub)));
}

// Every value stands alone: the unreadable Width and Left leave 333 and 77 as they were, while
// Height and Top are still applied. An empty text counts as unreadable, unlike an absent key,
// which gives the default.
void tst_FormPlacement::notANumberKeepsTheProperty() {
    TempProfile profile;
    store("Width", "wide");
    store("Height", "3000");
    store("Left", "");
    store("Top", "1500");
    QWidget w;
    w.setObjectName("frmTest");
    w.resize(333, 100);
    w.move(77, 0);
    ScriptedDialogs script;
    ErrOn = true;
    // One message is expected for each unreadable value. Left is stored as empty text, so its key
    // is what identifies the second one.
    script.expectMsgBox("wide").expectMsgBox("frmTestLeft");
    LoadFormPosition(&w, false);
    // Switched off before the checks, since a failing one leaves the function at once.
    ErrOn = false;
    QVERIFY(script.allConsumed());
    QCOMPARE(w.width(), 333);
    QCOMPARE(w.height(), TwipsToPixelsY(3000, &w));
    QCOMPARE(w.x(), 77);
    QCOMPARE(w.y(), TwipsToPixelsY(1500, &w));
}

// The title has to match in full and in letter case. The widget is never shown, so existing is
// enough to count as open, and deleting it ends that.
void tst_FormPlacement::isFormOpen() {
    QVERIFY(!IsFormOpen("Projects"));
    auto* top = new QWidget;
    top->setWindowTitle("Projects");
    QVERIFY(IsFormOpen("Projects"));
    QVERIFY(!IsFormOpen("projects"));
    QVERIFY(!IsFormOpen("Project"));
    delete top;
    QVERIFY(!IsFormOpen("Projects"));

    QMdiArea area;
    auto* child = new QLabel;
    child->setWindowTitle("News Reader");
    area.addSubWindow(child);
    // A window inside an MDI area is not a top-level one, so a search through top-level windows
    // alone would miss it.
    QVERIFY(IsFormOpen("News Reader"));
}

// Numbers are true unless 0, the words True and False count in any case, and blanks around them
// are ignored. Whatever else is stored yields false together with a flag that it was not readable.
void tst_FormPlacement::truthValues_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("value");
    QTest::newRow("1") << "1" << true << true;
    QTest::newRow("0") << "0" << true << false;
    QTest::newRow("True") << "True" << true << true;
    QTest::newRow("false any case") << "fALSE" << true << false;
    QTest::newRow("other number") << "-1" << true << true;
    QTest::newRow("padded") << " True " << true << true;
    QTest::newRow("word") << "yes" << false << false;
    QTest::newRow("empty") << "" << false << false;
}

void tst_FormPlacement::truthValues() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(bool, value);
    // Starts as the opposite of the expected flag, so the test fails if the function does not set
    // it.
    bool readable = !ok;
    QCOMPARE(ToTruthValue(text, &readable), value);
    QCOMPARE(readable, ok);
}

QTEST_MAIN(tst_FormPlacement)
#include "tst_formplacement.moc"
