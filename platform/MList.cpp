/*
 * Implements a multi-column list widget over a QTreeView, with a caption bar above it, row colours
 * and painters that can be attached to columns. Rows enter as delimited text or as ready fields
 * and are stored in the model, which keeps both forms; the delegate, header and caption bar read
 * the owner's columns and the model each time they draw. Changes to a column go through
 * columnChanged, which settles row heights and section widths and repaints. Changes to the number
 * of columns go through a model reset instead. Mouse presses are seen by an event filter before
 * the view handles them, and the Click logic relies on that order.
 */
#include "MList.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

#include "ShownText.h"

namespace {
// Pairs are replaced before single returns: "a\r\nb" becomes two lines, while the other order
// would make three with an empty one between.
QString displayText(const QString& text) {
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}
} // namespace

// ---------------------------------------------------------------------------
// The rows.

class MList::Model final : public QAbstractTableModel {
public:
    // The text and fields of a row are two forms of the same content. For a plain row the text is
    // the source and the fields are cut from it; for a structured row the fields are the source
    // and the text is joined from them. Code that changes one has to renew the other.
    struct Row {
        QString text;
        QStringList fields;
        QColor fore, back, second;
        bool structured = false; // given as fields: never cut at the delimiter
    };

    explicit Model(MList* owner) : QAbstractTableModel(owner), owner_(owner) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        // The view is a tree but the rows are flat, so a valid parent has no children.
        return parent.isValid() ? 0 : int(rows_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        if (parent.isValid()) {
            return 0;
        }
        // Declared columns decide the count; without them the widest row does, with at least one.
        // Rows of 2 and 5 fields give 5 columns, but after 3 are declared the last two fields are
        // kept and not shown.
        return owner_->columns_.empty() ? std::max(maxFields_, 1) : int(owner_->columns_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= int(rows_.size())) {
            return {};
        }
        // A row with fewer fields than columns yields empty text for the rest. Background colours
        // are not offered as a role here, since the delegate reads them straight from the row.
        const Row& r = rows_.at(index.row());
        switch (role) {
        case Qt::DisplayRole:
            return r.structured ? ShownText(r.fields.value(index.column()))
                                : displayText(r.fields.value(index.column()));
        case Qt::ForegroundRole:
            return r.fore.isValid() ? QVariant(QBrush(r.fore)) : QVariant();
        case Qt::TextAlignmentRole:
            return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
            return {};
        }
        if (section < int(owner_->columns_.size())) {
            return displayText(owner_->columns_.at(section)->Heading());
        }
        // Reached by columns that exist because of the rows' fields alone; they have no heading.
        return {};
    }

    void setDelimiter(const QString& d) {
        beginResetModel();
        delimiter_ = d;
        // Both values are gathered anew by note(), because a new delimiter can make the widest row
        // narrower. With ";" the row "a;b,c" has two fields, and with "," it also has two but cut
        // elsewhere, while "a;b" shrinks to one.
        maxFields_ = 0;
        multiline_ = false;
        for (Row& r : rows_) {
            if (r.structured) {
                r.text = r.fields.join(delimiter_);
            } else {
                r.fields = split(r.text);
            }
            note(r);
        }
        endResetModel();
    }
    const QString& delimiter() const { return delimiter_; }

    void insertRows(const QStringList& texts, int position) {
        insertMade(texts, position, [this](const QString& t) {
            Row r;
            r.text = t;
            r.fields = split(t);
            note(r);
            return r;
        });
    }

    void insertFieldRows(const QList<QStringList>& fieldRows, int position) {
        insertMade(fieldRows, position, [this](const QStringList& f) {
            Row r;
            // An empty list becomes one empty field, so a stored row has at least one field and an
            // empty result from Fields means that there is no such row.
            r.fields = f.isEmpty() ? QStringList{QString()} : f;
            r.text = r.fields.join(delimiter_);
            r.structured = true;
            // Replaces note() for these rows: they take part in the width of the list but not in
            // the search for line breaks.
            maxFields_ = std::max(maxFields_, int(r.fields.size()));
            return r;
        });
    }

