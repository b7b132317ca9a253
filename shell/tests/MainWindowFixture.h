#pragma once
// The main window composed as the program composes it at start-up, in a
// throw-away profile, for the tests of what its commands open. A test class
// derives from it; its init() calls setUpProfile(), registers the services it
// tests and calls createMain(); its cleanup() closes its own windows and
// calls tearDown().
#include <QApplication>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <memory>

#include "AppState.h"
#include "BrowserHost.h"
#include "HelpViewer.h"
#include "HtmlView.h"
#include "MainWindow.h"
#include "OpenAddress.h"
#include "ProjectsWindowServices.h"
#include "Settings.h"
#include "SingleInstance.h"
#include "TempProfile.h"
#include "WebSearch.h"
#include "WindowServices.h"

// Stands in for the web engine: each load becomes the current address and is
// noted in loads; a view made to announce its loads also tells the browser of
// the navigation first, as the engine does.
class StandInView final : public HtmlView {
public:
    explicit StandInView(QWidget* parent, bool announceLoads = false)
        : HtmlView(parent), widget(new QWidget(parent)), announce(announceLoads) {}
    QWidget* Widget() override { return widget; }
    void LoadURL(const QUrl& address) override {
        loads << address.toString();
        current = address;
        if (announce) {
            emit BeforeNavigate(address);
        }
    }
    void GoBack() override {}
    void GoForward() override {}
    void GoHome() override {}
    void Reload() override {}
    void StopLoading() override {}
    void PrintPage() override {}
    QUrl CurrentURL() const override { return current; }
    QString PageTitle() const override { return {}; }
    QUrl HomeURL() const override { return {}; }
    void SetHomeURL(const QUrl&) override {}
    QWidget* widget;
    QUrl current;
    bool announce;
    static inline QStringList loads;
};

class MainWindowFixture {
protected:
    // What a start finds on an ordinary desktop: a tray, a network connection,
    // tips off, and no other instance holding the lock.
    void setUpProfile() {
        profile = std::make_unique<TempProfile>();
        lockDir = std::make_unique<QTemporaryDir>();
        SingleInstance::SetLockFolder(lockDir->path());
        frmMain::SetTrayAvailableOverride(true);
        Settings::SaveSetting("Connection", "Type", "NETWORK");
        Settings::SaveSetting("Options", "Show Tips at Startup", "0");
    }

    // The main window, with the projects window's services registered on it.
    void createMain() {
        main = std::make_unique<frmMain>();
        RegisterProjectsWindowServices(main.get());
    }

    // Starts up as main() does and activates the main window; false when
    // start-up gave up.
    bool startUp() {
        int code = -1;
        if (!main->StartUp({}, &code)) {
            return false;
        }
        main->MDIForm_Activate();
        return true;
    }

    // Ends the main window for good and puts back every seam these tests
    // set, the profile last.
    void tearDown() {
        QuitFlag = true;
        main.reset();
        QuitFlag = false;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        while (QApplication::overrideCursor()) {
            QApplication::restoreOverrideCursor();
        }
        SetProjectEditor(nullptr);
        SetPageViewer(nullptr);
        SetHtmlViewFactory({});
        SetBrowserHost(nullptr);
        WebSearch::SetOpenUrlHook({});
        WebSearch::SetFileListSource({});
        WindowServices::Reset();
        SingleInstance::Release();
        SingleInstance::SetLockFolder({});
        frmMain::SetTrayAvailableOverride(std::nullopt);
        QuitHelp();
        profile.reset();
        lockDir.reset();
    }

    std::unique_ptr<TempProfile> profile;
    std::unique_ptr<QTemporaryDir> lockDir;
    std::unique_ptr<frmMain> main;
};
