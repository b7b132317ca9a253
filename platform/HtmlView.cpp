/*
 * Puts a Qt web engine view behind the HtmlView interface and turns the engine's callbacks into
 * that interface's signals. Each main-frame navigation enters through the page's
 * acceptNavigationRequest, which first lets the view hold back a link to a missing file and
 * otherwise has it announce the navigation and set scripting for the new address. The end of the
 * load then comes back through loadFinished, which reads the address and the refusal flag stored
 * on the way in. All views made here share one profile, while an installed factory replaces this
 * view altogether.
 */
#include "HtmlView.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "Dialogs.h"

#include <unistd.h>

namespace {

// One profile for every view, kept in memory only, living until the program
// ends so that no page outlives it. Downloads are never taken.
QWebEngineProfile* sharedProfile() {
    // The application object owns the profile. When it deletes the profile the pointer turns null,
    // so a later application object gets a new one instead of a dangling pointer.
    static QPointer<QWebEngineProfile> profile;
    if (!profile) {
        profile = new QWebEngineProfile(QCoreApplication::instance());
        QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                         [](QWebEngineDownloadRequest* download) { download->cancel(); });
    }
    return profile;
}

std::function<HtmlView*(QWidget*)>& factory() {
    static std::function<HtmlView*(QWidget*)> f;
    return f;
}

class WebEngineHtmlView;

class Page final : public QWebEnginePage {
public:
    Page(QWebEngineProfile* profile, WebEngineHtmlView* owner)
        : QWebEnginePage(profile, nullptr), owner_(owner) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    WebEngineHtmlView* owner_;
};

class WebEngineHtmlView final : public HtmlView {
public:
    explicit WebEngineHtmlView(QWidget* parent) : HtmlView(parent) {
        // The widget is a child of the parent, not of this object. The page is handed to the
        // widget below, so it goes when the widget goes.
        view_ = new QWebEngineView(parent);
        view_->setObjectName(QStringLiteral("HtmlView"));
        page_ = new Page(sharedProfile(), this);
        page_->setParent(view_);
        view_->setPage(page_);
        connect(page_, &QWebEnginePage::loadFinished, this, [this](bool ok) {
            if (ok) {
                emit LayoutComputed(page_->url(), false);
                emit PageStatusChange(page_->url(), StatusLoaded);
            } else if (!refused_) {
                // A failed load is reported under the address that was asked for, noted in
                // Navigating, and not under the page's own. A refused link is skipped because
                // RefusesMissingLink queues its own report.
                emit PageStatusChange(lastNavigation_, StatusFailed);
            }
        });
        connect(page_, &QWebEnginePage::titleChanged, this,
                [this] { emit LayoutComputed(page_->url(), true); });
        // A page process that could not start or ended on its own leaves an
        // empty view; the user is told instead of being left with nothing.
        connect(page_, &QWebEnginePage::renderProcessTerminated, this,
                [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                    if (status == QWebEnginePage::NormalTerminationStatus) {
                        return;
                    }
                    // The box runs an event loop of its own, so it opens on a later turn and not
                    // inside the engine's signal. With this object as context, the call is dropped
                    // if the view is deleted first.
                    QTimer::singleShot(0, this, [exitCode] {
                        Dialogs::MsgBox(QStringLiteral("The web view could not show the page: "
                                                       "its page process ended (exit code %1). "
                                                       "Load the page again to retry.")
                                            .arg(exitCode),
                                        Dialogs::vbExclamation, Dialogs::ProductTitle());
                    });
                });
        // Printing goes on after print() returns, so the printer has to live until this signal.
        // Clearing the pointer is what allows the next print.
        connect(view_, &QWebEngineView::printFinished, this, [this](bool) {
            delete printer_;
            printer_ = nullptr;
        });
    }
    ~WebEngineHtmlView() override { delete printer_; }

    // Whether a link to a missing local file is left unfollowed (see
    // SetMissingLinkHandler).
    bool RefusesMissingLink(const QUrl& url, QWebEnginePage::NavigationType type) {
        // Just a clicked link can be refused: an address loaded by the program, a reload or a step
        // through the history passes even when its file is missing. Without a handler nothing is
        // refused.
        if (type != QWebEnginePage::NavigationTypeLinkClicked || !missingLink_ ||
            !url.isLocalFile() || QFileInfo::exists(url.toLocalFile())) {
            return false;
        }
        emit FocusPageChange(page_->url());
        if (!missingLink_(url)) {
            return false;
        }
        // Stays set until the next navigation passes through Navigating, so a loadFinished that
        // arrives in between is not taken for a failed page.
        refused_ = true;
        QTimer::singleShot(0, this, [this, url] { emit PageStatusChange(url, StatusFailed); });
        return true;
    }

    void Navigating(const QUrl& url, QWebEnginePage::NavigationType type) {
        refused_ = false;
        if (type == QWebEnginePage::NavigationTypeLinkClicked) {
            // The page that held the link.
            emit FocusPageChange(page_->url());
        }
        lastNavigation_ = url;
        // The setting belongs to the page and outlasts a navigation, so it is set each time: going
        // from a file: page to an http: page turns scripts on again.
        page_->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, !url.isLocalFile());
        emit BeforeNavigate(url);
    }

    QWidget* Widget() override { return view_; }
    void LoadURL(const QUrl& address) override { view_->load(address); }
    void GoBack() override { view_->back(); }
    void GoForward() override { view_->forward(); }
    void GoHome() override { view_->load(home_); }
    void Reload() override { view_->reload(); }
    void StopLoading() override { view_->stop(); }
    void PrintPage() override {
        if (printer_) {
            return; // one print at a time
        }
        auto* printer = new QPrinter(QPrinter::HighResolution);
        QPrintDialog dialog(printer, view_);
        if (Dialogs::ExecDialog(&dialog) != QDialog::Accepted) {
            delete printer;
            return;
        }
        // Kept as a member from here on; a cancelled dialog has already deleted the printer and
        // left the member null.
        printer_ = printer;
        view_->print(printer_);
    }
    QUrl CurrentURL() const override { return page_->url(); }
    QString PageTitle() const override { return page_->title(); }
    QUrl HomeURL() const override { return home_; }
    void SetHomeURL(const QUrl& address) override { home_ = address; }

private:
    QWebEngineView* view_ = nullptr;
    Page* page_ = nullptr;
    QPrinter* printer_ = nullptr;
    QUrl home_;
    QUrl lastNavigation_;
    // The last navigation asked for was a link left unfollowed: the engine's
    // report of its end is no failed page.
    bool refused_ = false;
};

// Navigations of inner frames are let through unannounced, and they change neither the script
// setting nor the stored address.
bool Page::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (isMainFrame) {
        if (owner_->RefusesMissingLink(url, type)) {
            return false;
        }
        owner_->Navigating(url, type);
    }
    return true;
}

} // namespace

HtmlView* CreateHtmlView(QWidget* parent) {
    if (factory()) {
        return factory()(parent);
    }
    return new WebEngineHtmlView(parent);
}

bool PrepareWebEngine(unsigned effectiveUser) {
    if (effectiveUser != 0) {
        return false;
    }
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return true;
}

bool PrepareWebEngine() {
    return PrepareWebEngine(unsigned(geteuid()));
}

void SetHtmlViewFactory(std::function<HtmlView*(QWidget*)> f) {
    factory() = std::move(f);
}
