/*
 * Each helper opens its own query on the catalogue's connection and hands it to one shared
 * routine, which prepares the statement, binds the values in list order and executes it. The
 * helpers differ in what they read from the query afterwards. A failure at prepare or at execution
 * is logged, and each helper turns it into its own failure value.
 */
#include "CatalogueRows.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>

#include "Catalogue.h"

namespace CatalogueRows {

namespace {

bool run(QSqlQuery& q, const QString& sql, const QVariantList& values) {
    if (!q.prepare(sql)) {
        qWarning() << q.lastError().text() << sql;
        return false;
    }
    for (const QVariant& v : values) {
        q.addBindValue(v);
    }
    if (!q.exec()) {
        qWarning() << q.lastError().text() << sql;
        return false;
    }
    return true;
}

} // namespace

bool Exec(const QString& sql, const QVariantList& values) {
    QSqlQuery q(Catalogue::Db());
    return run(q, sql, values);
}

qint64 InsertId(const QString& sql, const QVariantList& values) {
    QSqlQuery q(Catalogue::Db());
    return run(q, sql, values) ? q.lastInsertId().toLongLong() : -1;
}

QVariant Value(const QString& sql, const QVariantList& values) {
    QSqlQuery q(Catalogue::Db());
    if (!run(q, sql, values)) {
        return {};
    }
    return q.next() ? q.value(0) : QVariant();
}

int Count(const QString& sql, const QVariantList& values) {
    QSqlQuery q(Catalogue::Db());
    if (!run(q, sql, values)) {
        return -1;
    }
    if (!q.next()) {
        qWarning() << "no row:" << sql;
        return -1;
    }
    return q.value(0).toInt();
}

int Run(const QString& sql, const QVariantList& values) {
    QSqlQuery q(Catalogue::Db());
    if (!run(q, sql, values)) {
        return -1;
    }
    // A query without a row gives 0 here, where Count gives -1 and logs a warning.
    if (q.isSelect()) {
        return q.next() ? q.value(0).toInt() : 0;
    }
    return q.lastInsertId().toInt();
}

} // namespace CatalogueRows
