/*
 * Finds the addresses by which a page or stylesheet loads other files, queues those files for
 * download and points the addresses at the local copies. Both jobs start from the places that
 * PagePlaces or StylesheetPlaces gives: offsets into one exact text, which no longer fit once that
 * text is rewritten. For queueing, BuildRequisiteLists groups the addresses by kind and
 * QueueRequisiteLists turns the groups into queue entries. For rewriting, RewritePlaces builds a
 * new text with the local forms swapped in. TakeStylesheet does both for a stored stylesheet and
 * queues before it rewrites, while ConvertKeptPage alternates ordinary link and requisite
 * rewriting until a page is stable.
 */
#include "PageRequisites.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSaveFile>

#include "Catalogue.h"
#include "CssReader.h"
#include "DownloadQueue.h"
#include "ErrorReport.h"
#include "HtmlTagScanner.h"
#include "LinkRewriting.h"
#include "WebPrepLinks.h"
#include "WebPrepUrl.h"

namespace {

using PageRequisites::Kind;
using PageRequisites::Place;

// Only these five characters separate names and values. QChar::isSpace would also take U+00A0,
// which in a text of one character per byte can be a byte in the middle of a longer character.
bool isBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// ASCII letters only. PagePlaces uses this for the first letter of a tag and IsFetchable for the
// letters of a scheme, so a change here affects both.
bool isNameStart(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// One attribute of the tag being read. The name is a view into the page, and start is an offset in
// the page rather than in the tag, so addTag can make a Place of it without further sums. An
// attribute written as x="" has a start but a length of 0, which is different from having no
// value.
struct Attribute {
    QStringView name;
    qsizetype start = -1; // -1: no value
    qsizetype length = 0;
};

// The css addresses of a text that starts at offset in the page.
void addCss(QStringView css, qsizetype offset, QList<Place>& places) {
    for (const CssReader::CssLink& link : CssReader::FindLinks(css)) {
        // FindLinks counts from the start of the css it was given, so the offset moves each result
        // to its position in the whole text. With a style block at 200 and a link at 15 in it, the
        // place starts at 215.
        places.append({offset + link.start, link.length, true, false,
                       link.isImport ? Kind::Stylesheet : Kind::Picture});
    }
}

// The candidates of a srcset value: each address up to its blank, its descriptor after it.
void addSrcset(QStringView page, const Attribute& value, QList<Place>& places) {
    // In "a.jpg 1x, b.jpg 2x" the first address is 0 to 5, the descriptor is skipped up to the
    // comma at 8, and the next round steps over the comma and the blank to b.jpg. A comma inside
    // an address, as in "w_10,h_5/a.jpg", belongs to it, since only a blank or the end of the
    // value stops the reading.
    qsizetype i = value.start;
    const qsizetype end = value.start + value.length;
    while (i < end) {
        while (i < end && (isBlank(page[i]) || page[i] == u',')) {
            ++i;
        }
        if (i >= end) {
            break;
        }
        const qsizetype start = i;
        while (i < end && !isBlank(page[i])) {
            ++i;
        }
        // Commas at the end of an address are separators and not part of it. In "a.jpg, b.jpg" the
        // text read is "a.jpg,", which is cut back to 5 characters and marked closed.
        qsizetype stop = i;
        bool closed = false;
        while (stop > start && page[stop - 1] == u',') {
            --stop;
            closed = true;
        }
        if (stop > start) {
            places.append({start, stop - start, false, true, Kind::Picture});
        }
        // After a closing comma there is no descriptor. Skipping to the next comma here would
        // swallow the following candidate, b.jpg in "a.jpg, b.jpg".
        if (!closed) {
            // The descriptor ("2x", "480w") runs to the next comma.
            while (i < end && page[i] != u',') {
                ++i;
            }
        }
    }
}

// Whether two names are the same but for case. Folding keeps a text's length, so names of
// other lengths are told apart without a comparison (most of a page's tags and attributes).
bool sameName(QStringView a, QStringView b) {
    return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
}

// The list is split at spaces alone, so a caller must first turn other blanks between words into
// spaces, as addTag does for rel.
bool hasToken(QStringView list, QStringView token) {
    for (const QStringView word : list.split(u' ', Qt::SkipEmptyParts)) {
        if (sameName(word.trimmed(), token)) {
            return true;
        }
    }
    return false;
}

// The requisite places of one start tag.
void addTag(QStringView page, QStringView name, const QList<Attribute>& attributes,
            QList<Place>& places) {
    // Gives the first attribute of that name that has a value, so a repeated attribute counts once
    // and one without a value is passed over. The pointer leads into attributes and is good only
    // until PagePlaces clears that list for the next tag.
    const auto value = [&](QStringView wanted) -> const Attribute* {
        for (const Attribute& a : attributes) {
            if (a.start >= 0 && sameName(a.name, wanted)) {
                return &a;
            }
        }
        return nullptr;
    };
    const auto text = [&](const Attribute* a) { return page.mid(a->start, a->length); };
    // Takes null, so the result of value() can be passed on unchecked, and drops empty values,
    // which name nothing.
    const auto add = [&](const Attribute* a, Kind kind) {
        if (a && a->length > 0) {
            places.append({a->start, a->length, false, false, kind});
        }
    };
    const auto is = [&](QStringView tag) { return sameName(name, tag); };

    if (is(u"link")) {
        if (const Attribute* rel = value(u"rel")) {
            QString relText = text(rel).toString();
            relText.replace(u'\t', u' ').replace(u'\n', u' ').replace(u'\r', u' ');
            // The stylesheet word is tried first and one link gives at most one place, so
            // rel="icon stylesheet" is a stylesheet. Words are matched one by one: "shortcut icon"
            // is found by its second word.
            if (hasToken(relText, u"stylesheet")) {
                add(value(u"href"), Kind::Stylesheet);
            } else if (hasToken(relText, u"icon") || hasToken(relText, u"apple-touch-icon") ||
                       hasToken(relText, u"apple-touch-icon-precomposed")) {
                add(value(u"href"), Kind::Icon);
            }
        }
    } else if (is(u"script")) {
        add(value(u"src"), Kind::Script);
    } else if (is(u"embed")) {
        add(value(u"src"), Kind::Other);
    } else if (is(u"img") || is(u"source")) {
        // Only srcset is taken from these two tags; their src gets no place here.
        if (const Attribute* srcset = value(u"srcset")) {
            addSrcset(page, *srcset, places);
        }
    } else if (is(u"video")) {
        add(value(u"poster"), Kind::Picture);
    } else if (is(u"input")) {
        const Attribute* type = value(u"type");
        if (type && sameName(text(type).trimmed(), u"image")) {
            add(value(u"src"), Kind::Picture);
        }
    } else if (is(u"object")) {
        add(value(u"data"), Kind::Other);
    }
    // Any tag may carry a style attribute, so this stands outside the choice by tag name. The
    // value's own start serves as the offset for addCss.
    if (const Attribute* style = value(u"style")) {
        addCss(text(style), style->start, places);
    }
}

} // namespace

namespace PageRequisites {

QList<Place> PagePlaces(QStringView page) {
    QList<Place> places;
    const qsizetype n = page.size();
    qsizetype i = 0;
    QList<Attribute> attributes;
    while (i < n) {
        const qsizetype open = page.indexOf(u'<', i);
        if (open < 0 || open + 1 >= n) {
            break;
        }
        // The search for the end begins after the four opening characters, so the dashes of the
        // opening cannot serve as the closing ones. An unclosed comment takes the rest of the page
        // with it.
        if (page.mid(open, 4) == u"<!--") {
            const qsizetype close = page.indexOf(u"-->", open + 4);
            i = close < 0 ? n : close + 3;
            continue;
        }
        // End tags, declarations and a bare "<" in running text are no start tags. Moving on by
        // one character is enough, because the next search finds the next "<".
        if (!isNameStart(page[open + 1])) {
            i = open + 1;
            continue;
        }
        qsizetype j = open + 1;
        while (j < n && !isBlank(page[j]) && page[j] != u'>' && page[j] != u'/') {
            ++j;
        }
        const QStringView name = page.mid(open + 1, j - open - 1);
        attributes.clear();
        bool ended = false;
        while (j < n) {
            while (j < n && (isBlank(page[j]) || page[j] == u'/')) {
                ++j;
            }
            if (j >= n) {
                break;
            }
            if (page[j] == u'>') {
                ended = true;
                ++j;
                break;
            }
            // Blanks, slashes and ">" have been dealt with above, so this takes at least one
            // character unless it meets "=". A stray "=" gives an empty name and is then read as a
            // value, so each round moves j forward and the loop ends.
            const qsizetype nameStart = j;
            while (j < n && !isBlank(page[j]) && page[j] != u'=' && page[j] != u'>' &&
                   (page[j] != u'/' || j == nameStart)) {
                ++j;
            }
            Attribute attribute;
            attribute.name = page.mid(nameStart, j - nameStart);
            // A separate index looks ahead for "=", which may stand after blanks. When there is
            // none, j stays just behind the name: in "async src=x" the look-ahead stops at the s
            // of src, async is stored without a value, and src is read in the next round.
            qsizetype k = j;
            while (k < n && isBlank(page[k])) {
                ++k;
            }
            if (k < n && page[k] == u'=') {
                ++k;
                while (k < n && isBlank(page[k])) {
                    ++k;
                }
                // A quoted value ends only at the same quote, so a ">" or the other quote inside
                // it does not end the tag.
                if (k < n && (page[k] == u'"' || page[k] == u'\'')) {
                    const qsizetype close = page.indexOf(page[k], k + 1);
                    if (close < 0) {
                        // The text ends inside the value: the tag is not read.
                        j = n;
                        break;
                    }
                    attribute.start = k + 1;
                    attribute.length = close - k - 1;
                    j = close + 1;
                } else {
                    // Without quotes the value runs to a blank or ">", and slashes belong to it,
                    // as addresses need. For "src=>" the length is 0 and j stays on the ">", which
                    // then ends the tag.
                    const qsizetype start = k;
                    while (k < n && !isBlank(page[k]) && page[k] != u'>') {
                        ++k;
                    }
                    attribute.start = start;
                    attribute.length = k - start;
                    j = k;
                }
            }
            attributes.append(attribute);
        }
        // The page ended inside a tag. That tag gives no places, and those found before it are
        // kept.
        if (!ended) {
            break;
        }
        addTag(page, name, attributes, places);
        i = j;
        const bool script = sameName(name, u"script");
        const bool style = sameName(name, u"style");
        // The content of these two is not markup: a "<" in a script must not be read as a tag. The
        // scan jumps to the end tag, or to the end of the page when there is none. Style content
        // goes to addCss with its offset in the page, while script content is passed over.
        if (script || style) {
            const qsizetype close = LinkRewriting::FindFolded(
                page, QLatin1StringView(script ? "</script" : "</style"), i);
            const qsizetype end = close < 0 ? n : close;
            if (style) {
                addCss(page.mid(i, end - i), i, places);
            }
            i = end;
        }
    }
    return places;
}

QList<Place> StylesheetPlaces(QStringView css) {
    QList<Place> places;
    addCss(css, 0, places);
    return places;
}

bool IsFetchable(QStringView link) {
    const QStringView trimmed = link.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(u'#')) {
        return false;
    }
    // A scheme is letters (digits, +, -, . after the first) before a ":" that comes before
    // any "/", "?" or "#".
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed[i];
        if (c == u':') {
            const QStringView scheme = trimmed.left(i);
            return scheme.compare(u"http", Qt::CaseInsensitive) == 0 ||
                   scheme.compare(u"https", Qt::CaseInsensitive) == 0;
        }
        const bool schemeChar = isNameStart(c) || (i > 0 && (c.isDigit() || c == u'+' ||
                                                              c == u'-' || c == u'.'));
        if (!schemeChar) {
            return true;
        }
    }
    return true;
}

