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

// An absolute path whose components need no cleaning: no empty one, none that
// is or begins with a dot (so no "." or ".."), no "\". Most paths a run checks
// are of this form, and for them the component test is a test of the text.
bool isPlainAbsolute(QStringView path) {
    return path.startsWith(u'/') && !path.contains(u"//") && !path.contains(u"/.") &&
           !path.contains(u'\\');
}

QString backslashesAsSeparators(QString text) {
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return text;
}

// A folder that is absolute and already clean (no "\", no NUL, no "."
// or ".." or empty component, no trailing "/"): the one most callers pass
// again and again, so the answer for the last one is kept.
bool isCleanAbsoluteFolder(const QString& folder) {
    thread_local QString lastClean;
    if (!lastClean.isEmpty() && folder == lastClean) {
        return true;
    }
    if (!folder.startsWith(QLatin1Char('/')) || folder.contains(QLatin1Char('\\')) ||
        folder.contains(QChar(0)) || joined(components(folder)) != folder) {
        return false;
    }
    lastClean = folder;
    return true;
}

// The relative part's non-empty components joined by "/", when none of them
// is "." or ".." and it holds no "\" or NUL (so that cleaning can only drop
// empty components); false otherwise.
bool plainRelative(QStringView relative, QString& out) {
    out.clear();
    out.reserve(relative.size());
    qsizetype start = 0;
    const qsizetype size = relative.size();
    while (start <= size) {
        qsizetype end = start;
        while (end < size && relative.at(end) != QLatin1Char('/')) {
            const QChar c = relative.at(end);
            if (c == QLatin1Char('\\') || c.unicode() == 0) {
                return false;
            }
            ++end;
        }
        const QStringView part = relative.mid(start, end - start);
        if (part == QLatin1String(".") || part == QLatin1String("..")) {
            return false;
        }
        if (!part.isEmpty()) {
            if (!out.isEmpty()) {
                out += QLatin1Char('/');
            }
            out += part;
        }
        start = end + 1;
    }
    return true;
}

} // namespace

namespace PathGuard {

bool IsInside(const QString& folder, const QString& path) {
    if (folder.isEmpty() || path.isEmpty() || folder.contains(QChar(0)) ||
        path.contains(QChar(0))) {
        return false;
    }
    if (isPlainAbsolute(folder) && isPlainAbsolute(path)) {
        QStringView base(folder);
        if (base.endsWith(u'/')) {
            base.chop(1);
        }
        return path.size() > base.size() + 1 && path.startsWith(base) &&
               path.at(base.size()) == u'/';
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
    // The common case, a plain site path below a clean folder, needs no
    // splitting of the folder: the result is the two joined.
    QString plain;
    if (isCleanAbsoluteFolder(folder) && plainRelative(relative, plain)) {
        if (plain.isEmpty()) {
            return {};
        }
        if (ok) {
            *ok = true;
        }
        return folder == QLatin1String("/") ? QLatin1Char('/') + plain
                                            : folder + QLatin1Char('/') + plain;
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
