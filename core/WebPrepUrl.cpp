#include "WebPrepUrl.h"

#include <QDir>
#include <QHostAddress>
#include <QStringDecoder>

#include "AppFolder.h"
#include "PathGuard.h"

namespace {

const QString kScheme = QStringLiteral("HTTP://");
const QString kSecureScheme = QStringLiteral("HTTPS://");

bool startsWithScheme(const QString& text) {
    return text.startsWith(kScheme, Qt::CaseInsensitive);
}

// The length of a leading "HTTP://" or "HTTPS://" (any case); 0 without one.
qsizetype leadingSchemeLength(const QString& text) {
    if (startsWithScheme(text)) {
        return kScheme.size();
    }
    return text.startsWith(kSecureScheme, Qt::CaseInsensitive) ? kSecureScheme.size() : 0;
}

// Where the host of a URL or host text begins: after "HTTP://" when that is
// anywhere in it (the rule of the label has always read it so), after a
// leading "HTTPS://", else at the start.
qsizetype labelScanStart(const QString& text) {
    if (text.contains(kScheme, Qt::CaseInsensitive)) {
        return kScheme.size();
    }
    return text.startsWith(kSecureScheme, Qt::CaseInsensitive) ? kSecureScheme.size() : 0;
}

// Where an empty text is looked for, it is found at the start of any text that
// is not itself empty.
qsizetype findText(const QString& text, const QString& what) {
    if (what.isEmpty()) {
        return text.isEmpty() ? -1 : 0;
    }
    return text.indexOf(what);
}

// The data folder with a final "/": a local path that begins with it is one of
// the program's own files.
QString dataFolderPrefix() {
    return WebPrepModule::ToForwardSlashes(AppFolderPath()) + u'/';
}

int hexValue(QChar c) {
    if (c >= u'0' && c <= u'9') {
        return c.unicode() - u'0';
    }
    if (c >= u'a' && c <= u'f') {
        return c.unicode() - u'a' + 10;
    }
    if (c >= u'A' && c <= u'F') {
        return c.unicode() - u'A' + 10;
    }
    return -1;
}

// A byte that an escape may not turn into a name character: a separator or a
// control character. A "?" may: a link written to the name escapes it again.
bool keptEscaped(int byte) {
    return byte < 0x20 || byte == 0x7F || byte == '/' || byte == '\\';
}

bool isDigits(QStringView text) {
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') {
            return false;
        }
    }
    return !text.isEmpty();
}

// Four decimal parts of at most three digits, none above 255. The text is
// taken as written: a part with a leading zero may mean another number to a
// resolver, so no spelling is turned into another.
bool isDottedQuad(QStringView text) {
    int parts = 0;
    for (const QStringView part : text.split(u'.')) {
        if (++parts > 4 || part.size() > 3 || !isDigits(part) || part.toInt() > 255) {
            return false;
        }
    }
    return parts == 4;
}

// The site label of a host given by its address ("1.2.3.4", "[::1]", each
// with or without a port), in *label; false for any other text. An address
// has no domain that several hosts share, so every address is a site of its
// own, and so is every port on it but 80: IPv4 as written, IPv6 in its
// canonical form with "-" for ":" (a "0" put before a leading "-"), then "_"
// and the port. No two addresses share a label, each is a plain folder name,
// and an IPv4 label holds dots, which no label of a host name does.
bool addressLabel(QStringView host, QString* label) {
    QStringView address = host;
    QStringView port;
    bool v6 = false;
    if (host.startsWith(u'[')) {
        const qsizetype close = host.indexOf(u']');
        if (close < 0) {
            return false;
        }
        address = host.mid(1, close - 1);
        const QStringView rest = host.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(u':')) {
            return false;
        }
        port = rest.mid(1);
        v6 = true;
    } else {
        const qsizetype colon = host.indexOf(u':');
        if (colon >= 0) {
            address = host.left(colon);
            port = host.mid(colon + 1);
        }
    }
    if (!port.isEmpty() && (!isDigits(port) || port.size() > 5 || port.toInt() < 1 ||
                            port.toInt() > 65535)) {
        return false;
    }
    QString name;
    if (v6) {
        // A zone ("%eth0") names an interface of this computer, not a site.
        const QHostAddress parsed(address.toString());
        if (address.contains(u'%') || parsed.protocol() != QAbstractSocket::IPv6Protocol) {
            return false;
        }
        name = parsed.toString().toLower().replace(u':', u'-');
        if (name.startsWith(u'-')) {
            name.prepend(u'0');
        }
    } else if (isDottedQuad(address)) {
        name = address.toString();
    } else {
        return false;
    }
    if (!port.isEmpty() && port.toInt() != 80) {
        name += u'_' + QString::number(port.toInt());
    }
    *label = name;
    return true;
}

} // namespace

