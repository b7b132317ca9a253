#pragma once
#include <QMetaType>
#include <QString>

// Kinds of folder in the projects tree.
enum FolderKind : qint32 {
    FolderWebsite = 1,
    FolderNewsgroup = 2,
    FolderSearchQuery = 3,
    FolderFileCategory = 4,
    FolderProject = 5,
    FolderSearchView = 7,
    FolderRoot = 8,
};

// The identity of one folder of the projects tree; its creator puts -1 where
// a field does not apply. Unfilled, it is (0, 0, 0, 0, 0), which no folder of
// the tree has.
struct CFolderInfo {
    qint32 FolderType = 0; // FolderKind
    qint32 ProjectID = 0;
    QString Title;         // the node's text; for a category folder the category name
    qint16 SourceType = 0; // SourceKind
    qint32 SourceID = 0;
    qint32 NewsServerID = 0;     // -1 for folders that are not newsgroups
    qint32 CatID = 0;            // 0 "Other"; -1 for a folder that is not a category folder
    qint32 SearchEngineView = 0; // SearchViewKind; 0 outside search views
};

Q_DECLARE_METATYPE(CFolderInfo)
