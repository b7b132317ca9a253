/*
 * Drives the MList widget through its own calls, its model and real mouse and key events, then
 * checks rows, colours, heights, signals and painted pixels. Row logic is tested without a window.
 * Tests of layout, painting or input first show the list and wait until it is exposed, since cell
 * rectangles and paint calls need a laid-out view. Painting is observed in two ways: a
 * RecordingPainter notes the cells it is asked for, and a grabbed image of the viewport shows what
 * ended up on screen.
 */
#include <QHeaderView>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include "MList.h"

namespace {
// ESC separates the columns of a row; CR breaks a line inside one cell.
const QString ESC = QString(QChar(27));
const QString CR = QStringLiteral("\r");

// A painter that records what it was asked and answers as told.
class RecordingPainter : public IMListPaint {
public:
    // What PaintColumn() returns: true tells the list that the cell is done, false leaves the text
    // to it.
    bool handled = true;
    int height = -1; // -1: do not change the height
    QColor fill;     // painted over the cell when valid
    // Item and column of each paint call, in order; item -1 stands for the heading.
    QList<QPair<int, int>> cells;
    bool ItemHeight(int, int& h) override {
        // Returning false without touching h leaves the row at the list's own height.
        if (height < 0) {
            return false;
        }
        h = height;
        return true;
    }
    bool PaintColumn(QPainter& p, const QRect& cell, int item, int column, bool) override {
        cells.append({item, column});
        if (fill.isValid() && item >= 0) {
            // Fills the left half only, so the right half shows whether the list drew its text. In
            // a cell 120 wide, 60 pixels are filled. Headings are recorded but not filled.
            p.fillRect(cell.adjusted(0, 0, -cell.width() / 2, 0), fill);
        }
        return handled;
    }
};

// Both ends are included, since right() and bottom() of a QRect are its last pixels. Pure red has
// a grey value of 255 * 11 / 32 = 87 and counts as dark, so the rectangle must stay clear of a red
// fill.
int darkPixels(const QImage& img, const QRect& r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (qGray(img.pixel(x, y)) < 100) {
                ++n;
            }
        }
    }
    return n;
}
} // namespace

// The multi-column list: rows cut at the delimiter, colours, selection,
// the current row, events and column painters.
class tst_MList : public QObject {
    Q_OBJECT
private slots:
    void rowsAndColumns();
    void addItemsAtAPosition();
    void clearForgetsRowsAndColours();
    void delimiterChangeRecutsRows();
    void explicitColumns();
    void twoLineCellsAreTaller();
    void selectionAndCurrentRow();
    void rowColours();
    void painterHeightAndCells();
    void painterDecidesAboutTheText_data();
    void painterDecidesAboutTheText();
    void mouseEvents();
    void destroyedWithItsWindow();
};

void tst_MList::rowsAndColumns() {
    MList list;
    list.setDelimiter(ESC);
    QCOMPARE(list.Delimiter(), ESC);
    list.AddItem("a" + ESC + "b" + ESC + "c");
    list.AddItem("d" + ESC + "e");
    QCOMPARE(list.ListCount(), 2);
    QCOMPARE(list.List(0), "a" + ESC + "b" + ESC + "c");
    QCOMPARE(list.List(1), "d" + ESC + "e");
    // A row past the end reads as an empty string.
    QCOMPARE(list.List(2), QString());
    // The longest row sets the number of columns; the shorter one shows an empty third cell.
    QCOMPARE(list.ColumnCount(), 3);
    QAbstractItemModel* m = list.view()->model();
    QCOMPARE(m->index(0, 1).data().toString(), QStringLiteral("b"));
    QCOMPARE(m->index(1, 2).data().toString(), QString());
    // Adding rows does not make one of them current.
    QCOMPARE(list.ListIndex(), -1);
}

// The position is the index the first new row gets, so ListCount() appends, and 1 puts "between"
// after "one" and moves the rest down.
void tst_MList::addItemsAtAPosition() {
    MList list;
    list.AddItems({"one", "two"}, 0);
    list.AddItems({"three", "four"}, list.ListCount());
    list.AddItems({"between"}, 1);
    QCOMPARE(list.ListCount(), 5);
    QStringList rows;
    for (int i = 0; i < list.ListCount(); ++i) {
        rows << list.List(i);
    }
    QCOMPARE(rows, QStringList({"one", "between", "two", "three", "four"}));
}

void tst_MList::clearForgetsRowsAndColours() {
    MList list;
    list.AddItems({"x", "y", "z"}, 0);
    list.setRowForeColor(1, Qt::red);
    list.setListIndex(2);
    list.setSelected(0, true);
    list.Clear();
    QCOMPARE(list.ListCount(), 0);
    QCOMPARE(list.ListIndex(), -1);
    // Rows with the same indexes are added again, because a colour or selection left over from
    // before would show up on them.
    list.AddItems({"x", "y"}, 0);
    QVERIFY(!list.RowForeColor(1).isValid());
    QVERIFY(!list.Selected(0));
}