namespace {
// Characters that would end an address in css, unquoted or quoted.
bool cssUnsafe(QChar c) {
    return c == u'(' || c == u')';
}

// An address written with a css escape or a control character is left as written: its
// local form could not be put back so that it reads the same.
bool cssEscaped(QStringView link) {
    for (const QChar c : link) {
        if (c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7F) {
            return true;
        }
    }
    return false;
}

void appendCssSafe(QString& out, QStringView link) {
    static const char hex[] = "0123456789ABCDEF";
    for (const QChar c : link) {
        // A parenthesis becomes its percent form: "(" is 0x28, so the high half gives 2 and the
        // low half 8, written %28. Two digits are enough because cssUnsafe lets through only
        // characters below 0x100.
        if (cssUnsafe(c)) {
            out += u'%';
            out += QLatin1Char(hex[c.unicode() >> 4]);
            out += QLatin1Char(hex[c.unicode() & 15]);
        } else {
            out += c;
        }
    }
}

// An address holding markup characters is a fault of the page, not a name: rewritten, its
// escapes would change how the page's other links are read.
bool markupInside(QStringView link) {
    for (const QChar c : link) {
        if (c == u'<' || c == u'>' || c == u'"' || c == u'\'' || c == u'`' || isBlank(c)) {
            return true;
        }
    }
    return false;
}

// Addresses are given as written, blanks around them included, and one that occurs twice is listed
// twice.
QStringList linksAt(QStringView text, const QList<Place>& places) {
    QStringList links;
    for (const Place& place : places) {
        const QStringView link = text.mid(place.start, place.length);
        if (IsFetchable(link)) {
            links.append(link.toString());
        }
    }
    return links;
}

QList<PageRequisites::Requisite> requisitesAt(QStringView text, const QList<Place>& places) {
    QList<PageRequisites::Requisite> links;
    for (const Place& place : places) {
        const QStringView link = text.mid(place.start, place.length);
        if (IsFetchable(link)) {
            links.append({link.toString(), place.kind});
        }
    }
    return links;
}
} // namespace

