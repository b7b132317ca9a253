#include "MirrorNames.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringList>

#include "PathGuard.h"

namespace MirrorNames {

QString FitName(const QString& name) {
    const QByteArray encoded = QFile::encodeName(name);
    if (encoded.size() <= kMaxNameBytes) {
        return name;
    }
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(8));
    QString extension;
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0 && name.size() - dot <= 16) {
        extension = name.mid(dot);
    }
    const qsizetype room = kMaxNameBytes - 1 - hash.size() - QFile::encodeName(extension).size();
    // The longest beginning that fits, taken whole characters at a time.
    QString head;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const qsizetype width = (name.at(i).isHighSurrogate() && i + 1 < name.size()) ? 2 : 1;
        const qsizetype size = QFile::encodeName(name.mid(i, width)).size();
        if (bytes + size > room) {
            break;
        }
        head += name.mid(i, width);
        bytes += size;
        i += width - 1;
    }
    return head + u'~' + hash + extension;
}

QString LocalPath(const QString& siteFolder, const QString& sitePath, bool* tooLong) {
    if (tooLong) {
        *tooLong = false;
    }
    const QString resolved = PathGuard::ResolveInside(siteFolder, sitePath);
    if (resolved.isEmpty()) {
        return {};
    }
    // A character takes at most three bytes of the file system's encoding (four for a pair):
    // names and paths shorter than a third of the limits need no closer look, and most do.
    qsizetype longest = 0;
    qsizetype run = 0;
    for (const QChar c : resolved) {
        run = c == u'/' ? 0 : run + 1;
        longest = qMax(longest, run);
    }
    QString path = resolved;
    if (longest * 3 > kMaxNameBytes) {
        QStringList names = resolved.split(u'/');
        for (QString& name : names) {
            name = FitName(name);
        }
        path = names.join(u'/');
    }
    if (path.size() * 3 > kMaxPathBytes && QFile::encodeName(path).size() > kMaxPathBytes) {
        if (tooLong) {
            *tooLong = true;
        }
        return {};
    }
    return path;
}

} // namespace MirrorNames
