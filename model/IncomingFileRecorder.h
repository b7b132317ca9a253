#pragma once
#include <QString>

#include "CIncomingFile.h"

// The recorder: catalogues every retrieved web file and news article as it
// arrives, keeps the open projects window current, and removes the files a
// website no longer has. Runs on the UI thread only.
namespace modIncomingFile {

// Hands one retrieved file to the recorder. By SourceType: 1 a web file
// (RetrievedWebFiles and TempFileCompare rows), 2 a news article (a
// RetrievedArticles row), 3 a search page (only listed in the projects
// window); any other value is ignored.
void RecordIncomingFile(const CIncomingFile& file);

// Empties the TempFileCompare work table before a project run. The rows of
// the website whose files are being recorded right now (from its first file
// to its RemoveStaleWebFiles) are kept, since that website would otherwise
// lose every file at its end.
void ClearTempFileCompare();

// What stale-file removal found for a website.
struct StaleFiles {
    int Stale = 0;      // catalogued files the run did not see
    int Catalogued = 0; // catalogued files of the website
    int Deleted = 0;    // of the stale files, those whose rows were removed
    // Too many to be believed: nothing was removed.
    bool Held = false;
};
constexpr int kMaxStaleFilesTrusted = 20;

// Called at the end of every website, completed or stopped. When Completed,
// removes each catalogued file of the website that this run did not see from
// RetrievedWebFiles, and deletes it from disk and from the projects window's
// list unless another website's or project's row names the same path (a
// shared folder). Only a file inside the website's mirror folder is deleted
// (its folder too when that is left empty, never the WebPages folder); a row
// naming a path outside it is dropped and the file kept. A website without a
// site label of its own, or with a file recorded without its seen mark, is
// treated as not completed. A site that all at once no longer shows most of
// its files (a server answering 404 everywhere, a log-in page in place of
// every page) has not lost them: when more than half of the website's
// catalogued files and more than kMaxStaleFilesTrusted of them would go,
// nothing is removed and the rows stay for the next completed run to decide.
// Then removes the website's TempFileCompare rows and makes the next web file
// a first file.
StaleFiles RemoveStaleWebFiles(qint32 ProjectID, qint32 SourceType, qint32 SourceID,
                               bool Completed);

// Tells the recorder that a web file's seen mark was lost after it was
// recorded (its write was not committed): its website is then not completed
// for stale removal.
void NoteUnmarkedFile(const CIncomingFile& file);

// Marks as seen in this run the catalogued files of a website that came from
// this path on the site (URL as the recorder stores it): a file that a size
// or page limit passed over is still on the site, so its stored copy stays.
void NoteSkippedWebFile(qint32 ProjectID, qint32 SourceType, qint32 SourceID,
                        const QString& URL);

// The source of the last web file recorded: 0 at program start, -1 after
// RemoveStaleWebFiles.
qint32 LastRecordedProjectID();
qint32 LastRecordedSourceType();
qint32 LastRecordedSourceID();
// Whether the last web file recorded was the first of its source.
bool FirstFileOfRun();

} // namespace modIncomingFile
