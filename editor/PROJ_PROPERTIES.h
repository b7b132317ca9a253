#pragma once
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>

#include "WizardSteps.h"

class FilesPage;
class GeneralPage;
class KeywordsPage;
class LimitsPage;
class NewsgroupsPage;
class SearchEnginesPage;
class WebsitesPage;
class QCheckBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeWidgetItem;

// The project editor: one window that is both the "Project Properties"
// dialog (tabs, OK and Cancel) and the new-project wizard (the pages its
// components need, Previous, Next and Finish beside a help pane). It edits
// one project, fixed when it loads; nothing is written before OK or Finish,
// which save every page in one transaction. A wizard closed unsaved removes
// its project. One instance at a time, released when it unloads.
class PROJ_PROPERTIES final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPageCount = 9;
    enum Page {
        PageComponents = 0,
        PageGeneral = 1,
        PageWebsites = 2,
        PageKeywords = 3,
        PageNewsgroups = 4,
        PageSearchEngines = 5,
        PageFiles = 6,
        PageLimits = 7,
        PageFinish = 8,
    };

    // What the opening commands stage for the next instance. Each opening
    // takes what is staged and starts the staging afresh.
    struct Opening {
        bool Mode = false;   // True: the wizard layout
        int ProjectType = 0; // 3: the search wizard
        QString Tag;         // "SEARCH" for the search wizard
        bool RunNow = false; // "Run this project now!"
    };
    static Opening& Staged();

    // The open instance, or nullptr.
    static PROJ_PROPERTIES* Loaded();
    // Opens the editor without waiting, on the project CurrentProject names;
    // an open editor keeps its own project and comes to the front. Nothing
    // opens for a project without a row. The result is the editor shown.
    static PROJ_PROPERTIES* ShowModeless();
    // When an editor is open: drops what is staged, brings the open editor to
    // the front and answers true; otherwise false.
    static bool RaiseOpen();
    // Opens the editor modally in the dialog layout for the selected project
    // (through the dialogs seam); an open editor comes to the front instead.
    static void ShowProperties();

    PROJ_PROPERTIES(const Opening& opening, int projectId, QWidget* parent = nullptr);
    ~PROJ_PROPERTIES() override;

    bool Mode() const { return Mode_; }
    int ProjectType() const { return ProjectType_; }
    QString Tag() const { return Tag_; }
    int EditedProjectID() const { return EditedProjectID_; }
    bool ProjectSaved() const { return ProjectSaved_; }
    const WizardSteps& Steps() const { return WizardSteps_; }
    const QStringList& WizardText() const { return WizardText_; }
    QString StatusDelimiter() const { return StatusDelimiter_; }

    void Form_Load();
    void Form_Activate();
    void Form_Unload();
    void LoadStepSequence();
    void LoadControlPositions();
    void InitWizardText();
    void NextTab();
    void PreviousTab();
    void SSTab1_Click();

    void IDB_Next_Click();
    void IDB_Previous_Click();
    void IDB_Finish_Click();
    void IDB_OK_Click();
    void IDB_Cancel_Click();
    void IDB_Cancel2_Click();

    // The checked components, indexed 1 to 3.
    std::array<bool, WizardSteps::kComponents> CheckedComponents() const;

    // Controls.
    QWidget* idp_sstab = nullptr;
    QTabWidget* SSTab1 = nullptr;
    QLabel* IDP_WizardCaption = nullptr;
    QPlainTextEdit* idp_picture1 = nullptr;
    QFrame* IDF_Wizard = nullptr;
    QPushButton* IDB_Cancel2 = nullptr;
    QPushButton* IDB_Previous = nullptr;
    QPushButton* IDB_Next = nullptr;
    QPushButton* IDB_Finish = nullptr;
    QFrame* IDF_Properties = nullptr;
    QPushButton* IDB_OK = nullptr;
    QPushButton* IDB_Cancel = nullptr;
    std::array<QCheckBox*, WizardSteps::kComponents> IDO_Select{}; // 1 to 3
    QCheckBox* check_runnow = nullptr;
    QLabel* FinishLabel = nullptr;
    GeneralPage* General = nullptr;
    WebsitesPage* Websites = nullptr;
    KeywordsPage* Keywords = nullptr;
    NewsgroupsPage* Newsgroups = nullptr;
    SearchEnginesPage* Engines = nullptr;
    FilesPage* Files = nullptr;
    LimitsPage* Limits = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowPage(int page);
    // Shows the page a wizard move leads to, with the buttons it enables.
    void ApplyMove(const std::optional<WizardSteps::Move>& move);
    void SaveAll(bool* accepted, QStringList* messages, QStringList* filesToDelete,
                 QList<QPair<int, int>>* droppedGroups, bool* projectGone);
    // OK and Finish on a project whose row is gone: says so and closes
    // without writing anything.
    void ProjectGone();
    void RunNow();

    bool Mode_ = false;
    int ProjectType_ = 0;
    QString Tag_;
    int EditedProjectID_ = -1;
    bool ProjectSaved_ = false;
    bool FirstActivationDone_ = false;
    bool Loaded_ = false;
    bool Unloaded_ = false;
    // The opening command set the hourglass; the first activation restores it.
    bool RestoreOpenerCursor_ = false;
    QString StatusDelimiter_;
    WizardSteps WizardSteps_;
    QStringList WizardText_;
    std::array<QWidget*, kPageCount> pages_{};
};
