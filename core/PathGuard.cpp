#include "PathGuard.h"

#include <QDir>

namespace {

// The components of a path once "." and ".." are taken away; ".." at the root
// stays at the root. QDir::cleanPath cannot be trusted with this: it keeps
// "/.." and the ".." after a leading "//" as they stand.
QStringList components(const QString& path) {
    QStringList parts;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".")) {
            continue;
        }
        if (part == QLatin1String("..")) {
            if (!parts.isEmpty()) {
                parts.removeLast();
            }
            continue;
        }
        parts.append(part);
    }
    return parts;
}

// An absolute path needs no working folder (asking for it costs a system call per check).
QStringList absoluteComponents(const QString& path) {
    if (path.startsWith(QLatin1Char('/'))) {
        return components(path);
    }
    return components(QDir::currentPath() + QLatin1Char('/') + path);
}

QString joined(const QStringList& parts) {
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

// Compared component by component: no text prefix can make a sibling
// (".../ex2" beside ".../ex") or the folder itself count as inside.
bool strictlyBelow(const QString& folder, const QString& path) {
    const QStringList base = absoluteComponents(folder);
    const QStringList candidate = absoluteComponents(path);
    if (candidate.size() <= base.size()) {
        return false;
    }
    for (qsizetype i = 0; i < base.size(); ++i) {
        if (candidate.at(i) != base.at(i)) {
            return false;
        }
    }
    return true;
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
    const QString candidate = joined(components(
        joined(absoluteComponents(folder)) + QLatin1Char('/') + backslashesAsSeparators(relative)));
    if (!IsInside(folder, candidate)) {
        return {};
    }
    if (ok) {
        *ok = true;
    }
    return candidate;
}

} // namespace PathGuard
