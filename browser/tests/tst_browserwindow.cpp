/*
 * Drives the browser window NET_BROWSER with the web engine replaced by a recording view and the
 * catalogue replaced by a fresh one for each test. The factory set in initTestCase() hands the
 * window a FakeView and keeps it in lastView, so a test can act as the user on the window and as
 * the engine on the view. Loads travel from the window to LoadURL(), which answers with
 * BeforeNavigate; the later page events are emitted by the tests themselves. Addresses sent to the
 * desktop's own browser end up in the fixture's desktop list. Dialogs are answered by
 * ScriptedDialogs, which has to be set up before the event that raises them.
 */
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include "AppFolder.h"
#include "HtmlView.h"
#include "NET_BROWSER.h"
#include "OpenAddress.h"
#include "ProjectsFixture.h"
#include "ScriptedDialogs.h"
#include "Settings.h"
#include "WebPrepUrl.h"

namespace {

// Stands in for the web engine: every load is reported as a navigation at
// once; the test reports the page events itself.
class FakeView final : public HtmlView {
public:
    // The recorded widget is a child of the same parent as the view, so Qt's parent ownership
    // disposes of it and no destructor is needed.
    explicit FakeView(QWidget* parent) : HtmlView(parent), widget(new QWidget(parent)) {}
    QWidget* Widget() override { return widget; }
    // The address is stored before the signal goes out, so a slot that asks CurrentURL() during
    // BeforeNavigate already gets the new address.
    void LoadURL(const QUrl& address) override {
        calls << "LoadURL " + address.toString();
        current = address;
        emit BeforeNavigate(address);
    }
    // The remaining commands are only logged. They emit nothing and leave the current address
    // alone, so going back does not change what CurrentURL() returns.
    void GoBack() override { calls << "GoBack"; }
    void GoForward() override { calls << "GoForward"; }
    void GoHome() override { calls << "GoHome " + home.toString(); }
    void Reload() override { calls << "Reload"; }
    void StopLoading() override { calls << "StopLoading"; }
    void PrintPage() override { calls << "PrintPage"; }
    QUrl CurrentURL() const override { return current; }
    QString PageTitle() const override { return title; }
    QUrl HomeURL() const override { return home; }
    // Not logged in calls; a test reads the home field to see what the window set.
    void SetHomeURL(const QUrl& address) override { home = address; }

    QWidget* widget;
    // Commands in the order received. Tests clear it before the step they examine, or look only at
    // the last entries, because opening a window may already have added some.
    QStringList calls;
    QUrl current;
    QUrl home;
    QString title;
};

// The view made for the newest browser window. After deleting a window, open another one before
// using this pointer again.
FakeView* lastView = nullptr;

} // namespace

// Qt Test runs the private slots, with init() and cleanup() around each data row, so every row
// starts with its own catalogue and windows. The fixture is a plain base class, which is why
// QObject comes first in the list as moc requires.
class tst_BrowserWindow : public QObject, protected CatalogueFixture {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void typedAddress_data();
    void typedAddress();
    void historyTakesTypedAddressesOnly();
    void enterKeysLoad_data();
    void enterKeysLoad();
    void printAndCursorFollowTheLoad();
    void homeSearchAndDefaultBrowser();
    void missingPage_data();
    void missingPage();
    void remotePageChoices_data();
    void remotePageChoices();
    void projectsWindowOpensStoredPage();

private:
    NET_BROWSER* openBrowser();
    void type(NET_BROWSER* w, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
              Qt::Key key = Qt::Key_Return);
};

// The factory has to be in place before the first window opens, since the window gets its view
// through it. It stays set for the whole run, and each new window replaces lastView.
void tst_BrowserWindow::initTestCase() {
    SetHtmlViewFactory([](QWidget* parent) {
        lastView = new FakeView(parent);
        return lastView;
    });
}

void tst_BrowserWindow::init() {
    QString error;
    QVERIFY2(openCatalogue(&error), qPrintable(error));
    catchDesktopOpens();
}

