/*
 * Keeps the rows of a catalogue query as a string list in a model that the view owns, and turns
 * mouse and key events into signals. The setters for query and column only store their values, so
 * the list changes when Refresh() next runs. The chosen row is the view's current index, which
 * Text() reads and setText() moves.
 */
#include "DBCombo.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringListModel>

#include "Catalogue.h"

DBCombo::DBCombo(QWidget* parent) : QListView(parent), model_(new QStringListModel(this)) {
    setModel(model_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true); // a server's whole group list can be long
}

void DBCombo::setRecordSource(const QString& sql, const QVariantList& values) {
    sql_ = sql;
    values_ = values;
}

void DBCombo::setListField(const QString& column) {
    field_ = column;
}

void DBCombo::Refresh() {
    QStringList rows;
    if (!sql_.isEmpty()) {
        QSqlQuery q = Catalogue::Query();
        q.setForwardOnly(true);
        if (Catalogue::Exec(q, sql_, values_)) {
            // A column name the query does not return gives -1, so the loop is skipped and the
            // list ends up empty, as it does when the query fails.
            const int column = field_.isEmpty() ? 0 : q.record().indexOf(field_);
            while (column >= 0 && q.next()) {
                rows.append(q.value(column).toString());
            }
            q.finish();
        }
    }
    model_->setStringList(rows);
    setCurrentIndex({});
}

int DBCombo::ListCount() const {
    return model_->rowCount();
}

QString DBCombo::List(int row) const {
    return model_->data(model_->index(row, 0), Qt::DisplayRole).toString();
}

QString DBCombo::Text() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? List(current.row()) : QString();
}

// A value that no row shows clears the choice.
void DBCombo::setText(const QString& value) {
    const int row = int(model_->stringList().indexOf(value));
    setCurrentIndex(row < 0 ? QModelIndex() : model_->index(row, 0));
}

void DBCombo::mouseDoubleClickEvent(QMouseEvent* event) {
    QListView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid()) {
        emit DblClick();
    }
}

// The base class handles the press before MouseDown goes out, so on a left click the receiver
// already finds the new row in Text().
void DBCombo::mousePressEvent(QMouseEvent* event) {
    // A right click pops a menu for the chosen row; it does not choose one.
    if (event->button() != Qt::RightButton) {
        QListView::mousePressEvent(event);
    }
    const int button = event->button() == Qt::LeftButton     ? 1
                       : event->button() == Qt::RightButton  ? 2
                       : event->button() == Qt::MiddleButton ? 4
                                                             : 0;
    if (button) {
        emit MouseDown(button);
    }
}

void DBCombo::keyPressEvent(QKeyEvent* event) {
    int code = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) ? 13
               : event->key() == Qt::Key_Escape                                  ? 27
                                                                                 : 0;
    if (code) {
        // The receiver gets `code` by reference: if it sets 13 to 0, Enter stops here and
        // QListView never sees it.
        emit KeyPress(code);
        if (code == 0) {
            event->accept();
            return;
        }
    }
    QListView::keyPressEvent(event);
}