    // Inserts a row made of each item at position, as one insertion of the model.
    template <class Items, class Make>
    void insertMade(const Items& items, int position, Make make) {
        if (items.isEmpty()) {
            return;
        }
        // A position outside the list is moved to the nearest end: with 4 rows, -3 inserts at 0
        // and 99 appends at 4.
        position = std::clamp(position, 0, int(rows_.size()));
        // Taken before the rows are made, because making them can raise maxFields_ and with it the
        // column count.
        const int oldColumns = columnCount();
        beginInsertRows({}, position, position + int(items.size()) - 1);
        std::vector<Row> added;
        added.reserve(items.size());
        for (const auto& item : items) {
            added.push_back(make(item));
        }
        rows_.insert(rows_.begin() + position, std::make_move_iterator(added.begin()),
                     std::make_move_iterator(added.end()));
        endInsertRows();
        // The row insertion announced above says nothing about new columns, so a wider row needs a
        // full reset as well. That reset also clears the view's selection and current row.
        if (columnCount() != oldColumns) {
            columnsChanged();
        }
    }

    void clear() {
        beginResetModel();
        rows_.clear();
        maxFields_ = 0;
        multiline_ = false;
        endResetModel();
    }

    void columnsChanged() {
        beginResetModel();
        endResetModel();
    }

    // The pointer goes into the vector, so it holds only until rows are next inserted or cleared.
    // An index out of range gives null, which the callers test.
    Row* row(int i) { return (i >= 0 && i < int(rows_.size())) ? &rows_[size_t(i)] : nullptr; }
    const Row* row(int i) const {
        return (i >= 0 && i < int(rows_.size())) ? &rows_[size_t(i)] : nullptr;
    }
    void rowChanged(int i) {
        emit dataChanged(index(i, 0), index(i, std::max(columnCount() - 1, 0)));
    }
    bool multiline() const { return multiline_; }

private:
    QStringList split(const QString& text) const {
        // An empty delimiter keeps the row whole. QString::split would instead cut it into single
        // characters with an empty string at each end.
        if (delimiter_.isEmpty()) {
            return {text};
        }
        return text.split(delimiter_);
    }
    void note(const Row& r) {
        maxFields_ = std::max(maxFields_, int(r.fields.size()));
        // Once set, the flag stays until clear() or setDelimiter() starts over, so further rows
        // need not be searched.
        if (!multiline_ && !r.structured &&
            (r.text.contains(QLatin1Char('\r')) || r.text.contains(QLatin1Char('\n')))) {
            multiline_ = true;
        }
    }

    MList* owner_;
    std::vector<Row> rows_;
    QString delimiter_ = QString(QChar(27));
    int maxFields_ = 0;
    bool multiline_ = false;
};

// ---------------------------------------------------------------------------
// Row colours and the column painters.

