#pragma once
// Catalogue fixtures and stand-ins shared by the projects window's tests.
#include <QAction>
#include <QHash>
#include <QLabel>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <functional>
#include <memory>

#include "AppState.h"
#include "BrowserHost.h"
#include "Catalogue.h"
#include "NetProject.h"
#include "OpenAddress.h"
#include "TempProfile.h"
#include "frmProjects.h"

// Runs one statement with bound values; the new row's id, or -1.
inline qint64 Sql(const QString& sql, const QVariantList& values = {}) {
    QSqlQuery q(Catalogue::Db());
    if (!q.prepare(sql)) {
        qWarning() << q.lastError().text() << sql;
        return -1;
    }
    for (const QVariant& v : values) {
        q.addBindValue(v);
    }
    if (!q.exec()) {
        qWarning() << q.lastError().text() << sql;
        return -1;
    }
    return q.lastInsertId().isValid() ? q.lastInsertId().toLongLong() : 0;
}

inline int AddProject(const QVariant& title) {
    return int(Sql(QStringLiteral("INSERT INTO Projects (Title) VALUES (?)"), {title}));
}

inline int AddWebsite(int projectId, const QString& site) {
    return int(
        Sql(QStringLiteral("INSERT INTO Websites (ProjectID, WebSite, Levels) VALUES (?, ?, 3)"),
            {projectId, site}));
}

inline int AddKeyword(int projectId, const QString& keyword) {
    return int(Sql(QStringLiteral("INSERT INTO Keywords (ProjectID, Keyword) VALUES (?, ?)"),
                   {projectId, keyword}));
}

inline void AddEngine(int projectId, int engineId) {
    Sql(QStringLiteral(
            "INSERT INTO SelectedSearchEngines (ProjectID, SearchEngineID) VALUES (?, ?)"),
        {projectId, engineId});
}

// A newsgroup of a server, selected for a project; the group's id.
inline int AddNewsgroup(int projectId, int serverId, const QString& group) {
    const int groupId =
        int(Sql(QStringLiteral("INSERT INTO NewsGroups (NewsServerID, NewsGroup) VALUES (?, ?)"),
                {serverId, group}));
    Sql(QStringLiteral("INSERT INTO SelectedNewsgroups (ProjectID, NewsServerID, NewsGroupID) "
                       "VALUES (?, ?, ?)"),
        {projectId, serverId, groupId});
    return groupId;
}

inline void AddWebFile(int projectId, int siteId, const QString& path, const QString& type,
                       const QString& title = {}, const QVariant& length = 0, bool first = false) {
    Sql(QStringLiteral("INSERT INTO RetrievedWebFiles (ProjectID, SourceType, SourceID, FileType, "
                       "FullPathname, Title, URL, FileLength, FirstFile) "
                       "VALUES (?, 1, ?, ?, ?, ?, ?, ?, ?)"),
        {projectId, siteId, type, path, title, QStringLiteral("http://site.example/") + path,
         length, first ? 1 : 0});
}

// Stands in for the main window: its items by name, the menus popped up.
class FakeHost final : public IBrowserHost {
public:
    FakeHost() {
        for (const char* name :
             {"MI_Projects_Project_Properties", "MI_Projects_Mouse_Properties",
              "MI_Mouse_Menu_All_Rread", "MI_Mouse_Menu_All_Unread", "mi_project_mouse_sep"}) {
            auto* a = new QAction(QString::fromLatin1(name));
            items.insert(QString::fromLatin1(name), a);
        }
        SetBrowserHost(this);
    }
    ~FakeHost() override {
        SetBrowserHost(nullptr);
        qDeleteAll(items);
    }
    QAction* Item(const QString& name) override { return items.value(name); }
    void PopupMenu(const QString& menuName, const QString& defaultItem) override {
        popups << menuName + QLatin1Char('/') + defaultItem;
        if (onPopup)
            onPopup();
    }
    void ShowChildWindow(QWidget* window) override {
        shown << window;
        window->show();
    }
    QHash<QString, QAction*> items;
    QStringList popups;
    std::function<void()> onPopup; // run as the menu comes up
    QList<QWidget*> shown;
};

// Where the projects window's tests start: a fresh catalogue with the shipped
// file types, and the main window's stand-in. A test class derives from it,
// opens the catalogue in init() and closes it in cleanup().
class CatalogueFixture {
protected:
    bool openCatalogue(QString* error) {
        profile = std::make_unique<TempProfile>();
        if (!profile->openFreshCatalogue(error)) {
            return false;
        }
        LoadFileTypes();
        host = std::make_unique<FakeHost>();
        return true;
    }
    void closeCatalogue() {
        WebSearch::SetOpenUrlHook({});
        host.reset();
        profile.reset();
    }
    // What would go to the desktop's own programs is kept in desktop instead.
    void catchDesktopOpens() {
        desktop.clear();
        WebSearch::SetOpenUrlHook([this](const QUrl& url) {
            desktop << url;
            return true;
        });
    }

    std::unique_ptr<TempProfile> profile;
    std::unique_ptr<FakeHost> host;
    QList<QUrl> desktop;
};

// Nothing chosen in the projects tree yet.
inline void SelectNothing() {
    NetProject& s = CurrentProject();
    s.ProjectID = s.SourceType = s.SourceID = s.CatID = -1;
    s.NewsServerID = s.FolderType = s.SearchEngineView = 0;
}

class FakePageViewer final : public IPageViewer, public IArticleViewer {
public:
    FakePageViewer() {
        SetPageViewer(this);
        SetArticleViewer(this);
    }
    ~FakePageViewer() override {
        SetPageViewer(nullptr);
        SetArticleViewer(nullptr);
    }
    void ShowPage(const QString& text, const QUrl& address) override {
        opened << text + QLatin1Char('|') + address.toString();
    }
    void SetArticleCounter(qint32 index) override {
        opened << QStringLiteral("article %1").arg(index);
    }
    void Show() override { opened << QStringLiteral("viewer shown"); }
    QStringList opened;
};

// The texts of a node's children.
inline QStringList ChildTexts(const QTreeWidgetItem* node) {
    QStringList texts;
    for (int i = 0; node && i < node->childCount(); ++i) {
        texts << node->child(i)->text(0);
    }
    return texts;
}

// The first node whose text is this, anywhere in the tree.
inline QTreeWidgetItem* FindNode(const frmProjects& w, const QString& text, int skip = 0) {
    for (QTreeWidgetItem* node : w.Nodes()) {
        if (node->text(0) == text && skip-- == 0) {
            return node;
        }
    }
    return nullptr;
}

// The list's rows as "text|sub1|sub2..." in list order.
inline QStringList ListRows(const frmProjects& w) {
    QStringList rows;
    QTreeWidget* list = w.IDLV_FilesView;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < list->columnCount(); ++c) {
            cells << list->topLevelItem(i)->text(c);
        }
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

inline QStringList ListKeys(const frmProjects& w) {
    QStringList keys;
    QTreeWidget* list = w.IDLV_FilesView;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        keys << list->topLevelItem(i)->data(0, frmProjects::KeyRole).toString();
    }
    return keys;
}

inline QStringList Headings(const frmProjects& w) {
    QStringList texts;
    QTreeWidget* list = w.IDLV_FilesView;
    for (int c = 0; c < list->columnCount(); ++c) {
        texts << list->headerItem()->text(c);
    }
    return texts;
}

// Selects a node as a person would with the keys: the window handles it as a click.
inline void Select(frmProjects& w, QTreeWidgetItem* node) {
    w.IDT_Projects->setCurrentItem(node);
}
