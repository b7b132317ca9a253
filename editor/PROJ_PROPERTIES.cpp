/*
 * Opens, runs and closes the single project editor, which is a wizard or a tabbed properties
 * window over the same set of pages. The staged settings are consumed when the window is built,
 * but the pages load their data on the first activation. Edits stay in the pages until OK or
 * Finish; SaveAll then writes them in one transaction, and files and articles are removed after
 * it. The ways out meet in Form_Unload, which takes effect once and deletes the project of an
 * unsaved wizard. Wait cursors are stacked, so a push needs its own pop.
 */
#include "PROJ_PROPERTIES.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "BrowserHost.h"
#include "CFolderInfo.h"
#include "Catalogue.h"
#include "Dialogs.h"
#include "FilesPage.h"
#include "FormPlacement.h"
#include "GeneralPage.h"
#include "KeywordsPage.h"
#include "LimitsPage.h"
#include "MList.h"
#include "NetProject.h"
#include "NewsgroupsPage.h"
#include "RetrievalComponents.h"
#include "SearchEnginesPage.h"
#include "WebsitesPage.h"
#include "modProjects.h"

namespace {

QPointer<PROJ_PROPERTIES>& instance() {
    static QPointer<PROJ_PROPERTIES> loaded;
    return loaded;
}

// Outer margin and gap between the parts. A twip is 1/1440 inch, so 200 twips are about 13 pixels
// at 96 dpi.
constexpr int kMarginTwips = 200;

// A failed query counts as a missing project.
bool ProjectRowExists(int projectId) {
    QSqlQuery q(Catalogue::Db());
    return Catalogue::Exec(q, QStringLiteral("SELECT 1 FROM Projects WHERE ProjectID = ?"),
                           {projectId}) &&
           q.next();
}

QPushButton* Button(const QString& name, const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    // Enter belongs to the pages' entry boxes, never to a button.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

QWidget* EmptyPage(const QString& name) {
    auto* page = new QWidget;
    page->setObjectName(name);
    return page;
}

} // namespace

// ---------------------------------------------------------------------------
// Opening.

PROJ_PROPERTIES::Opening& PROJ_PROPERTIES::Staged() {
    // Settings for the next opening. The functions that open or raise the editor reset them, so
    // that one command's settings do not reach the next.
    static Opening staged;
    return staged;
}

PROJ_PROPERTIES* PROJ_PROPERTIES::Loaded() {
    return instance().data();
}

PROJ_PROPERTIES* PROJ_PROPERTIES::ShowModeless() {
    const Opening opening = std::exchange(Staged(), Opening{});
    // Read before the editor is built, because Form_Load pushes a wait cursor of its own, and the
    // opener's could not be told apart after that.
    const bool openerCursor = QApplication::overrideCursor() != nullptr;
    if (PROJ_PROPERTIES* open = Loaded()) {
        if (openerCursor) {
            QApplication::restoreOverrideCursor();
        }
        open->show();
        open->raise();
        open->activateWindow();
        return open;
    }
    const int projectId = CurrentProject().ProjectID;
    if (!ProjectRowExists(projectId)) {
        if (openerCursor) {
            QApplication::restoreOverrideCursor();
        }
        return nullptr;
    }
    auto* editor = new PROJ_PROPERTIES(opening, projectId, Dialogs::DialogParent());
    // Must be set before show, whose showEvent runs Form_Activate, where both cursors are taken
    // off.
    editor->RestoreOpenerCursor_ = openerCursor;
    editor->setModal(false);
    editor->show();
    editor->raise();
    editor->activateWindow();
    return editor;
}

bool PROJ_PROPERTIES::RaiseOpen() {
    PROJ_PROPERTIES* open = Loaded();
    if (!open) {
        return false;
    }
    // The staged settings are dropped, since the open editor keeps its own layout and project.
    Staged() = Opening{};
    // The opening command's hourglass would otherwise stay.
    if (QApplication::overrideCursor()) {
        QApplication::restoreOverrideCursor();
    }
    open->show();
    open->raise();
    open->activateWindow();
    return true;
}

// Modal counterpart of ShowModeless. An editor that is already open is brought forward and keeps
// the layout it has.
void PROJ_PROPERTIES::ShowProperties() {
    Opening opening = std::exchange(Staged(), Opening{});
    if (PROJ_PROPERTIES* open = Loaded()) {
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    const int projectId = CurrentProject().ProjectID;
    if (!ProjectRowExists(projectId)) {
        return;
    }
    // The properties command always opens the dialog layout.
    opening.Mode = false;
    opening.ProjectType = 0;
    // Form_Unload schedules the editor's deletion, so the pointer may be null once the dialog has
    // run. If it is not, the call below cleans up after a dialog that ended another way, and does
    // nothing for one already unloaded.
    QPointer<PROJ_PROPERTIES> editor =
        new PROJ_PROPERTIES(opening, projectId, Dialogs::DialogParent());
    Dialogs::ExecDialog(editor);
    if (editor) {
        editor->Form_Unload();
    }
}

// ---------------------------------------------------------------------------
// The window.

PROJ_PROPERTIES::PROJ_PROPERTIES(const Opening& opening, int projectId, QWidget* parent)
    : QDialog(parent), Mode_(opening.Mode), ProjectType_(qint16(opening.ProjectType)),
      Tag_(opening.Tag), EditedProjectID_(projectId) {
    setObjectName(QStringLiteral("PROJ_PROPERTIES"));
    setWindowTitle(QStringLiteral("Project Properties"));
    instance() = this;

    idp_sstab = new QWidget(this);
    idp_sstab->setObjectName(QStringLiteral("idp_sstab"));
    SSTab1 = new QTabWidget(idp_sstab);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    auto* panelLayout = new QVBoxLayout(idp_sstab);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(SSTab1);

    // Page 0: the components.
    auto* components = EmptyPage(QStringLiteral("PageComponents"));
    auto* componentsLayout = new QVBoxLayout(components);
    const char* componentNames[] = {"", "Spider Websites", "Retrieve Newsgroups",
                                    "Search the Web via Search Engines"};
    // Component numbers start at 1; entry 0 of the names is a filler that keeps text and number
    // aligned.
    for (int c = 1; c < WizardSteps::kComponents; ++c) {
        IDO_Select[c] = new QCheckBox(QString::fromLatin1(componentNames[c]), components);
        IDO_Select[c]->setObjectName(QStringLiteral("IDO_Select%1").arg(c));
        componentsLayout->addWidget(IDO_Select[c]);
    }
    componentsLayout->addStretch(1);

    General = new GeneralPage;
    Websites = new WebsitesPage;
    Keywords = new KeywordsPage;
    Newsgroups = new NewsgroupsPage;
    Engines = new SearchEnginesPage;
    Files = new FilesPage;
    Limits = new LimitsPage;

    // Page 8: the end of the wizard.
    auto* finish = EmptyPage(QStringLiteral("PageFinish"));
    auto* finishLayout = new QVBoxLayout(finish);
    FinishLabel = new QLabel(QStringLiteral("You have successfully setup your project.  Click "
                                            "Finish to save your changes"),
                             finish);
    FinishLabel->setWordWrap(true);
    check_runnow = new QCheckBox(QStringLiteral("Run this project now!"), finish);
    check_runnow->setObjectName(QStringLiteral("check_runnow"));
    check_runnow->setChecked(opening.RunNow);
    finishLayout->addWidget(FinishLabel);
    finishLayout->addSpacing(12);
    finishLayout->addWidget(check_runnow);
    finishLayout->addStretch(1);

    // The position in this list is the page number that ShowPage, the captions and the wizard
    // texts go by, so a page that moves here has to move there as well.
    pages_ = {components, General, Websites, Keywords, Newsgroups, Engines, Files, Limits, finish};
    const char* captions[] = {" ",        "General",    "Websites",
                              "Keywords", "Newsgroups", "Search Engines",
                              "Files",    "Limits",     " "};
    for (int p = 0; p < kPageCount; ++p) {
        SSTab1->addTab(pages_[p], QString::fromLatin1(captions[p]));
    }

    IDP_WizardCaption = new QLabel(QStringLiteral("Wizard"), this);
    IDP_WizardCaption->setObjectName(QStringLiteral("IDP_WizardCaption"));
    IDP_WizardCaption->setAlignment(Qt::AlignCenter);
    IDP_WizardCaption->setFrameShape(QFrame::Panel);
    IDP_WizardCaption->setFrameShadow(QFrame::Sunken);
    {
        QFont font = IDP_WizardCaption->font();
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 1.6);
        IDP_WizardCaption->setFont(font);
    }
    idp_picture1 = new QPlainTextEdit(this);
    idp_picture1->setObjectName(QStringLiteral("idp_picture1"));
    idp_picture1->setReadOnly(true);
    idp_picture1->setFocusPolicy(Qt::NoFocus);

    IDF_Wizard = new QFrame(this);
    IDF_Wizard->setObjectName(QStringLiteral("IDF_Wizard"));
    IDB_Cancel2 = Button(QStringLiteral("IDB_Cancel2"), QStringLiteral("Cancel"), IDF_Wizard);
    IDB_Previous = Button(QStringLiteral("IDB_Previous"), QStringLiteral("< Previous"), IDF_Wizard);
    IDB_Next = Button(QStringLiteral("IDB_Next"), QStringLiteral("Next >"), IDF_Wizard);
    IDB_Finish = Button(QStringLiteral("IDB_Finish"), QStringLiteral("Finish"), IDF_Wizard);
    auto* wizardButtons = new QHBoxLayout(IDF_Wizard);
    wizardButtons->setContentsMargins(0, 0, 0, 0);
    wizardButtons->addWidget(IDB_Cancel2);
    wizardButtons->addSpacing(TwipsToPixelsX(kMarginTwips, this));
    wizardButtons->addWidget(IDB_Previous);
    wizardButtons->addWidget(IDB_Next);
    wizardButtons->addWidget(IDB_Finish);
    IDB_Previous->setEnabled(false);
    IDB_Finish->setEnabled(false);

    IDF_Properties = new QFrame(this);
    IDF_Properties->setObjectName(QStringLiteral("IDF_Properties"));
    IDB_OK = Button(QStringLiteral("IDB_OK"), QStringLiteral("OK"), IDF_Properties);
    IDB_Cancel = Button(QStringLiteral("IDB_Cancel"), QStringLiteral("Cancel"), IDF_Properties);
    auto* propertiesLayout = new QVBoxLayout(IDF_Properties);
    propertiesLayout->setContentsMargins(0, 0, 0, 0);
    auto* separator = new QFrame(IDF_Properties);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    auto* propertiesButtons = new QHBoxLayout;
    propertiesButtons->addStretch(1);
    propertiesButtons->addWidget(IDB_OK);
    propertiesButtons->addWidget(IDB_Cancel);
    propertiesLayout->addWidget(separator);
    propertiesLayout->addLayout(propertiesButtons);

    connect(IDB_Next, &QPushButton::clicked, this, &PROJ_PROPERTIES::IDB_Next_Click);
    connect(IDB_Previous, &QPushButton::clicked, this, &PROJ_PROPERTIES::IDB_Previous_Click);
    connect(IDB_Finish, &QPushButton::clicked, this, &PROJ_PROPERTIES::IDB_Finish_Click);
    connect(IDB_OK, &QPushButton::clicked, this, &PROJ_PROPERTIES::IDB_OK_Click);
    connect(IDB_Cancel, &QPushButton::clicked, this, &PROJ_PROPERTIES::IDB_Cancel_Click);
    connect(IDB_Cancel2, &QPushButton::clicked, this, &PROJ_PROPERTIES::IDB_Cancel2_Click);
    // Connected after the tabs were added, since adding the first tab already changes the current
    // page.
    connect(SSTab1, &QTabWidget::currentChanged, this, [this](int) { SSTab1_Click(); });

    Form_Load();
}

PROJ_PROPERTIES::~PROJ_PROPERTIES() {
    // A newer editor may have registered since Form_Unload ran, and its entry must stay.
    if (instance() == this) {
        instance() = nullptr;
    }
}

// Chooses the layout and the first page. The page data is read later, in Form_Activate, which also
// takes off the wait cursor pushed below.
void PROJ_PROPERTIES::Form_Load() {
    if (Loaded_) {
        return;
    }
    Loaded_ = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The status list and Populate_General have to agree on this character, so both get it from
    // one field.
    StatusDelimiter_ = QString(QChar(27));
    General->list_Status->setDelimiter(StatusDelimiter_);
    // Needs the tabs in place, because their count is passed to the step sequence.
    LoadStepSequence();
    LoadControlPositions();
    if (!Mode_) {
        ShowPage(PageGeneral);
    } else if (ProjectType_ == WizardSteps::kSearchOnly) {
        // The components page is skipped, so component 3 is ticked here; IDB_Next_Click refuses to
        // go on while none is ticked.
        IDO_Select[3]->setChecked(true);
        ShowPage(PageKeywords);
    } else {
        ShowPage(PageComponents);
    }
}

void PROJ_PROPERTIES::LoadStepSequence() {
    WizardSteps_.LoadStepSequence(ProjectType_, SSTab1->count());
}

// Builds one of two grids. The tabbed layout puts the pages above OK and Cancel. The wizard puts
// the caption and the help text in the left column, the pages on the right across both rows, and
// the buttons below. Controls of the unused layout still exist but are hidden, so other methods
// can set them in either layout.
void PROJ_PROPERTIES::LoadControlPositions() {
    const int mx = TwipsToPixelsX(kMarginTwips, this);
    const int my = TwipsToPixelsY(kMarginTwips, this);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(mx, my, mx, my);
    grid->setHorizontalSpacing(mx);
    grid->setVerticalSpacing(my);
    if (!Mode_) {
        SSTab1->setTabVisible(PageComponents, false);
        SSTab1->setTabVisible(PageFinish, false);
        IDP_WizardCaption->hide();
        idp_picture1->hide();
        IDF_Wizard->hide();
        grid->addWidget(idp_sstab, 0, 0);
        grid->addWidget(IDF_Properties, 1, 0);
    } else {
        IDF_Properties->hide();
        // The pages are reached only through the wizard's buttons.
        SSTab1->tabBar()->hide();
        // Hiding the tab bar does not switch off the tab widget's own keys for changing pages;
        // eventFilter swallows them.
        SSTab1->installEventFilter(this);
        IDP_WizardCaption->setFixedSize(TwipsToPixelsX(2400, this), TwipsToPixelsY(600, this));
        idp_picture1->setFixedWidth(TwipsToPixelsX(2400, this));
        idp_picture1->setMinimumHeight(TwipsToPixelsY(3000, this));
        grid->addWidget(IDP_WizardCaption, 0, 0, Qt::AlignTop);
        grid->addWidget(idp_picture1, 1, 0);
        grid->addWidget(idp_sstab, 0, 1, 2, 1);
        grid->addWidget(IDF_Wizard, 2, 0, 1, 2, Qt::AlignRight);
        grid->setRowStretch(1, 1);
    }
    idp_sstab->setMinimumSize(TwipsToPixelsX(9000, this), TwipsToPixelsY(5400, this));
}

// WizardText_ is empty until the first activation, so a page shown by Form_Load leaves the help
// text alone, and Form_Activate puts in the first one. A real change of page also triggers
// SSTab1_Click.
void PROJ_PROPERTIES::ShowPage(int page) {
    SSTab1->setCurrentIndex(page);
    if (page >= 0 && page < WizardText_.size()) {
        idp_picture1->setPlainText(WizardText_.at(page));
    }
}

void PROJ_PROPERTIES::InitWizardText() {
    WizardText_ = WizardSteps::InitWizardText();
}

// Showing the window and its becoming active both lead to Form_Activate, whose flag lets the first
// of them do the work.
void PROJ_PROPERTIES::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Form_Activate();
}