QStringList PageLinks(QStringView page) {
    return linksAt(page, PagePlaces(page));
}

QStringList StylesheetLinks(QStringView css) {
    return linksAt(css, StylesheetPlaces(css));
}

QList<Requisite> PageRequisiteLinks(QStringView page) {
    return requisitesAt(page, PagePlaces(page));
}

QList<Requisite> StylesheetRequisiteLinks(QStringView css) {
    return requisitesAt(css, StylesheetPlaces(css));
}

LinkCollection::RequisiteRule RuleOf(Kind kind) {
    switch (kind) {
    case Kind::Stylesheet:
        return {QStringLiteral("css"), true, true};
    case Kind::Script:
        return {QStringLiteral("js"), true, false};
    case Kind::Icon:
        return {QStringLiteral("ico"), false, false};
    // BuildRequisiteLists files Other under Picture, so lists it has made ask for no rule of
    // Other. The case is here to keep the switch complete.
    case Kind::Picture:
    case Kind::Other:
        break;
    }
    return {QStringLiteral("HTML"), false, false};
}

QString StoredLink(Kind kind, const QString& link) {
    return kind == Kind::Stylesheet ? LinkCollection::StylesheetName(link) : link;
}

RequisiteLists BuildRequisiteLists(const QString& localFile, const QString& pagePath,
                                   const QList<Requisite>& requisites,
                                   const LinkCollection::LinkSite& site,
                                   QStringList* mayBePages) {
    // One group per kind, in the order of the kinds' first links.
    RequisiteLists lists;
    QList<QStringList> groups;
    for (const Requisite& requisite : requisites) {
        // An object or embed whose type counts as HTML may be a page, so it is handed back to the
        // caller and not queued as a plain file. Without mayBePages it is left out altogether. The
        // remaining ones join the pictures.
        if (requisite.kind == Kind::Other &&
            WebPrepModule::IsHTMLExtension(
                WebPrepModule::GetURLFileType(requisite.link).toUpper())) {
            if (mayBePages) {
                mayBePages->append(requisite.link);
            }
            continue;
        }
        const Kind kind = requisite.kind == Kind::Other ? Kind::Picture : requisite.kind;
        const qsizetype at = lists.kinds.indexOf(kind);
        if (at < 0) {
            lists.kinds.append(kind);
            groups.append({requisite.link});
        } else {
            groups[at].append(requisite.link);
        }
    }
    LinkCollection::LinkSite own = site;
    // The lists of the result run in parallel: index i means the same kind in kinds, anchorLists
    // and origins. All origins are made before the loop because AnchorOrigins points into that
    // list, and growing it during the loop could move its elements.
    lists.origins.resize(lists.kinds.size());
    for (qsizetype i = 0; i < lists.kinds.size(); ++i) {
        own.AnchorOrigins = own.SiteOrigin.isEmpty() ? nullptr : &lists.origins[i];
        lists.anchorLists.append(
            LinkCollection::BuildAnchorList(localFile, pagePath, groups.at(i), {}, own));
    }
    return lists;
}

