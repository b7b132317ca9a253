/*
 * Formats run times, tests addresses, takes extensions off paths, replaces text and deletes files
 * in one batch. The public routines do not call one another; two local helpers serve them, one
 * padding the fields of a time, the other reading the first three parts of an address. Nothing is
 * kept between calls, and a text that does not fit gives false or an empty string.
 */
#include "WebPrepText.h"

#include "CSHFileOp.h"

namespace WebPrepModule {

namespace {

// Two digits at least; hours of 100 or more keep every digit.
QString TwoDigits(qint32 value) {
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

// The general number parse of an address part: blanks around it and a sign are accepted.
bool ReadPart(const QString& part, double* value) {
    const QString text = part.trimmed();
    if (text.isEmpty()) {
        return false;
    }
    int i = 0;
    if (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')) {
        ++i;
    }
    bool digits = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits = true;
        } else if (c == QLatin1Char('e') || c == QLatin1Char('E')) {
            break; // an exponent, checked by toDouble below
        } else {
            return false;
        }
    }
    if (!digits) {
        return false;
    }
    bool ok = false;
    *value = text.toDouble(&ok);
    return ok;
}

} // namespace

QString FormatElapsedTime(qint32 tenths) {
    qint32 t = tenths;
    qint32 hours = 0;
    qint32 minutes = 0;
    qint32 seconds = 0;
    // Each step takes its whole units off t for the next: 37259 tenths give 1 hour, then 1259
    // leave 2 minutes, then 59 leave 5 seconds, "01:02:05". A negative time passes none of the
    // tests, so the fields stay 0.
    if (t >= 36000) {
        hours = t / 36000;
        t -= hours * 36000;
    }
    if (t >= 600) {
        minutes = t / 600;
        t -= minutes * 600;
    }
    if (t > 0) {
        seconds = t / 10;
    }
    return TwoDigits(hours) + QLatin1Char(':') + TwoDigits(minutes) + QLatin1Char(':') +
           TwoDigits(seconds);
}

bool IsIPAddress(const QString& entry) {
    qsizetype previousDot = -1;
    for (int part = 0; part < 3; ++part) {
        const qsizetype dot = entry.indexOf(QLatin1Char('.'), previousDot + 1);
        if (dot < 0) {
            return false;
        }
        double value = 0;
        if (!ReadPart(entry.mid(previousDot + 1, dot - previousDot - 1), &value) || value > 255) {
            return false;
        }
        previousDot = dot;
    }
    // The last part is read by hand because a path may follow it. At most three digits are taken,
    // so "1.2.3.4567" stops at the "7" and fails the final test.
    qsizetype i = previousDot + 1;
    QString digits;
    while (i < entry.size() && digits.size() < 3 && entry[i] >= QLatin1Char('0') &&
           entry[i] <= QLatin1Char('9')) {
        digits += entry[i];
        ++i;
    }
    if (digits.isEmpty() || digits.toInt() > 255) {
        return false;
    }
    return i == entry.size() || entry[i] == QLatin1Char('/');
}

QString GetExtensionAfterFirstDot(const QString& name) {
    const qsizetype nameStart = name.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = name.indexOf(QLatin1Char('.'), nameStart);
    if (dot < 0) {
        return {};
    }
    return name.mid(dot + 1);
}

QString GetFileType(const QString& path) {
    const qsizetype nameStart = path.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // Without any dot the index is -1, below every possible nameStart, so one comparison covers
    // both cases.
    return dot < nameStart ? QString() : path.mid(dot + 1);
}

void DeleteFileList(const QStringList& paths) {
    if (paths.isEmpty()) {
        return;
    }
    CSHFileOp op;
    op.IncludeDirectories = true;
    op.SilentMode = true;
    op.ConfirmOperation = false;
    for (const QString& path : paths) {
        op.AddSourceFile(path);
    }
    op.DeleteFiles();
}

QString ReplaceText(const QString& text, const QString& find, const QString& replacement,
                    int compareMode) {
    // An empty find text would match without moving forward, and the loop below would never end.
    if (find.isEmpty()) {
        return text;
    }
    const Qt::CaseSensitivity cs =
        compareMode == TextCompare ? Qt::CaseInsensitive : Qt::CaseSensitive;
    qsizetype hit = text.indexOf(find, 0, cs);
    if (hit < 0) {
        return text;
    }
    QString result;
    result.reserve(text.size());
    qsizetype from = 0;
    while (hit >= 0) {
        result += QStringView(text).mid(from, hit - from);
        result += replacement;
        // The search resumes in the original text behind the match: "aa" to "b" turns "aaa" into
        // "ba".
        from = hit + find.size();
        hit = text.indexOf(find, from, cs);
    }
    result += QStringView(text).mid(from);
    return result;
}

} // namespace WebPrepModule
