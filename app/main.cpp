#include <QApplication>

#include "Compaction.h"
#include "HtmlView.h"
#include "MainWindow.h"
#include "NewsReaderServices.h"
#include "ProjectEditorServices.h"
#include "ProjectsWindowServices.h"
#include "RunDispatch.h"
#include "ScheduledEvents.h"
#include "Splash.h"
#include "WebSearch.h"
#include "WindowServices.h"
#include "frmGroupRetrieval.h"
#include "frmNews.h"
#include "frmNewsReader.h"
#include "frmNewsServers.h"
#include "frmSearchEngineProject.h"
#include "frmWebRetrieval.h"

namespace {

// "&News Server..." and the first-run wizard's news page.
class NewsServersDialog final : public WindowServices::ModalDialogService {
public:
    void Show() override { ShowNewsServers(); }
};

} // namespace

int main(int argc, char* argv[]) {
    PrepareWebEngine();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Wendrin"));
    QApplication::setOrganizationName(QStringLiteral("Wendrin"));
    QApplication::setApplicationVersion(QStringLiteral("%1.%2.%3")
                                            .arg(kProgramVersion.Major)
                                            .arg(kProgramVersion.Minor)
                                            .arg(kProgramVersion.Revision));
    // The program lives on in the notification area with no window shown;
    // it ends when the main window has unloaded.
    QApplication::setQuitOnLastWindowClosed(false);

    QStringList arguments = QApplication::arguments();
    if (!arguments.isEmpty()) {
        arguments.removeFirst();
    }
    // What the main window's commands reach. The scheduler comes first: the
    // main window hands it the catalogue while it is being created.
    ScheduledEvents::RegisterScheduleServices();
    RunDispatch::RegisterDispatchServices();
    Compaction::RegisterCompactionService();
    WebSearch::RegisterWebSearchService();
    RegisterWebRetrieval();
    RegisterNewsRetrieval();
    RegisterSearchRetrieval();
    RegisterProjectEditorServices();
    static NewsServersDialog newsServers;
    WindowServices::Services().newsServers = &newsServers;
    RegisterNewsReaderServices();
    // The reader's "Groups" button and its offer when a server has no groups yet.
    frmNewsReader::SetGroupListRetrieval(&RetrieveGroupList);

    frmMain window;
    // The projects window reaches the main window's menus and child-window
    // area, and the main window's commands reach the projects window.
    RegisterProjectsWindowServices(&window);
    QObject::connect(&window, &frmMain::Ended, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    int exitCode = 0;
    if (!window.StartUp(arguments, &exitCode)) {
        return exitCode;
    }
    return QApplication::exec();
}
