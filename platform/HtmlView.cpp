#include "HtmlView.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "Dialogs.h"

namespace {

// One profile for every view, kept in memory only, living until the program
// ends so that no page outlives it. Downloads are never taken.
QWebEngineProfile* sharedProfile() {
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
        view_ = new QWebEngineView(parent);
        view_->setObjectName(QStringLiteral("HtmlView"));
        page_ = new Page(sharedProfile(), this);
        page_->setParent(view_);
        view_->setPage(page_);
        connect(page_, &QWebEnginePage::loadFinished, this, [this](bool ok) {
            if (ok) {
                emit LayoutComputed(page_->url(), false);
                emit PageStatusChange(page_->url(), StatusLoaded);
            } else {
                emit PageStatusChange(lastNavigation_, StatusFailed);
            }
        });
        connect(page_, &QWebEnginePage::titleChanged, this,
                [this] { emit LayoutComputed(page_->url(), true); });
        connect(view_, &QWebEngineView::printFinished, this, [this](bool) {
            delete printer_;
            printer_ = nullptr;
        });
    }
    ~WebEngineHtmlView() override { delete printer_; }

    void Navigating(const QUrl& url, QWebEnginePage::NavigationType type) {
        if (type == QWebEnginePage::NavigationTypeLinkClicked) {
            // The page that held the link.
            emit FocusPageChange(page_->url());
        }
        lastNavigation_ = url;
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
};

bool Page::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (isMainFrame) {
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

void SetHtmlViewFactory(std::function<HtmlView*(QWidget*)> f) {
    factory() = std::move(f);
}
