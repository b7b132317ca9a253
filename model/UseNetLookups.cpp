#include "UseNetLookups.h"

#include <QSqlQuery>

#include "Catalogue.h"
#include "CatalogueValues.h"

namespace UseNetModule {
namespace {

// The lookups never show an error: their callers (the news project loader
// among them) must stay silent even with ErrOn set.
QString firstText(const QString& sql, qint32 id) {
    QSqlQuery q(Catalogue::Db());
    if (!q.prepare(sql)) {
        return {};
    }
    q.addBindValue(id);
    if (!q.exec() || !q.next()) {
        return {};
    }
    return CatalogueValue::Text(q.value(0));
}

} // namespace

QString GetNewsGroupName(qint32 NewsGroupID) {
    return firstText(QStringLiteral("SELECT NewsGroup FROM NewsGroups WHERE NewsGroupID = ?"),
                     NewsGroupID);
}

QString GetNewsServerName(qint32 NewsServerID) {
    return firstText(QStringLiteral("SELECT NewsServer FROM NewsServers WHERE NewsServerID = ?"),
                     NewsServerID);
}

} // namespace UseNetModule