void QueueRequisiteLists(DownloadQueue* queue, const QString& pagePath,
                         RequisiteLists& lists, quint8 depth,
                         const LinkCollection::LinkSite& site) {
    if (!queue || lists.kinds.isEmpty()) {
        return;
    }
    // Works on a copy, so the pointer into lists.origins does not stay behind in the caller's
    // site. It is set by the same test on SiteOrigin as in BuildRequisiteLists, so both calls must
    // be given the same site origin.
    LinkCollection::LinkSite own = site;
    CWebFiles files;
    {
        // Within the caller's transaction when it has one.
        Catalogue::Transaction rows;
        for (qsizetype i = 0; i < lists.kinds.size(); ++i) {
            own.AnchorOrigins = own.SiteOrigin.isEmpty() ? nullptr : &lists.origins[i];
            for (const CWebFile& file : LinkCollection::CollectRequisites(
                     pagePath, lists.anchorLists.at(i), RuleOf(lists.kinds.at(i)), depth, own)) {
                files.Add(file);
            }
        }
        if (rows.active()) {
            rows.commit();
        }
    }
    // The files of all kinds go to the queue in one call, in the order of the lists, and only
    // after the transaction object above is gone.
    queue->Append(files);
}

void RewritePlaces(QString& text, const QList<Place>& places,
                   const std::function<bool(const Place&, const QString&, QString&)>& convert) {
    if (places.isEmpty()) {
        return;
    }
    QString out;
    out.reserve(text.size() + text.size() / 8);
    // at is the position in the old text up to which out is complete. The text itself stays
    // untouched until the end, so the offsets in places remain right throughout the loop.
    qsizetype at = 0;
    bool changed = false;
    for (const Place& place : places) {
        // The text before at has already been copied, so a place that starts there can no longer
        // be replaced.
        if (place.start < at) {
            continue;
        }
        const QString link = text.mid(place.start, place.length);
        if (!IsFetchable(link) || (place.inCss && cssEscaped(link)) || markupInside(link)) {
            continue;
        }
        // The local form is taken to where converting it again leaves it, so that a
        // converted text converted again stays as it is; a link that finds no such form
        // within a few steps stays as written.
        const auto localForm = [&](const QString& from, QString& to) {
            QString plain;
            if (!convert(place, from, plain)) {
                return false;
            }
            // The caller's string may hold something already, and appendCssSafe only appends.
            to.clear();
            if (place.inCss) {
                appendCssSafe(to, plain);
            } else {
                to = std::move(plain);
            }
            return true;
        };
        QString converted;
        if (!localForm(link, converted)) {
            continue;
        }
        // Suppose x converts to y, y to z, and z to z. The first call gave y; step 0 gives z,
        // which differs; step 1 gives z again and settles. If convert refuses one of these forms,
        // the loop ends unsettled and the link stays as written.
        bool settled = false;
        for (int step = 0; step < 4 && !settled; ++step) {
            QString next;
            if (!localForm(converted, next)) {
                break;
            }
            settled = next == converted;
            converted = std::move(next);
        }
        // An empty form would leave the attribute without its value, and a srcset
        // candidate's commas at its ends would be read as separators.
        if (!settled || converted.isEmpty() || converted == link ||
            (place.inSrcset && (converted.startsWith(u',') || converted.endsWith(u',')))) {
            continue;
        }
        // Copies the stretch since the last replacement, then the new form. Links left as they
        // were need no copying of their own, since they fall within the next stretch or the tail.
        out.append(QStringView(text).mid(at, place.start - at));
        out.append(converted);
        at = place.start + place.length;
        changed = true;
    }
    // The tail after the last replaced place is still missing from out. Without any replacement
    // the text is not assigned at all.
    if (changed) {
        out.append(QStringView(text).mid(at));
        text = std::move(out);
    }
}