class MList::Delegate final : public QStyledItemDelegate {
public:
    explicit Delegate(MList* owner) : QStyledItemDelegate(owner), owner_(owner) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        if (const Model::Row* r = owner_->model_->row(index.row())) {
            // Two different colours give a gradient from the first at the top of the cell to the
            // second at the bottom. One colour alone, or two equal ones, fill the cell evenly.
            if (r->back.isValid() && r->second.isValid() && r->back != r->second) {
                QLinearGradient g(opt.rect.topLeft(), opt.rect.bottomLeft());
                g.setColorAt(0, r->back);
                g.setColorAt(1, r->second);
                opt.backgroundBrush = QBrush(g);
            } else if (r->back.isValid()) {
                opt.backgroundBrush = QBrush(r->back);
            } else if (r->second.isValid()) {
                opt.backgroundBrush = QBrush(r->second);
            }
        }
        // Held as a shared pointer for the whole call, so the painter survives even if its column
        // lets go of it meanwhile.
        const auto painterObj = painterOf(index.column());
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        if (!painterObj) {
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
            return;
        }
        const QString text = opt.text;
        // The style draws background, selection and focus without the text. The column's painter
        // comes next, and the text is added last only if the painter reports that it did not
        // handle the cell, so it then lies on top of whatever was painted.
        opt.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        const bool selected = opt.state & QStyle::State_Selected;
        painter->save();
        painter->setClipRect(opt.rect);
        const bool handled =
            painterObj->PaintColumn(*painter, opt.rect, index.row(), index.column(), selected);
        painter->restore();
        if (!handled && !text.isEmpty()) {
            // Put back before the text rectangle is asked for, as the style works out the layout
            // from the option's contents.
            opt.text = text;
            const QRect textRect =
                style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
            // initStyleOption has already put the row's text colour into the palette.
            const QPalette::ColorRole role = selected ? QPalette::HighlightedText : QPalette::Text;
            style->drawItemText(painter, textRect, int(opt.displayAlignment), opt.palette, true,
                                text, role);
        }
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        const int h = owner_->rowHeight(index.row());
        // The row is as high as the taller of the style's own wish and the list's measure, which
        // also counts lines and asks the column painters.
        s.setHeight(std::max(s.height(), h));
        return s;
    }

    std::shared_ptr<IMListPaint> painterOf(int column) const {
        if (column >= 0 && column < int(owner_->columns_.size())) {
            return owner_->columns_.at(size_t(column))->PaintObject();
        }
        // Columns that come from the rows' fields alone have no MListColumn, hence no painter.
        return {};
    }

private:
    MList* owner_;
};

// ---------------------------------------------------------------------------
// Headings: drawn by the list, then handed to the column's painter.

class MList::Header final : public QHeaderView {
public:
    explicit Header(MList* owner) : QHeaderView(Qt::Horizontal), owner_(owner) {}

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        painter->save();
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
        if (logicalIndex < int(owner_->columns_.size())) {
            if (auto p = owner_->columns_.at(size_t(logicalIndex))->PaintObject()) {
                painter->save();
                painter->setClipRect(rect);
                // Row -1 tells the painter that it is drawing a heading. Its answer is ignored,
                // because the heading text has already been drawn beneath.
                p->PaintColumn(*painter, rect, -1, logicalIndex, false);
                painter->restore();
            }
        }
    }

private:
    MList* owner_;
};

// ---------------------------------------------------------------------------
// The caption above the list.

class MList::CaptionBar final : public QWidget {
public:
    explicit CaptionBar(MList* owner) : QWidget(owner), owner_(owner) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    void setText(const QString& text) {
        text_ = text;
        // An empty caption takes the bar out of the layout, so the list gets the whole height.
        setVisible(!text.isEmpty());
        updateGeometry();
        update();
    }
    const QString& text() const { return text_; }

    QSize sizeHint() const override {
        const QString shown = displayText(text_);
        const QRect r = fontMetrics().boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignCenter, shown);
        int h = r.height() + 6;
        if (IMCaptionPaint* p = captionPainter()) {
            int asked = h;
            // The painter receives the measured height and may change it either way; the change
            // counts only if it returns true.
            if (p->CaptionHeight(asked)) {
                h = asked;
            }
        }
        return {r.width() + 8, h};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().brush(QPalette::Button));
        p.setPen(palette().color(QPalette::ButtonText));
        QFont f = font();
        f.setBold(true);
        p.setFont(f);
        p.drawText(rect(), Qt::AlignCenter, displayText(text_));
        if (IMCaptionPaint* cp = captionPainter()) {
            p.save();
            // Runs after the background and text, so the painter draws over them.
            cp->PaintCaption(p, rect());
            p.restore();
        }
    }

