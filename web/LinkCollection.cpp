#include "LinkCollection.h"

#include <QSet>

#include "ErrorReport.h"
#include "MirrorNames.h"
#include "PathGuard.h"
#include "WebPrepLinks.h"
#include "WebPrepUrl.h"
#include "WebWorkTables.h"

using namespace WebPrepModule;

namespace {

// A list compared in upper case, upper-cased once for all the page's links.
class UpperList {
public:
    explicit UpperList(const QStringList& list) {
        for (const QString& item : list) {
            upper_.append(item.toUpper());
        }
    }
    bool contains(const QString& value) const {
        return !upper_.isEmpty() && upper_.contains(value.toUpper());
    }

private:
    QStringList upper_;
};

bool hasControlCharacter(const QString& link) {
    for (const QChar c : link) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            return true;
        }
    }
    return false;
}

// The site path a page's anchor-like link names, read from the page's folder; "" for a link
// that names none of the website's files (empty, absolute, or holding a control character,
// which *controlDropped records for one note a page). A fragment names a place in the file,
// so the file is queued once however many of its places are linked.
QString linkedSitePath(const QString& written, quint8 level, const QString& pageFolder,
                       bool* controlDropped) {
    if (hasControlCharacter(written)) {
        *controlDropped = true;
        return {};
    }
    const QString original = WithoutFragment(written);
    // An absolute address left in the list is not one of the website's.
    if (original.isEmpty() || IsAbsoluteLink(original)) {
        return {};
    }
    QString link = LinkCollection::ResolveClimbingLink(original, level, pageFolder, true);
    if (!link.startsWith(u'/')) {
        link.prepend(u'/');
    }
    return link;
}

// Reports at once or lists for the caller; a note given `once` is listed once.
void report(const LinkCollection::LinkSite& site, const QString& message, bool once = false) {
    if (!site.Refused) {
        ReportError(message);
    } else if (!once || !site.Refused->contains(message)) {
        site.Refused->append(message);
    }
}

// The local target of a site path, its names fitted to the file system; ""
// (reported) when it would leave the mirror folder or be too long a path.
QString localTarget(const LinkCollection::LinkSite& site, const QString& sitePath) {
    bool tooLong = false;
    const QString path =
        MirrorNames::LocalPath(site.SiteFolder, DecodeSitePath(sitePath), &tooLong);
    if (tooLong) {
        report(site, QStringLiteral("A link whose local path would be too long for the file "
                                    "system was skipped: ") +
                         sitePath);
    } else if (path.isEmpty()) {
        report(site,
               QStringLiteral("A link outside the website's folder was skipped: ") + sitePath);
    }
    return path;
}

} // namespace

