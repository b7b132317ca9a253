#pragma once
#include <QList>
#include <QPixmap>

#include "MList.h"

// The painter of the statistics lists: the icon of each row's file type in
// the first column, and every row as high as the first icon.
class CDraw : public IMListPaint, public IMCaptionPaint {
public:
    CDraw() = default;

    // One picture per row, in row order: entry n (from 0) belongs to row n.
    // The owner fills it; the painter never adds or removes entries. A null
    // pixmap stands for a holder without a picture.
    QList<QPixmap> m_PicturesCollection;

    bool CaptionHeight(int& height) override;
    bool PaintCaption(QPainter& target, const QRect& area) override;
    bool ItemHeight(int item, int& height) override;
    bool PaintColumn(QPainter& target, const QRect& cell, int item, int column,
                     bool selected) override;
};
