#pragma once
#include <QtGlobal>

#include <functional>

// What the run dispatch uses of the three retrieval windows. Each window has
// one program-wide instance; its engine registers an implementation here at
// start-up (the engines sit below the shell, so they cannot register there).
// The records are the project model's; only their names are needed here.
struct NetProject;
struct NewsGroupProject;
struct CSearchEngineProject;

namespace RetrievalComponents {

// frmWebRetrieval.
class WebRetrieval {
public:
    virtual ~WebRetrieval() = default;
    // Loaded: from its showing until its run ends or is cancelled and it unloads.
    virtual bool IsOpen() const = 0;
    // frmWebRetrieval.Project: the record the run reads when the window is
    // first activated. Nothing else happens when it is set.
    virtual void SetProject(NetProject project) = 0;
    // Shows the window modeless, as a child of the main window.
    virtual void Show() = 0;
};

// frmNews.
class NewsRetrieval {
public:
    virtual ~NewsRetrieval() = default;
    virtual bool IsOpen() const = 0;
    // frmNews.NewsGroupProject, read when the window is first activated.
    virtual void SetNewsGroupProject(NewsGroupProject project) = 0;
    // A scheduled run has nobody to answer a message box: set before Show().
    virtual void SetUnattended(bool unattended) { Q_UNUSED(unattended); }
    virtual void Show() = 0;
};

// frmSearchEngineProject.
class SearchRetrieval {
public:
    virtual ~SearchRetrieval() = default;
    virtual bool IsOpen() const = 0;
    // frmSearchEngineProject.SearchEngineProject, read when the run starts.
    virtual void SetSearchEngineProject(CSearchEngineProject project) = 0;
    virtual void Show() = 0;
};

// Registration (nullptr removes; the caller keeps ownership). A kind of work
// whose window is not registered is not started.
void RegisterWebRetrieval(WebRetrieval* component);
void RegisterNewsRetrieval(NewsRetrieval* component);
void RegisterSearchRetrieval(SearchRetrieval* component);
WebRetrieval* Web();
NewsRetrieval* News();
SearchRetrieval* Search();

// Run Project on the projects window's selection, for callers below the
// shell (the project editor's "Run this project now!"). The dispatch
// registers it; without it nothing runs.
void SetRunProjectCommand(std::function<void()> command);
void RunProject();

} // namespace RetrievalComponents
