/*
 * Runs the program's main window: an MDI area with menus, a tool bar and a notification-area icon,
 * whose commands are mostly passed on to the services registered in WindowServices. StartUp goes
 * through initialising, loading the stored placement and showing; the first activation is then
 * queued and brings up the wizard, the tips and the projects window. Menus, items and buttons are
 * kept in maps by name, and the rest of the class finds them there. A close request normally just
 * hides the window; it ends the program when QuitFlag is set, the session ends or there is no
 * notification area. Ending closes the windows first, then the catalogue, then gives up the
 * single-instance lock.
 */
#include "MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSqlQuery>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "AppState.h"
#include "BrowserHost.h"
#include "Catalogue.h"
#include "DialOnDemand.h"
#include "Dialogs.h"
#include "ErrorReport.h"
#include "FormPlacement.h"
#include "HelpViewer.h"
#include "NetProject.h"
#include "Settings.h"
#include "SingleInstance.h"
#include "Splash.h"
#include "TipOfDay.h"
#include "WindowServices.h"

namespace {

using WindowServices::Call;
using WindowServices::Services;
using Projects = WindowServices::ProjectsWindowService;
using WebSearch = WindowServices::WebSearchService;

// Set by the constructor and cleared by the destructor, so instance() gives null before the window
// exists and after it has gone.
frmMain* theMainWindow = nullptr;
// While empty, TrayAvailable asks the system; a value here replaces that answer.
std::optional<bool> trayOverride;

const QString kSettings = QStringLiteral("Settings");
// Name of a dynamic property that marks a projects window which already has its Delete shortcut.
const char* const kDeleteShortcut = "wendrinDeleteShortcut";

// The close reasons of a close request.
constexpr int kCloseFromControlMenu = 0;
constexpr int kCloseAppWindows = 2; // the session is ending

// Twips of the main window's placement.
constexpr double kDefaultHeight = 7320;
// A twip is 1/1440 inch. At 96 dots per inch 15 twips make a pixel, so 9720 by 7320 comes to 648
// by 488 pixels.
constexpr double kDefaultWidth = 9720;
constexpr double kToolBarHeight = 840;
constexpr double kButtonWidth = 1275;
constexpr double kButtonHeight = 780;

QString productName() {
    return Dialogs::ProductTitle();
}

// Reads one number of the main window's placement: absent gives the
// default, a text that is not a number is reported and gives nothing.
std::optional<double> readTwips(const QString& key, double defaultValue) {
    // An absent setting and an unreadable one are kept apart: the first yields the default, the
    // second an empty result, on which callers leave that one property as it is.
    if (!Settings::HasSetting(kSettings, key)) {
        return defaultValue;
    }
    const QString text = Settings::GetSetting(kSettings, key);
    bool ok = false;
    // The conversion uses the C locale whatever the user's language: " 7320.5 " is read, while
    // "7,320" and an empty text fail.
    const float value = text.trimmed().toFloat(&ok);
    if (!ok) {
        ReportError(
            QStringLiteral("Type mismatch: the setting %1 holds \"%2\", which is not a number.")
                .arg(key, text));
        return std::nullopt;
    }
    return double(value);
}

// Closes every window of a list taken first, so that none is passed over
// when closing one closes or opens others.
void closeWindows(const QList<QWidget*>& windows) {
    // A QPointer turns null when its window is deleted, so a window that went away as a result of
    // an earlier close is skipped and not called through a dangling pointer.
    QList<QPointer<QWidget>> guarded;
    for (QWidget* w : windows) {
        guarded.append(w);
    }
    for (const QPointer<QWidget>& w : guarded) {
        if (w) {
            w->close();
        }
    }
}

// Marks every article of the selected newsgroup; any other selection is left.
void markSelectedNewsgroup(void (Projects::*mark)(int)) {
    // The marking method comes in as a member pointer, so marking read and marking unread share
    // this one test of the selection.
    const NetProject& selection = CurrentProject();
    if (selection.FolderType == 2) {
        Call(Services().projects, mark, selection.SourceID);
    }
}

// Keeps "not stored" apart from a stored text, because IsPositionOffScreen takes the first as 0
// and an unreadable text as off the screen.
std::optional<QString> storedText(const QString& key) {
    if (!Settings::HasSetting(kSettings, key)) {
        return std::nullopt;
    }
    return Settings::GetSetting(kSettings, key);
}

} // namespace

// The arguments are joined and compared as a whole, ignoring case. "erron" alone matches; "ErrOn"
// followed by another argument does not, nor does a list that still begins with the program's
// path.
bool IsErrOnCommandLine(const QStringList& arguments) {
    return arguments.join(QLatin1Char(' ')).toUpper() == QLatin1String("ERRON");
}

// ---------------------------------------------------------------------------
// Creation of the window's design state.

frmMain::frmMain(QWidget* parent) : QMainWindow(parent) {
    theMainWindow = this;
    setObjectName(QStringLiteral("main"));
    setWindowTitle(productName());
    setWindowIcon(QIcon(QStringLiteral(":/images/wendrin.png")));
    // Dialogs opened through Dialogs get this window as their parent until the destructor takes it
    // back.
    Dialogs::SetDialogParent(this);

    mdiArea_ = new QMdiArea;
    mdiArea_->setObjectName(QStringLiteral("mdiArea"));
    mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Lets eventFilter see child windows as they arrive in the area.
    mdiArea_->viewport()->installEventFilter(this);
    // Each child window keeps its own state: a window coming up or going
    // (a run window, which cannot be maximised) neither maximises nor
    // restores the others.
    mdiArea_->setOption(QMdiArea::DontMaximizeSubWindowOnActivation);
    // One of two ways to the projects window's Delete shortcut; eventFilter is the other.
    // Activation catches a window whose inner widget or name was not yet in place when it was
    // added. AttachDeleteShortcut ignores the second call.
    connect(mdiArea_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
        if (sub && sub->widget() && sub->widget()->objectName() == QLatin1String("frmProjects")) {
            AttachDeleteShortcut(sub->widget());
        }
    });

    buildToolBar();
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(idpTop_);
    layout->addWidget(mdiArea_, 1);
    setCentralWidget(central);

    // The menus have to exist before the tray icon, which looks up its context menu by name and
    // would otherwise get none.
    buildMenus();
    buildTray();
    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    statusBar()->setSizeGripEnabled(true);

    // Design size and state; the stored placement replaces them at load.
    resize(TwipsToPixelsX(kDefaultWidth, this), TwipsToPixelsY(kDefaultHeight, this));
    setWindowState(Qt::WindowMaximized);

#ifndef QT_NO_SESSIONMANAGER
    // When the desktop session ends the window must really close; a plain close request would just
    // hide it.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { SessionEnding(); });
#endif
}

frmMain::~frmMain() {
    // Both globals are cleared only if they still point here, so destroying this window does not
    // wipe out a window that has since taken its place.
    if (theMainWindow == this) {
        theMainWindow = nullptr;
    }
    if (Dialogs::DialogParent() == this) {
        Dialogs::SetDialogParent(nullptr);
    }
}

