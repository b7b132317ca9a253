#pragma once
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>

// How the project model reads the catalogue's columns. Every reader falls
// back to the field's initial value when a column is null or does not
// convert, so a damaged row still loads with what can be read.
namespace CatalogueValue {

// The zero date-time, 30 December 1899 at midnight: what an empty date
// column loads as.
QDateTime ZeroDateTime();

// A yes/no column: any non-zero number is true; null and text that is not a
// number are false.
bool Bool(const QVariant& value);

// A whole number; null or not a number gives the fallback.
qint64 Int(const QVariant& value, qint64 fallback = 0);

// Text; null gives the empty text.
QString Text(const QVariant& value);

// A date column held as 'YYYY-MM-DD' (a time after it is read as well);
// null, empty or unreadable gives the zero date-time.
QDateTime Date(const QVariant& value);

// A time column held as 'HH:MM:SS' (or 'HH:MM'); null, empty or unreadable
// gives a null QTime.
QTime Time(const QVariant& value);

} // namespace CatalogueValue
