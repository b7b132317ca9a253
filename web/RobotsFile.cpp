#include "RobotsFile.h"

#include <QFile>

#include "WebPrepUrl.h"

namespace {

const QString kUserAgent = QStringLiteral("USER-AGENT:");
const QString kDisallow = QStringLiteral("DISALLOW:");

qsizetype lineEndAfter(const QString& text, qsizetype from) {
    const qsizetype end = text.indexOf(QLatin1Char('\n'), from);
    return end < 0 ? text.size() : end;
}

// A field counts only where it opens its line (blanks before it allowed), so
// a commented-out field is not read.
bool opensLine(const QString& text, qsizetype at) {
    for (qsizetype i = at - 1; i >= 0; --i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\n')) {
            return true;
        }
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t')) {
            return false;
        }
    }
    return true;
}

// The value of a field: from after its name to the end of its line, less a
// comment and surrounding blanks (a CR before the LF included).
QString fieldValue(const QString& text, qsizetype valueStart) {
    QString value = text.mid(valueStart, lineEndAfter(text, valueStart) - valueStart);
    const qsizetype hash = value.indexOf(QLatin1Char('#'));
    if (hash >= 0) {
        value.truncate(hash);
    }
    return value.trimmed();
}

// The next occurrence of a field name that opens its line, from `from` on.
qsizetype findField(const QString& upper, const QString& name, qsizetype from) {
    qsizetype at = upper.indexOf(name, from);
    while (at >= 0 && !opensLine(upper, at)) {
        at = upper.indexOf(name, at + name.size());
    }
    return at;
}

} // namespace

namespace RobotsFile {

QStringList ParseRobotEntries(const QByteArray& bytes) {
    QStringList entries;
    const QString text = QString::fromLatin1(bytes);
    const QString upper = text.toUpper();

    // The first User-agent line that names "*" opens the record.
    qsizetype open = findField(upper, kUserAgent, 0);
    while (open >= 0 && !fieldValue(text, open + kUserAgent.size()).contains(QLatin1Char('*'))) {
        open = findField(upper, kUserAgent, open + kUserAgent.size());
    }
    if (open < 0) {
        return entries;
    }
    qsizetype recordEnd = findField(upper, kUserAgent, open + kUserAgent.size());
    if (recordEnd < 0) {
        recordEnd = text.size();
    }

    qsizetype at = findField(upper, kDisallow, open + kUserAgent.size());
    while (at >= 0 && at < recordEnd) {
        const QString value = fieldValue(text, at + kDisallow.size());
        const qsizetype slash = value.indexOf(QLatin1Char('/'));
        if (slash >= 0) {
            entries.append(value.mid(slash));
        }
        at = findField(upper, kDisallow, at + kDisallow.size());
    }
    return entries;
}

QStringList ReadRobotFile(const QString& path) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return ParseRobotEntries(file.readAll());
}

QStringList ProcessRobotFile(const QString& siteName) {
    if (siteName.isEmpty()) {
        return {};
    }
    return ReadRobotFile(WebPrepModule::SiteMirrorFolder(siteName) + QStringLiteral("/robots.txt"));
}

bool IsExcluded(const QString& sitePath, const QStringList& entries) {
    for (const QString& entry : entries) {
        if (!entry.isEmpty() && sitePath.startsWith(entry, Qt::CaseSensitive)) {
            return true;
        }
    }
    return false;
}

} // namespace RobotsFile