frmMain* frmMain::instance() {
    return theMainWindow;
}

// Without a parent menu the new one is placed nowhere: the caller adds it to the bar or leaves it
// for popping up. The name is the lookup key for Menu and Item, so it must not be used twice.
QMenu* frmMain::addMenu(QMenu* parent, const char* name, const QString& caption) {
    auto* menu = new QMenu(caption, this);
    menu->setObjectName(QLatin1String(name));
    menu->menuAction()->setObjectName(QLatin1String(name));
    if (parent) {
        parent->addMenu(menu);
    }
    menus_.insert(QLatin1String(name), menu);
    return menu;
}

QAction* frmMain::addItem(QMenu* menu, const char* name, const QString& caption,
                          void (frmMain::*handler)()) {
    auto* action = new QAction(caption, this);
    action->setObjectName(QLatin1String(name));
    menu->addAction(action);
    // With no handler given, the caller makes its own connection. The handler pointer is captured
    // by value, and the ticked state that triggered carries is dropped.
    if (handler) {
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    }
    items_.insert(QLatin1String(name), action);
    return action;
}

// Separators are registered by name as well, so Item can find them, for instance to hide one.
void frmMain::addSeparator(QMenu* menu, const char* name) {
    QAction* sep = menu->addSeparator();
    sep->setObjectName(QLatin1String(name));
    items_.insert(QLatin1String(name), sep);
}