namespace WebPrepModule {

QString GetSiteName(const QString& urlOrHost) {
    QString text = urlOrHost;
    const qsizetype scanStart = labelScanStart(text);
    const qsizetype slash = text.indexOf(u'/', scanStart);
    if (slash >= 0) {
        text.truncate(slash);
    }
    const qsizetype backslash = text.indexOf(u'\\');
    if (backslash >= 0) {
        text.truncate(backslash);
    }
    // The label rule below is one of host names: an address has no second
    // label, and would give one number to many sites.
    QString address;
    if (addressLabel(QStringView(text).mid(leadingSchemeLength(text)), &address)) {
        return address;
    }
    const qsizetype firstDot = text.indexOf(u'.');
    if (firstDot < 0) {
        return {};
    }
    const qsizetype secondDot = text.indexOf(u'.', firstDot + 1);
    if (secondDot >= 0) {
        return text.mid(firstDot + 1, secondDot - firstDot - 1);
    }
    if (text.contains(kScheme, Qt::CaseInsensitive)) {
        text = text.mid(7);
    } else {
        text = text.mid(leadingSchemeLength(text));
    }
    const qsizetype dot = text.indexOf(u'.');
    return dot < 0 ? QString() : text.left(dot);
}

QString GetHostName(const QString& url) {
    const QString text = url.mid(leadingSchemeLength(url));
    const qsizetype slash = text.indexOf(u'/');
    return slash >= 0 ? text.left(slash) : text;
}

QString GetURLPath(const QString& url) {
    const QString text = url.mid(leadingSchemeLength(url));
    const qsizetype slash = text.indexOf(u'/');
    QString path = slash >= 0 ? text.mid(slash + 1) : QString();
    if (path.isEmpty()) {
        path = QStringLiteral("/");
    }
    if (!path.startsWith(u'/')) {
        path.prepend(u'/');
    }
    return path;
}

QString GetURLScheme(const QString& url) {
    return url.startsWith(kSecureScheme, Qt::CaseInsensitive) ? QStringLiteral("https")
                                                              : QStringLiteral("http");
}

QString GetURLFolder(const QString& url) {
    const qsizetype slash = url.lastIndexOf(u'/');
    return slash >= 0 ? url.left(slash) : url;
}

QString GetTextAfterLastSlash(const QString& text) {
    const qsizetype slash = text.lastIndexOf(u'/');
    return slash >= 0 ? text.mid(slash + 1) : QString();
}

QString GetURLExtension(const QString& text) {
    return GetURLExtension(text, nullptr);
}

QString DataFolderPrefix() {
    return dataFolderPrefix();
}

QString GetURLExtension(const QString& text, const QString* dataFolder) {
    // Every rule below takes the extension after a dot.
    if (!text.contains(u'.')) {
        return {};
    }
    const bool hasSlash = text.contains(u'/');
    if (!hasSlash && text.contains(u'.')) {
        return text.mid(text.indexOf(u'.') + 1);
    }
    // A local path of the program's own counts as one written with a drive
    // letter: only its file name is looked at, so a dot in the data folder's
    // path (~/.local) never makes an extension.
    const bool localPath =
        text.startsWith(u'/') && text.startsWith(dataFolder ? *dataFolder : dataFolderPrefix());
    if ((text.contains(u':') && !text.contains(QStringLiteral("http:\\\\"), Qt::CaseInsensitive)) ||
        localPath) {
        const QString segment = GetTextAfterLastSlash(u'/' + ToForwardSlashes(text));
        const qsizetype dot = segment.lastIndexOf(u'.');
        return dot >= 0 ? segment.mid(dot + 1) : QString();
    }
    const QString host = GetHostName(text);
    const qsizetype hostAt = findText(text, host);
    if (hostAt < 0) {
        return {};
    }
    // The character right after the host (normally "/") is passed over.
    const qsizetype tailAt = hostAt + host.size() + 1;
    if (tailAt >= text.size()) {
        return {};
    }
    const QString tail = text.mid(tailAt);
    const qsizetype dot = tail.lastIndexOf(u'.');
    return dot >= 0 ? tail.mid(dot + 1) : QString();
}

QString WithoutQuery(const QString& link) {
    qsizetype end = link.size();
    for (const QChar stop : {QChar(u'?'), QChar(u'#')}) {
        const qsizetype at = link.indexOf(stop);
        if (at >= 0 && at < end) {
            end = at;
        }
    }
    return end == link.size() ? link : link.left(end);
}

QString GetURLFileType(const QString& url) {
    return GetURLExtension(WithoutQuery(url));
}

QString GetURLFileType(const QString& url, const QString* dataFolder) {
    return GetURLExtension(WithoutQuery(url), dataFolder);
}

QString GetSubFolderPath(const QString& localPagePath) {
    QString path = ToForwardSlashes(localPagePath);
    // The page's folder starts at the 4th separator of a path whose program
    // folder lies one level below a drive root (C:/P/WebPages/site/). Within
    // the data folder the data folder stands for C:/P/, whatever its depth.
    int folderSeparator = 4;
    const QString dataFolder = dataFolderPrefix();
    if (path.startsWith(dataFolder)) {
        path = path.mid(dataFolder.size());
        folderSeparator = 2;
    }
    int count = 0;
    qsizetype nth = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (path.at(i) == u'/') {
            ++count;
            if (count == folderSeparator) {
                nth = i;
            }
            last = i;
        }
    }
    if (count < folderSeparator + 1) {
        return {};
    }
    return path.mid(nth, last - nth + 1);
}