private:
    IMCaptionPaint* captionPainter() const {
        for (const auto& c : owner_->columns_) {
            // The first column whose painter also implements the caption interface serves the
            // whole bar; later ones are not asked. The plain pointer stays valid only while that
            // column keeps its painter.
            if (auto* cp = dynamic_cast<IMCaptionPaint*>(c->PaintObject().get())) {
                return cp;
            }
        }
        return nullptr;
    }
    MList* owner_;
    QString text_;
};

// ---------------------------------------------------------------------------

void MListColumn::setHeading(const QString& heading) {
    heading_ = heading;
    owner_->columnChanged(index_);
}

void MListColumn::setPaintObject(std::shared_ptr<IMListPaint> painter) {
    paintObject_ = std::move(painter);
    owner_->columnChanged(index_);
}

void MListColumn::setWidth(int pixels) {
    // Zero, also the result of a negative width, means no width of its own: the header's section
    // size is then left as it is.
    width_ = std::max(pixels, 0);
    owner_->columnChanged(index_);
}

MList::MList(QWidget* parent) : QWidget(parent) {
    model_ = new Model(this);
    caption_ = new CaptionBar(this);
    caption_->setVisible(false);
    view_ = new QTreeView(this);
    // The header goes in before the model is set, so it is this header that gets connected to the
    // model.
    view_->setHeader(new Header(this));
    view_->setModel(model_);
    view_->setItemDelegate(new Delegate(this));
    view_->setRootIsDecorated(false);
    view_->setItemsExpandable(false);
    // Only a starting value: columnChanged works it out again, and AddItems turns it off when a
    // row has several lines.
    view_->setUniformRowHeights(true);
    view_->setAllColumnsShowFocus(true);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->header()->setStretchLastSection(true);
    view_->header()->setSectionsMovable(false);
    view_->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Mouse events of a scroll area arrive at its viewport, so a filter on the view itself would
    // miss the presses.
    view_->viewport()->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(caption_);
    layout->addWidget(view_);

    // Connected after setModel, which gives the view a new selection model. Moves by key and by
    // mouse both arrive here, while moves made by setListIndex or Clear are silenced by the flag.
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) {
                if (!settingCurrent_ && current.isValid()) {
                    emit Click();
                }
            });
    // Shares the work with the handler above so that a click counts once. With row 2 current,
    // clicking row 5 is reported above and 5 differs from the row at the press, so this stays
    // silent; clicking row 2 again is reported only here.
    connect(view_, &QTreeView::clicked, this, [this](const QModelIndex& index) {
        // A click on the row that was already current changes nothing the
        // selection model would report, but is still a click on a row.
        if (index.isValid() && index.row() == rowAtPress_) {
            emit Click();
        }
    });
    connect(view_, &QTreeView::doubleClicked, this,
            [this](const QModelIndex&) { emit DblClick(); });
    // A reset can make header sections anew with default sizes, so the stored widths are applied
    // again. The connection comes after setModel, so the header has dealt with the reset by then.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        for (size_t i = 0; i < columns_.size(); ++i) {
            if (columns_[i]->Width() > 0) {
                view_->header()->resizeSection(int(i), columns_[i]->Width());
            }
        }
    });
}

MList::~MList() {
    // The view and the caption read the columns while they go; they go first.
    // The viewport still has events to deliver while the view is torn down,
    // when it is no longer a view: they must not reach the filter.
    view_->viewport()->removeEventFilter(this);
    delete view_;
    // The event filter tests this pointer before it uses the view.
    view_ = nullptr;
    delete caption_;
    caption_ = nullptr;
}

QString MList::Delimiter() const {
    return model_->delimiter();
}

void MList::setDelimiter(const QString& delimiter) {
    model_->setDelimiter(delimiter);
}

QString MList::Caption() const {
    return caption_->text();
}

void MList::setCaption(const QString& caption) {
    caption_->setText(caption);
}

int MList::ColumnCount() const {
    // The model's count, so it can be above zero with no column declared: it is then the width of
    // the widest row.
    return model_->columnCount();
}