void tst_BrowserWindow::cleanup() {
    delete NET_BROWSER::Loaded();
    delete frmProjects::Loaded();
    SetPageViewer(nullptr);
    closeCatalogue();
}

NET_BROWSER* tst_BrowserWindow::openBrowser() {
    NET_BROWSER* w = NET_BROWSER::ShowInstance();
    return w;
}

// The QVERIFY inside returns from this helper only, so a caller runs on after a failure here; the
// test is still marked as failed.
void tst_BrowserWindow::type(NET_BROWSER* w, const QString& text, Qt::KeyboardModifiers modifiers,
                             Qt::Key key) {
    // The keys go where the keyboard sends them: to the widget that holds the
    // focus, which for an editable combo box is the combo box itself.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    w->IDL_Address->setFocus();
    // Focus arrives through the event loop, so this polls instead of checking once.
    QTRY_VERIFY(QApplication::focusWidget() != nullptr);
    // The text is set in one go and replaces what the box held; only the closing key is sent as a
    // real key event.
    w->IDL_Address->setEditText(text);
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

// Key and modifiers travel as plain ints, which need no metatype registration, and are cast back
// in the test. The keypad's Enter is a different key code from Return and carries the keypad
// modifier, so it needs its own row.
void tst_BrowserWindow::enterKeysLoad_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
}

void tst_BrowserWindow::enterKeysLoad() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    NET_BROWSER* w = openBrowser();
    lastView->calls.clear();
    type(w, "www.example.com", Qt::KeyboardModifiers(modifiers), Qt::Key(key));
    QCOMPARE(QApplication::focusWidget(), w->IDL_Address);
    // The whole list is compared, not just its last entry, so a key press that loaded the page
    // twice would fail here.
    QCOMPARE(lastView->calls, QStringList{"LoadURL http://www.example.com"});
    QCOMPARE(w->History(), QStringList{"http://www.example.com"});
}

void tst_BrowserWindow::typedAddress_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("address");
    QTest::newRow("local path") << "/home/u/Web Pages/a#1.html"
                                << QUrl::fromLocalFile("/home/u/Web Pages/a#1.html").toString();
    QTest::newRow("bare host") << "www.example.com"
                               << "http://www.example.com";
    QTest::newRow("http any case") << "HtTp://www.example.com/x"
                                   << "http://www.example.com/x";
    QTest::newRow("https") << "https://www.example.com/"
                           << "https://www.example.com/";
    QTest::newRow("file any case") << "FILE:///tmp/x.html"
                                   << "file:///tmp/x.html";
    // Shorter than any scheme prefix, so the prefix comparison must cope with text that ends
    // early.
    QTest::newRow("one character") << "a"
                                   << "http://a";
    // The text merely starts with the name of a scheme. Without "://" it is a host name and
    // becomes an http address.
    QTest::newRow("other scheme") << "gopher.example.com"
                                  << "http://gopher.example.com";
}

void tst_BrowserWindow::typedAddress() {
    QFETCH(QString, typed);
    QFETCH(QString, address);
    QCOMPARE(NET_BROWSER::TypedAddress(typed).toString(), address);
}

void tst_BrowserWindow::historyTakesTypedAddressesOnly() {
    NET_BROWSER* w = openBrowser();
    type(w, "www.example.com");
    QVERIFY(!lastView->calls.isEmpty());
    QCOMPARE(lastView->calls.last(), QStringLiteral("LoadURL http://www.example.com"));
    QCOMPARE(w->History(), QStringList{"http://www.example.com"});
    // Typing the same address again must not add a second entry.
    type(w, "www.example.com");
    QCOMPARE(w->History(), QStringList{"http://www.example.com"});
    type(w, "WWW.EXAMPLE.COM/Path");
    QCOMPARE(w->History().size(), 2);
    QCOMPARE(w->History().last(), QStringLiteral("http://www.example.com/Path"));
    // Loads that were not typed, and items chosen from the list, add nothing.
    NET_BROWSER::LoadAddress(QUrl("http://other.example/"));
    w->IDB_Search_Click();
    // Choosing item 0 loads the first history entry again, which is why the last call is the
    // address typed first.
    w->IDL_Address_Click(0);
    QCOMPARE(lastView->calls.last(), QStringLiteral("LoadURL http://www.example.com"));
    QCOMPARE(w->History().size(), 2);
    // A mark left standing after these loads would mean that a typed address is still awaited,
    // although none was typed.
    QVERIFY(!w->TypedAddressPending);
    // The address box shows what was navigated to.
    QCOMPARE(w->IDL_Address->currentText(), QStringLiteral("http://www.example.com"));
}

