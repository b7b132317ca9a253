/*
 * Checks which cells CDraw paints itself, which it leaves to its caller, and what heights it
 * reports. The pixel checks paint on a white image and read one point back, so white there means
 * nothing was drawn at that point. The returned bool is checked apart from the pixels, because a
 * cell can be reported as handled while nothing is drawn.
 */
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTest>

#include "ListPainter.h"

// The painter of the statistics lists.
class tst_ListPainter : public QObject {
    Q_OBJECT
private slots:
    void emptyCollection();
    void rowsShowTheirOwnPicture_data();
    void rowsShowTheirOwnPicture();
    void heightIsTheFirstPictures();
    void headingRow_data();
    void headingRow();
    void otherColumnsAreLeftToTheList();
    void caption();

private:
    static QPixmap picture(const QColor& c, int size) {
        QPixmap p(size, size);
        p.fill(c);
        return p;
    }
    // Paints column 0 of the row into a 40 by 40 cell at (10, 10) and reads a point two pixels
    // inside its corner, so a picture has to start near that corner to be seen. The return value
    // of PaintColumn goes out through result, which must not be null.
    static QColor paintedAt(CDraw& d, int item, bool* result) {
        QImage img(60, 60, QImage::Format_ARGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        *result = d.PaintColumn(p, QRect(10, 10, 40, 40), item, 0, false);
        p.end();
        return img.pixelColor(12, 12);
    }
};

void tst_ListPainter::emptyCollection() {
    CDraw d;
    // With no pictures the call still succeeds but must leave the caller's height alone; 17 is
    // only a value to recognise.
    int height = 17;
    QVERIFY(d.ItemHeight(0, height));
    QCOMPARE(height, 17);
    bool result = false;
    QCOMPARE(paintedAt(d, 0, &result), QColor(Qt::white));
    QVERIFY(result);
}

void tst_ListPainter::rowsShowTheirOwnPicture_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("row 0, entry 1") << 0 << QColor(Qt::red);
    QTest::newRow("row 4, entry 5") << 4 << QColor(Qt::blue);
    // Rows count from 0, so with five pictures row 4 is the last one and row 5 has none.
    QTest::newRow("total row, no entry") << 5 << QColor(Qt::white);
    QTest::newRow("row with an empty holder") << 2 << QColor(Qt::white);
}

void tst_ListPainter::rowsShowTheirOwnPicture() {
    QFETCH(int, item);
    QFETCH(QColor, expected);
    CDraw d;
    d.m_PicturesCollection = {picture(Qt::red, 16), picture(Qt::green, 16), QPixmap(),
                              picture(Qt::yellow, 16), picture(Qt::blue, 16)};
    bool result = false;
    QCOMPARE(paintedAt(d, item, &result), expected);
    QVERIFY(result);
}

void tst_ListPainter::heightIsTheFirstPictures() {
    CDraw d;
    // Three different sizes, so 32 can only come from the first picture. Row 7 has no picture and
    // still gets 32, while row -1 keeps the caller's 5.
    d.m_PicturesCollection = {picture(Qt::red, 32), picture(Qt::green, 16), picture(Qt::blue, 48)};
    for (int item : {0, 1, 2, 7}) {
        int height = 5;
        QVERIFY(d.ItemHeight(item, height));
        QCOMPARE(height, 32);
    }
    int height = 5;
    QVERIFY(d.ItemHeight(-1, height));
    QCOMPARE(height, 5);
}

void tst_ListPainter::headingRow_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("result");
    QTest::newRow("0") << 0 << true;
    QTest::newRow("1") << 1 << true;
    QTest::newRow("2") << 2 << true;
    // For row -1 the result turns from true to false between columns 2 and 3, yet the pixel stays
    // white in all five cases.
    QTest::newRow("3") << 3 << false;
    QTest::newRow("4") << 4 << false;
}

void tst_ListPainter::headingRow() {
    QFETCH(int, column);
    QFETCH(bool, result);
    CDraw d;
    d.m_PicturesCollection = {picture(Qt::red, 16)};
    QImage img(20, 20, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    QCOMPARE(d.PaintColumn(p, QRect(0, 0, 20, 20), -1, column, false), result);
    p.end();
    QCOMPARE(img.pixelColor(1, 1), QColor(Qt::white));
}

void tst_ListPainter::otherColumnsAreLeftToTheList() {
    CDraw d;
    d.m_PicturesCollection = {picture(Qt::red, 16)};
    QImage img(20, 20, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    for (int column : {1, 2, 3, 4}) {
        QVERIFY(!d.PaintColumn(p, QRect(0, 0, 20, 20), 0, column, true));
    }
    p.end();
    QCOMPARE(img.pixelColor(1, 1), QColor(Qt::white));
}

void tst_ListPainter::caption() {
    CDraw d;
    int height = 23;
    QVERIFY(!d.CaptionHeight(height));
    QCOMPARE(height, 23);
    // Left unfilled because its pixels are not read; only the returned true counts.
    QImage img(20, 20, QImage::Format_ARGB32);
    QPainter p(&img);
    QVERIFY(d.PaintCaption(p, QRect(0, 0, 20, 20)));
}

QTEST_MAIN(tst_ListPainter)
#include "tst_listpainter.moc"
