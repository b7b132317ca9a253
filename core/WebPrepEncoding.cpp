#include "WebPrepEncoding.h"

#include "EncodedWords.h"

namespace WebPrepModule {

namespace {

// The numeric test of a uuencode mode: blanks around it, a sign, digits with at most one
// decimal point, and an exponent are accepted.
bool ReadsAsNumber(const QString& text) {
    const QString t = text.trimmed();
    qsizetype i = 0;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
        ++i;
    }
    bool digits = false;
    bool point = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c.isDigit() && c.unicode() < 128) {
            digits = true;
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!digits) {
        return false;
    }
    if (i < t.size() && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
        ++i;
        if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
            ++i;
        }
        bool exponentDigits = false;
        while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) {
            exponentDigits = true;
            ++i;
        }
        if (!exponentDigits) {
            return false;
        }
    }
    return i == t.size();
}

// Longest name kept, in UTF-8 bytes, well inside the file system's limit of 255 so that a
// caller can still make the name unique.
constexpr qsizetype kMaxNameBytes = 200;

} // namespace

QString SafeBaseName(const QString& name) {
    // The name as its poster wrote it, before anything is cut: a decoded "/" is cut too.
    QString base = UseNetModule::DecodeHeaderWords(name);
    const qsizetype slash =
        qMax(base.lastIndexOf(QLatin1Char('/')), base.lastIndexOf(QLatin1Char('\\')));
    if (slash >= 0) {
        base = base.mid(slash + 1);
    }
    QString clean;
    clean.reserve(base.size());
    for (const QChar c : std::as_const(base)) {
        // Format characters (a right-to-left override, zero-width marks) would make the
        // name read otherwise than it is: "holiday\u202Egpj.exe" shows as "holidayexe.jpg".
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F && c.category() != QChar::Other_Control &&
            c.category() != QChar::Other_Format) {
            clean += c;
        }
    }
    while (clean.contains(QLatin1String(".."))) {
        clean.replace(QLatin1String(".."), QLatin1String("."));
    }
    if (clean == QLatin1String(".")) {
        clean.clear();
    }
    if (clean.toUtf8().size() > kMaxNameBytes) {
        // Shorten the stem and keep a short extension.
        const qsizetype dot = clean.lastIndexOf(QLatin1Char('.'));
        QString extension;
        if (dot > 0 && clean.size() - dot <= 16) {
            extension = clean.mid(dot);
            clean.truncate(dot);
        }
        while (!clean.isEmpty() &&
               clean.toUtf8().size() + extension.toUtf8().size() > kMaxNameBytes) {
            clean.chop(clean.size() >= 2 && clean.back().isLowSurrogate() ? 2 : 1);
        }
        // A stem cut just after one of its dots would meet the extension's dot.
        while (clean.endsWith(QLatin1Char('.')) && extension.startsWith(QLatin1Char('.'))) {
            clean.chop(1);
        }
        clean += extension;
        if (clean == QLatin1String(".") || clean == QLatin1String("..")) {
            clean.clear();
        }
    }
    return clean;
}

namespace {

const char* const kDayNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char* const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool IsPlainAlphanumeric(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

QString EncodeQueryText(const QString& text) {
    if (text.isEmpty()) {
        return {};
    }
    static const char kHex[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QString result;
    result.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        if (IsPlainAlphanumeric(c) || c == '+') {
            result += QLatin1Char(c);
        } else if (c == ' ') {
            result += QLatin1Char('+');
        } else {
            const auto byte = static_cast<unsigned char>(c);
            result += QLatin1Char('%');
            result += QLatin1Char(kHex[byte >> 4]);
            result += QLatin1Char(kHex[byte & 0x0F]);
        }
    }
    return result;
}

QString FormatHTTPDate(const QDate& date, const QString& timeText) {
    if (!date.isValid()) {
        return {};
    }
    return QStringLiteral("%1, %2 %3 %4 ")
               .arg(QLatin1String(kDayNames[date.dayOfWeek() - 1]))
               .arg(date.day(), 2, 10, QLatin1Char('0'))
               .arg(QLatin1String(kMonthNames[date.month() - 1]))
               .arg(date.year()) +
           timeText;
}

QString FormatHTTPDate(const QDateTime& date, const QString& timeText) {
    return FormatHTTPDate(date.date(), timeText);
}

qint64 GetContentLength(const QString& headerText) {
    const qsizetype field =
        headerText.indexOf(QLatin1String("content-length"), 0, Qt::CaseInsensitive);
    if (field < 0) {
        return 0;
    }
    const qsizetype lineFeed = headerText.indexOf(QLatin1Char('\n'), field);
    if (lineFeed < 0) {
        return 0;
    }
    // The name, its colon and one space are passed over.
    const qsizetype valueStart = field + 16;
    if (lineFeed < valueStart) {
        return 0;
    }
    bool ok = false;
    const qint64 value =
        headerText.mid(valueStart, lineFeed - valueStart).trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

QString FindUUEncodedName(const QString& articleText, qint32& position) {
    const QChar space = QLatin1Char(' ');
    qsizetype from = 0;
    for (;;) {
        const qsizetype begin =
            articleText.indexOf(QLatin1String("begin"), from, Qt::CaseInsensitive);
        if (begin < 0) {
            return {};
        }
        const qsizetype firstSpace = articleText.indexOf(space, begin);
        if (firstSpace < 0) {
            return {};
        }
        from = firstSpace + 1;
        const qsizetype secondSpace = articleText.indexOf(space, firstSpace + 1);
        if (secondSpace < 0) {
            continue;
        }
        if (!ReadsAsNumber(articleText.mid(firstSpace, secondSpace - firstSpace))) {
            continue;
        }
        position = qint32(begin + 1);
        const qsizetype lineFeed = articleText.indexOf(QLatin1Char('\n'), secondSpace);
        if (lineFeed < 0) {
            return {};
        }
        QString name = articleText.mid(secondSpace + 1, lineFeed - secondSpace - 1);
        if (name.endsWith(QLatin1Char('\r'))) {
            name.chop(1);
        }
        if (name.startsWith(QLatin1Char('"'))) {
            name.remove(0, 1);
        }
        if (name.endsWith(QLatin1Char('"'))) {
            name.chop(1);
        }
        name.replace(space, QLatin1Char('_'));
        return SafeBaseName(name);
    }
}

bool IsLeapYear(qint32 year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

} // namespace WebPrepModule
