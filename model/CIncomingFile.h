#pragma once
#include <QDateTime>
#include <QString>

// The description of one retrieved file that a retrieval run hands to
// modIncomingFile::RecordIncomingFile as soon as the file is on disk.
struct CIncomingFile {
    qint32 SearchEngineView = 0; // search: 1 result page, 2 summary page
    qint32 ArticleIndex = 0;     // news: Articles.Index of the stored article
    // web, search: true for a file newly written, false when the server
    // reported it unchanged (304); both are recorded alike.
    bool AddFile = false;
    QDateTime Date_;         // news: date of the article
    qint64 FileSize = 0;     // news: size of the article in bytes, from its header
    QString Subject;         // news
    QString MessageID;       // news: an empty value makes the recorder ignore the article
    qint32 NewsServerID = 0; // news
    QString Title;           // web, search: the page title reported for the file
    // web: the file's path on its site, beginning with "/"; search: the
    // result's full address.
    QString URL;
    // Local path of the stored file; for an article its decoded attachment
    // (empty when there is none).
    QString FullPathname;
    qint32 SourceID = 0;   // WebSiteID, NewsGroupID or KeywordID by SourceType
    qint16 SourceType = 0; // SourceKind
    qint32 ProjectID = 0;
    // web: the stored file's length in bytes when the component knows it;
    // -1: the recorder reads it from the file system.
    qint64 FileLength = -1;
    // web: the type the file is catalogued as when its name says another (a name that holds
    // its query); empty: what follows the last dot of its name.
    QString FileType;
};
