/*
 * Starts project runs, both for the user and for the scheduler. Each entry point first passes the
 * dial-on-demand gate and empties the file comparison table, then dispatch() loads the project's
 * web, news and search records and hands each non-empty one to its retrieval window. An attended
 * run reports obstacles in message boxes, while a scheduled one writes them to a bounded list of
 * notes, as nobody may be there to answer a box. The registration at the end connects these
 * functions to the rest of the program.
 */
#include "RunDispatch.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include "CSearchEngineProject.h"
#include "Catalogue.h"
#include "ConnectionDialog.h"
#include "DialOnDemand.h"
#include "DialUpService.h"
#include "Dialogs.h"
#include "FirstRunWizard.h"
#include "IncomingFileRecorder.h"
#include "NetProject.h"
#include "NewsGroupProject.h"
#include "RetrievalComponents.h"
#include "RunStatus.h"
#include "WindowServices.h"

Q_LOGGING_CATEGORY(lcDispatch, "wendrin.dispatch")

namespace RunDispatch {
namespace {

constexpr int kMaxNotes = 200;

QStringList& notes() {
    static QStringList n;
    return n;
}

// Holds the callback that shows the missed-run dialog; it is empty until SetLostEventDialog() is
// called.
std::function<void(const QString&)>& lostEventDialog() {
    static std::function<void(const QString&)> f;
    return f;
}

// Logs the text and keeps it in the list. With the limit at 200, adding the 201st note drops the
// oldest.
void note(const QString& text) {
    qCInfo(lcDispatch).noquote() << text;
    notes().append(text);
    while (notes().size() > kMaxNotes) {
        notes().removeFirst();
    }
}

void alreadyRunning(const char* firstLine) {
    Dialogs::MsgBox(AlreadyRunningMessage(QString::fromLatin1(firstLine)), Dialogs::vbInformation);
}

// Hands each kind of work of the project to its window. A window that is
// already open keeps its record: a person is told so, a scheduled run
// skips that kind.
void dispatch(qint32 projectId, bool scheduled) {
    using namespace RetrievalComponents;
    // The parts handed out here make one run of the project as far as its
    // status goes; a call that hands out none leaves an earlier run's alone.
    bool begun = false;
    // Opens the run's status once, just before the first part is handed out. If web is skipped as
    // busy and news can start, the run begins at news; if both are busy, it never begins.
    const auto beginRun = [&] {
        if (!begun) {
            begun = true;
            RunStatus::BeginProjectRun(projectId);
        }
    };

    NetProject web = LoadNetProject(Catalogue::Db(), projectId);
    if (web.WebSites.Count() > 0) {
        if (WebRetrieval* component = Web()) {
            // Each kind is tested on its own, so a busy web window doesn't stop the news part from
            // starting.
            if (component->IsOpen()) {
                if (scheduled) {
                    note(QStringLiteral("Scheduled run of project %1: web retrieval skipped, "
                                        "a web retrieval is already running.")
                             .arg(projectId));
                } else {
                    alreadyRunning(kWebRunning);
                }
            } else {
                beginRun();
                // The record is moved into the component before Show(), so the window has its work
                // when it opens; the local copy must not be used after this.
                component->SetProject(std::move(web));
                component->Show();
                // Lets the new window appear before the next record is loaded. Other events can
                // run here too, so each IsOpen() is asked right before its own hand-over and not
                // once at the top.
                QCoreApplication::processEvents();
            }
        }
    }

    NewsGroupProject news = NewsGroupProjectModule::LoadNewsGroupProject(projectId);
    if (news.NewsGroups.Count() > 0) {
        if (NewsRetrieval* component = News()) {
            if (component->IsOpen()) {
                if (scheduled) {
                    note(QStringLiteral("Scheduled run of project %1: news retrieval skipped, "
                                        "a news retrieval is already running.")
                             .arg(projectId));
                } else {
                    alreadyRunning(kNewsRunning);
                }
            } else {
                beginRun();
                component->SetNewsGroupProject(std::move(news));
                // Set before Show(), so the window knows from the start whether a person is
                // present.
                component->SetUnattended(scheduled);
                component->Show();
                QCoreApplication::processEvents();
            }
        }
    }

    if (scheduled) {
        return; // a scheduled run never starts the search component
    }
    CSearchEngineProject search = LoadSearchEngineProject(projectId);
    // A search needs both an engine and a query; with either list empty there is nothing to send.
    if (search.SearchEngines.Count() > 0 && search.SearchQueries.Count() > 0) {
        if (SearchRetrieval* component = Search()) {
            if (component->IsOpen()) {
                alreadyRunning(kSearchRunning);
            } else {
                beginRun();
                component->SetSearchEngineProject(std::move(search));
                component->Show();
                QCoreApplication::processEvents();
            }
        }
    }
}

// The main window's view of this subsystem.
class Services final : public WindowServices::RunDispatchService,
                       public WindowServices::FirstRunWizardService,
                       public WindowServices::ModalDialogService {
public:
    void RunProject() override { MI_Projects_Mouse_Menu_Run_Project_Click(); }
    void Run() override { RunFirstRunWizard(); }
    void Show() override { ShowConnectionDialog(); }
};

} // namespace

QString NoProjectSelectedMessage() {
    return QStringLiteral("No project is selected.") + QStringLiteral("\r\n") +
           QStringLiteral("Select a project in the projects window, then choose Run Project.");
}

QString AlreadyRunningMessage(const QString& firstLine) {
    return firstLine + QStringLiteral("\r\n") +
           QStringLiteral("Please close that component, or wait until it is finished.");
}

void MI_Projects_Mouse_Menu_Run_Project_Click() {
    // The selection as the command starts: windows shown below let events
    // run, and a click in the projects window then must not switch projects
    // half-way through one command.
    const qint32 projectId = CurrentProject().ProjectID;
    if (projectId <= 0) {
        // The root node (or nothing) is selected: there is nothing to run,
        // and the person is told so rather than left guessing.
        Dialogs::MsgBox(NoProjectSelectedMessage(), Dialogs::vbInformation);
        return;
    }
    // A refused or failed connection ends the command before the comparison table is emptied.
    if (!DialOnDemand::DialOnDemandGate(DialOnDemand::Attendance::Attended)) {
        return;
    }
    modIncomingFile::ClearTempFileCompare();
    dispatch(projectId, false);
}

void SMaster_FireEvent(const QString& eventName) {
    if (!DialOnDemand::DialOnDemandGate(DialOnDemand::Attendance::Unattended)) {
        DialOnDemand::Service* service = DialOnDemand::RegisteredService();
        // With no dial-up service registered, or none of its errors recorded, the note says "no
        // reason given".
        const QString why = service ? service->LastError() : QString();
        note(QStringLiteral("Scheduled run of event \"%1\" given up: the dial-up connection "
                            "failed (%2).")
                 .arg(eventName, why.isEmpty() ? QStringLiteral("no reason given") : why));
        return;
    }
    modIncomingFile::ClearTempFileCompare();
    bool isNumber = false;
    // Spaces around the number are accepted, so " 12 " runs project 12. An empty name, letters or
    // a number too large for the type clear isNumber and only leave a note.
    const qint32 projectId = eventName.trimmed().toInt(&isNumber);
    if (!isNumber) {
        note(QStringLiteral("Scheduled event \"%1\" names no project; nothing started.")
                 .arg(eventName));
        return;
    }
    dispatch(projectId, true);
}

void SMaster_LostEvent(const QString& eventName) {
    if (lostEventDialog()) {
        lostEventDialog()(eventName);
    }
    // The reload happens even when no dialog has been set, so the scheduler rereads its rows after
    // each missed event.
    if (auto* scheduler = WindowServices::Services().scheduleMaster) {
        scheduler->Reload();
    }
}

void SetLostEventDialog(std::function<void(const QString& eventName)> show) {
    lostEventDialog() = std::move(show);
}

QStringList ScheduledRunNotes() {
    return notes();
}

void ClearScheduledRunNotes() {
    notes().clear();
}

void RegisterDispatchServices() {
    // One static object stands behind three registry entries, each seeing only its own interface.
    static Services services;
    WindowServices::Registry& registry = WindowServices::Services();
    registry.runDispatch = &services;
    registry.firstRunWizard = &services;
    registry.connection = &services;
    RetrievalComponents::SetRunProjectCommand(&MI_Projects_Mouse_Menu_Run_Project_Click);
    RasService::Register();
}

} // namespace RunDispatch