void MList::setColumnCount(int count) {
    count = std::max(count, 0);
    // Columns are dropped from the end, and references to them taken from Columns() end with them.
    // The remaining ones keep their addresses, since the vector holds pointers. A count of 0
    // returns the list to columns taken from the rows' fields.
    while (int(columns_.size()) > count) {
        columns_.pop_back();
    }
    while (int(columns_.size()) < count) {
        columns_.push_back(
            std::unique_ptr<MListColumn>(new MListColumn(this, int(columns_.size()))));
    }
    model_->columnsChanged();
}

MListColumn& MList::Columns(int index) {
    index = std::max(index, 0);
    // Asking for a column creates it along with those before it: index 3 on a list without columns
    // makes four. This resets the model, so the selection is lost, which matters if rows were
    // already chosen.
    if (index >= int(columns_.size())) {
        setColumnCount(index + 1);
    }
    return *columns_.at(size_t(index));
}

void MList::columnChanged(int index) {
    // With uniform heights the view measures one row and uses the result for all. That holds only
    // while no plain row has a line break and no column has a painter, which may ask for a
    // different height for each row.
    view_->setUniformRowHeights(!model_->multiline() &&
                                std::none_of(columns_.begin(), columns_.end(),
                                             [](const auto& c) { return bool(c->PaintObject()); }));
    // Clear passes 0 even when no column is declared, hence the bounds test.
    if (index < int(columns_.size()) && columns_[size_t(index)]->Width() > 0) {
        view_->header()->resizeSection(index, columns_[size_t(index)]->Width());
    }
    emit model_->headerDataChanged(Qt::Horizontal, index, index);
    caption_->updateGeometry();
    caption_->update();
    // Makes the view ask for the row heights again; a repaint alone would keep the old ones.
    view_->doItemsLayout();
    view_->viewport()->update();
}

void MList::AddItem(const QString& row) {
    AddItems({row}, ListCount());
}

void MList::AddItems(const QStringList& rows, int position) {
    model_->insertRows(rows, position);
    // Only ever turned off here. Turning it on again is left to columnChanged, which also looks at
    // the painters.
    if (model_->multiline()) {
        view_->setUniformRowHeights(false);
    }
}

void MList::AddRows(const QList<QStringList>& rows, int position) {
    // No height check is needed here, because rowHeight counts a structured row as one line
    // whatever its fields hold.
    model_->insertFieldRows(rows, position);
}

QStringList MList::Fields(int row) const {
    const Model::Row* r = model_->row(row);
    return r ? r->fields : QStringList();
}

int MList::ListCount() const {
    return model_->rowCount();
}

QString MList::List(int row) const {
    const Model::Row* r = model_->row(row);
    // For a row given as fields this is the joined text, so a field that contains the delimiter
    // can no longer be told apart; Fields returns such a row intact.
    return r ? r->text : QString();
}

void MList::Clear() {
    // Keeps a change of the current row during the reset from being reported as a Click.
    settingCurrent_ = true;
    model_->clear();
    settingCurrent_ = false;
    // With the rows gone the multiline flag is off, so uniform heights can return if no column has
    // a painter.
    columnChanged(0);
}