void tst_MList::delimiterChangeRecutsRows() {
    MList list;
    list.AddItem("a|b");
    QCOMPARE(list.ColumnCount(), 1);
    // The row was added as a single column. It is cut again from its full text, so the order of
    // setting the delimiter and adding rows does not matter.
    list.setDelimiter("|");
    QCOMPARE(list.ColumnCount(), 2);
    QCOMPARE(list.view()->model()->index(0, 1).data().toString(), QStringLiteral("b"));
}

void tst_MList::explicitColumns() {
    MList list;
    list.setDelimiter(ESC);
    // Asking for column 2 creates the columns up to it, which makes three before there is any row.
    list.Columns(2).setHeading("Files Retrieved" + CR + "Bytes Retrieved");
    QCOMPARE(list.ColumnCount(), 3);
    // Five fields, the first of them empty. The last two have no column to show them, but List()
    // must still return them.
    list.AddItem(ESC + "HTML" + ESC + "3" + CR + "1,024" + ESC + "more" + ESC + "fields");
    QCOMPARE(list.ColumnCount(), 3); // set up columns limit what is shown
    QCOMPARE(list.view()->model()->headerData(2, Qt::Horizontal).toString(),
             QStringLiteral("Files Retrieved\nBytes Retrieved"));
    // The CR in the stored text is handed to the view as a newline.
    QCOMPARE(list.view()->model()->index(0, 2).data().toString(), QStringLiteral("3\n1,024"));
    QCOMPARE(list.List(0), ESC + "HTML" + ESC + "3" + CR + "1,024" + ESC + "more" + ESC + "fields");
}

void tst_MList::twoLineCellsAreTaller() {
    MList list;
    list.setDelimiter(ESC);
    list.AddItem("one line" + ESC + "x");
    list.AddItem("two" + CR + "lines" + ESC + "x");
    // Row heights are known before the list is shown; the view's own rectangles below need the
    // layout.
    QVERIFY(list.rowHeight(1) > list.rowHeight(0));
    list.resize(300, 200);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QTreeView* v = list.view();
    QVERIFY(v->visualRect(v->model()->index(1, 0)).height() >
            v->visualRect(v->model()->index(0, 0)).height());
}

void tst_MList::selectionAndCurrentRow() {
    MList list;
    list.AddItems({"a", "b", "c", "d"}, 0);
    QSignalSpy clicks(&list, &MList::Click);
    list.setSelected(1, true);
    list.setSelected(3, true);
    QVERIFY(list.Selected(1));
    QVERIFY(list.Selected(3));
    QVERIFY(!list.Selected(2));
    // There is no row 9: the answer is false, not an error.
    QVERIFY(!list.Selected(9));
    list.setSelected(1, false);
    QVERIFY(!list.Selected(1));
    QVERIFY(list.Selected(3));
    // Setting the current row neither selects it nor raises Click.
    list.setListIndex(2);
    QCOMPARE(list.ListIndex(), 2);
    QVERIFY(!list.Selected(2));
    // -1 takes the current row away.
    list.setListIndex(-1);
    QCOMPARE(list.ListIndex(), -1);
    list.Refresh();
    // Covers all the calls above: a selection or current row set from code is not a click.
    QCOMPARE(clicks.count(), 0);
}

void tst_MList::rowColours() {
    MList list;
    list.AddItems({"first", "second"}, 0);
    list.setRowForeColor(0, QColor(255, 0, 0));
    list.setRowBackColor(1, QColor(0, 255, 255));
    // The same as the back colour, so the pixel checked below has one expected value whichever of
    // the two is painted there.
    list.setRowSecondColor(1, QColor(0, 255, 255));
    QCOMPARE(list.RowForeColor(0), QColor(255, 0, 0));
    QCOMPARE(list.view()->model()->index(0, 0).data(Qt::ForegroundRole).value<QBrush>().color(),
             QColor(255, 0, 0));
    list.setRowForeColor(7, Qt::blue); // no such row: nothing happens
    list.resize(300, 200);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QTreeView* v = list.view();
    const QRect cell = v->visualRect(v->model()->index(1, 0));
    const QImage img = v->viewport()->grab().toImage();
    // Taken near the right edge, where the short text does not reach, and two pixels in from the
    // border.
    QCOMPARE(img.pixelColor(cell.right() - 2, cell.center().y()), QColor(0, 255, 255));
}

void tst_MList::painterHeightAndCells() {
    MList list;
    list.setDelimiter(ESC);
    list.setColumnCount(3);
    auto painter = std::make_shared<RecordingPainter>();
    painter->height = 40;
    // The list shares the painter with the test, which keeps its own pointer to read the recorded
    // cells.
    list.Columns(0).setPaintObject(painter);
    list.AddItems({ESC + "HTML" + ESC + "1", ESC + "Total:" + ESC + "1"}, 0);
    QCOMPARE(list.rowHeight(0), 40);
    list.resize(300, 200);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // Polled, as the first paint may come after the window is reported as exposed.
    QTRY_VERIFY(painter->cells.contains(qMakePair(0, 0)));
    QVERIFY(painter->cells.contains(qMakePair(1, 0)));
    QVERIFY(painter->cells.contains(qMakePair(-1, 0))); // the heading
    for (const auto& c : painter->cells) {
        QCOMPARE(c.second, 0); // only its own column
    }
    // A new painter replaces the old one.
    auto next = std::make_shared<RecordingPainter>();
    list.Columns(0).setPaintObject(next);
    // The second painter keeps height at -1 and so declines to set one; both rows must fall back
    // from 40 to the normal height.
    QCOMPARE(list.rowHeight(0), list.rowHeight(1));
    QVERIFY(list.rowHeight(0) < 40);
}

