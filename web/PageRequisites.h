#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

#include "LinkCollection.h"
#include "LinkRewriting.h"

class DownloadQueue;

// What a page needs to look offline as it does online, beside its anchors and pictures:
// its stylesheets, scripts, icons, the pictures of srcset, posters, image buttons, objects
// and embeds, and what its style attributes, its <style> blocks and its stylesheets load
// through url() and @import. Found by one pass over the page's (or stylesheet's) text, so
// that the same places are fetched and rewritten to the local copies.
namespace PageRequisites {

// What a requisite is, as the tag or rule that links it says, whatever its name.
enum class Kind {
    Other,      // <object data>, <embed src>: it may be a page, as an anchor may
    Stylesheet, // <link rel="stylesheet">, @import
    Script,     // <script src>
    Icon,       // <link rel="icon">, "shortcut icon", "apple-touch-icon"
    Picture,    // srcset candidates, posters, image buttons, and what url() loads
};

// One address in a text: where its own characters stand.
struct Place {
    qsizetype start = 0;
    qsizetype length = 0;
    bool inCss = false; // in a stylesheet, a style block or a style attribute
    bool inSrcset = false; // one candidate of a srcset list
    Kind kind = Kind::Other;
};

// A fetchable address as written, and what links it.
struct Requisite {
    QString link;
    Kind kind = Kind::Other;
};

// Every requisite address of the page text, in text order. Comments are passed over, and
// the content of a <script> is never read (scripts are stored as they are and never run).
QList<Place> PagePlaces(QStringView page);
// Every url() and @import address of a stylesheet, in text order.
QList<Place> StylesheetPlaces(QStringView css);

// Whether an address names a file that can be fetched at all: not empty, not a "#" place in
// the same file, and of no scheme but http or https (data:, javascript:, about: and the like
// carry or name nothing to fetch).
bool IsFetchable(QStringView link);

// The fetchable addresses as written, in text order.
QStringList PageLinks(QStringView page);
QStringList StylesheetLinks(QStringView css);
QList<Requisite> PageRequisiteLinks(QStringView page);
QList<Requisite> StylesheetRequisiteLinks(QStringView css);

// How the links of one kind are collected (LinkCollection::CollectRequisites).
LinkCollection::RequisiteRule RuleOf(Kind kind);

// The local form of an address of that kind: a stylesheet's is its stored name's
// (LinkCollection::StylesheetName), so that a browser reads it as css offline.
QString StoredLink(Kind kind, const QString& link);

// The page's requisites made site paths as its anchors are, one list per kind, but for those
// that may be pages (Kind::Other of an HTML type or of none), which are put in mayBePages
// for the page's anchor list. Lets events run, so it is called outside a transaction.
// localFile is where the page (or stylesheet) is stored.
struct RequisiteLists {
    QList<Kind> kinds;
    QList<QStringList> anchorLists;
    QList<QStringList> origins;
};
RequisiteLists BuildRequisiteLists(const QString& localFile, const QString& pagePath,
                                   const QList<Requisite>& requisites,
                                   const LinkCollection::LinkSite& site,
                                   QStringList* mayBePages = nullptr);
// Queues them at the end of the queue as the page's other files: each on the site, of a
// selected type (its kind's type when its name has none, or whatever its name for a
// stylesheet or script), fetched to disk at any depth and never read as a page. Runs no
// events. Without a queue nothing is collected or registered.
void QueueRequisiteLists(DownloadQueue* queue, const QString& pagePath, RequisiteLists& lists,
                         quint8 depth, const LinkCollection::LinkSite& site);

// Rewrites every fetchable address at places for reading offline, with convert giving the
// local form of an address of a place (false: it stays as written). In css, a local form has its
// parentheses escaped, so that it ends where the address ended, and an address written
// with a css escape or a control character stays as written. One pass; the text is built
// once.
void RewritePlaces(QString& text, const QList<Place>& places,
                   const std::function<bool(const Place&, const QString&, QString&)>& convert);

// The page's requisite links, and a stylesheet's links, made local by the same rules as the
// page's other links: relative to the page's own folder, and to the stylesheet's own folder
// (its path is the base). Converting the result again changes nothing.
void ConvertPage(QString& pageText, const QString& pagePath, const QString& hostName,
                 const QString& siteName);
void ConvertStylesheet(QString& css, const QString& cssPath, const QString& hostName,
                       const QString& siteName);

// The page's BASE tags disabled for reading offline, as the tag lines' rule has it ("XXXX"
// over the tag's name, so BASEFONT becomes XXXXFONT too), but at the places where the tag
// scanner finds the tags: never over the same text in a comment, a script, or a value of
// another tag (where a browser reads no tag either), which would leave the tag itself to be
// read. The page is scanned only when a tag line holds "<BASE". pageText is one character
// per byte, as pages are read.
void DisableBaseTags(const QStringList& tagLines, QString& pageText);

// A kept page's text rewritten for reading offline, as a web run stores it: its links
// (LinkRewriting::ConvertLinks), then its requisites (ConvertPage). The two read a page's
// values each by its own rule, so a value one rewrites can change what the other reads: the
// pair is done again until the page no longer changes, and a page that keeps changing (only
// a page made to) is stored as it came. Converting the result again changes nothing.
void ConvertKeptPage(QString& pageText, const QString& pagePath,
                     const LinkRewriting::LinkRewriteSite& site);

// Whether a file of this site path is read as a stylesheet (its type is css, its query and
// fragment aside).
bool IsStylesheetPath(const QString& sitePath);
// Whether a file just fetched is read as a stylesheet: its type is css, or it was linked as
// one and the answer's Content-Type (in headerText) is text/css or not given.
bool ReadsAsStylesheet(const QString& sitePath, bool linkedAsStylesheet,
                       const QString& headerText);

// A stylesheet that has just been stored at localFile (fetched from cssPath, at depth; for a
// stylesheet stored under another name than its path's, the path of that name):
// what it loads through url() and @import, on the site and of a selected type, is queued at
// the end of the queue as other files (fetched at any depth, a loaded stylesheet read in
// turn), and the stored copy is rewritten in place to the local copies, relative to its own
// folder. Returns the stored copy's length (as it was when it could not be read or written).
// With storedCopy (the server said the stylesheet is unchanged), the stored copy's links are
// already the local forms: each is asked for at the address the file it leads to was fetched
// from, as the catalogue records it.
qint64 TakeStylesheet(const QString& localFile, const QString& cssPath, quint8 depth,
                      qint64 length, DownloadQueue* queue, const LinkCollection::LinkSite& site,
                      bool storedCopy = false);

} // namespace PageRequisites
