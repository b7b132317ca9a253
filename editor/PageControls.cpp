/*
 * Builds the pages' push buttons and numbers unsaved rows, taking the next number from the keys in
 * the list itself, so no counter is kept.
 */
#include "PageControls.h"

#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>

namespace PageControls {

QPushButton* PageButton(const QString& name, const QString& text, const QString& tip,
                        QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setToolTip(tip);
    b->setAutoDefault(false);
    return b;
}

int NewNumber(const QString& key) {
    if (!key.startsWith(QLatin1String("New"))) {
        return 0;
    }
    bool ok = false;
    // The whole rest must be a number: "New12" gives 12, "New1x" 0.
    const int n = key.mid(3).toInt(&ok);
    return ok ? n : 0;
}

QString NextNewKey(const QTreeWidget* list, int role) {
    // An empty list yields New1; New1 and New4 yield New5.
    int highest = 0;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        highest = std::max(highest, NewNumber(list->topLevelItem(i)->data(0, role).toString()));
    }
    return QStringLiteral("New") + QString::number(highest + 1);
}

} // namespace PageControls
