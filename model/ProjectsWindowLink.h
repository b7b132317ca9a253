#pragma once
#include <QString>
#include <QStringList>

#include "CFolderInfo.h"

// What code below the projects window may do with it while it is open. The
// projects window implements these and registers itself with
// SetProjectsWindow when it loads, and registers nullptr when it unloads;
// callers ask ProjectsWindow() first and leave the window alone when it
// gives nullptr, so nothing down here ever opens the window.

// The window's file list. Every item has a key (FileListKey: the local path
// of a web or search file, "A" followed by the index of a news article), a
// text and sub-items 1 to 3.
class IProjectsFileList {
public:
    virtual ~IProjectsFileList() = default;

    // Adding after the last item.
    static constexpr int AtEnd = 0;

    virtual int Count() const = 0;
    // The key of the item at a 1-based position ("" when there is none).
    virtual QString ItemKey(int index) const = 0;
    // Whether an item has that key (compared exactly). A list that can look a key up
    // answers at once; this one walks the items.
    virtual bool IsListed(const QString& key) const {
        for (int i = 1; i <= Count(); ++i) {
            if (ItemKey(i) == key) {
                return true;
            }
        }
        return false;
    }
    // Adds an item at a 1-based position (AtEnd: after the last one) with its
    // sub-items 1, 2, ... in order. A key already listed is refused: the list
    // stays unchanged and the result is false.
    virtual bool AddItem(int position, const QString& key, const QString& text,
                         const QStringList& subItems) = 0;
    // Removes the item with that key; a key not listed is ignored.
    virtual void RemoveItem(const QString& key) = 0;
};

class IProjectsWindow {
public:
    virtual ~IProjectsWindow() = default;

    // The tree key of the first registered folder with these five values
    // (its FolderType is not compared), or "" when there is none.
    virtual QString IsFolderPresent(qint32 ProjectID, qint32 SourceType, qint32 SourceID,
                                    qint32 NewsServerID, qint32 CatID) = 0;
    // Registers a folder under a new key and, for a category folder, adds its
    // node under every source folder of the same project and source; returns
    // the new key.
    virtual QString AddFolder(const CFolderInfo& folder) = 0;
    // Refreshes the file count shown above the file list.
    virtual void TotalFiles() = 0;
    // Removes the file list item with that key; a key not listed is ignored.
    virtual void DeleteItemFromLV(const QString& key) = 0;
    virtual IProjectsFileList& IDLV_Files() = 0;
};

// The open projects window, or nullptr while it is closed.
IProjectsWindow* ProjectsWindow();
void SetProjectsWindow(IProjectsWindow* window);
