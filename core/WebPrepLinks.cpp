#include "WebPrepLinks.h"

#include <QAbstractItemModel>
#include <QListWidget>

#include <algorithm>

#include "Catalogue.h"
#include "Events.h"
#include "UnresolvedLinkStore.h"
#include "WebPrepUrl.h"

namespace {

bool isBlank(QChar c) {
    return c == u' ' || c == u'\r' || c == u'\n';
}

// The value of an attribute, read from just after its "=": blanks passed over
// (at the latest to the line's next-to-last character), then one opening
// quote; the value ends before the nearest quote, apostrophe, ">" or space
// after its first character. A value with none of them after it runs to the
// end of the line.
QString attributeValue(const QString& line, qsizetype at) {
    const qsizetype length = line.size();
    while (at < length - 2 && isBlank(line.at(at))) {
        ++at;
    }
    if (at < length && (line.at(at) == u'"' || line.at(at) == u'\'')) {
        ++at;
    }
    if (at >= length) {
        return {};
    }
    qsizetype end = length;
    for (const QChar stop : {QChar(u'\''), QChar(u'"'), QChar(u'>'), QChar(u' ')}) {
        const qsizetype found = line.indexOf(stop, at + 1);
        if (found >= 0 && found < end) {
            end = found;
        }
    }
    return line.mid(at, end - at);
}

bool isAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Asked once per link or tag line of a routine's run: the window is kept
// responsive by a turn of the event loop at the first of them and every so
// many after, so that a page of a million links does not pay a million turns,
// and not when such a turn ran moments ago (the routines of one page follow
// one another within a millisecond). None while the caller holds a catalogue
// transaction (the page's links are registered with its rows).
class EventTurns {
public:
    void letEventsRun() {
        if (calls_++ % 64 == 0) {
            Events::DoEventsDue();
        }
    }

private:
    quint32 calls_ = 0;
};

// Finds a text in one line again and again from positions that only move
// forward, without searching the same stretch twice: an occurrence found is
// kept while the search position has not passed it, and a text that did not
// occur from one position does not occur from a later one. This keeps a scan
// of a long tag that repeats a name, with the attribute far away or missing,
// linear.
class ForwardFinder {
public:
    ForwardFinder(const QString& line, QStringView what, Qt::CaseSensitivity cs)
        : line_(line), what_(what), cs_(cs) {}

    qsizetype from(qsizetype at) {
        if (asked_ < 0 || at < asked_ || (found_ >= 0 && found_ < at)) {
            asked_ = at;
            found_ = line_.indexOf(what_, at, cs_);
        } else {
            asked_ = at;
        }
        return found_;
    }

private:
    const QString& line_;
    QStringView what_;
    Qt::CaseSensitivity cs_;
    qsizetype asked_ = -1;
    qsizetype found_ = -1;
};

// The attribute value rule over one line, its stop characters found with
// forward finders.
class ValueReader {
public:
    explicit ValueReader(const QString& line)
        : line_(line), apostrophe_(line, u"'", Qt::CaseSensitive),
          quote_(line, u"\"", Qt::CaseSensitive), greater_(line, u">", Qt::CaseSensitive),
          space_(line, u" ", Qt::CaseSensitive) {}

