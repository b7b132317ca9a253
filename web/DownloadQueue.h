#pragma once
#include <QList>
#include <QString>

// The download queue of one website: groups of files, each group holding the
// files found on one page. The next file is always the first file of the
// first group; producers either put a group in front of the queue (a page's
// images, a redirect target) or append it (a page's other files and pages).

// One queued file.
struct CWebFile {
    // Link depth: 1 for a website's robots file and start page, the depth of
    // the page it was found on plus one for a linked file; 0 for an image,
    // taken as 1 when the file is fetched.
    quint8 Depth = 0;
    // What is requested: a site path ("/docs/a.html"), the host followed by a
    // path (robots file, images), or the start address as the user stored it.
    QString URL;
    // Full local target of a file fetched to disk; a page gets its local name
    // only when it is processed.
    QString LocalFileName;
    // How many redirects led to this file (0 for a file found on a page); a
    // chain is not followed beyond kMaxRedirectHops.
    int RedirectHops = 0;
    // The website's start page, or the target a redirect of it led to: its
    // arrival decides whether the website counts as completed.
    bool StartPage = false;
    // Found in a page's image list: fetched to disk whatever its extension,
    // so a picture without one is never read as a page.
    bool Image = false;
    // Where it is fetched from when that is not the website's own scheme and
    // host: "https://host" or "http://host" (the scheme and host the link or
    // redirect named, or those of the page it was found on); empty: the
    // website's own. Its local copy is the same either way.
    QString Origin;
    // A robots file: the origin ("scheme://host") whose exclusions it holds.
    QString RobotsFor;
    // A page requisite linked as a stylesheet: read and rewritten as one once fetched (when
    // the answer does not say it is something else).
    bool Stylesheet = false;
    // The type it was wanted as and is counted under, when that is not its name's (a
    // requisite without an extension); empty: its name's.
    QString Type;
};

inline constexpr int kMaxRedirectHops = 5;

// The files found on one page.
class CWebFiles {
public:
    // The site path of the page on which the members were found (empty for a
    // redirect target's group and for a page's group of other files).
    QString BaseURL;

    // An empty key appends the file; a key holding a number inserts it before
    // that 1-based position. A key that is no valid position adds nothing.
    void Add(const CWebFile& file, const QString& key = {});
    // The file at a 1-based position; nullptr when there is none.
    CWebFile* Item(int index);
    const CWebFile* Item(int index) const;
    int Count() const { return int(files_.size()); }
    // Removes the file at a 1-based position; a position that holds nothing
    // is ignored.
    void Remove(int index);

    QList<CWebFile>::const_iterator begin() const { return files_.cbegin(); }
    QList<CWebFile>::const_iterator end() const { return files_.cend(); }

private:
    QList<CWebFile> files_;
};

class DownloadQueue {
public:
    // Puts the group before the first group (or makes it the only one). A
    // group without files is not added: every group holds at least one file.
    void AddFirst(const CWebFiles& group);
    // Appends the group at the end; an empty group is not added.
    void Append(const CWebFiles& group);

    // Number of groups.
    int Count() const { return int(groups_.size()); }
    bool IsEmpty() const { return groups_.isEmpty(); }
    // The group at a 1-based position; nullptr when there is none.
    const CWebFiles* Group(int index) const;
    // Number of files in all groups.
    int FileCount() const;

    // Takes the first file of the first group off the queue, with that
    // group's BaseURL; a group left empty goes. False when the queue is empty.
    bool TakeNext(CWebFile& file, QString& baseURL);

private:
    QList<CWebFiles> groups_;
};
