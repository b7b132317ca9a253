/*
 * Checks a saved site for broken links by walking its folder tree. Unresolved scans each page it
 * can open, gets the link values from LinkValues, drops those with a scheme or host and bare
 * fragments, and tests the rest against the disk. A link that leads to no regular file becomes one
 * line of the sorted result.
 */
#include "MirrorLinks.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace MirrorLinks {

QStringList LinkValues(const QString& pageText) {
    static const QRegularExpression attribute(
        QStringLiteral(
            "\\b(?:href|src|background)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\"'\\s>]*))"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    auto it = attribute.globalMatch(pageText);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // Only the group for the quoting style found takes part in a match; the others have a
        // start of -1. Testing the start, not the text, keeps an empty value such as href="".
        for (int group = 1; group <= 3; ++group) {
            if (match.capturedStart(group) >= 0) {
                out.append(match.captured(group));
                break;
            }
        }
    }
    return out;
}

QStringList Unresolved(const QString& mirrorFolder, int* pages) {
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    QStringList missing;
    int count = 0;
    const QString root = QDir::cleanPath(mirrorFolder);
    QDirIterator it(root, {"*.html", "*.htm", "*.HTML"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString page = it.next();
        ++count;
        QFile file(page);
        if (!file.open(QIODevice::ReadOnly)) {
            missing.append(page.mid(root.size()) + QStringLiteral(" <unreadable>"));
            continue;
        }
        // Latin-1 maps each byte to one character, so toLatin1 below gives back the page's own
        // bytes whatever its encoding.
        const QString text = QString::fromLatin1(file.readAll());
        const QDir folder = QFileInfo(page).dir();
        for (const QString& value : LinkValues(text)) {
            if (value.startsWith(u'#') || value.startsWith(QStringLiteral("//")) ||
                scheme.match(value).hasMatch()) {
                continue;
            }
            // Cutting comes before decoding, so an escaped # stays in the name:
            // "a%23b.htm?x=1#top" becomes "a%23b.htm", then "a#b.htm".
            const QString path = value.section(u'#', 0, 0).section(u'?', 0, 0);
            // The page's bytes, escapes decoded, are the file name's bytes.
            const QString name =
                QFile::decodeName(QByteArray::fromPercentEncoding(path.toLatin1()));
            const QFileInfo target(QDir::cleanPath(folder.absoluteFilePath(name)));
            if (!target.isFile()) {
                missing.append(page.mid(root.size()) + u' ' + value);
            }
        }
    }
    // Directory iteration promises no order.
    missing.sort();
    if (pages) {
        *pages = count;
    }
    return missing;
}

} // namespace MirrorLinks