void ConvertPage(QString& pageText, const QString& pagePath, const QString& hostName,
                 const QString& siteName) {
    // The places are read afresh from the current text on every call, as convertKeptPage needs
    // when it calls this repeatedly. The stylesheet name is applied inside the conversion, so the
    // form on which RewritePlaces settles is one that renaming and converting together give back.
    RewritePlaces(pageText, PagePlaces(pageText),
                  [&](const Place& place, const QString& link, QString& converted) {
                      return LinkRewriting::ConvertLinkValue(StoredLink(place.kind, link),
                                                             pagePath, hostName, siteName,
                                                             converted);
                  });
}

void ConvertStylesheet(QString& css, const QString& cssPath, const QString& hostName,
                       const QString& siteName) {
    RewritePlaces(css, StylesheetPlaces(css),
                  [&](const Place& place, const QString& link, QString& converted) {
                      return LinkRewriting::ConvertLinkValue(StoredLink(place.kind, link), cssPath,
                                                             hostName, siteName, converted);
                  });
}

namespace {

void convertKeptPage(QString& pageText, const QString& pagePath,
                     const LinkRewriting::LinkRewriteSite& site) {
    // Kept for the case that the two rewriters never agree, so that a half-converted page is not
    // left behind.
    const QString original = pageText;
    LinkRewriting::ConvertLinks(pageText, pagePath, site);
    // Unchanged by its requisites, the page is what ConvertLinks gives, which converts to
    // itself; changed, it is read again, without showing the progress a second time.
    QString converted = pageText;
    ConvertPage(pageText, pagePath, site.HostName, site.SiteName);
    if (pageText == converted) {
        return;
    }
    const LinkRewriting::LinkRewriteSite quiet{site.HostName, site.SiteName, {}, site.DoEvents};
    // Each round asks whether ConvertLinks leaves the page alone. If so, the page is stable under
    // both and stays. If not, ConvertPage runs on the new text and the next round asks again. A
    // page that no round finds stable gets its original text back.
    for (int round = 0; round < 4; ++round) {
        converted = pageText;
        LinkRewriting::ConvertLinks(converted, pagePath, quiet);
        if (converted == pageText) {
            // ConvertPage gave this page, and gives it again.
            return;
        }
        ConvertPage(converted, pagePath, site.HostName, site.SiteName);
        pageText = std::move(converted);
    }
    pageText = original;
}

// The BASE tags of a page as the scanner reads it now, disabled.
void disableBaseTagsOf(QString& pageText) {
    // DisableBaseTags does nothing unless one of the tag lines names BASE. This fixed list meets
    // that condition, so the text as it stands now is scanned.
    static const QStringList anyBase{QStringLiteral("<BASE")};
    DisableBaseTags(anyBase, pageText);
}

} // namespace

