#include "PathGuard.h"

#include <QDir>

namespace {

// An absolute path needs no working folder (asking for it costs a system call per check).
QString absoluteClean(const QString& path) {
    if (path.startsWith(QLatin1Char('/'))) {
        return QDir::cleanPath(path);
    }
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

bool strictlyBelow(const QString& folder, const QString& path) {
    const QString base = absoluteClean(folder);
    const QString candidate = absoluteClean(path);
    // Only the root ends with "/" after cleaning.
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    return candidate.size() > prefix.size() && candidate.startsWith(prefix);
}

QString backslashesAsSeparators(QString text) {
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return text;
}

} // namespace

namespace PathGuard {

bool IsInside(const QString& folder, const QString& path) {
    if (folder.isEmpty() || path.isEmpty() || folder.contains(QChar(0)) ||
        path.contains(QChar(0))) {
        return false;
    }
    return strictlyBelow(folder, path) &&
           strictlyBelow(backslashesAsSeparators(folder), backslashesAsSeparators(path));
}

QString ResolveInside(const QString& folder, const QString& relative, bool* ok) {
    if (ok) {
        *ok = false;
    }
    if (folder.isEmpty() || relative.contains(QChar(0))) {
        return {};
    }
    const QString candidate = QDir::cleanPath(absoluteClean(folder) + QLatin1Char('/') +
                                              backslashesAsSeparators(relative));
    if (!IsInside(folder, candidate)) {
        return {};
    }
    if (ok) {
        *ok = true;
    }
    return candidate;
}

} // namespace PathGuard