// Follows one load through its states. Starting it disables Print and shows the wait cursor;
// stopping brings the arrow back but leaves Print disabled, as no page is complete. A layout event
// with true updates the title only, and one with false enables Print. A second load then ends by a
// status event instead.
void tst_BrowserWindow::printAndCursorFollowTheLoad() {
    NET_BROWSER* w = openBrowser();
    QCOMPARE(w->windowTitle(), QStringLiteral("Web Browser"));
    NET_BROWSER::LoadAddress(QUrl("http://www.example.com/"));
    QVERIFY(!w->IDB_Print->isEnabled());
    QCOMPARE(w->cursor().shape(), Qt::WaitCursor);
    w->IDB_Stop->click();
    QCOMPARE(lastView->calls.last(), QStringLiteral("StopLoading"));
    QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);
    QVERIFY(!w->IDB_Print->isEnabled());
    // The title must be set before the event, because the window asks the view for it while
    // handling the signal.
    lastView->title = "Example";
    emit lastView->LayoutComputed(QUrl("http://www.example.com/"), true);
    QVERIFY(!w->IDB_Print->isEnabled());
    QCOMPARE(w->windowTitle(), QStringLiteral("Web Browser -  Example"));
    emit lastView->LayoutComputed(QUrl("http://www.example.com/"), false);
    QVERIFY(w->IDB_Print->isEnabled());
    NET_BROWSER::LoadAddress(QUrl("http://www.example.com/2"));
    QCOMPARE(w->cursor().shape(), Qt::WaitCursor);
    // Status 0 ends the load normally, with Print enabled and the arrow back. The missing page
    // tests send 5 to take the other path.
    emit lastView->PageStatusChange(QUrl("http://www.example.com/2"), 0);
    QVERIFY(w->IDB_Print->isEnabled());
    QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);
    // click() does nothing on a disabled button, so the logged PrintPage also proves that the
    // button was enabled.
    w->IDB_Print->click();
    QCOMPARE(lastView->calls.last(), QStringLiteral("PrintPage"));
}

void tst_BrowserWindow::homeSearchAndDefaultBrowser() {
    NET_BROWSER* w = openBrowser();
    QCOMPARE(lastView->home.toString(), QStringLiteral("about:blank"));
    w->IDB_Home->click();
    QCOMPARE(lastView->calls.last(), QStringLiteral("GoHome about:blank"));
    w->IDB_Search->click();
    QCOMPARE(lastView->calls.last(), QStringLiteral("LoadURL https://www.mojeek.com/"));
    for (QToolButton* b : {w->IDB_Back, w->IDB_Forward, w->IDB_Refresh}) {
        b->click();
    }
    // Only the last three entries count here; the home and search calls come before them.
    QCOMPARE(lastView->calls.mid(lastView->calls.size() - 3),
             (QStringList{"GoBack", "GoForward", "Reload"}));
    // The fake's back and forward do not move the current address, so the search page loaded above
    // is still the one handed to the desktop.
    w->button_browser->click();
    QCOMPARE(desktop, QList<QUrl>{QUrl("https://www.mojeek.com/")});

    // The window is deleted so that openBrowser() has to build a new one, which then picks up the
    // two saved settings.
    delete w;
    Settings::SaveSetting("Settings", "BrowserHomeAddress", "http://home.example/");
    Settings::SaveSetting("Settings", "BrowserSearchAddress", "http://find.example/");
    w = openBrowser();
    QCOMPARE(lastView->home.toString(), QStringLiteral("http://home.example/"));
    w->IDB_Search->click();
    QCOMPARE(lastView->calls.last(), QStringLiteral("LoadURL http://find.example/"));
}