void PROJ_PROPERTIES::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        Form_Activate();
    }
    QDialog::changeEvent(event);
}

void PROJ_PROPERTIES::Form_Activate() {
    if (FirstActivationDone_ || Unloaded_) {
        return;
    }
    FirstActivationDone_ = true;
    InitWizardText();
    idp_picture1->setPlainText(
        WizardText_.value(Tag_ == QLatin1String("SEARCH") ? PageKeywords : PageComponents));
    Websites->NewSiteEntry = true;
    Keywords->NewQueryEntry = true;
    Files->Include->NewEntry = true;
    Files->Exclude->NewEntry = true;
    // Each page is filled on its own: one that fails leaves the others.
    General->Populate_General(EditedProjectID_, StatusDelimiter_);
    repaint();
    Websites->Populate_WebSite(EditedProjectID_);
    Keywords->Populate_Queries(EditedProjectID_);
    Newsgroups->Populate_Newsgroup_Options(EditedProjectID_);
    // The server list comes before the selected groups, because these look up their server in it.
    Newsgroups->Populate_NewsServers();
    Newsgroups->Populate_SelectedNewsGroups(EditedProjectID_);
    Engines->Populate_Search_Engines(EditedProjectID_);
    Files->Populate_File_Types(EditedProjectID_);
    Files->Populate_Files_to_Download(EditedProjectID_);
    Files->Populate_Files_to_Exclude(EditedProjectID_);
    Limits->Populate_Limits(EditedProjectID_);
    QApplication::restoreOverrideCursor();
    if (RestoreOpenerCursor_) {
        RestoreOpenerCursor_ = false;
        QApplication::restoreOverrideCursor();
    }
    // Calls made before the window was visible set no focus, so it is set now.
    SSTab1_Click();
}