// Builds the menu bar first and the pop-up menus after it. The object names are lookup keys, so
// their spelling, such as "MI_Prokects_New", has to be matched exactly wherever an item is
// fetched.
void frmMain::buildMenus() {
    QMenuBar* bar = menuBar();

    QMenu* file = addMenu(nullptr, "MM_File", QStringLiteral("&File"));
    QAction* exit =
        addItem(file, "MI_File_Exit", QStringLiteral("E&xit"), &frmMain::MI_File_Exit_Click);
    exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    bar->addMenu(file);

    QMenu* projects = addMenu(nullptr, "MM_Projects", QStringLiteral("&Projects"));
    addItem(projects, "MI_Prokects_Wizard", QStringLiteral("Project &Wizard"),
            &frmMain::ProjectWizard);
    addItem(projects, "MI_Projects_Run_Project", QStringLiteral("&Run Project"),
            &frmMain::RunProject);
    addItem(projects, "MI_Prokects_New", QStringLiteral("&New Project"), &frmMain::NewProject);
    addItem(projects, "MI_Projects_Project_Properties", QStringLiteral("&Project Properties"),
            &frmMain::ProjectProperties);
    QAction* del = addItem(projects, "MI_Projects_Delete_Project", QStringLiteral("&Delete"),
                           &frmMain::DeleteSelectionCommand);
    // Shown beside the item; the key itself works only inside the projects
    // window (AttachDeleteShortcut), never from the menu bar.
    del->setShortcut(QKeySequence(Qt::Key_Delete));
    del->setShortcutContext(Qt::WidgetShortcut);
    addSeparator(projects, "idm_sep_999");
    addItem(projects, "mnu_project_scheduleproject", QStringLiteral("Schedule Project..."),
            &frmMain::ScheduleProject);
    // Sits in the Projects menu but is made invisible by MDIForm_Load. Menu still hands it out by
    // name, with its items working.
    QMenu* mouse = addMenu(projects, "MI_Projects_Mouse_Menu", QStringLiteral("Mouse Menu"));
    addItem(mouse, "MI_Projects_Mouse_Menu_Run_Project", QStringLiteral("Run Project"),
            &frmMain::RunProject);
    addItem(mouse, "MI_Projects_Mouse_New", QStringLiteral("New Project"), &frmMain::NewProject);
    addItem(mouse, "MI_Projects_Mouse_Wizard", QStringLiteral("Project Wizard"),
            &frmMain::ProjectWizard);
    addSeparator(mouse, "MI_Projects_Mouse_Line1");
    addItem(mouse, "MI_PROJECT_MOUSE_SCHEDULE", QStringLiteral("&Schedule Project..."),
            &frmMain::ScheduleProject);
    addSeparator(mouse, "mi_project_mouse_line3");
    addItem(mouse, "MI_Mouse_Menu_All_Rread", QStringLiteral("Mark All Read"),
            &frmMain::MarkAllRead);
    addItem(mouse, "MI_Mouse_Menu_All_Unread", QStringLiteral("Mark All Unread"),
            &frmMain::MarkAllUnread);
    addSeparator(mouse, "mi_project_mouse_sep");
    addItem(mouse, "MI_Projects_Mouse_Delete", QStringLiteral("Delete"),
            &frmMain::DeleteSelectionCommand);
    addSeparator(mouse, "MI_Projects_Mouse_Line4");
    addItem(mouse, "MI_Projects_Mouse_Properties", QStringLiteral("Properties"),
            &frmMain::ProjectProperties);
    bar->addMenu(projects);

    QMenu* view = addMenu(nullptr, "MM_View", QStringLiteral("&View"));
    // No handler is passed, because the tick must not be flipped again after Qt has done it. Note
    // that triggered comes from a user's click and not from setChecked, so code that sets the tick
    // has to call applyToolBarTick itself.
    QAction* toolBar = addItem(view, "MI_View_Tool_Bar", QStringLiteral("&Tool Bar"));
    toolBar->setCheckable(true);
    toolBar->setChecked(false);
    // A click ticks or unticks the item by itself; the panel follows the tick.
    connect(toolBar, &QAction::triggered, this, [this] { applyToolBarTick(); });
    addItem(view, "MI_View_Projects", QStringLiteral("&Projects"), &frmMain::FocusProjects);
    addItem(view, "MI_View_Browser", QStringLiteral("&Browser"), &frmMain::Browser);
    addItem(view, "MI_View_Newsgroups", QStringLiteral("&Newsgroups"), &frmMain::Newsgroups);
    addItem(view, "MI_View_File_Type_Categories", QStringLiteral("&File Type Categories"),
            &frmMain::FileTypeCategories);
    addSeparator(view, "MI_View_Line1");
    QMenu* config = addMenu(view, "MM_Configuration", QStringLiteral("&Configuration"));
    addItem(config, "MM_Configuration_Internet_Connection",
            QStringLiteral("&Internet Connection..."), &frmMain::InternetConnection);
    addItem(config, "MM_CONFIG_NEWS", QStringLiteral("&News Server..."), &frmMain::NewsServers);
    bar->addMenu(view);

    QMenu* tools = addMenu(nullptr, "MI_TOOLS", QStringLiteral("&Tools"));
    addItem(tools, "MI_TOOLS_COMPACT", QStringLiteral("&Compact Database"),
            &frmMain::CompactDatabase);
    bar->addMenu(tools);

    QMenu* windows = addMenu(nullptr, "MM_Windows", QStringLiteral("&Windows"));
    addItem(windows, "MI_Windows_TileH", QStringLiteral("Tile &Horizontally"),
            &frmMain::TileHorizontally);
    addItem(windows, "MI_Windows_TileV", QStringLiteral("Tile &Vertically"),
            &frmMain::TileVertically);
    addItem(windows, "MI_Windows_Cascade", QStringLiteral("&Cascade"), &frmMain::Cascade);
    // The list of open windows is rebuilt each time the menu is about to open, so nothing has to
    // keep it up to date in between.
    connect(windows, &QMenu::aboutToShow, this, &frmMain::fillWindowsMenu);
    bar->addMenu(windows);

    QMenu* help = addMenu(nullptr, "MM_Help", QStringLiteral("&Help"));
    addItem(help, "mnu_help_index", QStringLiteral("&Index"), &frmMain::HelpIndex);
    addItem(help, "mnu_show_tips", QStringLiteral("&Show Tips..."), &frmMain::ShowTips);
    addSeparator(help, "mnu_help_sep");
    addItem(help, "idm_about", QStringLiteral("&About"), &frmMain::About);
    bar->addMenu(help);

    // Menus that are only popped up, never in the bar.
    QMenu* popUp = addMenu(nullptr, "mnuPopUp", QStringLiteral("PopUp"));
    QAction* show = addItem(popUp, "mnu_show", QStringLiteral("&Show"), &frmMain::mnu_show_Click);
    addItem(popUp, "mnu_Close", QStringLiteral("&Close"), &frmMain::mnu_Close_Click);
    popUp->setDefaultAction(show);

    // The file list's menus; each opens with its "&Open..." item in bold.
    auto addOpen = [this](QMenu* menu, const char* name) {
        QAction* open = addItem(menu, name, QStringLiteral("&Open..."));
        connect(open, &QAction::triggered, this,
                [] { Call(Services().projects, &Projects::ShowViewer); });
        menu->setDefaultAction(open);
    };
    QMenu* web = addMenu(nullptr, "mnu_web", QStringLiteral("WebMenu"));
    addOpen(web, "mnu_web_open");
    addItem(web, "mnu_web_default", QStringLiteral("Open page in default browser..."),
            &frmMain::OpenPageInDefaultBrowser);
    addItem(web, "mnu_web_delete", QStringLiteral("&Delete"), &frmMain::DeleteSelectionCommand);

    QMenu* news = addMenu(nullptr, "mnu_news", QStringLiteral("NewsMenu"));
    addOpen(news, "mnu_newsreader_open");
    addItem(news, "mnu_news_delete", QStringLiteral("&Delete"), &frmMain::DeleteSelectionCommand);

    QMenu* search = addMenu(nullptr, "mnu_search", QStringLiteral("SearchMenu"));
    addOpen(search, "mnu_search_open");
    addItem(search, "mnu_search_opendefault", QStringLiteral("Open page in default browser..."),
            &frmMain::OpenPageInDefaultBrowser);
    addItem(search, "mnu_search_web", QStringLiteral("&Go to site on the Web..."),
            &frmMain::GoToSiteOnWeb);
    addItem(search, "mnu_search_delete", QStringLiteral("&Delete"),
            &frmMain::DeleteSelectionCommand);

    // The news reader's context menus: each item only calls the reader's
    // handler of the same name.
    using Handler = void (WindowServices::NewsReaderService::*)();
    struct ReaderItem {
        const char* name;
        const char* caption;
        Handler handler;
    };
    auto addReaderItems = [this](QMenu* menu, std::initializer_list<ReaderItem> entries) {
        for (const ReaderItem& e : entries) {
            // A null handler stands for a separator; the "-" caption of such an entry is not used.
            if (!e.handler) {
                addSeparator(menu, e.name);
                continue;
            }
            QAction* a = addItem(menu, e.name, QString::fromLatin1(e.caption));
            // Copied out of the entry, since the initializer list is gone by the time the item is
            // clicked.
            const Handler h = e.handler;
            connect(a, &QAction::triggered, this, [h] { Call(Services().newsReader, h); });
        }
    };
    using R = WindowServices::NewsReaderService;
    QMenu* level1 = addMenu(nullptr, "mnu_news_level1", QStringLiteral("NewsReader_Level1"));
    addReaderItems(level1,
                   {{"mnu_news_open", "&Open", &R::mnu_news_open_Click},
                    {"mnu_news_sep1", "-", nullptr},
                    {"mnu_news_subscribe", "&Subscribe", &R::mnu_news_subscribe_Click},
                    {"mnu_news_unsubscribe", "&Unsubscribe", &R::mnu_news_unsubscribe_Click},
                    {"mnu_news_sep2", "-", nullptr},
                    {"mnu_news_read", "Mark all as Read", &R::mnu_news_read_Click},
                    {"mnu_news_unread", "Mark all as Unread", &R::mnu_news_unread_Click},
                    {"idm_blah", "-", nullptr},
                    {"idm_refresh", "Refresh Group List", &R::idm_refresh_Click}});
    QMenu* article =
        addMenu(nullptr, "mnu_newsarticle_menu", QStringLiteral("NewsReader_ArticleMenu"));
    addReaderItems(
        article, {{"mnu_article_read", "&Open", &R::mnu_article_read_Click},
                  {"mnu_article_sep1", "-", nullptr},
                  {"mnu_article_markread", "Mark as &Read", &R::mnu_article_markread_Click},
                  {"mnu_article_markunread", "&Mark as &Unread", &R::mnu_article_markunread_Click},
                  {"mnu_article_sep2", "-", nullptr},
                  {"mnu_article_find", "&Find", &R::mnu_article_find_Click},
                  {"mnu_article_findnext", "Find &Next", &R::mnu_article_findnext_Click},
                  {"mnu_article_sepx", "-", nullptr},
                  {"mnu_article_selectall", "&Select All", &R::mnu_article_selectall_Click}});
    // Shown beside the items; they work where the news reader adds the items
    // to its own window.
    items_.value(QStringLiteral("mnu_article_find"))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    items_.value(QStringLiteral("mnu_article_findnext"))->setShortcut(QKeySequence(Qt::Key_F3));
    // With this context the keys work while the focus is in a widget that holds the actions, or in
    // one of its children. Being listed in a menu of the main window is not enough.
    for (const char* name : {"mnu_article_find", "mnu_article_findnext"}) {
        items_.value(QLatin1String(name))->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    QMenu* attach = addMenu(nullptr, "mnu_attach_main", QStringLiteral("AttachMenu"));
    addReaderItems(attach, {{"mnu_attach_open", "&Open", &R::mnu_attach_open_Click},
                            {"mnu_attach_saveas", "&Save As", &R::mnu_attach_saveas_Click},
                            {"mnu_attach_delete", "&Delete", &R::mnu_attach_delete_Click}});
}

// Creates the button panel. The buttons are placed by fixed coordinates and not by a layout, so a
// new one needs its own free stretch of the panel.
void frmMain::buildToolBar() {
    idpTop_ = new QFrame;
    idpTop_->setObjectName(QStringLiteral("IDP_Top"));
    idpTop_->setFrameShape(QFrame::Panel);
    idpTop_->setFrameShadow(QFrame::Raised);
    idpTop_->setFixedHeight(TwipsToPixelsY(kToolBarHeight, this));
    // Stays hidden until LoadSettings has worked out the stored tick and applied it.
    idpTop_->setVisible(false);

    struct ToolButtonLayout {
        const char* name;
        double left;
        const char* picture;
        const char* tip;
        void (frmMain::*handler)();
    };
    // The second column is the left edge in twips. The first five buttons are 1290 apart, the
    // width of 1275 plus 15, which is one pixel at 96 dots per inch; the help button is set off by
    // a gap of 225.
    const ToolButtonLayout layout[] = {
        {"IDB_PersonalFolders", 30, "projects", "Projects", &frmMain::FocusProjects},
        {"IDB_Browser", 1320, "browser", "Browser", &frmMain::Browser},
        {"IDB_Newsgroups", 2610, "newsgroups", "Newsgroups", &frmMain::Newsgroups},
        {"button_search", 3900, "search", "New web search", &frmMain::NewSearchProject},
        {"IDB_Wizard", 5190, "wizard", "Project Wizard", &frmMain::ProjectWizard},
        {"button_help", 6690, "help", "Help", &frmMain::HelpTopic},
    };
    const int w = TwipsToPixelsX(kButtonWidth, this);
    const int h = TwipsToPixelsY(kButtonHeight, this);
    // Centres the buttons in the panel's height: at 96 dots per inch the panel is 56 pixels and a
    // button 52, which leaves 2 above.
    const int top = (TwipsToPixelsY(kToolBarHeight, this) - h) / 2;
    for (const ToolButtonLayout& s : layout) {
        auto* b = new QToolButton(idpTop_);
        b->setObjectName(QLatin1String(s.name));
        b->setIcon(QIcon(QStringLiteral(":/images/%1.png").arg(QLatin1String(s.picture))));
        b->setIconSize(QSize(32, 32));
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setToolTip(QString::fromLatin1(s.tip));
        b->setStatusTip(QString::fromLatin1(s.tip));
        b->setGeometry(TwipsToPixelsX(s.left, this), top, w, h);
        // Taken by value because the table is local and no longer exists when a button is clicked.
        const auto handler = s.handler;
        connect(b, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
        buttons_.insert(QLatin1String(s.name), b);
    }
}

// Prepares the icon without showing it; MDIForm_Load does that through AddRemoveTrayIcon. The
// context menu remains owned by the main window, as setContextMenu does not take it over.
void frmMain::buildTray() {
    trayIcon_ = new QSystemTrayIcon(QIcon(QStringLiteral(":/images/wendrin.png")), this);
    trayIcon_->setObjectName(QStringLiteral("Image1"));
    trayIcon_->setToolTip(productName());
    trayIcon_->setContextMenu(menus_.value(QStringLiteral("mnuPopUp")));
    connect(trayIcon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Many trays report only single clicks.
                if (reason == QSystemTrayIcon::DoubleClick ||
                    reason == QSystemTrayIcon::Trigger) {
                    mnu_show_Click();
                }
            });
}

// An unknown name gives null, here and in the two lookups below.
QMenu* frmMain::Menu(const QString& name) const {
    return menus_.value(name);
}

// Items are searched before menus. For a menu the result is the action that stands for it in its
// parent, so hiding that action hides the whole submenu.
QAction* frmMain::Item(const QString& name) const {
    if (QAction* a = items_.value(name)) {
        return a;
    }
    if (QMenu* m = menus_.value(name)) {
        return m->menuAction();
    }
    return nullptr;
}

QToolButton* frmMain::Button(const QString& name) const {
    return buttons_.value(name);
}

// ---------------------------------------------------------------------------
// Start-up.

bool frmMain::StartUp(const QStringList& arguments, int* exitCode) {
    // False means the program should end without a window. The exit code is then 0 for a second
    // running copy and 1 when the application could not be initialised.
    if (!MDIForm_Initialize(arguments, exitCode)) {
        return false;
    }
    MDIForm_Load();
    show();
    return true;
}

bool frmMain::MDIForm_Initialize(const QStringList& arguments, int* exitCode) {
    if (exitCode) {
        *exitCode = 0;
    }
    // Not deleted here: the splash is a child of this window, and MDIForm_Activate finds it again
    // among the children to start its timer.
    auto* splash = new frmSplash(this);
    splash->show();
    // Gives the splash a chance to paint before the slower start-up work holds up the event loop.
    QCoreApplication::processEvents();

    if (IsErrOnCommandLine(arguments)) {
        ErrOn = true;
    }

    // Starts with nothing selected. ScheduleProject relies on this value to recognise that there
    // is no project.
    NetProject& selection = CurrentProject();
    selection.ProjectID = NotApplicableId;
    selection.SourceType = NotApplicableId;
    selection.SourceID = NotApplicableId;
    selection.CatID = NotApplicableId;

    // One running copy. Asked before the catalogue is opened, so a second
    // copy ends without touching it and without starting a scheduler.
    if (!SingleInstance::Acquire()) {
        Dialogs::MsgBox(QStringLiteral("Wendrin is already running.") + QStringLiteral("\r\n") +
                            QStringLiteral("To bring up Wendrin's window, right-mouse click on the "
                                           "Wendrin icon in the icontray."),
                        Dialogs::vbInformation, productName());
        return false;
    }

    // InitApplication reports failure with true, so this branch is the error path.
    if (InitApplication()) {
        Dialogs::MsgBox(
            QStringLiteral("Wendrin was unable to initialize the program.  Please contact ") +
                QStringLiteral("\n") + QStringLiteral("the Wendrin developers") +
                QStringLiteral(" for assistance at ") +
                QStringLiteral("the project's issue tracker"),
            Dialogs::vbCritical, productName());
        // This way out skips MDIForm_Unload, which otherwise gives up the lock.
        SingleInstance::Release();
        if (exitCode) {
            *exitCode = 1;
        }
        return false;
    }

    // The scheduler starts only after InitApplication has succeeded, and it is handed the database
    // before it is told to load and run.
    if (auto* scheduler = Services().scheduleMaster) {
        scheduler->Database(Catalogue::Db());
        scheduler->Reload();
        scheduler->Start();
        scheduler->Reload();
    }
    return true;
}

// Runs before the window is shown, so the stored size and position are in place when it first
// appears.
void frmMain::MDIForm_Load() {
    InitHelp(this);
    LoadSettings();
    Item(QStringLiteral("MI_Projects_Mouse_Menu"))->setVisible(false);
    // Hiding to the notification area can leave no visible window, and Qt would then end the
    // program by itself. With this off, ending is up to the shutdown steps, which emit Ended.
    QApplication::setQuitOnLastWindowClosed(false);
    AddRemoveTrayIcon(0);
}

// Show counts as well as activation, so the first-activation steps also run when the desktop
// brings the window up without giving it the focus. scheduleActivation sees to it that they are
// queued once.
bool frmMain::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::Show) {
        scheduleActivation();
    }
    return QMainWindow::event(e);
}

