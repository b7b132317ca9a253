#include "UseNetLookups.h"

#include <QSqlQuery>

#include "Catalogue.h"
#include "CatalogueValues.h"
#include "Secrets.h"

namespace UseNetModule {
namespace {

// The lookups never show an error: their callers (the news project loader
// among them) must stay silent even with ErrOn set. The first row counts;
// rows are taken in the order they were added.
QVariant firstValue(const QString& sql, const QVariantList& values) {
    QSqlQuery q(Catalogue::Db());
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        return {};
    }
    for (const QVariant& v : values) {
        q.addBindValue(v);
    }
    if (!q.exec() || !q.next()) {
        return {};
    }
    return q.value(0);
}

QString firstText(const QString& sql, qint32 id) {
    return CatalogueValue::Text(firstValue(sql, {id}));
}

// A stored 32-bit number; anything else (null, text, out of range) is 0.
qint32 whole32(const QVariant& value) {
    const qint64 n = CatalogueValue::Int(value, 0);
    return (n < INT32_MIN || n > INT32_MAX) ? 0 : static_cast<qint32>(n);
}

bool isDigits(const QString& text) {
    if (text.isEmpty()) {
        return false;
    }
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') {
            return false;
        }
    }
    return true;
}

} // namespace

qint32 GetArticleSize(qint32 NewsServerID, qint32 NewsGroupID, const QString& articleNumber) {
    bool ok = false;
    const qint64 number = articleNumber.toLongLong(&ok);
    if (!isDigits(articleNumber) || !ok || number > INT32_MAX) {
        return 0;
    }
    return whole32(firstValue(QStringLiteral("SELECT ArticleSize FROM GroupHeaders WHERE "
                                             "NewsServerID = ? AND NewsGroupID = ? AND "
                                             "ArticleNumber = ? LIMIT 1"),
                              {NewsServerID, NewsGroupID, number}));
}

qint32 GetNewsServerID(const QString& serverName) {
    return whole32(firstValue(QStringLiteral("SELECT NewsServerID FROM NewsServers WHERE "
                                             "NewsServer = ? ORDER BY NewsServerID LIMIT 1"),
                              {serverName}));
}

qint32 GetNewsGroupID(const QString& groupName, qint32 NewsServerID) {
    return whole32(firstValue(QStringLiteral("SELECT NewsGroupID FROM NewsGroups WHERE "
                                             "NewsServerID = ? AND NewsGroup = ? "
                                             "ORDER BY NewsGroupID LIMIT 1"),
                              {NewsServerID, groupName}));
}

QString GetNewsGroupName(qint32 NewsGroupID) {
    return firstText(QStringLiteral("SELECT NewsGroup FROM NewsGroups WHERE NewsGroupID = ?"),
                     NewsGroupID);
}

QString GetNewsServerName(qint32 NewsServerID) {
    return firstText(QStringLiteral("SELECT NewsServer FROM NewsServers WHERE NewsServerID = ?"),
                     NewsServerID);
}

QString GetServerUserName(qint32 NewsServerID) {
    return firstText(QStringLiteral("SELECT UserName FROM NewsServers WHERE NewsServerID = ?"),
                     NewsServerID);
}

QString GetServerPassword(qint32 NewsServerID) {
    const QString stored = firstText(
        QStringLiteral("SELECT Password FROM NewsServers WHERE NewsServerID = ?"), NewsServerID);
    return stored.isEmpty() ? QString() : Secrets::Unprotect(stored);
}

quint16 GetServerPort(qint32 NewsServerID) {
    const qint64 port = CatalogueValue::Int(
        firstValue(QStringLiteral("SELECT Port FROM NewsServers WHERE NewsServerID = ?"),
                   {NewsServerID}),
        0);
    return (port < 1 || port > 65535) ? 0 : static_cast<quint16>(port);
}

bool ServerUsesTLS(qint32 NewsServerID) {
    return CatalogueValue::Bool(firstValue(
        QStringLiteral("SELECT UseTLS FROM NewsServers WHERE NewsServerID = ?"), {NewsServerID}));
}

bool ServerRequiresLogon(qint32 NewsServerID) {
    return CatalogueValue::Bool(
        firstValue(QStringLiteral("SELECT RequiresLogon FROM NewsServers WHERE NewsServerID = ?"),
                   {NewsServerID}));
}

void AddNewNewsGroup(qint32 NewsServerID, const QString& groupName) {
    QSqlQuery found(Catalogue::Db());
    found.setForwardOnly(true);
    if (!found.prepare(QStringLiteral("SELECT NewsGroup, TotalArticles FROM NewNewsGroups "
                                      "WHERE NewsServerID = ? AND NewsGroup = ? LIMIT 1"))) {
        return;
    }
    found.addBindValue(NewsServerID);
    found.addBindValue(groupName);
    if (!found.exec() || !found.next()) {
        return;
    }
    const QVariant name = found.value(0);
    const QVariant total = found.value(1);
    found.finish();
    // The name as the new-groups list holds it decides, in any letter case.
    if (firstValue(QStringLiteral("SELECT 1 FROM NewsGroups WHERE NewsServerID = ? AND "
                                  "NewsGroup = ? LIMIT 1"),
                   {NewsServerID, name})
            .isValid()) {
        return;
    }
    QSqlQuery add(Catalogue::Db());
    if (!add.prepare(QStringLiteral("INSERT INTO NewsGroups (NewsServerID, NewsGroup, "
                                    "TotalArticles, Subscribed) VALUES (?, ?, ?, 0)"))) {
        return;
    }
    add.addBindValue(NewsServerID);
    add.addBindValue(name);
    add.addBindValue(total);
    add.exec();
}

} // namespace UseNetModule
