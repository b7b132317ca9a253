#pragma once
#include <QListView>
#include <QString>
#include <QStringList>
#include <QVariantList>

class QStringListModel;

// A list bound to a query over the catalogue: it shows one column of the
// query's rows, in the query's order. Refresh() runs the query and reads every
// row at once, so no statement stays open on the shared catalogue connection
// while the list is shown. The row clicked last is the chosen one; Text() is
// its value.
class DBCombo : public QListView {
    Q_OBJECT
public:
    explicit DBCombo(QWidget* parent = nullptr);

    // The query (bound values only) and the column of it the list shows.
    void setRecordSource(const QString& sql, const QVariantList& values = {});
    void setListField(const QString& column);
    // Runs the query and refills the list; the choice is cleared.
    void Refresh();

    int ListCount() const;
    QString List(int row) const;
    // The value of the chosen row, "" when none is chosen.
    QString Text() const;
    void setText(const QString& value); // chooses the first row showing value

signals:
    void DblClick();
    // Enter and other keys typed while the list has the focus; setting code
    // to 0 swallows the key.
    void KeyPress(int& code);
    // button: 1 left, 2 right, 4 middle.
    void MouseDown(int button);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QStringListModel* model_ = nullptr;
    QString sql_;
    QVariantList values_;
    QString field_;
};
