#pragma once
#include <QSqlDatabase>
#include <QString>

#include <utility>

// What the main window reaches of the rest of the program. Each window or
// service registers its implementation here at start-up (the registrant
// keeps ownership and the object lives for the whole run). A command whose
// target is not registered is still present and enabled, and does nothing.
namespace WindowServices {

// The scheduler control SMaster.
class ScheduleMasterService {
public:
    virtual ~ScheduleMasterService() = default;
    virtual void Database(const QSqlDatabase& db) = 0;
    virtual void Reload() = 0;
    virtual void Start() = 0;
};

// Run Project: the dispatch of the selected project to the retrieval windows.
class RunDispatchService {
public:
    virtual ~RunDispatchService() = default;
    virtual void RunProject() = 0;
};

// The first-run wizard: shows its first page modally and returns when the
// whole chain of pages has closed.
class FirstRunWizardService {
public:
    virtual ~FirstRunWizardService() = default;
    virtual void Run() = 0;
};

// The projects window frmProjects and the commands of its subsystem.
class ProjectsWindowService {
public:
    virtual ~ProjectsWindowService() = default;
    // Loads and shows the window when it is closed, and gives it the focus.
    virtual void Focus() = 0;
    // Adds a project with that title and the default settings, selects it and
    // shows the project editor without waiting for it. The hourglass pointer
    // is already set (QApplication override cursor); the editor restores it
    // when it first activates.
    virtual void New_Project(QString& title) = 0;
    virtual void ShowViewer() = 0;
    virtual void DeleteSelection() = 0;
    virtual void MarkNewsgroupRead(int newsgroupId) = 0;
    virtual void MarkNewsgroupUnread(int newsgroupId) = 0;
    // The "File Type Categories" dialog FT_CATEGORIES, shown modally.
    virtual void ShowFileTypeCategories() = 0;
};

// The project editor PROJ_PROPERTIES.
class ProjectEditorService {
public:
    virtual ~ProjectEditorService() = default;
    virtual void SetMode(bool wizard) = 0;
    virtual void SetProjectType(int projectType) = 0;
    virtual void SetTag(const QString& tag) = 0;
    // Clears "Run this project now!" (check_runnow).
    virtual void ClearRunNow() = 0;
    // Shows the editor modally in its properties layout for the selected project.
    virtual void ShowProperties() = 0;
};

// The news reader frmNewsReader and the handlers its context menus call.
class NewsReaderService {
public:
    virtual ~NewsReaderService() = default;
    virtual void Show() = 0;   // without waiting
    virtual void Unload() = 0; // a close request: really closes only while QuitFlag is set
    virtual void mnu_news_open_Click() = 0;
    virtual void mnu_news_subscribe_Click() = 0;
    virtual void mnu_news_unsubscribe_Click() = 0;
    virtual void mnu_news_read_Click() = 0;
    virtual void mnu_news_unread_Click() = 0;
    virtual void idm_refresh_Click() = 0;
    virtual void mnu_article_read_Click() = 0;
    virtual void mnu_article_markread_Click() = 0;
    virtual void mnu_article_markunread_Click() = 0;
    virtual void mnu_article_find_Click() = 0;
    virtual void mnu_article_findnext_Click() = 0;
    virtual void mnu_article_selectall_Click() = 0;
    virtual void mnu_attach_open_Click() = 0;
    virtual void mnu_attach_saveas_Click() = 0;
    virtual void mnu_attach_delete_Click() = 0;
};

// A modal dialog that is handed nothing and read nothing back: the news
// servers dialog frmNewsServers, the connection dialog frmConnection.
class ModalDialogService {
public:
    virtual ~ModalDialogService() = default;
    virtual void Show() = 0;
};

// The schedule dialog, shown modally for one project.
class ScheduleDialogService {
public:
    virtual ~ScheduleDialogService() = default;
    virtual void Show(const QString& projectName, int projectId) = 0;
};

// Tools > Compact Database.
class CompactionService {
public:
    virtual ~CompactionService() = default;
    virtual void MI_TOOLS_COMPACT_Click() = 0;
};

// The web-search and browser commands.
class WebSearchService {
public:
    virtual ~WebSearchService() = default;
    virtual void button_search_Click() = 0;      // a new search project in the wizard
    virtual void Browser() = 0;                  // focus the built-in browser NET_BROWSER
    virtual void OpenPageInDefaultBrowser() = 0; // mnu_web_default, mnu_search_opendefault
    virtual void GoToSiteOnWeb() = 0;            // mnu_search_web
};

struct Registry {
    ScheduleMasterService* scheduleMaster = nullptr;
    RunDispatchService* runDispatch = nullptr;
    FirstRunWizardService* firstRunWizard = nullptr;
    ProjectsWindowService* projects = nullptr;
    ProjectEditorService* projectEditor = nullptr;
    NewsReaderService* newsReader = nullptr;
    ModalDialogService* newsServers = nullptr;
    ModalDialogService* connection = nullptr;
    ScheduleDialogService* scheduleDialog = nullptr;
    CompactionService* compaction = nullptr;
    WebSearchService* webSearch = nullptr;
};

// The one registry of the program.
Registry& Services();

// Runs a command of a service, or nothing when the service is not registered.
template <class Service, class... Params, class... Args>
void Call(Service* service, void (Service::*command)(Params...), Args&&... args) {
    if (service) {
        (service->*command)(std::forward<Args>(args)...);
    }
}
// Forgets every registration (tests).
void Reset();

} // namespace WindowServices