std::array<bool, WizardSteps::kComponents> PROJ_PROPERTIES::CheckedComponents() const {
    std::array<bool, WizardSteps::kComponents> checked{};
    for (int c = 1; c < WizardSteps::kComponents; ++c) {
        checked[c] = IDO_Select[c]->isChecked();
    }
    return checked;
}

// The step sequence gets the current page and the ticks afresh on each move, so a component ticked
// or cleared on the way counts from the next step on.
void PROJ_PROPERTIES::NextTab() {
    ApplyMove(WizardSteps_.Next(SSTab1->currentIndex(), CheckedComponents()));
}

void PROJ_PROPERTIES::PreviousTab() {
    ApplyMove(WizardSteps_.Previous(SSTab1->currentIndex(), CheckedComponents()));
}

void PROJ_PROPERTIES::ApplyMove(const std::optional<WizardSteps::Move>& move) {
    if (!move) {
        return;
    }
    IDB_Next->setEnabled(move->nextEnabled);
    IDB_Finish->setEnabled(move->finishEnabled);
    IDB_Previous->setEnabled(move->previousEnabled);
    ShowPage(move->page);
}

void PROJ_PROPERTIES::SSTab1_Click() {
    const int page = SSTab1->currentIndex();
    // The dialog offers neither the components nor the finish page.
    if (!Mode_ && (page == PageComponents || page == PageFinish)) {
        // This sends currentChanged again, and the nested call sets the focus, so the outer one
        // ends here.
        SSTab1->setCurrentIndex(PageGeneral);
        return;
    }
    if (!isVisible()) {
        return;
    }
    QWidget* target = nullptr;
    switch (page) {
    case PageGeneral:
        target = General->IDE_ProjectTitle;
        break;
    case PageWebsites:
        target = Websites->IDE_SiteName;
        break;
    case PageKeywords:
        target = Keywords->IDE_Keyword;
        break;
    case PageNewsgroups:
        target = Newsgroups->IDL_NewsServers;
        break;
    case PageSearchEngines:
        target = Engines->tree_SearchEngines;
        break;
    default:
        break;
    }
    if (target && target->isEnabled()) {
        target->setFocus(Qt::OtherFocusReason);
    }
}