    // The value read from just after an "=" at `at`; *end (when given) is set
    // to the position the value ends before.
    QString read(qsizetype at, qsizetype* end = nullptr) {
        const qsizetype length = line_.size();
        while (at < length - 2 && isBlank(line_.at(at))) {
            ++at;
        }
        if (at < length && (line_.at(at) == u'"' || line_.at(at) == u'\'')) {
            ++at;
        }
        if (at >= length) {
            if (end) {
                *end = length;
            }
            return {};
        }
        qsizetype stop = length;
        for (ForwardFinder* finder : {&apostrophe_, &quote_, &greater_, &space_}) {
            const qsizetype found = finder->from(at + 1);
            if (found >= 0 && found < stop) {
                stop = found;
            }
        }
        if (end) {
            *end = stop;
        }
        return line_.mid(at, stop - at);
    }

private:
    const QString& line_;
    ForwardFinder apostrophe_;
    ForwardFinder quote_;
    ForwardFinder greater_;
    ForwardFinder space_;
};

bool isAscii(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Whether the link, upper-cased, reads "HTTP://" or "HTTPS://" and the host
// upper-cased. Plain letters keep their number when upper-cased, so a link of
// another length is told apart without building either text.
bool isHostAddress(const QString& link, const QString& host) {
    for (const QLatin1StringView scheme :
         {QLatin1StringView("HTTP://"), QLatin1StringView("HTTPS://")}) {
        if (isAscii(link) && isAscii(host)) {
            if (link.size() == host.size() + scheme.size() &&
                link.startsWith(scheme, Qt::CaseInsensitive) &&
                QStringView(link).mid(scheme.size()).compare(host, Qt::CaseInsensitive) == 0) {
                return true;
            }
        } else if (link.toUpper() == (QString(scheme) + host).toUpper()) {
            return true;
        }
    }
    return false;
}

} // namespace

namespace WebPrepModule {

bool IsAbsoluteLink(const QString& link) {
    if (link.startsWith(QStringLiteral("//"))) {
        return true;
    }
    if (link.isEmpty() || !isAsciiLetter(link.at(0))) {
        return false;
    }
    for (qsizetype i = 1; i < link.size(); ++i) {
        const QChar c = link.at(i);
        if (c == u':') {
            return true;
        }
        if (!isAsciiLetter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.') {
            return false;
        }
    }
    return false;
}

QString WithoutFragment(const QString& link) {
    const qsizetype hash = link.indexOf(u'#');
    return hash < 0 ? link : link.left(hash);
}

bool IsLinkOnSite(const QString& link, const QString& siteLabel) {
    if (!IsAbsoluteLink(link)) {
        return true;
    }
    const QString label =
        GetSiteName(link.startsWith(QStringLiteral("//")) ? QStringLiteral("http:") + link : link);
    if (label.isEmpty()) {
        return false;
    }
    return label.toUpper() == siteLabel.toUpper();
}

QString LinkOrigin(const QString& link, const QString& pageOrigin) {
    const qsizetype pageColon = pageOrigin.indexOf(u':');
    const QString pageScheme =
        pageColon > 0 ? pageOrigin.left(pageColon).toLower() : QStringLiteral("http");
    QString scheme;
    QString rest;
    if (link.startsWith(QStringLiteral("//"))) {
        scheme = pageScheme;
        rest = link.mid(2);
    } else if (link.startsWith(QLatin1StringView("HTTP://"), Qt::CaseInsensitive)) {
        scheme = QStringLiteral("http");
        rest = link.mid(7);
    } else if (link.startsWith(QLatin1StringView("HTTPS://"), Qt::CaseInsensitive)) {
        scheme = QStringLiteral("https");
        rest = link.mid(8);
    } else {
        return pageOrigin;
    }
    qsizetype end = rest.size();
    for (const QChar stop : {QChar(u'/'), QChar(u'?'), QChar(u'#')}) {
        const qsizetype at = rest.indexOf(stop);
        if (at >= 0 && at < end) {
            end = at;
        }
    }
    QString host = rest.left(end).toLower();
    // The scheme's own port is the same place as none.
    const QLatin1StringView defaultPort(scheme == u"https" ? ":443" : ":80");
    if (host.endsWith(defaultPort) && host.size() > defaultPort.size()) {
        host.chop(defaultPort.size());
    }
    return scheme + QStringLiteral("://") + host;
}

bool IsMailLink(const QString& link) {
    // Asked of every link: plain letters are compared as they stand, anything
    // else as its upper case reads.
    const QStringView head = QStringView(link).left(6);
    if (isAscii(head)) {
        return head.compare(QLatin1StringView("MAILTO"), Qt::CaseInsensitive) == 0;
    }
    return link.left(6).toUpper() == QStringLiteral("MAILTO");
}

QString MakeSiteRelative(const QString& link, const QString& host) {
    if (link.startsWith(QStringLiteral(".."))) {
        return link;
    }
    if (link == host) {
        return QStringLiteral("/");
    }
    if (isHostAddress(link, host)) {
        return QStringLiteral("/");
    }
    if (!IsAbsoluteLink(link)) {
        return link;
    }
    qsizetype slash = -1;
    for (int n = 0; n < 3; ++n) {
        slash = link.indexOf(u'/', slash + 1);
        if (slash < 0) {
            return link;
        }
    }
    return link.mid(slash);
}

QStringList FilterSiteLinks(const QStringList& links, const QString& siteLabel,
                            QStringList* origins, const QString& pageOrigin) {
    QStringList result;
    for (const QString& original : links) {
        if (IsMailLink(original) || !IsLinkOnSite(original, siteLabel)) {
            continue;
        }
        if (origins) {
            origins->append(LinkOrigin(original, pageOrigin));
        }
        QString link = MakeSiteRelative(original, siteLabel);
        // Three dots in a row are part of a name, not a climb.
        const quint8 climbs =
            link.contains(QStringLiteral("...")) ? quint8(0) : CountParentRefs(link);
        if (climbs > 0 && CountLinkLevels(link) < climbs) {
            link = link.mid(link.lastIndexOf(QStringLiteral("..")) + 2);
        }
        result.append(link);
    }
    return result;
}

QStringList NormalizeAnchors(const QString& localPagePath, const QStringList& anchors,
                             const QString& host, QStringList* origins, const QString& pageOrigin) {
    EventTurns turns;
    const QString label = GetSiteName(host);
    const QString subFolder = GetSubFolderPath(localPagePath);
    QStringList result;
    for (const QString& anchor : anchors) {
        turns.letEventsRun();
        if (anchor.startsWith(u'#') || IsMailLink(anchor) || !IsLinkOnSite(anchor, label)) {
            continue;
        }
        if (origins) {
            origins->append(LinkOrigin(anchor, pageOrigin));
        }
        QString link = MakeSiteRelative(anchor, host);
        if (!subFolder.isEmpty() && link.startsWith(QStringLiteral("./"))) {
            // "./x" is as much the page's own folder as "x" is.
            link = subFolder + link.mid(2);
        } else {
            if (!subFolder.isEmpty() && !link.startsWith(u'/') && !link.startsWith(u'.')) {
                link.prepend(subFolder);
            }
            if (link.startsWith(QStringLiteral("./"))) {
                link.remove(0, 1);
            }
        }
        result.append(link);
    }
    return result;
}

QStringList ExtractBackgroundLinks(const QStringList& tagLines, const QString& siteLabel) {
    EventTurns turns;
    static const QString name = QStringLiteral("BACKGROUND");
    QStringList result;
    for (const QString& line : tagLines) {
        ForwardFinder equalsSign(line, u"=", Qt::CaseSensitive);
        ValueReader values(line);
        // Where the last value read ends: an "=" before it belongs to that
        // value, which is not read again.
        qsizetype consumed = -1;
        for (qsizetype at = line.indexOf(name, 0, Qt::CaseInsensitive); at >= 0;
             at = line.indexOf(name, at + 1, Qt::CaseInsensitive)) {
            turns.letEventsRun();
            qsizetype from = at + name.size();
            while (from < line.size() && isBlank(line.at(from))) {
                ++from;
            }
            const qsizetype equals = equalsSign.from(from);
            if (equals < 0 || equals - at > 15 || equals < consumed) {
                continue;
            }
            const QString value = values.read(equals + 1, &consumed);
            if (IsMailLink(value) || !IsLinkOnSite(value, siteLabel)) {
                continue;
            }
            result.append(MakeSiteRelative(value, siteLabel));
        }
    }
    return result;
}

QStringList ExtractFrameAndSoundLinks(const QString& localPagePath, const QStringList& tagLines,
                                      const QString& siteLabel) {
    EventTurns turns;
    static const QString tags[] = {QStringLiteral("<FRAME"), QStringLiteral("<BGSOUND")};
    const QString subFolder = GetSubFolderPath(localPagePath);
    QStringList result;
    for (const QString& line : tagLines) {
        turns.letEventsRun();
        for (const QString& tag : tags) {
            ForwardFinder source(line, u"SRC", Qt::CaseInsensitive);
            ForwardFinder equalsSign(line, u"=", Qt::CaseSensitive);
            ValueReader values(line);
            // Where the last value read ends. Occurrences of the name that
            // reach the same SRC (a tag repeating "<FRAME") take it once.
            qsizetype consumed = -1;
            for (qsizetype at = line.indexOf(tag, 0, Qt::CaseInsensitive); at >= 0;
                 at = line.indexOf(tag, at + 1, Qt::CaseInsensitive)) {
                // The character right after the tag name is passed over.
                qsizetype from = at + tag.size() + 1;
                while (from < line.size() && isBlank(line.at(from))) {
                    ++from;
                }
                if (from >= line.size()) {
                    continue;
                }
                const qsizetype src = source.from(from);
                if (src < 0) {
                    continue;
                }
                const qsizetype equals = equalsSign.from(src + 3);
                if (equals < 0 || equals < consumed) {
                    continue;
                }
                const QString value = values.read(equals + 1, &consumed);
                turns.letEventsRun();
                if (value.startsWith(u'#') || IsMailLink(value) ||
                    !IsLinkOnSite(value, siteLabel)) {
                    continue;
                }
                QString link = MakeSiteRelative(value, siteLabel);
                if (!subFolder.isEmpty() && !link.startsWith(u'/') && !link.startsWith(u'.')) {
                    link.prepend(subFolder);
                }
                result.append(link);
            }
        }
    }
    return result;
}

QStringList ExtractImageMapLinks(const QString& sitePath, const QStringList& tagLines,
                                 const QString& siteLabel) {
    const int depth = qMax(0, int(CountLinkLevels(sitePath)) - 1);
    QStringList result;
    // One walk over the lines: a line is read when some map opened before it is still open.
    // Maps left open by the page all end at the same "</MAP>", so a line that several of them
    // would read yields its link once, not once per map.
    bool inMap = false;
    for (const QString& line : tagLines) {
        if (inMap && line.contains(QStringLiteral("</MAP>"), Qt::CaseInsensitive)) {
            inMap = false;
        } else if (inMap) {
            const qsizetype href = line.indexOf(QStringLiteral("HREF"), 0, Qt::CaseInsensitive);
            const qsizetype equals = href < 0 ? -1 : line.indexOf(u'=', href + 4);
            if (equals >= 0) {
                const QString value = attributeValue(line, equals + 1);
                if (IsLinkOnSite(value, siteLabel)) {
                    QString link = MakeSiteRelative(value, siteLabel);
                    if (link.startsWith(u'/')) {
                        link = QStringLiteral("../").repeated(depth) + link.mid(1);
                    }
                    if (depth == 0 && link.startsWith(QStringLiteral(".."))) {
                        link.remove(0, 2);
                        if (link.startsWith(u'/')) {
                            link.remove(0, 1);
                        }
                    }
                    result.append(link);
                }
            }
        }
        if (line.contains(QStringLiteral("<MAP"), Qt::CaseInsensitive)) {
            inMap = true;
        }
    }
    return result;
}

void DisableBaseTags(const QStringList& tagLines, QString& pageText) {
    EventTurns turns;
    // The tags come in the order of the page, so each is sought from where
    // the one before it was found, never again from the page's start: a page
    // of many BASE tags costs one pass.
    qsizetype from = 0;
    for (const QString& line : tagLines) {
        if (!line.contains(QStringLiteral("<BASE"), Qt::CaseInsensitive)) {
            continue;
        }
        turns.letEventsRun();
        const qsizetype at = pageText.indexOf(line, from, Qt::CaseInsensitive);
        if (at < 0 || at + 5 > pageText.size()) {
            continue;
        }
        pageText.replace(at + 1, 4, QStringLiteral("XXXX"));
        from = at + 1;
    }
}

QString LookupResolvedLink(const QString& link, const QString& siteLabel) {
    if (!Catalogue::IsOpen()) {
        return {};
    }
    const QString resolved = UnresolvedLinkStore::LastResolved(siteLabel, link);
    return resolved.isEmpty() ? QString() : StripLocalSiteRoot(siteLabel, resolved);
}

QStringList ListToCollection(const QStringList& items) {
    return items;
}

QStringList ListToCollection(const QListWidget* listBox) {
    QStringList result;
    if (!listBox) {
        return result;
    }
    for (int row = 0; row < listBox->count(); ++row) {
        result.append(listBox->item(row)->text());
    }
    return result;
}

QStringList ListToCollection(const QAbstractItemModel* model) {
    QStringList result;
    if (!model) {
        return result;
    }
    for (int row = 0; row < model->rowCount(); ++row) {
        result.append(model->data(model->index(row, 0)).toString());
    }
    return result;
}

} // namespace WebPrepModule