void frmMain::scheduleActivation() {
    // Nothing is queued when the steps have run, when they are already waiting, or when the window
    // has been unloaded.
    if (activatedOnce_ || activationQueued_ || unloaded_) {
        return;
    }
    activationQueued_ = true;
    // The first activation runs modal windows: not from inside the event
    // that reported the activation.
    QTimer::singleShot(0, this, [this] {
        activationQueued_ = false;
        MDIForm_Activate();
    });
}

void frmMain::MDIForm_Activate() {
    if (activatedOnce_) {
        return;
    }
    // Set before any dialog opens: the modal windows below take the activation away and give it
    // back, and each return would otherwise queue these steps again.
    activatedOnce_ = true;

    if (ErrOn) {
        setWindowTitle(windowTitle() + QStringLiteral(" -- ErrOn"));
    }

    const QList<frmSplash*> splashes = findChildren<frmSplash*>();
    for (frmSplash* s : splashes) {
        // The About box is a frmSplash too, but a modal one. The test picks the start-up splash,
        // so that its timer starts now that the main window is up.
        if (s->objectName() == QLatin1String("frmSplash") && !s->isModal()) {
            s->EnableTimer();
            s->activateWindow();
            s->setFocus();
        }
    }

    // Reads empty until a connection type has been stored. A user who cancels the wizard before
    // that is asked again at the next start.
    if (Settings::GetSetting(QStringLiteral("Connection"), QStringLiteral("Type")).isEmpty()) {
        if (auto* wizard = Services().firstRunWizard) {
            wizard->Run();
        }
    }

    // An unreadable setting is reported, but the value ShowTipsAtStartup returned is still
    // followed.
    bool readable = true;
    const bool showTips = frmTip::ShowTipsAtStartup(&readable);
    if (!readable) {
        ReportError(
            QStringLiteral("Type mismatch: the setting Options/Show Tips at Startup holds \"%1\".")
                .arg(Settings::GetSetting(QStringLiteral("Options"),
                                          QStringLiteral("Show Tips at Startup"))));
    }
    if (showTips) {
        frmTip tip(this);
        Dialogs::ExecDialog(&tip);
    }

    // Comes after the modal windows, so the projects window is the one that ends up in front.
    FocusProjects();
    QCoreApplication::processEvents();
}

