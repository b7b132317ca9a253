#pragma once
#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

class QPainter;
class QTreeView;
class MList;

// A painter set as a column's PaintObject gives the height of the rows and
// may paint that column's cells itself.
class IMListPaint {
public:
    virtual ~IMListPaint() = default;
    // item is the row, from 0. Returning true makes `height` (pixels, passed
    // in as the list's own height) the row's height; the list never makes a
    // row lower than its text needs.
    virtual bool ItemHeight(int item, int& height) = 0;
    // Called after the list has drawn the cell's background. item -1 is the
    // heading row (the list draws the heading text first, the result is not
    // used). For a row, true means the painter took care of the cell and the
    // list draws no text in it; false leaves the text to the list.
    virtual bool PaintColumn(QPainter& target, const QRect& cell, int item, int column,
                             bool selected) = 0;
};

// A column painter that also implements this is asked about the caption.
class IMCaptionPaint {
public:
    virtual ~IMCaptionPaint() = default;
    // True makes `height` (pixels) the caption's height.
    virtual bool CaptionHeight(int& height) = 0;
    // Called after the list has drawn the caption text; the result is not used.
    virtual bool PaintCaption(QPainter& target, const QRect& area) = 0;
};

// One column of an MList.
class MListColumn {
public:
    QString Heading() const { return heading_; }
    void setHeading(const QString& heading); // "\r" breaks the heading into lines
    std::shared_ptr<IMListPaint> PaintObject() const { return paintObject_; }
    void setPaintObject(std::shared_ptr<IMListPaint> painter); // replaces the previous one
    int Width() const { return width_; }
    void setWidth(int pixels);

private:
    friend class MList;
    explicit MListColumn(MList* owner, int index) : owner_(owner), index_(index) {}
    MList* owner_;
    int index_;
    QString heading_;
    std::shared_ptr<IMListPaint> paintObject_;
    int width_ = 0;
};

// A multi-column list whose rows are texts cut into columns at a delimiter
// character (ESC, character 27, until another is set). A cell may hold two
// lines separated by "\r". Rows are numbered
// from 0; each row can carry its own text and background colours. Several
// rows can be selected at once.
class MList : public QWidget {
    Q_OBJECT
public:
    explicit MList(QWidget* parent = nullptr);
    ~MList() override;

    QString Delimiter() const;
    void setDelimiter(const QString& delimiter);

    // The caption above the list; "\r" breaks it into lines. Empty hides it.
    QString Caption() const;
    void setCaption(const QString& caption);

    // The number of columns shown. While no column has been set up, the list
    // shows as many columns as its widest row has fields.
    int ColumnCount() const;
    void setColumnCount(int count);
    // The column by index from 0; asking for one beyond the last adds columns.
    MListColumn& Columns(int index);

    void AddItem(const QString& row);
    // Inserts one row per text, in order, before row `position` (ListCount
    // appends).
    void AddItems(const QStringList& rows, int position);
    // Inserts one row per list of fields, each field in its own column
    // whatever characters it holds: text from outside (a subject holding the
    // delimiter) cannot move a field into another column. Such a field shows
    // its control characters, line breaks included, as replacement marks.
    void AddRows(const QList<QStringList>& rows, int position);
    // The fields of a row: as given to AddRows, or cut at the delimiter.
    QStringList Fields(int row) const;
    int ListCount() const;
    QString List(int row) const; // the whole row text, fields joined by the delimiter
    void Clear();                // every row and its colours go

    // The current row, -1 when there is none. Setting it neither selects the
    // row nor raises Click.
    int ListIndex() const;
    void setListIndex(int row);

    bool Selected(int row) const;
    void setSelected(int row, bool selected);

    QColor RowForeColor(int row) const;
    void setRowForeColor(int row, const QColor& color);
    QColor RowBackColor(int row) const;
    void setRowBackColor(int row, const QColor& color);
    // A second background colour: with both set the row shades from the back
    // colour at its top to this one at its bottom.
    QColor RowSecondColor(int row) const;
    void setRowSecondColor(int row, const QColor& color);

    void Refresh();

    QTreeView* view() const;
    // The height the list gives a row (for tests and layout).
    int rowHeight(int row) const;

signals:
    // The user made a row current (mouse or keyboard).
    void Click();
    void DblClick();
    // button: 1 left, 2 right, 4 middle; shift: 1 Shift, 2 Ctrl, 4 Alt.
    void MouseDown(int button, int shift, int x, int y);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class MListColumn;
    void columnChanged(int index);
    class Model;
    class Delegate;
    class Header;
    class CaptionBar;
    Model* model_ = nullptr;
    QTreeView* view_ = nullptr;
    CaptionBar* caption_ = nullptr;
    std::vector<std::unique_ptr<MListColumn>> columns_;
    bool settingCurrent_ = false;
    int rowAtPress_ = -1;
};
