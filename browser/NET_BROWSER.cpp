/*
 * Runs the single browser window: a toolbar, an address box and an Htmlview that loads pages and
 * reports back by signals. Addresses typed, picked or found go through LoadURL to the view;
 * BeforeNavigate then updates the address box and marks the window busy, and LayoutComputed or
 * PageStatusChange ends that. When a stored page leads to a local file that fails to load,
 * MissingPageAddress works out its web address from the catalogue and frmRemotePage asks where to
 * open it. ShowInstance creates or reuses the window and Form_Unload gives it up. Other windows
 * reach it through the IPageViewer registered at the end.
 */
#include "NET_BROWSER.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "Catalogue.h"
#include "CatalogueValues.h"
#include "Dialogs.h"
#include "FormPlacement.h"
#include "HtmlView.h"
#include "OpenAddress.h"
#include "PathGuard.h"
#include "Settings.h"
#include "WebPrepUrl.h"

namespace {

// A QPointer turns null by itself when the window is destroyed, so a window deleted from elsewhere
// leaves no dangling pointer. It is created on first use.
QPointer<NET_BROWSER>& instance() {
    static QPointer<NET_BROWSER> window;
    return window;
}

const QString kSettings = QStringLiteral("Settings");
const QString kCaption = QStringLiteral("Web Browser");

} // namespace

// ---------------------------------------------------------------------------
// Remote Page.