// ---------------------------------------------------------------------------
// The notification area.

void frmMain::SetTrayAvailableOverride(std::optional<bool> available) {
    trayOverride = available;
}

bool frmMain::TrayAvailable() {
    // The override steers the choice between hiding, minimising and ending. Showing the icon
    // itself still depends on what the system says.
    return trayOverride ? *trayOverride : QSystemTrayIcon::isSystemTrayAvailable();
}

// Operation 0 shows the icon where there is a notification area and 2 takes it away; other values
// do nothing.
void frmMain::AddRemoveTrayIcon(int operation) {
    if (operation == 0) {
        if (QSystemTrayIcon::isSystemTrayAvailable()) {
            trayIcon_->show();
        }
    } else if (operation == 2) {
        trayIcon_->hide();
    }
}

void frmMain::HideToTray() {
    if (TrayAvailable()) {
        // A notification area that came up after the program (a panel that
        // starts later at log-in) gets the icon now, so the hidden window can
        // be reached again.
        if (!trayIcon_->isVisible() && !unloaded_ && QSystemTrayIcon::isSystemTrayAvailable()) {
            trayIcon_->show();
        }
        hide();
    } else {
        // Without a notification area a hidden window could not be reached.
        showMinimized();
    }
}

// Clears just the minimised flag, so a window that was maximised before comes back maximised. It
// is shown first, as raising and activating have no use on a hidden window.
void frmMain::mnu_show_Click() {
    if (isMinimized()) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
    }
    show();
    raise();
    activateWindow();
}

// Ends the program, unlike the window's close box: beginQuit sets QuitFlag, and without it
// MDIForm_QueryUnload would turn this close into hiding.
void frmMain::mnu_Close_Click() {
    beginQuit();
    close();
}

// The program is ending: the news reader, which otherwise only hides, is
// closed for good first.
void frmMain::beginQuit() {
    QuitFlag = true;
    Call(Services().newsReader, &WindowServices::NewsReaderService::Unload);
    // Lets events caused by the reader's unloading be handled before the caller goes on to close
    // the main window.
    QCoreApplication::processEvents();
}

void frmMain::SessionEnding() {
    // Set before close(), because closeEvent reads it to choose the reason it passes on.
    sessionEnding_ = true;
    close();
}

// ---------------------------------------------------------------------------
// Shutdown.

void frmMain::closeEvent(QCloseEvent* e) {
    // The end steps have run already. Accepting at once keeps a repeated close from running them
    // twice or hiding the window again.
    if (unloaded_) {
        e->accept();
        return;
    }
    bool cancel = false;
    // Cancelling does not mean that nothing happened: by then the window has been hidden to the
    // notification area.
    MDIForm_QueryUnload(cancel, sessionEnding_ ? kCloseAppWindows : kCloseFromControlMenu);
    if (cancel) {
        e->ignore();
        return;
    }
    // The child windows close first, each with its own unload steps.
    mdiArea_->closeAllSubWindows();
    MDIForm_Unload();
    e->accept();
}

void frmMain::MDIForm_QueryUnload(bool& cancel, int unloadMode) {
    // Leaves cancel at false, so the close goes through. This covers a session that is ending and
    // a quit that beginQuit has announced.
    if (unloadMode == kCloseAppWindows || QuitFlag) {
        return;
    }
    if (!TrayAvailable()) {
        // Without a notification area the Close command that ends the
        // program lives nowhere: the close box ends it instead, as that
        // command does.
        beginQuit();
        return;
    }
    // The usual case of the close box: the window goes out of sight, the close is refused, and the
    // program keeps running behind its icon.
    HideToTray();
    cancel = true;
}

QList<QWidget*> frmMain::loadedWindows(bool includeSelf) const {
    QList<QWidget*> windows;
    // Qt lists hidden top-level widgets too, so windows that merely hid themselves are included.
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (QWidget* w : tops) {
        const Qt::WindowType type = w->windowType();
        // Lets real windows, dialogs, tool windows and splash screens through. Pop-up menus and
        // tool tips are top-level widgets as well and are left out here.
        if (type != Qt::Window && type != Qt::Dialog && type != Qt::Tool &&
            type != Qt::SplashScreen) {
            continue;
        }
        // The notification-area icon may be drawn by a window of Qt's own.
        if (w->inherits("QSystemTrayIconSys")) {
            continue;
        }
        if (w == this && !includeSelf) {
            continue;
        }
        windows.append(w);
    }
    // MDI children live inside the area and are not top-level widgets, so they have to be
    // collected separately.
    for (QMdiSubWindow* sub : mdiArea_->subWindowList()) {
        windows.append(sub);
    }
    return windows;
}