QString GoUpLevels(const QString& sitePath, quint8 levels) {
    QString path = sitePath;
    if (path.endsWith(u'/')) {
        path.chop(1);
    }
    qsizetype found = -1;
    int count = 0;
    qsizetype from = path.size() - 1;
    while (from >= 0) {
        const qsizetype slash = path.lastIndexOf(u'/', from);
        if (slash < 0) {
            break;
        }
        found = slash;
        ++count;
        if (count == levels) {
            break;
        }
        from = slash - 1;
    }
    return found >= 0 ? path.left(found + 1) : path;
}

QString GetPathAfter(const QString& url, const QString& host) {
    if (url.count(u'/') < 2) {
        return QStringLiteral("/");
    }
    const qsizetype hostAt = findText(url, host);
    return hostAt >= 0 ? url.mid(hostAt + host.size()) : QString();
}

quint8 CountLinkLevels(const QString& sitePath) {
    if (sitePath == u"/") {
        return 1;
    }
    int count = 1;
    qsizetype segmentStart = 0;
    for (qsizetype i = 0; i < sitePath.size(); ++i) {
        if (sitePath.at(i) == u'/') {
            if (QStringView(sitePath).mid(segmentStart, i - segmentStart) != u"..") {
                ++count;
            }
            segmentStart = i + 1;
        }
    }
    QString path = sitePath;
    const qsizetype lastSlash = path.lastIndexOf(u'/');
    if (!GetURLExtension(path.mid(lastSlash + 1)).isEmpty()) {
        --count;
        if (lastSlash >= 0) {
            path.truncate(lastSlash);
        }
    }
    if (path.endsWith(u'/')) {
        --count;
    }
    return (count < 0 || count > 255) ? quint8(0) : quint8(count);
}

quint8 CountParentRefs(const QString& link) {
    int count = 0;
    for (qsizetype at = link.indexOf(QStringLiteral("..")); at >= 0;
         at = link.indexOf(QStringLiteral(".."), at + 1)) {
        ++count;
    }
    return count > 255 ? quint8(0) : quint8(count);
}

QString ToForwardSlashes(const QString& text) {
    QString result = text;
    result.replace(u'\\', u'/');
    return result;
}

QString ToBackslashes(const QString& text) {
    QString result = text;
    result.replace(u'/', u'\\');
    return result;
}

QString ReverseString(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        result.append(text.at(i));
    }
    return result;
}

QString StripLocalSiteRoot(const QString& siteLabel, const QString& localPath) {
    // Cut only at the folder's boundary: the label "ex" must not take "ex" off
    // ".../WebPages/example/".
    const QString root = AppFolder() + QStringLiteral("/WebPages/") + siteLabel;
    if (siteLabel.isEmpty() || !localPath.startsWith(root) ||
        (localPath.size() > root.size() && localPath.at(root.size()) != u'/')) {
        return localPath;
    }
    return localPath.mid(root.size());
}

