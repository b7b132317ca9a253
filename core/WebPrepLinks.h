#pragma once
#include <QString>
#include <QStringList>

class QAbstractItemModel;
class QListWidget;

// Turning a received page's anchor, image and tag lists into the links the
// retrieval engines queue next. Two forms of a website's identity are taken:
// the host (www.example.com, GetHostName) and the site label (example,
// GetSiteName). Site-relative links begin with "/"; page-relative links are
// read from the page's own folder; links beginning with ".." are left for the
// engine to resolve. Every routine returns a new list and leaves the one it
// was given alone.
namespace WebPrepModule {

// An absolute link: it begins with a scheme (a letter, then letters, digits,
// "+", "-" or ".", then ":", as in "http:", "mailto:", "ftp:") or with "//".
// Every other link, "library/http.client.html" and "/blog/https-setup.html"
// included, is read from the page or the site's root.
bool IsAbsoluteLink(const QString& link);

// The link without its fragment (from the first "#" on): the fragment names a
// place in a file, not a file.
QString WithoutFragment(const QString& link);

// On the site: a link that is not absolute (IsAbsoluteLink), ".." links
// included; otherwise a link whose own site label is not empty and equals
// siteLabel in any case ("//host/..." is read as "http://host/...").
bool IsLinkOnSite(const QString& link, const QString& siteLabel);

// Where a link leads, as "scheme://host" (scheme and host in lower case, a
// port kept unless it is the scheme's own, 80 or 443): an "http://" or "https://" link (any case) names its own,
// "//host/..." the page's scheme with that host; any other link is read from
// the page and leads to pageOrigin, as it is.
QString LinkOrigin(const QString& link, const QString& pageOrigin);

// The first six characters are "MAILTO" in any case.
bool IsMailLink(const QString& link);

// The first rule that applies: a link beginning with ".." as it is; the host
// itself, or "HTTP://" or "HTTPS://" and the host (any case), gives "/"; a link that is not
// absolute (IsAbsoluteLink) as it is; an absolute link with three or more "/"
// from its third "/" on; else as it is.
// The link's own host is not compared: callers test IsLinkOnSite first.
QString MakeSiteRelative(const QString& link, const QString& host);
// The flag some callers pass changes nothing.
inline QString MakeSiteRelative(const QString& link, bool /*flag*/, const QString& host) {
    return MakeSiteRelative(link, host);
}

// The links that are not mail links and are on the site, each made
// site-relative with the label; a link that climbs ("..") more often than it
// descends (CountLinkLevels) becomes the text after its last "..".
// With origins given, the LinkOrigin of each link kept (read from a page of
// pageOrigin) is appended to it, in the order of the result.
QStringList FilterSiteLinks(const QStringList& links, const QString& siteLabel,
                            QStringList* origins = nullptr, const QString& pageOrigin = {});
// The page path some callers pass is not used.
inline QStringList FilterSiteLinks(const QString& /*pagePath*/, const QStringList& links,
                                   const QString& siteLabel) {
    return FilterSiteLinks(links, siteLabel);
}

// The page's anchors without "#" links, mail links and links off the site
// (GetSiteName of host), made site-relative with the host. A link beginning
// with neither "/" nor "." gets the page's folder below the mirror folder
// (GetSubFolderPath) in front; so does a "./" link, without its "./". A "./"
// link of a page in the mirror folder itself loses its "." (./x.html ->
// /x.html). Pending events run once per anchor, so a Cancel can be seen
// during a long page. With origins given, the LinkOrigin of each link kept
// (read from a page of pageOrigin) is appended to it, in the order of the
// result.
QStringList NormalizeAnchors(const QString& localPagePath, const QStringList& anchors,
                             const QString& host, QStringList* origins = nullptr,
                             const QString& pageOrigin = {});

// The values of every BACKGROUND attribute (any case; its "=" at most 15
// characters after the name's first letter) in the tag lines, without mail
// links and links off the site, made site-relative with the label. An "="
// inside a value already read is not read again. One pass over each line;
// pending events run once per BACKGROUND found.
QStringList ExtractBackgroundLinks(const QStringList& tagLines, const QString& siteLabel);

// The SRC values of every <FRAME (FRAMESET too) and then every <BGSOUND tag of
// each line, without "#" links, mail links and links off the site, made
// site-relative with the label; a value beginning with neither "/" nor "."
// gets the page's folder (GetSubFolderPath) in front. Occurrences that reach
// an "=" inside a value already read (a tag repeating "<FRAME") add nothing.
// One pass over each line; pending events run once per line and once per
// value.
QStringList ExtractFrameAndSoundLinks(const QString& localPagePath, const QStringList& tagLines,
                                      const QString& siteLabel);

// The HREF values of the lines inside each <MAP ... </MAP>, kept when on the
// site and made relative to the page at sitePath: a site-relative value loses
// its "/" and gets "../" once per level the page lies below the root; in the
// root a leading ".." and then one "/" are dropped. Mail and "#" links are not
// treated apart. Maps left open read on to the next "</MAP>"; a line inside
// several of them gives its link once, so the work grows with the lines only.
QStringList ExtractImageMapLinks(const QString& sitePath, const QStringList& tagLines,
                                 const QString& siteLabel);
// The flag some callers pass changes nothing.
inline QStringList ExtractImageMapLinks(const QString& sitePath, const QStringList& tagLines,
                                        const QString& siteLabel, bool /*flag*/) {
    return ExtractImageMapLinks(sitePath, tagLines, siteLabel);
}

// For each tag line holding "<BASE" (any case), its first occurrence in the
// page text (any case) at or after the place where the previous listed BASE
// tag was found gets the four characters after its "<" overwritten with
// "XXXX", so the saved copy is read from its own folder. Each listed tag
// changes one occurrence. The tags are in the order of the page, so the page
// is read once; pending events run once per BASE tag.
void DisableBaseTags(const QStringList& tagLines, QString& pageText);

// The local file a link was saved to, below its site's mirror folder
// (beginning with "/"): of the site's UnresolvedLinkStore rows (HostName is
// the label) whose OriginalLink equals the link, the last non-empty
// ResolvedFileName in row order, passed through
// StripLocalSiteRoot with the label. "" without such a row or when no
// catalogue is open.
QString LookupResolvedLink(const QString& link, const QString& siteLabel);

// A list's items from first to last, as a new list of texts.
QStringList ListToCollection(const QStringList& items);
QStringList ListToCollection(const QListWidget* listBox);
QStringList ListToCollection(const QAbstractItemModel* model);

} // namespace WebPrepModule