void PROJ_PROPERTIES::IDB_Next_Click() {
    const auto checked = CheckedComponents();
    if (!checked[1] && !checked[2] && !checked[3]) {
        Dialogs::MsgBox(QStringLiteral("Please select at least one of the selections."),
                        Dialogs::vbInformation, Dialogs::ProductTitle());
        return;
    }
    NextTab();
}

void PROJ_PROPERTIES::IDB_Previous_Click() {
    PreviousTab();
}

void PROJ_PROPERTIES::IDB_Finish_Click() {
    IDB_OK_Click();
}

void PROJ_PROPERTIES::IDB_Cancel_Click() {
    Form_Unload();
}

void PROJ_PROPERTIES::IDB_Cancel2_Click() {
    Form_Unload();
}

// Writes the pages for IDB_OK_Click, which shows the messages and removes files and articles
// afterwards. accepted turns false if the project is gone or a newsgroup is refused.
void PROJ_PROPERTIES::SaveAll(bool* accepted, QStringList* messages, QStringList* filesToDelete,
                              QList<QPair<int, int>>* droppedGroups, bool* projectGone) {
    *accepted = true;
    // The pages go in one transaction, in this order; a refusal keeps what
    // was saved before it. Messages wait until the transaction is over.
    Catalogue::Transaction transaction;
    // A project deleted while it was edited gets no rows: the pages would
    // write websites, file types and limits for a project that is no more.
    *projectGone = !ProjectRowExists(EditedProjectID_);
    // Leaves without a commit, before a page has written. IDB_OK_Click has tested for the project
    // already, but the pages' Update handlers ran in between and may have stopped for a message.
    if (*projectGone) {
        *accepted = false;
        return;
    }
    General->Save_General(EditedProjectID_);
    Websites->Save_Websites(EditedProjectID_, messages);
    Keywords->Save_Queries(EditedProjectID_, filesToDelete);
    Files->Save_Selected_File_Types(EditedProjectID_);
    Files->Save_Files_to_Download(EditedProjectID_);
    Files->Save_Files_to_Exclude(EditedProjectID_);
    Engines->Save_Selected_Engines(EditedProjectID_, messages);
    Limits->Save_Limits(EditedProjectID_);
    Newsgroups->Save_NewsGroupOptions(EditedProjectID_);
    *accepted = Newsgroups->Save_SelectedNewsGroups(EditedProjectID_, messages, droppedGroups);
    // Commits after a refusal as well: the project's group rows are then unchanged, and the other
    // pages are stored.
    transaction.commit();
}

