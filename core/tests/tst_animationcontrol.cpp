/*
 * Checks CAnimate from the outside, through its getters, its count of windows made and the QLabel
 * and QMovie it exposes. Each test builds its own control, and apart from those that check a
 * control without a parent, gives it a parent widget first, because the window appears only when a
 * parent is set and a clip source is assigned. The parent is declared before the control, so the
 * control is destroyed first. The tests then vary the order of settings, the clip source and the
 * play calls.
 */
#include <QLabel>
#include <QMovie>
#include <QPointer>
#include <QTest>

#include "AnimationControl.h"

// The animation control: settings kept without a window, the window made
// when needed and rebuilt on style changes, the clip played through QMovie.
class tst_AnimationControl : public QObject {
    Q_OBJECT
private slots:
    void newObjectHasNoWindow();
    void settingsBeforeTheClipOnlyStore();
    void uncentredTakesTheClipSize();
    void styleChangeWhilePlayingRebuilds();
    void oneClipSourceAtATime();
    void moveKeepsWhatIsNotGiven();
    void invisibleWindow();
    void nothingToOpen_data();
    void nothingToOpen();
    void playAndStop();
    void noParentNoWindow();
    void destructionRemovesTheWindow();

private:
    // A GIF of 48 x 48 pixels built into the program's resources, so the tests need no file on
    // disk.
    static QString clip() { return QStringLiteral(":/images/Download.gif"); }
};

// Fixes the defaults that the other tests rely on when they leave a setting out, above all
// AutoPlay and Center being on.
void tst_AnimationControl::newObjectHasNoWindow() {
    CAnimate a;
    QVERIFY(a.AutoPlay());
    QVERIFY(a.Center());
    QVERIFY(a.Transparent());
    QVERIFY(a.Visible());
    QCOMPARE(a.Left(), 0);
    QCOMPARE(a.Width(), 0);
    QCOMPARE(a.ResourceID(), 0);
    QVERIFY(a.FileName().isEmpty());
    QVERIFY(!a.hwnd());
    QVERIFY(!a.IsPlaying());
}

void tst_AnimationControl::settingsBeforeTheClipOnlyStore() {
    QWidget parent;
    parent.resize(200, 200);
    CAnimate a;
    a.setParent(&parent);
    a.setAutoPlay(true);
    a.setCenter(true);
    a.setTransparent(false);
    a.Move(10, 12, 80, 60);
    // A parent, a size and the style settings are not enough: the window waits for the clip
    // source.
    QVERIFY(!a.hwnd());
    QCOMPARE(a.WindowsCreated(), 0);
    a.setFileName(clip());
    QVERIFY(a.hwnd());
    QCOMPARE(a.hwnd()->parentWidget(), &parent);
    // With Center on, the window keeps the size given to Move and does not shrink to the clip.
    QCOMPARE(a.hwnd()->geometry(), QRect(10, 12, 80, 60));
    QVERIFY(a.hwnd()->autoFillBackground()); // not transparent
    QVERIFY(a.IsPlaying());
    QCOMPARE(a.hwnd()->movie()->state(), QMovie::Running);
    QCOMPARE(a.WindowsCreated(), 1);
}

void tst_AnimationControl::uncentredTakesTheClipSize() {
    QWidget parent;
    CAnimate a;
    // As the newsgroup-list window sets it up.
    a.setParent(&parent);
    // Width and height are left out, so the stored size stays 0 x 0 and the window's size can come
    // only from the clip.
    a.Move(20, 20);
    a.setAutoPlay(true);
    a.setCenter(false);
    a.setTransparent(true);
    a.setFileName(clip());
    QVERIFY(a.hwnd());
    QCOMPARE(a.hwnd()->pos(), QPoint(20, 20));
    QCOMPARE(a.hwnd()->size(), QSize(48, 48));
    QCOMPARE(a.Width(), 0); // the stored size is left as it was
    QVERIFY(a.IsPlaying());
}

void tst_AnimationControl::styleChangeWhilePlayingRebuilds() {
    QWidget parent;
    CAnimate a;
    a.setParent(&parent);
    a.setFileName(clip());
    QVERIFY(a.IsPlaying());
    // QPointer turns null when the label is destroyed, which shows that the old window is really
    // gone and not just replaced.
    QPointer<QLabel> first = a.hwnd();
    a.setCenter(false);
    // Waits with the event loop running, since the old label may be deleted later than the call
    // that replaces it.
    QTRY_VERIFY(!first);
    // One window from setFileName and one from the style change.
    QCOMPARE(a.WindowsCreated(), 2);
    QVERIFY(a.hwnd());
    QVERIFY(a.IsPlaying());
    QCOMPARE(a.FileName(), clip());
    QCOMPARE(a.hwnd()->movie()->fileName(), clip());
}

