#pragma once
#include <QString>
#include <QStringList>

#include "DownloadQueue.h"
#include "HtmlTagScanner.h"

// Turning the links of one received page into work for the website's
// download queue. Every link is made a path on the website, kept when it lies
// on the website and the project wants it, dropped when the website's Pages
// register already holds it, and queued in one of three groups: the page's
// images in front of the queue (fetched right after the page), then at the
// end its other files and its further pages. Depth bounds pages only.
namespace LinkCollection {

// What link collection reads of its run for the current website.
struct LinkSite {
    QString HostName;   // www.example.com
    QString SiteName;   // example
    QString SiteFolder; // the website's mirror folder
    quint8 SiteLevels = 0;
    QStringList FileTypes;       // selected extensions, compared in upper case
    QStringList FilesToDownload; // file names fetched wherever they are linked
    // When set, the links refused for lying outside SiteFolder, and the note
    // that a page's links holding a control character were dropped, are
    // listed here for the caller to report, instead of being reported at once.
    QStringList* Refused = nullptr;
    // The website's own scheme and host ("http://www.example.com") and the
    // page's (LinkOrigin form). A link queued from the page is fetched by the
    // scheme and from the host it names, or the page's when it names none;
    // its CWebFile::Origin is set when that is not the website's own. Empty:
    // every link is the website's own.
    QString SiteOrigin;
    QString PageOrigin;
    // When set, BuildAnchorList puts there the origin of each link of its
    // result, and CollectAnchors reads them beside the links it is given.
    QStringList* AnchorOrigins = nullptr;
};

// A link that climbs ("..") from the folder of a page at pageLevel
// (CountLinkLevels of its path), whose folder is pageFolder (GetURLFolder of
// its path). A link that would climb out of the website is read from its
// last ".." (a "/" put in front when rootAfterClimbOut); one that still
// climbs is resolved against the page's folder into a site path. Any other
// link comes back as it is. On /docs/sub/a.html ../img/b.gif gives
// /docs/img/b.gif; on /docs/a.html ../../b.html gives /b.html.
QString ResolveClimbingLink(const QString& link, quint8 pageLevel, const QString& pageFolder,
                            bool rootAfterClimbOut);

// The page's anchor list, built before the page is saved: its anchors, the
// sources of its frames and background sounds, the links of its image maps,
// without "#" links, mail links and links off the site, absolute links to the
// website made site paths and links relative to the page's folder given that
// folder (localFile is where the page is saved).
QStringList BuildAnchorList(const QString& localFile, const QString& pagePath,
                            const QStringList& anchors, const QStringList& tagLines,
                            const LinkSite& site);

// The Origin a file queued from a page gets: "" for the website's own (or
// with no SiteOrigin), otherwise origin as it is.
QString QueuedOrigin(const QString& origin, const LinkSite& site);

// The page's image group: its images and backgrounds that lie on the site,
// are of a selected type (or named in FilesToDownload) and are not yet in
// Pages, each registered there in the host-and-path form. Files whose local
// path would leave the mirror folder are dropped, and so are links holding a
// control character (a NUL, a raw CR or LF among them): no request could carry
// them.
CWebFiles CollectImages(const QString& pagePath, const QStringList& images,
                        const QStringList& tagLines, const LinkSite& site);

// The tag lines that the page's links are read from (frames, background sounds, backgrounds,
// BASE tags, image maps): all a web run needs of a page's tags.
const HtmlTagScanner::TagFilter& TagLinesRead();

// The note for a page whose links holding a control character were dropped;
// the same text for images and anchors, so a page is reported once.
QString ControlCharacterNote(const QString& pagePath);

struct AnchorGroups {
    CWebFiles OtherFiles; // BaseURL empty
    CWebFiles Pages;      // BaseURL the page's path
};

// The anchor loop: each link of the anchor list made a site path; directory
// links recorded in UnresolvedLinks for this page; links already in Pages
// done; the rest queued at pageDepth + 1 when wanted: a page while pageDepth
// is below SiteLevels, another file when its type is selected, either when
// FilesToDownload names it. Wanted links are registered in Pages. Links
// holding a control character are dropped.
AnchorGroups CollectAnchors(const QString& pagePath, const QStringList& anchorList,
                            quint8 pageDepth, const LinkSite& site);

// How a page's requisites of one kind are wanted and stored.
struct RequisiteRule {
    // The type a link is wanted and counted as when its name has none ("css" for a
    // stylesheet, "js" for a script, "ico" for an icon; "HTML" for a picture, as a picture
    // without an extension always was).
    QString Type;
    // The type holds whatever the name says (a stylesheet named .php is one all the same).
    bool TypeOverName = false;
    // Read and rewritten as a stylesheet, stored under StylesheetName.
    bool Stylesheet = false;
};

// The name a stylesheet is stored under: its link (before a fragment) with ".css" put after
// it unless it ends so, then the fragment. A browser reads a file from the disk as css by
// that ending alone, so /css?family=Roboto is stored as "css?family=Roboto.css" and
// style.css?v=3 as "style.css?v=3.css". A name ending in ".css", and a folder or a climb
// ("x/", ".."), give themselves again.
QString StylesheetName(const QString& link);

// The requisite loop: like the anchor loop for other files, but every link, whatever its
// name, is a file fetched to disk (CWebFile::Image), never a page; its type is the rule's
// when its name has none (or always, with TypeOverName), and it is wanted when that type is
// selected or FilesToDownload names it.
CWebFiles CollectRequisites(const QString& pagePath, const QStringList& anchorList,
                            const RequisiteRule& rule, quint8 pageDepth, const LinkSite& site);

// Collects and queues the page's images in front of the queue. Without a
// queue (the website has ended) nothing is collected or registered.
void QueueImages(DownloadQueue* queue, const QString& pagePath, const QStringList& images,
                 const QStringList& tagLines, const LinkSite& site);

// Collects the anchor list and appends the other-files group, then the page
// group. Without a queue nothing is collected or registered.
void QueueAnchors(DownloadQueue* queue, const QString& pagePath, const QStringList& anchorList,
                  quint8 pageDepth, const LinkSite& site);

} // namespace LinkCollection
