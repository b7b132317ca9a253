#pragma once
#include <QString>

class QAction;
class QUrl;
class QWidget;

// What the windows of this folder need of the main window: its menu items
// (to enable, hide or pop up) and its child-window area. The shell registers
// the main window here at start-up; tests register a stand-in. With nothing
// registered the items are missing, no menu pops up and a window is shown on
// its own.
class IBrowserHost {
public:
    virtual ~IBrowserHost() = default;
    // A menu item (or the item of a sub-menu) by its name; nullptr when unknown.
    virtual QAction* Item(const QString& name) = 0;
    // Pops up the menu of that name at the mouse pointer, with the named item
    // as its default (bold) item when one is given.
    virtual void PopupMenu(const QString& menuName, const QString& defaultItem = {}) = 0;
    // Puts a window into the child-window area (once) and shows it there.
    virtual void ShowChildWindow(QWidget* window) = 0;
};

IBrowserHost* BrowserHost();
void SetBrowserHost(IBrowserHost* host);
// Shows a window in the registered host's child-window area, or on its own
// where no host is registered.
void ShowInHost(QWidget* window);

// The stand-alone article viewer of the news reader, registered by the news
// reader; until then an article opens nothing.
class IArticleViewer {
public:
    virtual ~IArticleViewer() = default;
    // Loads the stored article whose Articles.Index this is.
    virtual void SetArticleCounter(qint32 articleIndex) = 0;
    // Shows the viewer without waiting for it.
    virtual void Show() = 0;
};

IArticleViewer* ArticleViewer();
void SetArticleViewer(IArticleViewer* viewer);

// The built-in browser window as the projects window opens a stored page in
// it: the local path goes into its address box, then the page is loaded and
// the window comes to the front.
class IPageViewer {
public:
    virtual ~IPageViewer() = default;
    virtual void ShowPage(const QString& addressText, const QUrl& address) = 0;
};

IPageViewer* PageViewer();
void SetPageViewer(IPageViewer* viewer);

// The project editor as a new project opens it, registered by the editor.
class IProjectEditor {
public:
    virtual ~IProjectEditor() = default;
    // Unticks "Run this project now!" (check_runnow).
    virtual void ClearRunNow() = 0;
    // Shows the editor without waiting for it; it edits the project that
    // CurrentProject names when it loads.
    virtual void ShowModeless() = 0;
    // When an editor is open: brings it to the front, drops what an opening
    // command prepared for a new one, and answers true. A new project is
    // then not made: one editor edits one project at a time.
    virtual bool RaiseOpen() = 0;
};

IProjectEditor* ProjectEditor();
void SetProjectEditor(IProjectEditor* editor);

// The projects window's tree as the project editor works with it, so that no
// editor file includes a window of this folder. The projects window registers
// itself while it is open; with none registered the editor leaves the tree
// alone.
class IProjectsTree {
public:
    virtual ~IProjectsTree() = default;
    // Rebuilds the tree at once, keeping the expanded folders and the selection.
    virtual void RebuildTreeNow() = 0;
    // Rebuilds the tree after the current event.
    virtual void RequestRebuild() = 0;
    // Expands the selected node.
    virtual void ExpandSelectedNode() = 0;
    // Selects the project's node, expands it and its first child and hands
    // it to the node-click handling, so that CurrentProject names it; with
    // resultPages the selection is the "Webpages" view of the project's first
    // query instead, when there is one. False when the project has no node.
    virtual bool SelectProjectForRun(qint32 projectId, bool resultPages) = 0;
};

IProjectsTree* ProjectsTree();
void SetProjectsTree(IProjectsTree* tree);

// Shows the file-type categories editor modally (it lives in this folder).
void ShowFileTypeCategories();