bool IsHTMLExtension(const QString& extension) {
    return extension == u"HTML" || extension == u"HTM" || extension == u"ASP" ||
           extension == u"SHTML" || extension.isEmpty();
}

QString DecodeSitePath(const QString& sitePath) {
    if (!sitePath.contains(u'%')) {
        // Nothing to decode; bytes above ASCII still read as UTF-8 when they
        // are valid UTF-8.
        bool plain = true;
        for (const QChar c : sitePath) {
            if (c.unicode() > 0x7F) {
                plain = false;
                break;
            }
        }
        if (plain) {
            return sitePath;
        }
    }
    // Runs of bytes (escapes and characters up to U+00FF) are decoded as
    // UTF-8 when valid, as Latin-1 otherwise; wider characters stand apart.
    QString result;
    result.reserve(sitePath.size());
    QByteArray bytes;
    // For the Latin-1 reading: the bytes' characters, escapes of control
    // bytes above 0x7F kept as written.
    QString latin;
    const auto flush = [&] {
        if (bytes.isEmpty()) {
            return;
        }
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = utf8.decode(bytes);
        bool usable = !utf8.hasError();
        for (const QChar c : decoded) {
            if (c.unicode() >= 0x80 && c.unicode() <= 0x9F) {
                usable = false; // a C1 control character
            }
        }
        result += usable ? decoded : latin;
        bytes.clear();
        latin.clear();
    };
    for (qsizetype i = 0; i < sitePath.size(); ++i) {
        const QChar c = sitePath.at(i);
        if (c == u'%' && i + 2 < sitePath.size() && hexValue(sitePath.at(i + 1)) >= 0 &&
            hexValue(sitePath.at(i + 2)) >= 0) {
            const int byte = hexValue(sitePath.at(i + 1)) * 16 + hexValue(sitePath.at(i + 2));
            if (keptEscaped(byte)) {
                flush();
                result += sitePath.mid(i, 3);
            } else {
                bytes.append(char(byte));
                latin += (byte >= 0x80 && byte <= 0x9F) ? sitePath.mid(i, 3) : QString(QChar(byte));
            }
            i += 2;
        } else if (c.unicode() <= 0xFF) {
            bytes.append(char(c.unicode()));
            latin += c;
        } else {
            flush();
            result += c;
        }
    }
    flush();
    return result;
}

QString EncodeLocalLink(const QString& localName) {
    static const char hex[] = "0123456789ABCDEF";
    QString result;
    result.reserve(localName.size());
    const auto escape = [&](uchar byte) {
        result += u'%';
        result += QLatin1Char(hex[byte >> 4]);
        result += QLatin1Char(hex[byte & 15]);
    };
    for (qsizetype i = 0; i < localName.size(); ++i) {
        const QChar c = localName.at(i);
        const char16_t u = c.unicode();
        if (u > 0x7E) {
            // One character, a surrogate pair included, as its UTF-8 bytes.
            const qsizetype length = (c.isHighSurrogate() && i + 1 < localName.size() &&
                                      localName.at(i + 1).isLowSurrogate())
                                         ? 2
                                         : 1;
            for (const char byte : localName.mid(i, length).toUtf8()) {
                escape(uchar(byte));
            }
            i += length - 1;
        } else if (u == u' ' || u == u'"' || u == u'#' || u == u'%' || u == u'\'' || u == u'<' ||
                   u == u'>' || u == u'`' || u == u'?') {
            escape(uchar(u));
        } else {
            result += c;
        }
    }
    return result;
}

QString SiteMirrorFolder(const QString& siteLabel) {
    return AppFolder() + QStringLiteral("/WebPages/") + siteLabel;
}

QString SiteMirrorPath(const QString& siteLabel, const QString& rawSitePath, bool* ok) {
    const QString root = SiteMirrorFolder(siteLabel);
    const QString sitePath = DecodeSitePath(rawSitePath);
    if (!sitePath.contains(QChar(0))) {
        const QString cleanRoot = QDir::cleanPath(root);
        if (QDir::cleanPath(cleanRoot + u'/' + ToForwardSlashes(sitePath)) == cleanRoot) {
            // The site's root: the mirror folder itself.
            if (ok) {
                *ok = true;
            }
            return cleanRoot;
        }
    }
    return PathGuard::ResolveInside(root, sitePath, ok);
}

} // namespace WebPrepModule
