#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

#include "LinkCollection.h"

class DownloadQueue;

// What a page needs to look offline as it does online, beside its anchors and pictures:
// its stylesheets, scripts, icons, the pictures of srcset, posters, image buttons, objects
// and embeds, and what its style attributes, its <style> blocks and its stylesheets load
// through url() and @import. Found by one pass over the page's (or stylesheet's) text, so
// that the same places are fetched and rewritten to the local copies.
namespace PageRequisites {

// One address in a text: where its own characters stand.
struct Place {
    qsizetype start = 0;
    qsizetype length = 0;
    bool inCss = false; // in a stylesheet, a style block or a style attribute
    bool inSrcset = false; // one candidate of a srcset list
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

// Rewrites every fetchable address at places for reading offline, with convert giving the
// local form of an address (false: it stays as written). In css, a local form has its
// parentheses escaped, so that it ends where the address ended, and an address written
// with a css escape or a control character stays as written. One pass; the text is built
// once.
void RewritePlaces(QString& text, const QList<Place>& places,
                   const std::function<bool(const QString&, QString&)>& convert);

// The page's requisite links, and a stylesheet's links, made local by the same rules as the
// page's other links: relative to the page's own folder, and to the stylesheet's own folder
// (its path is the base). Converting the result again changes nothing.
void ConvertPage(QString& pageText, const QString& pagePath, const QString& hostName,
                 const QString& siteName);
void ConvertStylesheet(QString& css, const QString& cssPath, const QString& hostName,
                       const QString& siteName);

// Whether a file of this site path is read as a stylesheet (its type is css).
bool IsStylesheetPath(const QString& sitePath);

// A stylesheet that has just been stored at localFile (fetched from cssPath, at depth):
// what it loads through url() and @import, on the site and of a selected type, is queued at
// the end of the queue as other files (fetched at any depth, a loaded stylesheet read in
// turn), and the stored copy is rewritten in place to the local copies, relative to its own
// folder. Returns the stored copy's length (as it was when it could not be read or written).
qint64 TakeStylesheet(const QString& localFile, const QString& cssPath, quint8 depth,
                      qint64 length, DownloadQueue* queue, const LinkCollection::LinkSite& site);

} // namespace PageRequisites