void ConvertKeptPage(QString& pageText, const QString& pagePath,
                     const LinkRewriting::LinkRewriteSite& site) {
    convertKeptPage(pageText, pagePath, site);
    // A rewritten value can end where it did not before (a "<" written %3C), so the page may
    // read as other tags than those whose BASE tags were disabled: one brought out is too.
    if (LinkRewriting::FindFolded(pageText, QLatin1StringView("<base"), 0) >= 0) {
        // The search before this is only a gate. It also lets through a "<base" in a comment, and
        // the scan decides what is a tag.
        disableBaseTagsOf(pageText);
    }
}

qint64 TakeStylesheet(const QString& localFile, const QString& cssPath, quint8 depth,
                      qint64 length, DownloadQueue* queue, const LinkCollection::LinkSite& site,
                      bool storedCopy) {
    QFile in(localFile);
    if (!in.open(QIODevice::ReadOnly)) {
        return length;
    }
    // One character per byte, as pages are read: every address is found and put back
    // byte for byte, whatever the stylesheet's own character set.
    QString css = QString::fromLatin1(in.readAll());
    // Closed before the QSaveFile further down replaces the same file.
    in.close();
    QList<Requisite> links = StylesheetRequisiteLinks(css);
    if (links.isEmpty()) {
        return length;
    }
    if (storedCopy && queue) {
        // A local form names the stored file, whose name may hold ".css" after the address
        // or an escaped query: the address it came from is the catalogue's.
        const QString folder = QFileInfo(localFile).path();
        for (Requisite& requisite : links) {
            // Only relative links can be traced to a file beside the stylesheet. The others keep
            // their address as written. Only the list for the queue is changed here; css keeps its
            // text for the rewriting below.
            const QString path = WebPrepModule::WithoutFragment(requisite.link);
            if (path.isEmpty() || path.startsWith(u'/') || WebPrepModule::IsAbsoluteLink(path)) {
                continue;
            }
            // For a stylesheet in /m/css, the link "../img/p.png" gives /m/css/../img/p.png, which
            // cleanPath shortens to /m/img/p.png. The query compares whole names, so the ".." must
            // be gone first.
            const QString target =
                QDir::cleanPath(folder + u'/' + WebPrepModule::DecodeSitePath(path));
            QSqlQuery row;
            // When the query fails, finds no row or gives an address that does not begin with "/",
            // the link stays as it was read.
            if (Catalogue::Exec(row,
                                QStringLiteral("SELECT URL FROM RetrievedWebFiles WHERE "
                                               "FullPathname = ? LIMIT 1"),
                                {target}) &&
                row.next() && row.value(0).toString().startsWith(u'/')) {
                requisite.link = row.value(0).toString();
            }
        }
    }
    if (queue) {
        // What a stylesheet loads is never a page: an address that may name one is left.
        LinkCollection::LinkSite own = site;
        // Refusals are gathered in a local list through the copied site, so the caller's own list
        // is not used, and they are reported once both steps are done.
        QStringList refused;
        own.Refused = &refused;
        // No list for possible pages is passed: addCss gives only stylesheets and pictures, so
        // nothing could go into it.
        RequisiteLists lists = BuildRequisiteLists(localFile, cssPath, links, own);
        QueueRequisiteLists(queue, cssPath, lists, depth, own);
        for (const QString& message : refused) {
            ReportError(message);
        }
    }
    const QString before = css;
    ConvertStylesheet(css, cssPath, site.HostName, site.SiteName);
    // Nothing to rewrite, so the file is not written and the given length still holds.
    if (css == before) {
        return length;
    }
    const QByteArray bytes = css.toLatin1();
    // QSaveFile writes to a temporary file and replaces the old one only at commit. If any of the
    // three steps fails, the stored copy keeps its old content, and the length returned then is
    // the one passed in.
    QSaveFile out(localFile);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        ReportError(QStringLiteral("A stylesheet could not be rewritten for reading offline: ") +
                    localFile);
        return length;
    }
    return bytes.size();
}

