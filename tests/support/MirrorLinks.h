#pragma once
#include <QString>
#include <QStringList>

// Reads the pages of a local copy as a browser opened from the disk would:
// the links of every saved page (*.html, *.htm, *.HTML), each taken from the
// page's own folder without its fragment or query and with its escapes
// decoded, must name a file. A link to a folder names no file, however
// the folder is written.
namespace MirrorLinks {

// Every link value (href, src, background; any quoting) of a page's text.
QStringList LinkValues(const QString& pageText);

// The links of the copy's pages that stay on the site (not absolute, not a
// bare fragment) and lead to no file, as "<page below the folder> <link>",
// sorted. pages (when given) is set to the number of pages read.
QStringList Unresolved(const QString& mirrorFolder, int* pages = nullptr);

} // namespace MirrorLinks