void frmMain::MDIForm_Unload() {
    // Comes first because the rest of the shutdown depends on it: a further close is accepted at
    // once, no activation is queued, and HideToTray does not bring the icon back.
    unloaded_ = true;
    QuitHelp();
    AddRemoveTrayIcon(2);
    // The catalogue stays open until the windows are gone: their unload
    // steps still write to it (an unsaved wizard takes its project away).
    closeWindows(loadedWindows(false));
    Catalogue::Close();
    // Given up after the catalogue is closed. A new copy started earlier could otherwise open the
    // catalogue while this one still had it in use.
    SingleInstance::Release();
    // Sent last, so a receiver that ends the event loop finds the windows, the catalogue and the
    // lock already dealt with.
    emit Ended();
}

void frmMain::MI_File_Exit_Click() {
    // Stored before the windows are closed and this one is hidden. The unload steps do not save
    // the placement, so this command is where it gets written.
    SaveSettings();
    if (!TrayAvailable()) {
        // Hidden or minimised, the program could not be ended any more.
        mnu_Close_Click();
        return;
    }
    // The list includes this window. Its own close request goes through MDIForm_QueryUnload, which
    // hides it and refuses the close, so Exit normally leaves the program running behind its icon.
    closeWindows(loadedWindows(true));
    HideToTray();
}

// ---------------------------------------------------------------------------
// Placement.

bool frmMain::IsPositionOffScreen(const std::optional<QString>& mainLeft,
                                  const std::optional<QString>& mainTop, double screenWidth,
                                  double screenHeight, double windowWidth) {
    // Absent counts as 0 and succeeds; a text that is not a number fails, and both uses below
    // treat that as off the screen.
    auto value = [](const std::optional<QString>& text, float* out) {
        if (!text) {
            *out = 0;
            return true;
        }
        bool ok = false;
        *out = text->trimmed().toFloat(&ok);
        return ok;
    };
    // Nine hundredths of the screen's width is the least that must stay visible at the sides. A
    // screen 28800 twips wide gives 2592.
    const float share = 0.09f * float(screenWidth);
    float left = 0;
    float top = 0;
    // Too far right: with those numbers a left edge beyond 26208 counts as off the screen.
    if (!value(mainLeft, &left) || left > float(screenWidth) - share) {
        return true;
    }
    // Too far left: a window 9720 wide is refused below -7128, where less than 2592 twips of it
    // would reach into the screen.
    if (share - float(windowWidth) > left) {
        return true;
    }
    // Up to 200 twips above the top edge is put up with. Further up, the title bar would be hard
    // to reach.
    if (!value(mainTop, &top) || top < -200.0f) {
        return true;
    }
    // At least 350 twips must remain above the bottom edge: on a screen 16200 high, a top of 15850
    // is still accepted.
    if (top > float(screenHeight) - 350.0f) {
        return true;
    }
    return false;
}

// Puts the stored placement and tool bar state into force. A position off the screen, say from a
// monitor that is gone, drops the stored size and state too and falls back to the maximised
// default.
void frmMain::LoadSettings() {
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    // The fixed size stands in when no screen is known, so the sums below still have something to
    // work with.
    const QRect area = s ? s->geometry() : QRect(0, 0, 1024, 768);
    const double screenWidth = PixelsToTwipsX(area.width(), this);
    const double screenHeight = PixelsToTwipsY(area.height(), this);
    // The width the window has at this point goes into the test, as the stored width is not
    // applied until the position has passed.
    const double windowWidth = PixelsToTwipsX(width(), this);

    // A stored position that is not a number counts as off the screen; with
    // ErrOn it is reported first.
    for (const QString& key : {QStringLiteral("MainLeft"), QStringLiteral("MainTop")}) {
        (void)readTwips(key, 0);
    }
    if (IsPositionOffScreen(storedText(QStringLiteral("MainLeft")),
                            storedText(QStringLiteral("MainTop")), screenWidth, screenHeight,
                            windowWidth)) {
        // The maximised state is lifted while the size and position are set, so that they become
        // the normal geometry the window returns to when the user restores it. Then it is
        // maximised again.
        setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
        resize(TwipsToPixelsX(kDefaultWidth, this), TwipsToPixelsY(kDefaultHeight, this));
        // Centres the default size: 648 by 488 on a screen of 1920 by 1080 goes to (636, 296).
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
        setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        // The design's maximised state goes first: sizes and positions given
        // while it holds would only become the normal geometry it keeps, and
        // leaving it would bring the design's geometry back.
        setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
        // Height, width, left and top are applied one by one, so an unreadable value costs that
        // one property and the others still take effect.
        if (auto h = readTwips(QStringLiteral("MainHeight"), kDefaultHeight)) {
            resize(width(), TwipsToPixelsY(*h, this));
        }
        if (auto w = readTwips(QStringLiteral("MainWidth"), kDefaultWidth)) {
            resize(TwipsToPixelsX(*w, this), height());
        }
        // The stored position is the client area's, as SaveSettings stores
        // it: saved and restored as one and the same geometry, so the frame
        // (which the window manager adds) never shifts it from run to run.
        QPoint pos = geometry().topLeft();
        // Stored positions are relative to the screen's corner, so its origin is added here and
        // taken off again in SaveSettings.
        if (auto l = readTwips(QStringLiteral("MainLeft"), 0)) {
            pos.setX(area.x() + TwipsToPixelsX(*l, this));
            setGeometry(QRect(pos, size()));
        }
        if (auto t = readTwips(QStringLiteral("MainTop"), 0)) {
            pos.setY(area.y() + TwipsToPixelsY(*t, this));
            setGeometry(QRect(pos, size()));
        }
        // Done last, since a maximised window would not take the sizes and positions above as its
        // visible geometry.
        if (auto state = readTwips(QStringLiteral("MainWindowState"), 0)) {
            const Qt::WindowStates others =
                windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
            // The numbers are those SaveSettings writes: 0 normal, 1 minimised, 2 maximised.
            // Fractions are rounded, so 1.6 counts as 2; anything else is reported and the window
            // stays normal.
            switch (qRound(*state)) {
            case 0:
                setWindowState(others);
                break;
            case 1:
                setWindowState(others | Qt::WindowMinimized);
                break;
            case 2:
                setWindowState(others | Qt::WindowMaximized);
                break;
            default:
                ReportError(
                    QStringLiteral("Invalid property value: the setting MainWindowState holds %1.")
                        .arg(*state));
                break;
            }
        }
    }

    QAction* toolBar = Item(QStringLiteral("MI_View_Tool_Bar"));
    bool ok = true;
    // The setting holds the opposite of the tick, because MI_View_Tool_Bar_Click flips it below. A
    // visible tool bar is stored as "False", loaded as unticked, then flipped to ticked. With
    // nothing stored the default "False" likewise shows the tool bar.
    const bool tick =
        ToTruthValue(Settings::GetSetting(kSettings, QStringLiteral("MainMI_View_Tool_Bar"),
                                          QStringLiteral("False")),
                     &ok);
    if (ok) {
        toolBar->setChecked(tick);
    } else {
        // The tick keeps its value from buildMenus, unticked, so after the flip below an
        // unreadable setting also leaves the tool bar visible.
        ReportError(
            QStringLiteral("Type mismatch: the setting MainMI_View_Tool_Bar holds \"%1\".")
                .arg(Settings::GetSetting(kSettings, QStringLiteral("MainMI_View_Tool_Bar"))));
    }
    MI_View_Tool_Bar_Click();
}

