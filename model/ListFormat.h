#pragma once
#include <QDateTime>
#include <QString>

// How counts and dates appear in the program's lists.

// Digits grouped in threes with the system's thousands separator; 0 gives
// the empty text.
QString FormatListNumber(qint64 value);

// The system's short date, followed by its time of day (with seconds) when
// that is not midnight; an invalid date-time gives the empty text.
QString FormatGeneralDate(const QDateTime& value);