void tst_BrowserWindow::missingPage_data() {
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("focus");   // relative to the site folder; "!" + path: elsewhere
    QTest::addColumn<QString>("failed");  // the same
    QTest::addColumn<QString>("offered"); // "" for no dialog

    QTest::newRow("host") << "www.flowers.com"
                          << "/index.html"
                          << "/sub/missing page.html"
                          << "http://www.flowers.com/sub/missing page.html";
    QTest::newRow("with scheme") << "http://www.flowers.com"
                                 << "/index.html"
                                 << "/a.html"
                                 << "http://www.flowers.com/a.html";
    // The path of the site's own address is dropped: "/start/here.html" does not become part of
    // the offer, and "/start/other.html" follows the host directly.
    QTest::newRow("with a path") << "http://www.flowers.com/start/here.html"
                                 << "/index.html"
                                 << "/start/other.html"
                                 << "http://www.flowers.com/start/other.html";
    QTest::newRow("https and port") << "https://www.flowers.com:8443/"
                                    << "/index.html"
                                    << "/b.html"
                                    << "https://www.flowers.com:8443/b.html";
    QTest::newRow("uncatalogued focus") << "www.flowers.com"
                                        << "/stray.html"
                                        << "/a.html"
                                        << "";
    QTest::newRow("search page focus") << "www.flowers.com"
                                       << "!/SearchResults/1.html"
                                       << "/a.html"
                                       << "";
    QTest::newRow("failed outside the site") << "www.flowers.com"
                                             << "/index.html"
                                             << "!/WebPages/other/a.html"
                                             << "";
}

void tst_BrowserWindow::missingPage() {
    QFETCH(QString, site);
    QFETCH(QString, focus);
    QFETCH(QString, failed);
    QFETCH(QString, offered);
    const int p = AddProject("P");
    const int s = AddWebsite(p, site);
    const QString folder = WebPrepModule::SiteMirrorFolder(
        WebPrepModule::GetSiteName(WebPrepModule::GetHostName(site)));
    // "!/WebPages/other/a.html" becomes that path below the application folder; a path without "!"
    // is put below the site folder.
    auto place = [&](const QString& path) {
        return path.startsWith('!') ? AppFolder() + path.mid(1) : folder + path;
    };
    // The only catalogued page. A focus on "/stray.html" therefore finds no row, and nothing is
    // offered.
    AddWebFile(p, s, folder + "/index.html", "html", "Index");
    NET_BROWSER* w = openBrowser();
    // The focus page tells the window which site the failed page belongs to, so this event must
    // come before the failure.
    emit lastView->FocusPageChange(QUrl::fromLocalFile(place(focus)));
    // Checks the computed address by itself first; the status event below then checks that the
    // same address reaches the dialog.
    QCOMPARE(w->MissingPageAddress(QUrl::fromLocalFile(place(failed))), offered);

    ScriptedDialogs dialogs;
    QString shown;
    if (!offered.isEmpty()) {
        dialogs.expectDialog([&](QDialog* d) {
            auto* remote = qobject_cast<frmRemotePage*>(d);
            shown = remote->lbl_url->text();
            remote->button_cancel->click();
            return int(QDialog::Rejected);
        });
    }
    emit lastView->PageStatusChange(QUrl::fromLocalFile(place(failed)), 5);
    QVERIFY(dialogs.allConsumed());
    // With no dialog expected, shown stays empty and equals the empty offer.
    QCOMPARE(shown, offered);
}

