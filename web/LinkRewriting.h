#pragma once
#include <QString>

#include <functional>

// Rewriting the links of a received page so that its saved copy reads from
// the website's mirror folder: every value of an anchor, background, image or
// frame attribute that points into the website becomes a path relative to the
// page's own local file. Links to other sites and mail links stay, and so
// does every other character of the page; letter case is never changed.
namespace LinkRewriting {

// What the rewriting needs of its run.
struct LinkRewriteSite {
    QString HostName; // the website's host, www.example.com
    QString SiteName; // its site label, example
    // Told how far the scan has come, 0 to 100 (may be empty).
    std::function<void(int)> SetProgress;
    // Runs after each link found, so a long page leaves the window usable
    // (may be empty).
    std::function<void()> DoEvents;
};

// The local form of one link value found on the page at pagePath, or false
// when the value is left where it stands (a mail link, a link off the site).
// A true result may equal the value.
bool ConvertLinkValue(const QString& value, const QString& pagePath, const QString& hostName,
                      const QString& siteName, QString& converted);

// Rewrites the page text in place. The four passes run in this order: "<A"
// with HREF, "BACKGROUND" with its own "=", "<IMG" with SRC, "<FRAME" with
// SRC; the words are found in any letter case, wherever they stand, and the
// attribute may belong to a later tag. A directory link keeps its closing
// "/"; the local name of the directory's page is put in at the website's
// end. Converting a converted page changes nothing.
void ConvertLinks(QString& pageText, const QString& pagePath, const LinkRewriteSite& site);

// The first place at or after `from` where an ASCII word stands in any letter case, or -1:
// what QStringView::indexOf(word, from, Qt::CaseInsensitive) gives, at the speed of a plain
// search (a page is searched for the same few words over and over).
qsizetype FindFolded(QStringView text, QLatin1StringView word, qsizetype from);

} // namespace LinkRewriting
