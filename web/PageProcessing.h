#pragma once
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "CIncomingFile.h"
#include "DownloadQueue.h"
#include "NetProject.h"
#include "WebFiles.h"

// What happens to one page that a web run has received whole: whether the
// project keeps it, where its local copy goes, which of its links are
// queued, how its links are rewritten for reading offline, how it is counted
// and catalogued. A page the project does not keep is still saved, parsed
// and followed; its local copy is deleted at the end.
namespace PageProcessing {

// The run's state that one page reads and changes. The run fills it for each
// page; pointers refer to the run's own fields, so a change the run makes
// while the page waits for events (a cancel) is seen here.
struct PageRun {
    const NetProject* Project = nullptr;
    // The current website.
    QString HostName;
    QString SiteName;
    QString SiteFolder;
    // The website's own scheme and host ("https://www.example.com"): links of
    // the page that name another, or are read from a page that came from
    // another, are fetched from there. Empty: every link from the website's own.
    QString SiteOrigin;
    // Where the page is written before it is renamed into place (on the mirror's file
    // system); empty: beside its local file.
    QString WorkFolder;
    quint8 SiteLevels = 0;
    qint32 CurrentWebsiteID = 0;
    qint32 RunProjectID = 0;

    QString* PageBuffer = nullptr; // the response, header included
    qint64* SitePagesKept = nullptr;
    WebFiles* FilesObject = nullptr;
    // Released when the website ends: what is queued after that is dropped.
    std::unique_ptr<DownloadQueue>* Queue = nullptr;
    const bool* StopFlag = nullptr;
    // The run has unloaded (closed from outside during a pause for events):
    // nothing more of the page may be catalogued or queued.
    const bool* Unloaded = nullptr;
    // The terms of the keyword query last tested.
    QStringList* MustTerms = nullptr;
    QStringList* AnyTerms = nullptr;
    QStringList* NotTerms = nullptr;

    // What the HTTP control reported of the page.
    QString Document; // the requested address
    QString Text;     // its visible text
    QString Title;
    QString HeaderText; // the response header that starts PageBuffer
    QString Tag;        // the page's link depth as decimal text
    QStringList Anchors;
    QStringList Images;
    QStringList Tags;

    // The run's routines (each may be empty).
    std::function<void()> DoEvents;
    std::function<void(const QString&)> SetStatusText;
    std::function<void(int)> SetProgress;
    std::function<void()> EndProject; // ends the current website
    std::function<void()> Unload;     // closes the run's window
    // Catalogues a kept page (inside the transaction of its links); the
    // recorder when empty.
    std::function<void(const CIncomingFile&)> RecordIncomingFile;
    // Sends the next file's request before the page is written, its answer
    // held back until the page is done; true when one was sent. When set,
    // the page's links are queued before it is rewritten.
    std::function<bool()> SendNextFileEarly;
    // The run resolves the website's directory links at its end and forgets
    // its pages between websites (DirectoryLinks::ForgetSavedPages): the
    // page's folder links are pointed as it is saved, so that the end need not
    // read it again.
    bool PointFolderLinksOnSave = false;
};

// What became of the page, for the caller and its tests.
struct PageOutcome {
    QString PagePath;  // its path on the site
    QString LocalFile; // "" when no local copy could be placed inside SiteFolder
    bool Keep = false;
    bool Stopped = false; // the run was stopped while the page was converted
    qint64 Length = 0;    // bytes of the written copy
    bool SentEarly = false; // the next file's request went out before the page was written
    bool Saved = false;   // a copy of the page is on disk (the new one, or the old one kept)
};

// The keep decision: the page's type (its extension, "HTML" when it has
// none) is one of the project's file types, and every keyword query of the
// project matches the page's text. Leaves the last query's terms in the
// three lists.
// The text the keyword queries are tested against: the page's visible text
// (one character per byte, entities as written, as the control gives it)
// read in the page's character set and with its entities decoded. The set is
// the one the Content-Type field of headerText names, else the one a
// <meta charset> or <meta http-equiv="Content-Type"> of the page names, else
// UTF-8 when the bytes are valid UTF-8, else Latin-1.
QString KeywordText(const QString& visibleText, const QString& headerText, QStringView page);
// The character set a Content-Type value or a page's <meta> names; "" when
// none is named.
QString CharsetOfContentType(QStringView contentType);
QString CharsetOfPage(QStringView page);

bool KeepsPage(const NetProject& project, const QString& pageType, const QString& pageText,
               QStringList& mustTerms, QStringList& anyTerms, QStringList& notTerms);

// The page's type: its extension, "HTML" when it has none.
QString PageType(const QString& pagePath);

// The type a stored file is catalogued as, when its name says another (CIncomingFile::
// FileType): the type it was wanted as (CWebFile::Type) when given, else, for a name that
// holds its query, what follows the last dot before the query; "" otherwise.
QString StoredFileType(const QString& localFile, const QString& wantedType = {});

// Handles the page in PageBuffer: keep decision, local file (a generated
// name for a directory page, recorded for the directory's links), anchor
// list, BASE tags disabled, header cut, links rewritten, file written,
// statistics, catalogue record of a kept page, images queued in front, other
// files and pages queued at the end, and a page not kept deleted again.
// When the run is stopped during the rewriting, the website is ended and the
// window closed, and the page is neither written nor counted.
PageOutcome ProcessFile(PageRun& run);

} // namespace PageProcessing