namespace LinkCollection {

QString ControlCharacterNote(const QString& pagePath) {
    return QStringLiteral("Links holding a control character were dropped from the page ") +
           pagePath;
}

QString ResolveClimbingLink(const QString& link, quint8 pageLevel, const QString& pageFolder,
                            bool rootAfterClimbOut) {
    static const QString up = QStringLiteral("..");
    // Three dots in a row begin a name, not a climb.
    if (!link.startsWith(up) || link.contains(QStringLiteral("..."))) {
        return link;
    }
    QString result = link;
    const int climbs = CountParentRefs(result);
    if (climbs >= pageLevel) {
        result = result.mid(result.lastIndexOf(up) + 2);
        if (rootAfterClimbOut && !result.startsWith(u'/')) {
            result.prepend(u'/');
        }
    }
    if (result.startsWith(up)) {
        // The text after the climbs'th "/" (after the last one when there are
        // fewer), put after the folder that many levels up.
        qsizetype slash = -1;
        qsizetype last = -1;
        for (int n = 0; n < climbs; ++n) {
            slash = result.indexOf(u'/', last + 1);
            if (slash < 0) {
                break;
            }
            last = slash;
        }
        const QString tail = last >= 0 ? result.mid(last + 1) : QString();
        result = GoUpLevels(pageFolder, quint8(climbs)) + tail;
        if (!result.startsWith(u'/')) {
            result.prepend(u'/');
        }
    }
    return result;
}

const HtmlTagScanner::TagFilter& TagLinesRead() {
    // The words the readers of tag lines look for (BuildAnchorList's frame and sound lines,
    // ExtractBackgroundLinks, DisableBaseTags) and the image maps ExtractImageMapLinks walks.
    static const HtmlTagScanner::TagFilter filter{
        {"<FRAME", "<BGSOUND", "BACKGROUND", "<BASE"}, true};
    return filter;
}

QStringList BuildAnchorList(const QString& localFile, const QString& pagePath,
                            const QStringList& anchors, const QStringList& tagLines,
                            const LinkSite& site) {
    QStringList links = ListToCollection(anchors);
    // Only the tag lines that can hold a frame or a background sound are
    // handed on: the links are the same, and a page's many other tags do not
    // each cost a pass through the event loop.
    QStringList frameLines;
    for (const QString& line : tagLines) {
        if (line.contains(QLatin1StringView("<FRAME"), Qt::CaseInsensitive) ||
            line.contains(QLatin1StringView("<BGSOUND"), Qt::CaseInsensitive)) {
            frameLines.append(line);
        }
    }
    links += ExtractFrameAndSoundLinks(localFile, frameLines, site.SiteName);
    links += ExtractImageMapLinks(pagePath, tagLines, site.SiteName);
    if (site.AnchorOrigins) {
        site.AnchorOrigins->clear();
    }
    return NormalizeAnchors(localFile, links, site.HostName, site.AnchorOrigins, site.PageOrigin);
}

QString QueuedOrigin(const QString& origin, const LinkSite& site) {
    return origin.isEmpty() || site.SiteOrigin.isEmpty() ||
                   origin.compare(site.SiteOrigin, Qt::CaseInsensitive) == 0
               ? QString()
               : origin;
}

CWebFiles CollectImages(const QString& pagePath, const QStringList& images,
                        const QStringList& tagLines, const LinkSite& site) {
    const quint8 level = CountLinkLevels(pagePath);
    const QString pageFolder = GetURLFolder(pagePath);
    QStringList origins;
    QStringList links =
        FilterSiteLinks(ListToCollection(images), site.SiteName, &origins, site.PageOrigin);
    links += ExtractBackgroundLinks(tagLines, site.SiteName);

    CWebFiles group;
    group.BaseURL = pagePath;
    const UpperList fileTypes(site.FileTypes);
    const UpperList filesToDownload(site.FilesToDownload);
    bool controlDropped = false;
    for (qsizetype index = 0; index < links.size(); ++index) {
        const QString& written = links.at(index);
        if (hasControlCharacter(written)) {
            controlDropped = true;
            continue;
        }
        // A fragment names a place in the file, not another file.
        const QString original = WithoutFragment(written);
        if (original.isEmpty()) {
            continue;
        }
        QString link = ResolveClimbingLink(original, level, pageFolder, false);
        if (link.startsWith(QStringLiteral("./"))) {
            link.remove(0, 2);
        }
        // A link not beginning with "/" is read from the page's folder.
        const QString sitePath = link.startsWith(u'/') ? link : pageFolder + u'/' + link;
        CWebFile file;
        file.URL = site.HostName + sitePath;
        file.Image = true;
        // Backgrounds come after the images and are read from the page.
        file.Origin = QueuedOrigin(origins.value(index, site.PageOrigin), site);
        // The name says the type; its query and fragment do not.
        QString extension = GetURLFileType(file.URL);
        if (extension.isEmpty()) {
            extension = QStringLiteral("HTML");
        }
        const bool wanted = fileTypes.contains(extension) ||
                            filesToDownload.contains(GetTextAfterLastSlash(file.URL));
        // The register also holds what this page queued already.
        if (!wanted || WebWorkTables::PagesHasRow(site.HostName, file.URL)) {
            continue;
        }
        file.LocalFileName = localTarget(site, sitePath);
        if (file.LocalFileName.isEmpty()) {
            continue;
        }
        group.Add(file);
        WebWorkTables::AddPagesRow(site.HostName, file.URL);
    }
    if (controlDropped) {
        report(site, ControlCharacterNote(pagePath), true);
    }
    return group;
}

AnchorGroups CollectAnchors(const QString& pagePath, const QStringList& anchorList,
                            quint8 pageDepth, const LinkSite& site) {
    const quint8 level = CountLinkLevels(pagePath);
    const QString pageFolder = GetURLFolder(pagePath);
    // A link on a page at the deepest depth that can be counted keeps that
    // depth; it can only be queued as another file or by name.
    const quint8 linkDepth = pageDepth == 255 ? quint8(255) : quint8(pageDepth + 1);

    AnchorGroups groups;
    groups.Pages.BaseURL = pagePath;
    const UpperList fileTypes(site.FileTypes);
    const UpperList filesToDownload(site.FilesToDownload);
    const QString dataFolder = DataFolderPrefix();
    // The page's links in UnresolvedLinks, read when the first is needed, and
    // the rows to add, written together once the page's links are walked
    // (nothing reads them in between).
    QSet<QString> recorded;
    bool recordedRead = false;
    QStringList newRows;
    bool controlDropped = false;
    const QStringList* origins =
        site.AnchorOrigins && site.AnchorOrigins->size() == anchorList.size() ? site.AnchorOrigins
                                                                              : nullptr;
    for (qsizetype index = 0; index < anchorList.size(); ++index) {
        const QString link =
            linkedSitePath(anchorList.at(index), level, pageFolder, &controlDropped);
        if (link.isEmpty()) {
            continue;
        }
        // A directory link is recorded, once per page, so that the website's
        // end can point it at the folder's saved page. A link without an
        // extension may be answered with a folder too (a redirect to
        // "/faq/"); the end reads every link of a page it revisits, so such
        // links only need the page to have a row: the first one gives it one.
        const QString extension = GetURLFileType(link, &dataFolder).toUpper();
        const bool directoryLink = link.endsWith(u'/');
        if (directoryLink || extension.isEmpty()) {
            if (!recordedRead) {
                recorded = WebWorkTables::UnresolvedLinksOfPage(site.SiteName, pagePath);
                recordedRead = true;
            }
            if (directoryLink ? !recorded.contains(link) : recorded.isEmpty()) {
                recorded.insert(link);
                newRows.append(link);
            }
        }
        if (WebWorkTables::PagesHasRow(site.HostName, link)) {
            continue;
        }
        const bool isPage = IsHTMLExtension(extension);
        const bool wanted = (isPage && pageDepth < site.SiteLevels) ||
                            (!isPage && fileTypes.contains(extension)) ||
                            filesToDownload.contains(GetTextAfterLastSlash(link));
        if (!wanted) {
            continue;
        }
        CWebFile file;
        file.URL = link;
        file.Depth = linkDepth;
        file.Origin = QueuedOrigin(origins ? origins->at(index) : site.PageOrigin, site);
        // A page is given its local name when it is processed; another file
        // needs one now.
        if (isPage) {
            file.LocalFileName = MirrorNames::LocalPath(site.SiteFolder, DecodeSitePath(link));
        } else {
            file.LocalFileName = localTarget(site, link);
            if (file.LocalFileName.isEmpty()) {
                continue;
            }
        }
        (isPage ? groups.Pages : groups.OtherFiles).Add(file);
        WebWorkTables::AddPagesRow(site.HostName, link);
    }
    WebWorkTables::AddUnresolvedLinks(site.SiteName, pagePath, newRows);
    if (controlDropped) {
        report(site, ControlCharacterNote(pagePath), true);
    }
    return groups;
}

QString StylesheetName(const QString& link) {
    const qsizetype hash = link.indexOf(u'#');
    const QString name = hash < 0 ? link : link.left(hash);
    // A folder, or a climb, names no file of its own.
    const QString last = GetTextAfterLastSlash(u'/' + name);
    if (last.isEmpty() || last == QLatin1String(".") || last == QLatin1String("..") ||
        name.endsWith(QLatin1StringView(".css"), Qt::CaseInsensitive)) {
        return link;
    }
    return name + QStringLiteral(".css") + (hash < 0 ? QString() : link.mid(hash));
}

CWebFiles CollectRequisites(const QString& pagePath, const QStringList& anchorList,
                            const RequisiteRule& rule, quint8 pageDepth, const LinkSite& site) {
    const quint8 level = CountLinkLevels(pagePath);
    const QString pageFolder = GetURLFolder(pagePath);
    const quint8 linkDepth = pageDepth == 255 ? quint8(255) : quint8(pageDepth + 1);
    CWebFiles files;
    const UpperList fileTypes(site.FileTypes);
    const UpperList filesToDownload(site.FilesToDownload);
    const QStringList* origins =
        site.AnchorOrigins && site.AnchorOrigins->size() == anchorList.size() ? site.AnchorOrigins
                                                                              : nullptr;
    bool controlDropped = false;
    for (qsizetype index = 0; index < anchorList.size(); ++index) {
        const QString link =
            linkedSitePath(anchorList.at(index), level, pageFolder, &controlDropped);
        if (link.isEmpty()) {
            continue;
        }
        // A folder is no file to fetch to disk; as an anchor it leads to its page.
        if (link.endsWith(u'/') || WebWorkTables::PagesHasRow(site.HostName, link)) {
            continue;
        }
        const QString named = GetURLFileType(link);
        const QString type = rule.TypeOverName || named.isEmpty() ? rule.Type : named;
        if (!fileTypes.contains(type) && !filesToDownload.contains(GetTextAfterLastSlash(link))) {
            continue;
        }
        CWebFile file;
        file.URL = link;
        file.Depth = linkDepth;
        file.Image = true;
        file.Stylesheet = rule.Stylesheet;
        // Counted under its kind's type; a picture without one as other files, as pictures
        // always were.
        if (type.compare(named, Qt::CaseInsensitive) != 0 && rule.Type != QLatin1String("HTML")) {
            file.Type = type;
        }
        file.Origin = QueuedOrigin(origins ? origins->at(index) : site.PageOrigin, site);
        file.LocalFileName = localTarget(site, rule.Stylesheet ? StylesheetName(link) : link);
        if (file.LocalFileName.isEmpty()) {
            continue;
        }
        files.Add(file);
        WebWorkTables::AddPagesRow(site.HostName, link);
    }
    if (controlDropped) {
        report(site, ControlCharacterNote(pagePath), true);
    }
    return files;
}

void QueueImages(DownloadQueue* queue, const QString& pagePath, const QStringList& images,
                 const QStringList& tagLines, const LinkSite& site) {
    if (!queue) {
        return;
    }
    queue->AddFirst(CollectImages(pagePath, images, tagLines, site));
}

void QueueAnchors(DownloadQueue* queue, const QString& pagePath, const QStringList& anchorList,
                  quint8 pageDepth, const LinkSite& site) {
    if (!queue) {
        return;
    }
    const AnchorGroups groups = CollectAnchors(pagePath, anchorList, pageDepth, site);
    queue->Append(groups.OtherFiles);
    queue->Append(groups.Pages);
}

} // namespace LinkCollection
