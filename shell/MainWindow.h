#pragma once
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <optional>

class QAction;
class QFrame;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QSystemTrayIcon;
class QToolButton;

// True when the program's arguments (those after the program's name), taken
// as one text, are "ERRON" in any letter case. Nothing is trimmed or split.
bool IsErrOnCommandLine(const QStringList& arguments);

// The main window "main": the frame of every child window, the owner of
// every menu and of the notification-area icon. Its start-up and close make
// up the program's start-up and shutdown. Closing it only hides it (to the
// notification area; minimised where there is none), so the scheduler keeps
// running; the notification-area menu's Close ends the program.
class frmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // The one main window while it exists.
    static frmMain* instance();

    // Creation, load and showing, in the start-up order. False when the
    // program must end at once; *exitCode then holds its exit code.
    bool StartUp(const QStringList& arguments, int* exitCode = nullptr);
    bool MDIForm_Initialize(const QStringList& arguments, int* exitCode = nullptr);
    void MDIForm_Load();
    // The first activation's work (later calls return at once). The window
    // runs it by itself, on the next turn of the event loop after it is first
    // shown or activated.
    void MDIForm_Activate();
    bool ActivatedOnce() const { return activatedOnce_; }
    // Whether the unload steps have run (the program is ending).
    bool Unloaded() const { return unloaded_; }

    // 0 adds the notification-area icon, 2 removes it.
    void AddRemoveTrayIcon(int operation);

    // Placement in the settings section "Settings" (twips).
    void LoadSettings();
    void SaveSettings();
    // The off-screen test of LoadSettings. Each value is the stored text, or
    // nullopt when the key is absent (read as 0); a text that is not a number
    // counts as off the screen. Sizes are twips.
    static bool IsPositionOffScreen(const std::optional<QString>& mainLeft,
                                    const std::optional<QString>& mainTop, double screenWidth,
                                    double screenHeight, double windowWidth);

    // Commands.
    void MI_File_Exit_Click();
    void mnu_show_Click();
    void mnu_Close_Click();
    void ProjectWizard();
    void NewProject();
    void ProjectProperties();
    void DeleteSelectionCommand();
    void MarkAllRead();
    void MarkAllUnread();
    void ScheduleProject();
    void RunProject();
    void Newsgroups();
    void FocusProjects();
    void FileTypeCategories();
    void InternetConnection();
    void NewsServers();
    void CompactDatabase();
    void NewSearchProject();
    void Browser();
    void OpenPageInDefaultBrowser();
    void GoToSiteOnWeb();
    void MI_View_Tool_Bar_Click();
    void TileHorizontally();
    void TileVertically();
    void Cascade();
    void HelpIndex();
    void ShowTips();
    void About();
    void HelpTopic();
    // Windows is ending the session: the window really closes.
    void SessionEnding();

    // Del deletes the projects window's selection, but only while the focus
    // is inside that window. Set up by itself for a child window named
    // "frmProjects"; other windows may be handed in.
    void AttachDeleteShortcut(QWidget* projectsWindow);

    QMdiArea* mdiArea() const { return mdiArea_; }
    QFrame* IDP_Top() const { return idpTop_; }
    QSystemTrayIcon* TrayIcon() const { return trayIcon_; }
    // Menus and items by their names (MM_File, MI_Projects_Mouse_Menu,
    // mnu_web, mnu_show, ...). The projects window and the news reader pop
    // up the hidden menus and set their items' state through these.
    QMenu* Menu(const QString& name) const;
    QAction* Item(const QString& name) const;
    QToolButton* Button(const QString& name) const;

    // Where no notification area exists the window minimises instead of
    // hiding. Tests may decide for the platform (nullopt: ask the platform).
    static void SetTrayAvailableOverride(std::optional<bool> available);
    static bool TrayAvailable();

signals:
    // The unload steps have run: the program ends.
    void Ended();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void MDIForm_QueryUnload(bool& cancel, int unloadMode);
    void MDIForm_Unload();
    void HideToTray();
    void beginQuit();
    void applyToolBarTick();
    void buildMenus();
    void buildToolBar();
    void buildTray();
    void fillWindowsMenu();
    QList<QMdiSubWindow*> shownSubWindows() const;
    void tile(bool horizontally);
    void scheduleActivation();
    QList<QWidget*> loadedWindows(bool includeSelf) const;
    QMenu* addMenu(QMenu* parent, const char* name, const QString& caption);
    QAction* addItem(QMenu* menu, const char* name, const QString& caption,
                     void (frmMain::*handler)() = nullptr);
    void addSeparator(QMenu* menu, const char* name);

    QMdiArea* mdiArea_ = nullptr;
    QFrame* idpTop_ = nullptr;
    QSystemTrayIcon* trayIcon_ = nullptr;
    QHash<QString, QMenu*> menus_;
    QHash<QString, QAction*> items_;
    QHash<QString, QToolButton*> buttons_;
    QList<QAction*> windowListItems_;
    bool activatedOnce_ = false;
    bool activationQueued_ = false;
    bool sessionEnding_ = false;
    bool unloaded_ = false;
};
