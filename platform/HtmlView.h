#pragma once
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

// The HTML view the built-in browser shows pages in. The view reports every
// navigation of its main frame before it starts (never refused), the page
// that held a link when the link is followed, each finished layout and the
// end of each load: status 0 when the page loaded, 5 when it could not be.
class HtmlView : public QObject {
    Q_OBJECT
public:
    static constexpr int StatusLoaded = 0;
    static constexpr int StatusFailed = 5;

    using QObject::QObject;
    ~HtmlView() override = default;

    // The widget that shows the pages (owned by the view's parent).
    virtual QWidget* Widget() = 0;
    virtual void LoadURL(const QUrl& address) = 0;
    virtual void GoBack() = 0;
    virtual void GoForward() = 0;
    // Goes to HomeURL.
    virtual void GoHome() = 0;
    virtual void Reload() = 0;
    virtual void StopLoading() = 0;
    // Asks for a printer (through the dialogs seam) and prints the page.
    virtual void PrintPage() = 0;
    virtual QUrl CurrentURL() const = 0;
    virtual QString PageTitle() const = 0;
    virtual QUrl HomeURL() const = 0;
    virtual void SetHomeURL(const QUrl& address) = 0;

    // Asked when a link of the page shown leads to a local file that does not
    // exist, after FocusPageChange named the page that holds the link. When
    // it answers true the link is not followed, so the page stays and nothing
    // enters the history, and the failure is reported as status 5 on the next
    // turn of the event loop: an address loaded in its place then comes right
    // after the linking page, and Back leads to that page again.
    void SetMissingLinkHandler(std::function<bool(const QUrl&)> handler) {
        missingLink_ = std::move(handler);
    }

signals:
    void BeforeNavigate(const QUrl& url);
    void FocusPageChange(const QUrl& url);
    void LayoutComputed(const QUrl& url, bool partial);
    void PageStatusChange(const QUrl& url, int status);

protected:
    std::function<bool(const QUrl&)> missingLink_;
};

// A view over the desktop's web engine: scripts never run in stored
// (file:) pages, and a download the page asks for is cancelled, so nothing
// it fetches is saved or opened by itself.
HtmlView* CreateHtmlView(QWidget* parent);

// Run before the application object is made. Chromium will not start its
// sandbox for root and would end the whole program, so for root (effective
// user 0) the web engine is told to start without it, the way Qt documents
// for that case (QTWEBENGINE_DISABLE_SANDBOX). The result tells whether it
// was switched off here.
bool PrepareWebEngine(unsigned effectiveUser);
bool PrepareWebEngine();

// Tests make their own views (nullptr restores the web engine's).
void SetHtmlViewFactory(std::function<HtmlView*(QWidget*)> factory);
