#pragma once
#include <QString>
#include <QtGlobal>

// Text routines that take URLs, host names, site paths and local paths apart.
// File names on disk and catalogue entries are built from their results, so
// each keeps its exact rule, odd corners included. Positions in the comments
// are 1-based; "any case" means compared without regard to letter case. The
// schemes recognised are "HTTP://" and "HTTPS://" (any case): a site's http
// and https addresses name the same host, label and local folder. None of
// them reports an error: a step that cannot be done is skipped.
//
// Local copy of a website: AppFolder()/WebPages/<site label>/<URL path>, with
// "/" separators (SiteMirrorFolder, SiteMirrorPath).
namespace WebPrepModule {

// The site label of a URL or host: with "HTTP://" anywhere in the text the
// search for "/" starts after its 7th character (after a leading "HTTPS://"
// without one, after its 8th); the text is cut before that
// "/" and before its first "\"; then the text between the first and second
// "."; with one "." only, the text before it (the first 7 characters dropped
// when "HTTP://" is still in the text, a leading "HTTPS://" otherwise); ""
// without a ".". https://www.example.com/ -> example.
// www.example.com -> example, example.com -> example, localhost -> "".
// A host given by its IP address is a site of its own, port included (80
// left out): 192.168.1.10 -> 192.168.1.10, 127.0.0.1:8080 -> 127.0.0.1_8080,
// [::1]:8080 -> 0--1_8080, [2001:DB8::1] -> 2001-db8--1.
QString GetSiteName(const QString& urlOrHost);

// The URL without a leading "HTTP://" or "HTTPS://" (any case), cut before
// its first "/".
QString GetHostName(const QString& url);

// "https" for a text beginning with "HTTPS://" (any case); "http" for any
// other (a bare host means http).
QString GetURLScheme(const QString& url);

// The path on the host, always beginning with "/": a leading "HTTP://" or
// "HTTPS://" (any case) is dropped, then the text after the first "/" with a "/" put in front
// when it lacks one; "/" when there is no "/" or nothing follows it.
QString GetURLPath(const QString& url);

// Everything before the last "/"; the whole text when there is none.
QString GetURLFolder(const QString& url);

// Everything after the last "/"; "" when there is none or the text ends in "/".
QString GetTextAfterLastSlash(const QString& text);

// The extension (without its dot) of a URL, site path or file name:
//  1. no "/" but a ".": everything after the first ".";
//  2. a ":" and no "http:\\" (any case), or a local path in the data folder:
//     what follows the last "." of the last segment ("\" read as "/");
//  3. otherwise what follows the last "." anywhere after the host part
//     (for a site path, of the whole path).
QString GetURLExtension(const QString& text);
// The same for the many links of one page: `dataFolder` is DataFolderPrefix() worked out once
// for them (null: worked out for this text).
QString GetURLExtension(const QString& text, const QString* dataFolder);
// The data folder with "/" at its end, in forward slashes, as GetURLExtension compares it.
QString DataFolderPrefix();

// The text before its first "?" or "#": the part of a link or URL that names the file.
QString WithoutQuery(const QString& link);

// The file type of a URL, site path or link, as the web run and the link rules judge it:
// GetURLExtension of the address without its query and fragment, so that
// "style.css?v=3" and "font.woff2?#iefix" are css and woff2 ("" for "/css?family=x").
// The names files are stored under keep their queries.
QString GetURLFileType(const QString& url);
// The same with DataFolderPrefix() worked out once for a page's links.
QString GetURLFileType(const QString& url, const QString* dataFolder);

// The folder of a saved page below its site's mirror folder, with "/" at both
// ends: /a/b/ for <mirror>/a/b/page.html, "" for a page directly in the
// mirror folder. "\" is read as "/". Within the data folder the rule counts
// from the data folder, so its own depth changes nothing; any other text is
// read as a path whose program folder lies one level below a drive root
// (C:\P\WebPages\site\a\b\page.html -> /a/b/).
QString GetSubFolderPath(const QString& localPagePath);

// Drops a final "/", then the last `levels` segments, keeping the "/" before
// them; with fewer "/" than that (or levels 0) up to the first "/". A path
// without "/" comes back as it is (after the final "/" is dropped).
// /a/b/c/ 1 -> /a/b/, /a/b/c.html 2 -> /a/, /a/b/c.html 0 -> /.
QString GoUpLevels(const QString& sitePath, quint8 levels);

// The path part of a URL for the robots test: "/" when the URL has fewer than
// two "/"; otherwise everything after the host (found exactly), "" when the
// host is not found.
QString GetPathAfter(const QString& url, const QString& host);

// How deep a site path lies ("/" and a file in the root are level 1): 1, plus
// one per "/" whose segment is not "..", less one when the last segment has
// an extension (the path is then cut before its last "/"), less one when the
// path then ends with "/". A count outside 0..255 gives 0.
// /a/b.html -> 2, /a/b/ -> 3, a.html -> 0, ../img/a.gif -> 1.
quint8 CountLinkLevels(const QString& sitePath);

// Occurrences of "..", overlapping ones counted ("..." is 2); above 255 gives 0.
quint8 CountParentRefs(const QString& link);

QString ToForwardSlashes(const QString& text);
QString ToBackslashes(const QString& text);
QString ReverseString(const QString& text);

// For a path in the site's mirror folder AppFolder()/WebPages/<siteLabel>
// (exact comparison, cut only at that folder's boundary), the part below it,
// beginning with "/" ("" for the folder itself); any other path, and any path
// for an empty label, unchanged.
QString StripLocalSiteRoot(const QString& siteLabel, const QString& localPath);

// True exactly for "HTML", "HTM", "ASP", "SHTML" and "". Exact comparison:
// callers pass the extension upper-cased.
bool IsHTMLExtension(const QString& extension);

// The name a site path is stored under on disk: percent escapes decoded, the
// bytes read as UTF-8 (as Latin-1 when they are no valid UTF-8). Characters
// above U+00FF are taken as they stand; the others are the bytes of the link
// as it was received. An escape that would decode to "/", "\", NUL or another
// control character stays as written (a%2Fb.html keeps its "%2F"), so that
// decoding never adds a separator or a character a file name cannot show. A query's "?" is
// part of the name, as is an escaped one (%3F).
// Containment is judged on the decoded name.
QString DecodeSitePath(const QString& sitePath);

// A decoded local name written back as a link that a browser reads to that
// name again: "%", "#", "?", spaces, quotes, "<", ">", "`" and every character
// above "~" are escaped, the last as UTF-8 bytes ("?" in a name is no query: a file stored
// with its query in its name is read back from the disk so); "/", "\\" and control
// characters (which a browser drops) stay.
// EncodeLocalLink(DecodeSitePath(x)) is stable: it gives itself again.
QString EncodeLocalLink(const QString& localName);

// The root of a website's local copy: AppFolder()/WebPages/<siteLabel>.
QString SiteMirrorFolder(const QString& siteLabel);

// Where the file at a site path is kept: SiteMirrorFolder followed by the
// decoded path (DecodeSitePath), "\" read as "/", cleaned. "/" (or a path that cleans to nothing)
// gives the mirror folder itself. A path that would leave the mirror folder, or holds a NUL, gives
// "" and *ok (when given) false.
QString SiteMirrorPath(const QString& siteLabel, const QString& sitePath, bool* ok = nullptr);

} // namespace WebPrepModule