// Writes what LoadSettings reads, in the same units and relative to the same screen corner. A
// change to one has to be made in the other.
void frmMain::SaveSettings() {
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QPoint origin = s ? s->geometry().topLeft() : QPoint();
    int state = 0;
    // Tested before maximised, because a minimised window can carry both flags; it is stored as 1.
    if (windowState() & Qt::WindowMinimized) {
        state = 1;
    } else if (windowState() & Qt::WindowMaximized) {
        state = 2;
    }
    Settings::SaveSetting(kSettings, QStringLiteral("MainWindowState"), QString::number(state));
    // In the other two states the geometry is not the one the user gave the normal window, so the
    // size and position stored earlier are left as they are.
    if (state == 0) {
        auto twips = [](double v) { return QString::number(qRound(v)); };
        Settings::SaveSetting(kSettings, QStringLiteral("MainHeight"),
                              twips(PixelsToTwipsY(height(), this)));
        Settings::SaveSetting(kSettings, QStringLiteral("MainWidth"),
                              twips(PixelsToTwipsX(width(), this)));
        // The client area's position, which LoadSettings restores.
        const QPoint client = geometry().topLeft();
        Settings::SaveSetting(kSettings, QStringLiteral("MainLeft"),
                              twips(PixelsToTwipsX(client.x() - origin.x(), this)));
        Settings::SaveSetting(kSettings, QStringLiteral("MainTop"),
                              twips(PixelsToTwipsY(client.y() - origin.y(), this)));
    }
    // Stored inverted, to match the flip that LoadSettings makes after reading it.
    const bool tick = Item(QStringLiteral("MI_View_Tool_Bar"))->isChecked();
    Settings::SaveSetting(kSettings, QStringLiteral("MainMI_View_Tool_Bar"),
                          tick ? QStringLiteral("False") : QStringLiteral("True"));
}

// Flips the tick in code and then updates the panel. The menu item does not come through here,
// since Qt has already flipped its tick by the time triggered arrives.
void frmMain::MI_View_Tool_Bar_Click() {
    QAction* toolBar = Item(QStringLiteral("MI_View_Tool_Bar"));
    toolBar->setChecked(!toolBar->isChecked());
    applyToolBarTick();
}

// Makes the panel match the tick; both the menu item and MI_View_Tool_Bar_Click end here.
void frmMain::applyToolBarTick() {
    idpTop_->setVisible(Item(QStringLiteral("MI_View_Tool_Bar"))->isChecked());
}

// ---------------------------------------------------------------------------
// Commands.

void frmMain::ProjectWizard() {
    auto* editor = Services().projectEditor;
    auto* projects = Services().projects;
    // Without the projects window no editor opens, and a wizard layout set
    // on the editor would linger into the next Properties command.
    if (!editor || !projects) {
        return;
    }
    // The mode is set before New_Project, so the editor is already in its wizard layout when it
    // opens.
    editor->SetMode(true);
    QString title = QStringLiteral("New Project");
    projects->New_Project(title);
    editor->SetTag(QString());
}

void frmMain::NewProject() {
    // While an editor is open no new project is asked for: it comes to the front.
    if (IProjectEditor* open = ProjectEditor(); open && open->RaiseOpen()) {
        return;
    }
    const Dialogs::InputResult answer = Dialogs::InputBox(
        QStringLiteral(
            "To assist you in finding your project in the future you need to enter a "
            "descriptive title for your project.  The title you enter may contain spaces.") +
            QStringLiteral("\n\n\n") + QStringLiteral("Enter title for project:"),
        productName(), QStringLiteral("New Project"));
    // A cancelled box and a title made up of blanks both end as an empty title, and no project is
    // made.
    QString title = answer.accepted ? answer.text.trimmed() : QString();
    if (title.isEmpty()) {
        return;
    }
    // Checked before the wait cursor is set, because nothing in this method takes that cursor
    // back.
    auto* projects = Services().projects;
    if (!projects) {
        return;
    }
    // The project editor restores the pointer when it first activates.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    projects->New_Project(title);
}

void frmMain::ProjectProperties() {
    if (auto* editor = Services().projectEditor) {
        // A run-now request left over from earlier is cleared before the properties are shown.
        editor->ClearRunNow();
        editor->ShowProperties();
    }
    FocusProjects();
}

void frmMain::DeleteSelectionCommand() {
    Call(Services().projects, &Projects::DeleteSelection);
}

void frmMain::MarkAllRead() {
    markSelectedNewsgroup(&Projects::MarkNewsgroupRead);
}

void frmMain::MarkAllUnread() {
    markSelectedNewsgroup(&Projects::MarkNewsgroupUnread);
}

void frmMain::ScheduleProject() {
    // Copied once, so the title looked up and the project scheduled stay the same one even if the
    // selection changes while the dialog is up.
    const qint32 projectId = CurrentProject().ProjectID;
    // Without a project (nothing selected, or a project deleted meanwhile)
    // there is nothing to schedule: a row saved then would name no project.
    QString title;
    QSqlQuery q(Catalogue::Db());
    if (projectId == NotApplicableId ||
        !q.prepare(QStringLiteral("SELECT Title FROM Projects WHERE ProjectID = ?"))) {
        return;
    }
    q.bindValue(0, projectId);
    // No row means the project has been deleted since it was selected.
    if (!q.exec() || !q.next()) {
        return;
    }
    title = q.value(0).toString();
    // Ends the read before the dialog is shown, so no open query is left on the catalogue in the
    // meantime.
    q.finish();
    if (auto* dialog = Services().scheduleDialog) {
        dialog->Show(title, projectId);
    }
    // Follows the dialog call, so schedules saved by then are picked up. It is done without asking
    // whether anything changed.
    if (auto* scheduler = Services().scheduleMaster) {
        scheduler->Reload();
    }
}

void frmMain::RunProject() {
    Call(Services().runDispatch, &WindowServices::RunDispatchService::RunProject);
}

void frmMain::Newsgroups() {
    // The news reader needs a connection, so the gate is asked first, as for a user who is
    // present. If it refuses, the reader is not opened.
    if (!DialOnDemand::DialOnDemandGate(DialOnDemand::Attendance::Attended)) {
        return;
    }
    Call(Services().newsReader, &WindowServices::NewsReaderService::Show);
}

void frmMain::FocusProjects() {
    Call(Services().projects, &Projects::Focus);
}

void frmMain::FileTypeCategories() {
    Call(Services().projects, &Projects::ShowFileTypeCategories);
}

void frmMain::InternetConnection() {
    Call(Services().connection, &WindowServices::ModalDialogService::Show);
}

