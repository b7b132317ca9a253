#pragma once
#include <QString>

class QPushButton;
class QTreeWidget;
class QWidget;

// What the property pages build and number in the same way.
namespace PageControls {

// A page's push button: named, with its tip, and never the default button,
// so that Enter stays with the page's entry boxes.
QPushButton* PageButton(const QString& name, const QString& text, const QString& tip,
                        QWidget* parent);

// The number after "New" of a row key, 0 when it has none.
int NewNumber(const QString& key);

// The key for a row not saved yet: "New" and one more than the highest such
// number among the list's top-level rows (keys held in column 0 under role).
QString NextNewKey(const QTreeWidget* list, int role);

} // namespace PageControls
