#pragma once
#include <QString>
#include <QVariant>
#include <QVariantList>

// Statements a test runs on the open catalogue to set up rows and read them
// back. Values are bound positionally. A failing statement is logged as a
// warning with its text, never shown in a message box, so that a test's
// scripted dialogs see only what the code under test shows.
namespace CatalogueRows {

// True when the statement ran.
bool Exec(const QString& sql, const QVariantList& values = {});

// The id of the row the statement inserted; -1 when it failed.
qint64 InsertId(const QString& sql, const QVariantList& values = {});

// The first column of the first row; an invalid value when the statement
// failed or gave no row.
QVariant Value(const QString& sql, const QVariantList& values = {});

// The first column of the first row as a number; -1 when the statement
// failed or gave no row.
int Count(const QString& sql, const QVariantList& values = {});

// For a query, the first column of its first row as a number (0 when it gave
// no row); for any other statement, the id of the row it inserted. -1 when
// the statement failed.
int Run(const QString& sql, const QVariantList& values = {});

} // namespace CatalogueRows