void DisableBaseTags(const QStringList& tagLines, QString& pageText) {
    bool listed = false;
    for (const QString& line : tagLines) {
        if (line.contains(QLatin1StringView("<BASE"), Qt::CaseInsensitive)) {
            listed = true;
            break;
        }
    }
    if (!listed) {
        return;
    }
    static const HtmlTagScanner::TagFilter bases{{"<BASE"}, false};
    HtmlTagScanner::Result tags;
    // One byte per character makes the scanner's offsets into the bytes valid as offsets into
    // pageText as well.
    const QByteArray bytes = pageText.toLatin1();
    HtmlTagScanner::Scan(QByteArrayView(bytes), tags, &bases);
    for (qsizetype i = 0; i < tags.tags.size() && i < tags.tagStarts.size(); ++i) {
        const qsizetype at = tags.tagStarts.at(i);
        if (tags.tags.at(i).startsWith(QLatin1StringView("<BASE"), Qt::CaseInsensitive) &&
            at + 5 <= pageText.size()) {
            // Four characters replace four behind the "<", so "<BASE href" becomes "<XXXX href".
            // As the length does not change, the starts of the later tags stay right.
            pageText.replace(at + 1, 4, QStringLiteral("XXXX"));
        }
    }
}

bool IsStylesheetPath(const QString& sitePath) {
    return WebPrepModule::GetURLFileType(sitePath).compare(u"css", Qt::CaseInsensitive) == 0;
}

bool ReadsAsStylesheet(const QString& sitePath, bool linkedAsStylesheet,
                       const QString& headerText) {
    if (IsStylesheetPath(sitePath)) {
        return true;
    }
    if (!linkedAsStylesheet) {
        return false;
    }
    // The multiline option lets ^ match at the start of each header line, and the value stops at a
    // semicolon: "Content-Type: text/css; charset=utf-8" gives "text/css".
    static const QRegularExpression field(QStringLiteral("^Content-Type:[ \\t]*([^;\\r\\n]*)"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = field.match(headerText);
    const QString type = match.hasMatch() ? match.captured(1).trimmed() : QString();
    // A missing field and a field without a value both give an empty type, and the link's word is
    // then taken for it. A stated type such as text/html overrules the link, but not a path of
    // type css, which was accepted above.
    return type.isEmpty() || type.compare(u"text/css", Qt::CaseInsensitive) == 0;
}

} // namespace PageRequisites