void PROJ_PROPERTIES::ProjectGone() {
    Dialogs::MsgBox(QStringLiteral("This project no longer exists: it was deleted while it was "
                                   "being edited. Nothing was saved."),
                    Dialogs::vbExclamation, Dialogs::ProductTitle());
    if (IProjectsTree* tree = ProjectsTree()) {
        tree->RequestRebuild();
    }
    Form_Unload();
}

// Saves and closes, for OK and Finish alike. The order is: check project and title, take over open
// entries, save, show messages, remove files and articles, rebuild the tree, then run if asked and
// close. The window stays open if the title is empty or a newsgroup is refused.
void PROJ_PROPERTIES::IDB_OK_Click() {
    if (!ProjectRowExists(EditedProjectID_)) {
        ProjectGone();
        return;
    }
    // A project without a title would be a nameless node in the projects tree.
    if (General->IDE_ProjectTitle->text().trimmed().isEmpty()) {
        Dialogs::MsgBox(QStringLiteral("Please enter a title for this project."),
                        Dialogs::vbInformation, Dialogs::ProductTitle());
        ShowPage(PageGeneral);
        // The jump to the General page bypasses ApplyMove, so the wizard's buttons are set by hand
        // to let the user move either way from there.
        if (Mode_) {
            IDB_Previous->setEnabled(true);
            IDB_Next->setEnabled(true);
            IDB_Finish->setEnabled(false);
        }
        General->IDE_ProjectTitle->setFocus();
        return;
    }
    // Popped on each way out below: project gone, groups refused and success.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // From here on, closing the wizard keeps the project, even if a newsgroup is refused below and
    // the user then cancels, because the other pages are stored by then.
    ProjectSaved_ = true;
    // What the entry boxes still hold is committed first, as by Update; an
    // entry that does not validate shows its message and is dropped.
    Websites->IDB_WSUpdate_Click();
    Keywords->IDB_KWUpdate_Click();
    Files->Include->Update_Click();
    Files->Exclude->Update_Click();
    bool accepted = true;
    QStringList messages;
    QStringList filesToDelete;
    QList<QPair<int, int>> droppedGroups;
    bool projectGone = false;
    SaveAll(&accepted, &messages, &filesToDelete, &droppedGroups, &projectGone);
    if (projectGone) {
        QApplication::restoreOverrideCursor();
        ProjectGone();
        return;
    }
    for (const QString& message : std::as_const(messages)) {
        Dialogs::MsgBox(message, Dialogs::vbInformation, Dialogs::ProductTitle());
    }
    // Files go only once the rows that named them are gone for good.
    for (const QString& file : std::as_const(filesToDelete)) {
        QFile::remove(file);
    }
    // Runs after the commit, like the files. A refused save reports no dropped groups, so no
    // articles go in that case.
    for (const auto& [serverId, groupId] : std::as_const(droppedGroups)) {
        modProjects::DeleteNewsgroupArticles(EditedProjectID_, serverId, groupId);
    }
    if (!accepted) {
        QApplication::restoreOverrideCursor();
        return;
    }
    // Rebuilding the tree and processing events can run other handlers, and one of them may close
    // this window. The pointer tells whether the object still exists, and Unloaded_ whether it is
    // closed and waiting for deletion.
    QPointer<PROJ_PROPERTIES> self(this);
    if (IProjectsTree* tree = ProjectsTree()) {
        tree->RebuildTreeNow();
    }
    QCoreApplication::processEvents();
    QApplication::restoreOverrideCursor();
    if (!self || Unloaded_) {
        return;
    }
    if (IProjectsTree* tree = ProjectsTree()) {
        tree->ExpandSelectedNode();
    }
    // The dialog layout has no finish page, so it never runs the project.
    if (Mode_ && check_runnow->isChecked()) {
        RunNow();
    }
    if (self) {
        Form_Unload();
    }
}