// At most one of the two result columns is filled: the page is loaded in this window, handed to
// the desktop, or dropped.
void tst_BrowserWindow::remotePageChoices_data() {
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<QString>("opened");
    QTest::newRow("OK, within") << "internal"
                                << "http://www.flowers.com/a.html"
                                << "";
    QTest::newRow("OK, default browser") << "default"
                                         << ""
                                         << "http://www.flowers.com/a.html";
    QTest::newRow("Cancel") << "cancel"
                            << ""
                            << "";
    QTest::newRow("Esc") << "esc"
                         << ""
                         << "";
}

void tst_BrowserWindow::remotePageChoices() {
    QFETCH(QString, choice);
    QFETCH(QString, loaded);
    QFETCH(QString, opened);
    const int p = AddProject("P");
    const int s = AddWebsite(p, "www.flowers.com");
    const QString folder = WebPrepModule::SiteMirrorFolder("flowers");
    AddWebFile(p, s, folder + "/index.html", "html", "Index");
    NET_BROWSER* w = openBrowser();
    emit lastView->FocusPageChange(QUrl::fromLocalFile(folder + "/index.html"));
    ScriptedDialogs dialogs;
    dialogs.expectDialog([&](QDialog* d) {
        auto* remote = qobject_cast<frmRemotePage*>(d);
        // The dialog must start with the internal choice ticked and an empty Tag. Otherwise it is
        // rejected untouched, and the rows that expect a page to open fail.
        if (!remote || !remote->option_internal->isChecked() || !remote->Tag.isEmpty()) {
            return int(QDialog::Rejected);
        }
        if (choice == "internal") {
            remote->button_ok->click();
        } else if (choice == "default") {
            remote->option_default->setChecked(true);
            remote->button_ok->click();
        } else if (choice == "cancel") {
            remote->button_cancel->click();
        } else {
            // The key goes to a child control and is passed up to the dialog, as it would be for a
            // user who has not moved the focus.
            QTest::keyClick(remote->option_internal, Qt::Key_Escape);
        }
        return remote->result();
    });
    lastView->calls.clear();
    emit lastView->PageStatusChange(QUrl::fromLocalFile(folder + "/a.html"), 5);
    QVERIFY(dialogs.allConsumed());
    QCOMPARE(lastView->calls, loaded.isEmpty() ? QStringList() : QStringList{"LoadURL " + loaded});
    QCOMPARE(desktop, opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(opened)});
    // An address accepted in the dialog was not typed, so it stays out of the history even when it
    // is loaded here.
    QCOMPARE(w->History(), QStringList());
}

void tst_BrowserWindow::projectsWindowOpensStoredPage() {
    // Connects the browser window to the projects window's viewer command; ShowViewer() below
    // depends on it.
    RegisterBrowserWindow();
    const int p = AddProject("P");
    const int s = AddWebsite(p, "www.flowers.com");
    const QString page = WebPrepModule::SiteMirrorFolder("flowers") + "/index.html";
    AddWebFile(p, s, page, "html", "Index");
    frmProjects* projects = frmProjects::ShowInstance();
    Select(*projects, FindNode(*projects, "flowers"));
    projects->IDLV_FilesView->setCurrentItem(projects->IDLV_FilesView->topLevelItem(0));
    projects->ShowViewer();
    NET_BROWSER* w = NET_BROWSER::Loaded();
    // The test never opened a browser itself, so the window found here was created by
    // ShowViewer(). The next check shows that it came up through the host.
    QVERIFY(w);
    QVERIFY(host->shown.contains(w));
    QCOMPARE(lastView->calls, QStringList{"LoadURL " + QUrl::fromLocalFile(page).toString()});
    QCOMPARE(w->IDL_Address->currentText(), QUrl::fromLocalFile(page).toString());
    // With nothing selected the window only comes up.
    projects->IDLV_FilesView->clearSelection();
    // Qt keeps the current item apart from the selection, so both are cleared to leave no row
    // chosen.
    projects->IDLV_FilesView->setCurrentItem(nullptr);
    lastView->calls.clear();
    projects->ShowViewer();
    QCOMPARE(lastView->calls, QStringList());
}

QTEST_MAIN(tst_BrowserWindow)
#include "tst_browserwindow.moc"