// Assigning either source resets the other: a resource number empties the file name, and a file
// name sets the number back to 0.
void tst_AnimationControl::oneClipSourceAtATime() {
    QWidget parent;
    CAnimate a;
    a.setParent(&parent);
    a.setFileName(clip());
    a.setResourceID(CAnimate::kDownloadClip);
    QVERIFY(a.FileName().isEmpty());
    QVERIFY(a.IsPlaying()); // the resource clip opened
    a.setFileName(clip());
    QCOMPARE(a.ResourceID(), 0);
}

void tst_AnimationControl::moveKeepsWhatIsNotGiven() {
    QWidget parent;
    CAnimate a;
    a.setParent(&parent);
    a.Move(1, 2, 30, 40);
    // No window exists yet, so this works on the stored position alone and must leave the other
    // three values as they were.
    a.setLeft(7);
    QCOMPARE(a.Left(), 7);
    QCOMPARE(a.Top(), 2);
    QCOMPARE(a.Width(), 30);
    QCOMPARE(a.Height(), 40);
    a.setFileName(clip());
    a.Move(std::nullopt, 9);
    // Left 7 comes from setLeft, top 9 from the last Move, and 30 x 40 from the first.
    QCOMPARE(a.hwnd()->geometry(), QRect(7, 9, 30, 40));
}

void tst_AnimationControl::invisibleWindow() {
    QWidget parent;
    // Qt reports a child as visible only while its parent is shown, so without this the last check
    // would fail.
    parent.show();
    CAnimate a;
    a.setParent(&parent);
    a.setVisible(false);
    a.setFileName(clip());
    QVERIFY(a.hwnd());
    QVERIFY(!a.hwnd()->isVisible());
    a.setVisible(true);
    QVERIFY(a.hwnd()->isVisible());
}

void tst_AnimationControl::nothingToOpen_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("resource");
    // A resource of 0 tells the test to use the file column.
    QTest::newRow("no source") << "" << 0;
    QTest::newRow("missing file") << "/nonexistent/Download.gif" << 0;
    // The file exists and can be read, but holds no image, so the failure comes from decoding and
    // not from opening.
    QTest::newRow("not a picture") << ":/TIPOFDAY.TXT" << 0;
    QTest::newRow("unknown resource") << "" << 77;
}

void tst_AnimationControl::nothingToOpen() {
    QFETCH(QString, file);
    QFETCH(int, resource);
    QWidget parent;
    CAnimate a;
    a.setParent(&parent);
    if (resource) {
        a.setResourceID(resource);
    } else {
        a.setFileName(file);
    }
    QVERIFY(a.hwnd()); // the window exists, empty
    QVERIFY(!a.IsPlaying());
    // An explicit play request must not report playing when there is no clip behind it.
    a.AniPlay();
    QVERIFY(!a.IsPlaying());
}

void tst_AnimationControl::playAndStop() {
    QWidget parent;
    CAnimate a;
    a.setParent(&parent);
    // AutoPlay is on by default; switched off, the clip is loaded but waits for AniPlay.
    a.setAutoPlay(false);
    a.setFileName(clip());
    QVERIFY(!a.IsPlaying());
    a.AniPlay();
    QVERIFY(a.IsPlaying());
    a.AniStop();
    QVERIFY(!a.IsPlaying());
    QCOMPARE(a.hwnd()->movie()->state(), QMovie::NotRunning);
    a.AniPlay();
    QVERIFY(a.IsPlaying());
    // It keeps playing past the clip's end.
    QTest::qWait(1500);
    QCOMPARE(a.hwnd()->movie()->state(), QMovie::Running);
}

// Without a parent the calls only store their values, and play and stop do nothing.
void tst_AnimationControl::noParentNoWindow() {
    CAnimate a;
    a.setFileName(clip());
    QVERIFY(!a.hwnd());
    QVERIFY(!a.IsPlaying());
    a.AniPlay();
    a.AniStop();
    a.Move(5, 5, 5, 5);
    QCOMPARE(a.Left(), 5);
    QVERIFY(!a.hwnd());
}

void tst_AnimationControl::destructionRemovesTheWindow() {
    QWidget parent;
    QPointer<QLabel> window;
    {
        // The inner scope ends the control while the parent still lives, so the parent's own
        // clean-up cannot be what removes the window.
        CAnimate a;
        a.setParent(&parent);
        a.setFileName(clip());
        window = a.hwnd();
        QVERIFY(window);
    }
    // Checked at once, without waiting for events: the destructor must delete the window directly.
    QVERIFY(!window);
    QVERIFY(parent.findChildren<QLabel*>().isEmpty());
}

// Widgets need a QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(tst_AnimationControl)
#include "tst_animationcontrol.moc"