frmRemotePage::frmRemotePage(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmRemotePage"));
    setWindowTitle(QStringLiteral("Remote Page"));
    // The hints leave out the close button, so the dialog is answered with its buttons or the
    // keyboard.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    setFixedSize(TwipsToPixelsX(4920, this), TwipsToPixelsY(3195, this));

    auto* picture = new QLabel;
    picture->setPixmap(QIcon::fromTheme(QStringLiteral("network-server"),
                                        QIcon(QStringLiteral(":/images/browser.png")))
                           .pixmap(32, 32));
    lbl_url = new QLabel;
    lbl_url->setObjectName(QStringLiteral("lbl_url"));
    // The address is shown literally; characters that look like markup are not interpreted.
    lbl_url->setTextFormat(Qt::PlainText);
    lbl_url->setWordWrap(true);
    auto* text =
        new QLabel(QStringLiteral("The page you selected is not available on your hard drive."));
    text->setWordWrap(true);
    option_internal = new QRadioButton(QStringLiteral("Load this page from within Wendrin"));
    option_internal->setObjectName(QStringLiteral("option_internal"));
    option_default =
        new QRadioButton(QStringLiteral("Load this page with your default web browser"));
    option_default->setObjectName(QStringLiteral("option_default"));
    button_ok = new QPushButton(QStringLiteral("&OK"));
    button_ok->setObjectName(QStringLiteral("button_ok"));
    button_ok->setDefault(true);
    button_cancel = new QPushButton(QStringLiteral("&Cancel"));
    button_cancel->setObjectName(QStringLiteral("button_cancel"));

    auto* top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addWidget(lbl_url, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(button_ok);
    buttons->addWidget(button_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(text);
    layout->addWidget(option_internal);
    layout->addWidget(option_default);
    layout->addStretch(1);
    layout->addLayout(buttons);

    connect(button_ok, &QPushButton::clicked, this, &frmRemotePage::button_ok_Click);
    connect(button_cancel, &QPushButton::clicked, this, &frmRemotePage::button_cancel_Click);
}

// Leaves Tag empty, which MissingPage takes as consent.
void frmRemotePage::button_ok_Click() {
    accept();
}

// MissingPage looks at Tag and not at the dialog's result, so each way of cancelling has to pass
// through here.
void frmRemotePage::button_cancel_Click() {
    Tag = QStringLiteral("CANCEL");
    reject();
}

// QDialog would close on Escape without setting Tag, and MissingPage would then go on to open the
// page.
void frmRemotePage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        button_cancel_Click();
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---------------------------------------------------------------------------
// The browser window.

NET_BROWSER::NET_BROWSER(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("NET_BROWSER"));
    setWindowTitle(kCaption);
    setWindowIcon(QIcon(QStringLiteral(":/images/browser.png")));

    IDP_TBar = new QFrame;
    IDP_TBar->setObjectName(QStringLiteral("IDP_TBar"));
    IDP_TBar->setFixedHeight(TwipsToPixelsY(630, this));
    auto* bar = new QHBoxLayout(IDP_TBar);
    bar->setContentsMargins(2, 0, 2, 0);
    bar->setSpacing(0);
    // Pictures of the desktop's icon theme, else of the widget style.
    auto button = [this, bar](QToolButton*& b, const char* name, const char* tip, const char* icon,
                              QStyle::StandardPixmap fallback, void (NET_BROWSER::*handler)()) {
        b = new QToolButton;
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(QString::fromLatin1(tip));
        b->setIcon(QIcon::fromTheme(QString::fromLatin1(icon), style()->standardIcon(fallback)));
        b->setAutoRaise(true);
        b->setFixedSize(TwipsToPixelsX(750, this), TwipsToPixelsY(600, this));
        b->setIconSize(QSize(24, 24));
        connect(b, &QToolButton::clicked, this, handler);
        bar->addWidget(b);
    };
    button(IDB_Back, "IDB_Back", "Previous Page", "go-previous", QStyle::SP_ArrowBack,
           &NET_BROWSER::IDB_Back_Click);
    button(IDB_Forward, "IDB_Forward", "Next Page", "go-next", QStyle::SP_ArrowForward,
           &NET_BROWSER::IDB_Forward_Click);
    button(IDB_Stop, "IDB_Stop", "Stop", "process-stop", QStyle::SP_BrowserStop,
           &NET_BROWSER::IDB_Stop_Click);
    button(IDB_Refresh, "IDB_Refresh", "Refresh the Page", "view-refresh", QStyle::SP_BrowserReload,
           &NET_BROWSER::IDB_Refresh_Click);
    button(IDB_Home, "IDB_Home", "Go to your home page", "go-home", QStyle::SP_DirHomeIcon,
           &NET_BROWSER::IDB_Home_Click);
    button(IDB_Search, "IDB_Search", "Search the Web", "edit-find",
           QStyle::SP_FileDialogContentsView, &NET_BROWSER::IDB_Search_Click);
    button(button_browser, "button_browser", "Load this page in your default browser",
           "web-browser", QStyle::SP_DesktopIcon, &NET_BROWSER::button_browser_Click);
    button(IDB_Print, "IDB_Print", "Print this page", "document-print", QStyle::SP_DialogSaveButton,
           &NET_BROWSER::IDB_Print_Click);
    bar->addStretch(1);

    IDP_Address = new QFrame;
    IDP_Address->setObjectName(QStringLiteral("IDP_Address"));
    IDP_Address->setFixedHeight(TwipsToPixelsY(405, this));
    auto* address = new QHBoxLayout(IDP_Address);
    address->setContentsMargins(4, 0, 4, 0);
    auto* label = new QLabel(QStringLiteral("Address:"));
    // The 4 pixels taken off are the layout's left margin, so that margin and label together are
    // 810 twips wide.
    label->setFixedWidth(TwipsToPixelsX(810, this) - 4);
    IDL_Address = new QComboBox;
    IDL_Address->setObjectName(QStringLiteral("IDL_Address"));
    IDL_Address->setEditable(true);
    // The combo box adds nothing by itself on Enter; AddToHistory decides what enters the list.
    IDL_Address->setInsertPolicy(QComboBox::NoInsert);
    IDL_Address->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    address->addWidget(label);
    address->addWidget(IDL_Address, 1);
    // The combo box holds the focus and hands its keys to the line edit
    // itself, so Enter is caught on both.
    IDL_Address->installEventFilter(this);
    IDL_Address->lineEdit()->installEventFilter(this);
    // activated is emitted for a choice by the user only, so setEditText and addItem in this class
    // start no loading.
    connect(IDL_Address, qOverload<int>(&QComboBox::activated), this,
            &NET_BROWSER::IDL_Address_Click);

    Browser = CreateHtmlView(this);
    Browser->setObjectName(QStringLiteral("Browser"));
    connect(Browser, &HtmlView::BeforeNavigate, this, &NET_BROWSER::Browser_BeforeNavigate);
    connect(Browser, &HtmlView::FocusPageChange, this, &NET_BROWSER::Browser_FocusPageChange);
    connect(Browser, &HtmlView::LayoutComputed, this, &NET_BROWSER::Browser_LayoutComputed);
    connect(Browser, &HtmlView::PageStatusChange, this, &NET_BROWSER::Browser_PageStatusChange);
    // A link to a page that was never stored but has a web address is not
    // followed into a failed page: the Remote Page question takes its place
    // and is no step of the history.
    Browser->SetMissingLinkHandler(
        [this](const QUrl& failed) { return !MissingPageAddress(failed).isEmpty(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(IDP_TBar);
    layout->addWidget(IDP_Address);
    layout->addWidget(Browser->Widget(), 1);

    resize(TwipsToPixelsX(8000, this), TwipsToPixelsY(5000, this));
}

// Covers a window destroyed without being closed; after a close this call does nothing.
NET_BROWSER::~NET_BROWSER() {
    Form_Unload();
}

NET_BROWSER* NET_BROWSER::Loaded() {
    return instance();
}

// Creates the window on the first call and brings the same one to the front on later calls.
// showEvent calls Form_Load as well, and loaded_ makes the second of the two calls return at once.
NET_BROWSER* NET_BROWSER::ShowInstance() {
    if (!instance()) {
        instance() = new NET_BROWSER;
    }
    NET_BROWSER* window = instance();
    // Inside the main window the stored placement is the child window's
    // frame, so the frame must exist before it is read.
    ShowInHost(window);
    window->Form_Load();
    window->raise();
    window->activateWindow();
    return window;
}

// An empty or invalid address still shows the window but leaves its page alone.
void NET_BROWSER::LoadAddress(const QUrl& address) {
    NET_BROWSER* window = ShowInstance();
    if (address.isValid() && !address.isEmpty()) {
        window->LoadURL(address);
    }
}

QUrl NET_BROWSER::TypedAddress(const QString& text) {
    if (text.startsWith(QLatin1Char('/'))) {
        return QUrl::fromLocalFile(text);
    }
    const QString scheme = text.left(4).toUpper();
    if (scheme == QLatin1String("FILE") || scheme == QLatin1String("HTTP")) {
        return QUrl(text, QUrl::TolerantMode);
    }
    return QUrl(QStringLiteral("HTTP://") + text, QUrl::TolerantMode);
}

// Runs once per window. The home address is read here, so a change of that setting reaches an open
// window only when it is created anew.
void NET_BROWSER::Form_Load() {
    if (loaded_) {
        return;
    }
    loaded_ = true;
    LoadFormPosition(this, false);
    Browser->Widget()->setStyleSheet(QStringLiteral("background: white"));
    Browser->SetHomeURL(
        QUrl(Settings::GetSetting(kSettings, QStringLiteral("BrowserHomeAddress"), kHomeDefault),
             QUrl::TolerantMode));
}

// A window that was never loaded returns before saving, so its initial size does not replace the
// stored placement. unloaded_ keeps the destructor from saving again after a close.
void NET_BROWSER::Form_Unload() {
    if (!loaded_ || unloaded_) {
        return;
    }
    unloaded_ = true;
    SaveFormPosition(this);
    // The closed window is deleted later; clearing the pointer now lets ShowInstance make a new
    // window in the meantime and not revive this one.
    if (instance() == this) {
        instance() = nullptr;
    }
}

void NET_BROWSER::LoadURL(const QUrl& address) {
    Browser->LoadURL(address);
}

// Keeps each address once, compared letter for letter, in the order first visited.
void NET_BROWSER::AddToHistory(const QString& address) {
    for (int i = 0; i < IDL_Address->count(); ++i) {
        if (IDL_Address->itemText(i) == address) {
            return;
        }
    }
    IDL_Address->addItem(address);
}

QStringList NET_BROWSER::History() const {
    QStringList items;
    for (int i = 0; i < IDL_Address->count(); ++i) {
        items << IDL_Address->itemText(i);
    }
    return items;
}

void NET_BROWSER::IDL_Address_KeyPress(int keyAscii) {
    // 13 is the carriage return; eventFilter sends it for both Return and the keypad's Enter.
    if (keyAscii != 13) {
        return;
    }
    const QString text = IDL_Address->currentText().trimmed();
    if (text.isEmpty()) {
        return;
    }
    // Set before loading, because Browser_BeforeNavigate reads it to tell a typed address from a
    // followed link.
    TypedAddressPending = true;
    LoadURL(TypedAddress(text));
}

// TypedAddressPending is left alone here, since a picked entry is already in the list.
void NET_BROWSER::IDL_Address_Click(int index) {
    const QString text = IDL_Address->itemText(index);
    if (!text.isEmpty()) {
        LoadURL(TypedAddress(text));
    }
}

void NET_BROWSER::Browser_BeforeNavigate(const QUrl& url) {
    const QString address = url.toString();
    if (TypedAddressPending) {
        // The list receives the address as the view reports it, not the text as typed.
        AddToHistory(address);
    }
    // Cleared at each navigation, so that a link followed afterwards is not recorded as typed.
    TypedAddressPending = false;
    IDL_Address->setEditText(address);
    // Printing stays off until the page is completely laid out or reported as loaded.
    IDB_Print->setEnabled(false);
    setCursor(Qt::WaitCursor);
    update();
}

void NET_BROWSER::EndBusy() {
    unsetCursor();
}

// Remembers the stored file being shown, the key by which MissingPageAddress finds its website. A
// page from the web leaves it empty, and then no address is worked out.
void NET_BROWSER::Browser_FocusPageChange(const QUrl& url) {
    FocusPagePath = url.isLocalFile() ? url.toLocalFile() : QString();
}

// A partial layout only refreshes the title; the wait cursor and the Print button wait for the
// complete one.
void NET_BROWSER::Browser_LayoutComputed(const QUrl&, bool partial) {
    if (!partial) {
        EndBusy();
        IDB_Print->setEnabled(true);
    }
    setWindowTitle(QStringLiteral("Web Browser -  ") + Browser->PageTitle());
}

void NET_BROWSER::Browser_PageStatusChange(const QUrl& url, int status) {
    if (status == HtmlView::StatusLoaded) {
        EndBusy();
        IDB_Print->setEnabled(true);
    } else if (status == HtmlView::StatusFailed) {
        // The wait cursor goes first, because MissingPage may open a modal dialog. Statuses other
        // than loaded and failed change nothing.
        EndBusy();
        MissingPage(url);
    }
}

// Works out the web address of a local file that could not be loaded, or answers an empty string
// when there is none. The website comes from the catalogue row of the page in focus, and the path
// from the place of the failed file in that site's folder. It changes nothing, so the view's
// missing-link handler and MissingPage can both ask it.
QString NET_BROWSER::MissingPageAddress(const QUrl& failed) const {
    if (FocusPagePath.isEmpty() || !failed.isLocalFile()) {
        return {};
    }
    QSqlQuery q = Catalogue::Query();
    if (!Catalogue::Exec(q,
                         QStringLiteral("SELECT w.WebSite FROM RetrievedWebFiles r "
                                        "INNER JOIN Websites w ON r.SourceID = w.WebSiteID "
                                        "WHERE r.FullPathname = ? AND r.SourceType = 1"),
                         {FocusPagePath}) ||
        !q.next()) {
        return {};
    }
    const QString site = CatalogueValue::Text(q.value(0)).trimmed();
    q.finish();
    // The failed page's path below the folder the web run keeps the site in.
    const QString folder = WebPrepModule::SiteMirrorFolder(
        WebPrepModule::GetSiteName(WebPrepModule::GetHostName(site)));
    const QString path = failed.toLocalFile();
    // Only a file inside the site's folder has a counterpart on the site; for one outside, the cut
    // below would give a meaningless path.
    if (!PathGuard::IsInside(folder, path)) {
        return {};
    }
    // Both paths are cleaned first so that the lengths match: with folder "/w/site" and file
    // "/w/site/a/../b.html" the first 7 characters go and "/b.html" remains, with its leading
    // slash.
    const QString below = QDir::cleanPath(path).mid(QDir::cleanPath(folder).size());
    // The scheme and host of the website as entered, so that a website
    // entered with a path gets no doubled path.
    const QUrl web(site.contains(QLatin1String("://")) ? site : QStringLiteral("http://") + site,
                   QUrl::TolerantMode);
    // A website entry without a usable host cannot give an address.
    if (web.host().isEmpty()) {
        return {};
    }
    // The authority includes a port. For the website "host:8080/docs" and the remainder
    // "/docs/b.html" the result joins the scheme http, "host:8080" and "/docs/b.html", with
    // "/docs" appearing once.
    return web.scheme() + QStringLiteral("://") + web.authority() + below;
}

void NET_BROWSER::MissingPage(const QUrl& failed) {
    const QString address = MissingPageAddress(failed);
    // Without a web address there is nothing to offer, and the failure passes without a question.
    if (address.isEmpty()) {
        return;
    }
    frmRemotePage dialog(this);
    // One option is ticked beforehand, so OK always has a choice to act on.
    dialog.option_internal->setChecked(true);
    dialog.lbl_url->setText(address);
    dialog.Tag.clear();
    Dialogs::ExecDialog(&dialog);
    if (dialog.Tag == QLatin1String("CANCEL")) {
        return;
    }
    const QUrl url(address, QUrl::TolerantMode);
    if (dialog.option_internal->isChecked()) {
        LoadURL(url);
    } else {
        WebSearch::OpenAddress(url);
    }
}

void NET_BROWSER::IDB_Back_Click() {
    Browser->GoBack();
}

void NET_BROWSER::IDB_Forward_Click() {
    Browser->GoForward();
}

void NET_BROWSER::IDB_Stop_Click() {
    Browser->StopLoading();
    // Ends the wait cursor directly, without relying on a signal from the view after a stop.
    EndBusy();
}

void NET_BROWSER::IDB_Refresh_Click() {
    Browser->Reload();
}

void NET_BROWSER::IDB_Home_Click() {
    Browser->GoHome();
}

void NET_BROWSER::IDB_Search_Click() {
    // The setting is read at each click, so a changed search address takes effect at once, unlike
    // the home address.
    LoadURL(QUrl(
        Settings::GetSetting(kSettings, QStringLiteral("BrowserSearchAddress"), kSearchDefault),
        QUrl::TolerantMode));
}

void NET_BROWSER::button_browser_Click() {
    const QUrl current = Browser->CurrentURL();
    // Before the first page there may be no address to hand over, and the click then does nothing.
    if (current.isValid() && !current.isEmpty()) {
        WebSearch::OpenAddress(current);
    }
}

void NET_BROWSER::IDB_Print_Click() {
    Browser->PrintPage();
}

void NET_BROWSER::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Form_Load();
}

void NET_BROWSER::closeEvent(QCloseEvent* event) {
    // The placement is saved while the window still exists. Deletion is put off because this
    // handler is still running on the object.
    Form_Unload();
    event->accept();
    DeleteFormLater(this);
}

bool NET_BROWSER::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == IDL_Address || watched == IDL_Address->lineEdit()) &&
        event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            IDL_Address_KeyPress(13);
            // Consuming the key here keeps it from travelling on from the combo box to its line
            // edit, which is watched too and would load the address a second time.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

namespace {

// Lets the projects window open a page by way of IPageViewer, without knowing NET_BROWSER.
class BrowserPageViewer final : public IPageViewer {
public:
    void ShowPage(const QString& addressText, const QUrl& address) override {
        NET_BROWSER* window = NET_BROWSER::ShowInstance();
        // Set before loading, since Browser_BeforeNavigate later writes the page's address over
        // it. With an invalid address nothing is loaded and this text stays.
        window->IDL_Address->setEditText(addressText);
        if (address.isValid() && !address.isEmpty()) {
            NET_BROWSER::LoadAddress(address);
        }
    }
};

} // namespace

void RegisterBrowserWindow() {
    // Static because SetPageViewer keeps only the pointer, so the object must last until the
    // program ends. A repeated call registers the same object again.
    static BrowserPageViewer viewer;
    SetPageViewer(&viewer);
}
