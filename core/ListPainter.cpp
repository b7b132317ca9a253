/*
 * Draws one picture per row, taken from a list indexed by row number, and takes the row height
 * from the first picture.
 */
#include "ListPainter.h"

#include <QPainter>

bool CDraw::CaptionHeight(int&) {
    return false;
}

bool CDraw::PaintCaption(QPainter&, const QRect&) {
    return true;
}

bool CDraw::ItemHeight(int item, int& height) {
    if (item >= 0 && !m_PicturesCollection.isEmpty()) {
        const QPixmap& first = m_PicturesCollection.constFirst();
        // Without a usable first picture the caller's height stays unchanged. The size is device
        // independent: 32 pixels at ratio 2 give 16.
        if (!first.isNull()) {
            height = qRound(first.deviceIndependentSize().height());
        }
    }
    return true;
}

bool CDraw::PaintColumn(QPainter& target, const QRect& cell, int item, int column, bool) {
    if (item == -1) {
        return column >= 0 && column <= 2;
    }
    if (column != 0) {
        return false;
    }
    if (item >= 0 && item < m_PicturesCollection.size()) {
        const QPixmap& picture = m_PicturesCollection.at(item);
        if (!picture.isNull()) {
            target.drawPixmap(cell.topLeft(), picture);
        }
    }
    return true;
}