void tst_MList::painterDecidesAboutTheText_data() {
    QTest::addColumn<bool>("handled");
    QTest::newRow("painter took the cell") << true;
    QTest::newRow("text left to the list") << false;
}

// The painter fills the left half red in both cases. Only its return value differs, and that alone
// must decide whether text appears in the right half.
void tst_MList::painterDecidesAboutTheText() {
    QFETCH(bool, handled);
    MList list;
    list.setDelimiter(ESC);
    list.setColumnCount(2);
    list.Columns(0).setWidth(120);
    auto painter = std::make_shared<RecordingPainter>();
    painter->handled = handled;
    painter->fill = QColor(255, 0, 0);
    list.Columns(0).setPaintObject(painter);
    // Eight wide letters, meant to be longer than the 60 filled pixels so that the text reaches
    // the right half.
    list.AddItem("MMMMMMMM" + ESC + "x");
    list.resize(300, 200);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QTreeView* v = list.view();
    const QRect cell = v->visualRect(v->model()->index(0, 0));
    const QImage img = v->viewport()->grab().toImage();
    // The painter's picture is there either way.
    // (The style may lay a faint focus tint over the current row.)
    const QColor picture = img.pixelColor(cell.left() + cell.width() / 4, cell.center().y());
    QVERIFY2(picture.red() > 200 && picture.green() < 60 && picture.blue() < 60,
             qPrintable(picture.name()));
    // The text runs on past the painter's half of the cell.
    const QRect rightHalf(cell.center().x() + 2, cell.top() + 3, cell.width() / 2 - 6,
                          cell.height() - 6);
    // The rectangle starts two pixels past the centre, beyond the fill, and leaves out the cell's
    // borders; a dark pixel in it can then come only from the text.
    const bool textDrawn = darkPixels(img, rightHalf) > 0;
    QCOMPARE(textDrawn, !handled);
}

void tst_MList::mouseEvents() {
    MList list;
    list.AddItems({"a", "b", "c"}, 0);
    list.resize(300, 200);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QSignalSpy down(&list, &MList::MouseDown);
    QSignalSpy clicks(&list, &MList::Click);
    QSignalSpy doubles(&list, &MList::DblClick);
    QTreeView* v = list.view();
    // In viewport coordinates, so the mouse events below go to the viewport and not to the view.
    const QPoint row1 = v->visualRect(v->model()->index(1, 0)).center();
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, row1);
    QCOMPARE(list.ListIndex(), 1);
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(down.count(), 1);
    QCOMPARE(down.at(0).at(0).toInt(), 1);
    // A second click on the current row is a click too.
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, row1);
    QCOMPARE(clicks.count(), 2);
    QTest::mousePress(v->viewport(), Qt::RightButton, Qt::ControlModifier, row1);
    // Two presses from the clicks and this one.
    QCOMPARE(down.count(), 3);
    // The arguments are the button, the modifier keys and the x position: 2 for the right button,
    // 2 for Control.
    QCOMPARE(down.last().at(0).toInt(), 2);
    QCOMPARE(down.last().at(1).toInt(), 2);
    QCOMPARE(down.last().at(2).toInt(), row1.x());
    QTest::mouseRelease(v->viewport(), Qt::RightButton, Qt::ControlModifier, row1);
    QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, row1);
    QCOMPARE(doubles.count(), 1);
    // Keyboard moves are clicks as well.
    const int before = int(clicks.count());
    // The count is taken after the double click, so the check does not depend on how many clicks
    // that raised.
    v->setFocus();
    QTest::keyClick(v, Qt::Key_Down);
    // The double click left row 1 current, so one step down gives row 2.
    QCOMPARE(list.ListIndex(), 2);
    QCOMPARE(clicks.count(), before + 1);
}

// A window that closes takes its list with it; the view's last events while
// it is torn down must not reach the list's filter as if it were still a view
// (the sanitizer build reports the member call on a half-destroyed view).
void tst_MList::destroyedWithItsWindow() {
    // Made with new, because closing deletes it; a window on the stack would be destroyed twice.
    auto* window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto* list = new MList(window);
    list->AddItems({"a", "b"}, 0);
    window->resize(300, 200);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // QPointers turn null when their object dies, so they can be tested after the window has gone.
    QPointer<QWidget> viewport = list->view()->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {},
                      list->view()->visualRect(list->view()->model()->index(0, 0)).center());
    QPointer<MList> guard = list;
    window->close();
    // The deletion is deferred to the event loop, so it has to be polled.
    QTRY_VERIFY(guard.isNull());
    QVERIFY(viewport.isNull());
}

QTEST_MAIN(tst_MList)
#include "tst_mlist.moc"