void frmMain::NewsServers() {
    Call(Services().newsServers, &WindowServices::ModalDialogService::Show);
}

void frmMain::CompactDatabase() {
    Call(Services().compaction, &WindowServices::CompactionService::MI_TOOLS_COMPACT_Click);
}

void frmMain::NewSearchProject() {
    Call(Services().webSearch, &WebSearch::button_search_Click);
}

void frmMain::Browser() {
    Call(Services().webSearch, &WebSearch::Browser);
}

void frmMain::OpenPageInDefaultBrowser() {
    Call(Services().webSearch, &WebSearch::OpenPageInDefaultBrowser);
}

void frmMain::GoToSiteOnWeb() {
    Call(Services().webSearch, &WebSearch::GoToSiteOnWeb);
}

void frmMain::HelpIndex() {
    ShowHelpContents();
}

void frmMain::HelpTopic() {
    ShowHelpTopic(10);
}

// Opens the same dialog as the first activation, but without looking at the start-up setting,
// since the user has asked for it.
void frmMain::ShowTips() {
    frmTip tip(this);
    Dialogs::ExecDialog(&tip);
}

void frmMain::About() {
    frmSplash about(this);
    // The box lives on the stack, so Qt must not delete it when it closes.
    about.setAttribute(Qt::WA_DeleteOnClose, false);
    about.button_ok->setVisible(true);
    // Besides blocking the main window, being modal is what tells this box from the start-up
    // splash in MDIForm_Activate.
    about.setModal(true);
    Dialogs::ExecDialog(&about);
}

// ---------------------------------------------------------------------------
// Child windows.

void frmMain::Cascade() {
    mdiArea_->cascadeSubWindows();
}

void frmMain::TileHorizontally() {
    tile(true);
}

void frmMain::TileVertically() {
    tile(false);
}

// Horizontally: the windows lie one above another, each as wide as the area;
// vertically: side by side, each as high as the area. Minimised and hidden
// windows keep their places.
void frmMain::tile(bool horizontally) {
    // The count that divides the area is taken after the minimised windows are removed, and the
    // empty check keeps that division from being by zero.
    QList<QMdiSubWindow*> windows = shownSubWindows();
    windows.removeIf([](const QMdiSubWindow* sub) { return sub->isMinimized(); });
    if (windows.isEmpty()) {
        return;
    }
    const QRect area = mdiArea_->viewport()->rect();
    const int n = int(windows.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* sub = windows.at(i);
        // Brought back to normal first, so that the geometry set below is the one on view.
        if (sub->isMaximized()) {
            sub->showNormal();
        }
        QRect r;
        if (horizontally) {
            // Integer division leaves a remainder, which the last window takes. Three windows in a
            // height of 500 get 166 each at 0, 166 and 332, and the last is made 168 high to reach
            // the edge.
            const int h = area.height() / n;
            const int y = area.top() + i * h;
            r = QRect(area.left(), y, area.width(), i == n - 1 ? area.bottom() - y + 1 : h);
        } else {
            // The same sum across: a width of 1000 shared by three gives 333, 333 and 334.
            const int w = area.width() / n;
            const int x = area.left() + i * w;
            r = QRect(x, area.top(), i == n - 1 ? area.right() - x + 1 : w, area.height());
        }
        sub->setGeometry(r);
    }
}

// Only the windows the user can see: a window that hid itself (the news
// reader does when it is closed) stays loaded but is neither listed nor tiled.
QList<QMdiSubWindow*> frmMain::shownSubWindows() const {
    // Creation order stays put when another window is activated, so the numbers in the menu and
    // the places in a tiling do not jump about.
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* sub : mdiArea_->subWindowList(QMdiArea::CreationOrder)) {
        // Either the frame or the widget inside it may have been hidden, so both are checked.
        if (!sub->isHidden() && !(sub->widget() && sub->widget()->isHidden())) {
            windows.append(sub);
        }
    }
    return windows;
}

void frmMain::fillWindowsMenu() {
    QMenu* menu = Menu(QStringLiteral("MM_Windows"));
    // Takes out what the last opening added, including its separator. The fixed tile and cascade
    // items are not in this list and stay.
    for (QAction* a : windowListItems_) {
        menu->removeAction(a);
        a->deleteLater();
    }
    windowListItems_.clear();
    const QList<QMdiSubWindow*> windows = shownSubWindows();
    if (windows.isEmpty()) {
        return;
    }
    windowListItems_.append(menu->addSeparator());
    int number = 1;
    for (QMdiSubWindow* sub : windows) {
        QString title = sub->windowTitle();
        if (title.isEmpty() && sub->widget()) {
            title = sub->widget()->windowTitle();
        }
        // A single "&" in a menu text marks a key, so it is doubled: "R&D" becomes "R&&D" and is
        // shown as "R&D".
        title.replace(QLatin1Char('&'), QLatin1String("&&"));
        // The first nine windows get their digit as access key; from the tenth on the number is
        // plain text. The title is filled in last, so a "%1" inside it is left alone.
        QAction* a = menu->addAction(number <= 9 ? QStringLiteral("&%1 %2").arg(number).arg(title)
                                                 : QStringLiteral("%1 %2").arg(number).arg(title));
        a->setCheckable(true);
        a->setChecked(sub == mdiArea_->activeSubWindow());
        // The window may be deleted while its item still exists; the pointer is then null and the
        // click does nothing.
        QPointer<QMdiSubWindow> target(sub);
        connect(a, &QAction::triggered, this, [this, target] {
            if (target) {
                if (target->isMinimized()) {
                    target->showNormal();
                }
                mdiArea_->setActiveSubWindow(target);
            }
        });
        windowListItems_.append(a);
        ++number;
    }
}

// May be called repeatedly for the same window. The mark is kept on the window itself, so a
// projects window created anew gets a shortcut of its own, and the shortcut goes away with the
// window that owns it.
void frmMain::AttachDeleteShortcut(QWidget* projectsWindow) {
    if (!projectsWindow || projectsWindow->property(kDeleteShortcut).toBool()) {
        return;
    }
    projectsWindow->setProperty(kDeleteShortcut, true);
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Delete), projectsWindow);
    // Delete is taken while the focus is inside the projects window. Elsewhere, for example in a
    // text field of another child window, the key keeps its normal meaning.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, &frmMain::DeleteSelectionCommand);
}

bool frmMain::eventFilter(QObject* watched, QEvent* e) {
    // ChildPolished is used because at ChildAdded the child may not be fully constructed, and the
    // cast to QMdiSubWindow could fail.
    if (watched == mdiArea_->viewport() && e->type() == QEvent::ChildPolished) {
        auto* child = static_cast<QChildEvent*>(e)->child();
        if (auto* sub = qobject_cast<QMdiSubWindow*>(child)) {
            if (sub->widget() && sub->widget()->objectName() == QLatin1String("frmProjects")) {
                AttachDeleteShortcut(sub->widget());
            }
        }
    }
    // The event is only watched and passes on, so the area still handles its new child as usual.
    return QMainWindow::eventFilter(watched, e);
}