void PROJ_PROPERTIES::RunNow() {
    hide();
    if (IProjectsTree* tree = ProjectsTree()) {
        tree->SelectProjectForRun(EditedProjectID_, Tag_ == QLatin1String("SEARCH"));
    }
    // RunProject takes no project id, so the run starts only if the edited project has become the
    // current one. Without a tree, or if the selection did not take, a different project could be
    // current.
    if (CurrentProject().ProjectID == EditedProjectID_) {
        RetrievalComponents::RunProject();
    }
}

// Common way out for Cancel, Escape, the close button, reject and a finished save. The flag is set
// first, because ending the dialog can lead back here.
void PROJ_PROPERTIES::Form_Unload() {
    if (Unloaded_) {
        return;
    }
    Unloaded_ = true;
    // A window that was not activated still has the cursor of Form_Load, and perhaps the opener's,
    // on the stack.
    if (!FirstActivationDone_) {
        QApplication::restoreOverrideCursor();
        if (RestoreOpenerCursor_) {
            QApplication::restoreOverrideCursor();
        }
    }
    // The wizard edits a project that already has its row, so leaving without a save has to remove
    // it. The tabbed window leaves the project as stored.
    if (Mode_ && !ProjectSaved_) {
        modProjects::DeleteProject(EditedProjectID_);
        if (IProjectsTree* tree = ProjectsTree()) {
            tree->RequestRebuild();
        }
    }
    // Cleared now and not left to the destructor: the object lives on until the event loop deletes
    // it, and a new editor may be opened before that.
    if (instance() == this) {
        instance() = nullptr;
    }
    // Goes straight to the base class, because reject is overridden to come here and would return
    // at once.
    QDialog::done(ProjectSaved_ ? QDialog::Accepted : QDialog::Rejected);
    deleteLater();
}

void PROJ_PROPERTIES::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Form_Unload();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The title bar's close button counts as Cancel and discards the edits.
void PROJ_PROPERTIES::closeEvent(QCloseEvent* event) {
    event->accept();
    Form_Unload();
}

// Installed on the tab widget in the wizard layout. Keys that a page's field does not use travel
// up to the tab widget and are stopped here, so that pages change through Next and Previous, which
// keep the buttons in step.
bool PROJ_PROPERTIES::eventFilter(QObject* watched, QEvent* event) {
    // The wizard's tab control does not change pages by Ctrl+Tab.
    if (watched == SSTab1 && Mode_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->modifiers() & Qt::ControlModifier) &&
            (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab ||
             key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown)) {
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Qt's own ways of rejecting a dialog would hide it and no more; sending them here adds the
// cleanup and the removal of an unsaved wizard project.
void PROJ_PROPERTIES::reject() {
    Form_Unload();
}
