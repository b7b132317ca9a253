#pragma once
#include <QDialog>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include "BrowserHost.h"

class HtmlView;
class QComboBox;
class QLabel;
class QRadioButton;
class QPushButton;
class QToolButton;

// "Remote Page": asked when a link of a stored page leads to a page that was
// never retrieved. Its tag is "CANCEL" after Cancel or Esc.
class frmRemotePage final : public QDialog {
    Q_OBJECT
public:
    explicit frmRemotePage(QWidget* parent = nullptr);

    QLabel* lbl_url = nullptr;
    QRadioButton* option_internal = nullptr;
    QRadioButton* option_default = nullptr;
    QPushButton* button_ok = nullptr;
    QPushButton* button_cancel = nullptr;
    QString Tag;

    void button_ok_Click();
    void button_cancel_Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The built-in browser: stored pages and pages of the web in a child window
// of the main window, with a toolbar, an address box with the history of
// addresses typed in it, and the page title in the caption. A link from a
// stored page to a page never retrieved offers the page's web address. One
// program-wide instance, made on first use and released when it closes.
class NET_BROWSER final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kHomeDefault = QStringLiteral("about:blank");
    static inline const QString kSearchDefault = QStringLiteral("https://www.mojeek.com/");

    explicit NET_BROWSER(QWidget* parent = nullptr);
    ~NET_BROWSER() override;

    static NET_BROWSER* Loaded();
    // Makes the window when there is none and shows it in front.
    static NET_BROWSER* ShowInstance();
    // Shows the window in front and has it load the address.
    static void LoadAddress(const QUrl& address);

    // The address a typed text stands for: a text starting with "/" is a
    // local path; one starting with "http" or "file" (any case) is taken as
    // it stands; anything else is a web host.
    static QUrl TypedAddress(const QString& text);

    void Form_Load();
    void Form_Unload();
    void AddToHistory(const QString& address);
    QStringList History() const;
    void IDL_Address_KeyPress(int keyAscii);
    void IDL_Address_Click(int index);
    void Browser_BeforeNavigate(const QUrl& url);
    void Browser_FocusPageChange(const QUrl& url);
    void Browser_LayoutComputed(const QUrl& url, bool partial);
    void Browser_PageStatusChange(const QUrl& url, int status);
    // The web address of a failed page linked from a stored page of a
    // website; empty when the linking page is no catalogued web file or the
    // failed page lies outside that website's folder.
    QString MissingPageAddress(const QUrl& failed) const;
    void MissingPage(const QUrl& failed);

    void IDB_Back_Click();
    void IDB_Forward_Click();
    void IDB_Stop_Click();
    void IDB_Refresh_Click();
    void IDB_Home_Click();
    void IDB_Search_Click();
    void button_browser_Click();
    void IDB_Print_Click();

    bool TypedAddressPending = false;
    QString FocusPagePath;

    HtmlView* Browser = nullptr;
    QWidget* IDP_TBar = nullptr;
    QWidget* IDP_Address = nullptr;
    QComboBox* IDL_Address = nullptr;
    QToolButton* IDB_Back = nullptr;
    QToolButton* IDB_Forward = nullptr;
    QToolButton* IDB_Stop = nullptr;
    QToolButton* IDB_Refresh = nullptr;
    QToolButton* IDB_Home = nullptr;
    QToolButton* IDB_Search = nullptr;
    QToolButton* button_browser = nullptr;
    QToolButton* IDB_Print = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadURL(const QUrl& address);
    void EndBusy();
    bool loaded_ = false;
    bool unloaded_ = false;
};

// Registers the window as the page viewer of the projects window.
void RegisterBrowserWindow();