int MList::ListIndex() const {
    const QModelIndex current = view_->selectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void MList::setListIndex(int row) {
    // A move made by the program is not a click, so the Click handler is held off until the end.
    settingCurrent_ = true;
    if (row < 0 || row >= ListCount()) {
        // A row out of range leaves no current row, and ListIndex then gives -1. NoUpdate, here
        // and below, moves the current row without touching which rows are selected.
        view_->selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
    } else {
        const QModelIndex index = model_->index(row, 0);
        view_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        view_->scrollTo(index);
    }
    settingCurrent_ = false;
}

bool MList::Selected(int row) const {
    if (row < 0 || row >= ListCount()) {
        return false;
    }
    return view_->selectionModel()->isRowSelected(row, {});
}

void MList::setSelected(int row, bool selected) {
    if (row < 0 || row >= ListCount()) {
        return;
    }
    const QModelIndex index = model_->index(row, 0);
    // The Rows flag extends the change from the first cell to the whole row. Other rows keep their
    // state, and the current row does not move, so no Click follows.
    view_->selectionModel()->select(
        index, (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                   QItemSelectionModel::Rows);
}

QColor MList::RowForeColor(int row) const {
    const Model::Row* r = model_->row(row);
    return r ? r->fore : QColor();
}

void MList::setRowForeColor(int row, const QColor& color) {
    if (Model::Row* r = model_->row(row)) {
        // An invalid colour takes the row back to the view's own text colour.
        r->fore = color;
        model_->rowChanged(row);
    }
}

QColor MList::RowBackColor(int row) const {
    const Model::Row* r = model_->row(row);
    return r ? r->back : QColor();
}

void MList::setRowBackColor(int row, const QColor& color) {
    if (Model::Row* r = model_->row(row)) {
        // Used together with RowSecondColor: the delegate blends the two when both are valid and
        // differ.
        r->back = color;
        model_->rowChanged(row);
    }
}

QColor MList::RowSecondColor(int row) const {
    const Model::Row* r = model_->row(row);
    return r ? r->second : QColor();
}

void MList::setRowSecondColor(int row, const QColor& color) {
    if (Model::Row* r = model_->row(row)) {
        // Set without a back colour, this one fills the row by itself.
        r->second = color;
        model_->rowChanged(row);
    }
}

void MList::Refresh() {
    // Repaints only. A painter that now wants another row height is not asked until the view lays
    // out its items again.
    view_->viewport()->update();
    caption_->update();
}

QTreeView* MList::view() const {
    return view_;
}

int MList::rowHeight(int row) const {
    const QFontMetrics fm(view_->font());
    int lines = 1;
    if (const Model::Row* r = model_->row(row); r && !r->structured) {
        for (const QString& f : r->fields) {
            // The tallest field decides. A plain row with the fields "a" and "b\r\nc" counts two
            // lines, so at a line spacing of 16 the height starts at 16 * 2 + 4 = 36.
            lines = std::max(lines, int(displayText(f).count(QLatin1Char('\n'))) + 1);
        }
    }
    int height = fm.lineSpacing() * lines + 4;
    for (const auto& c : columns_) {
        if (auto p = c->PaintObject()) {
            // Each painter is offered the height reached so far and can only raise it: from 36, a
            // request for 30 changes nothing and one for 50 gives 50 to the next painter.
            int asked = height;
            if (p->ItemHeight(row, asked)) {
                height = std::max(height, asked);
            }
        }
    }
    return height;
}

bool MList::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && view_ && watched == view_->viewport()) {
        auto* me = static_cast<QMouseEvent*>(event);
        // The view has not handled the press yet, so this is still the row that was current before
        // it. The clicked handler compares against it.
        rowAtPress_ = ListIndex();
        // Buttons are passed as 1, 2 or 4, with 0 for others, and the modifier keys add up in the
        // same way: a right click with Shift and Ctrl held gives button 2 and shift 3.
        int button = 0;
        switch (me->button()) {
        case Qt::LeftButton:
            button = 1;
            break;
        case Qt::RightButton:
            button = 2;
            break;
        case Qt::MiddleButton:
            button = 4;
            break;
        default:
            break;
        }
        int shift = 0;
        if (me->modifiers() & Qt::ShiftModifier) {
            shift |= 1;
        }
        if (me->modifiers() & Qt::ControlModifier) {
            shift |= 2;
        }
        if (me->modifiers() & Qt::AltModifier) {
            shift |= 4;
        }
        const QPoint pos = me->position().toPoint();
        // Receivers run before the view selects the pressed row, so ListIndex still gives the
        // earlier row to them. The position is in viewport coordinates.
        emit MouseDown(button, shift, pos.x(), pos.y());
    }
    // The press is passed on, so the view goes on to handle selection and clicks as usual.
    return QWidget::eventFilter(watched, event);
}
