/*
 * Shows the catalogue's projects as a folder tree on the left and the files of the selected folder
 * in a list on the right. PopulateProjectTree reads the database and hands each folder to
 * AddFolder, which stores it under a key, indexes it by identity and makes its node. Selecting a
 * node below the root copies its folder into the shared CurrentProject and refills the list from
 * there; a left press on a row starts LoadTimer, and its end opens the page or article viewer.
 * Form_Load fills the window once, and Form_Unload saves the layout once.
 */
#include "frmProjects.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSplitter>
#include <QSqlQuery>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "AppState.h"
#include "BrowserHost.h"
#include "Catalogue.h"
#include "CatalogueValues.h"
#include "EncodedWords.h"
#include "ErrorReport.h"
#include "FormPlacement.h"
#include "ListFormat.h"
#include "NetProject.h"
#include "NewsGroupProject.h"
#include "Settings.h"
#include "Wait.h"
#include "WebPrepText.h"
#include "WebPrepUrl.h"

namespace {

// The pointer turns null by itself when the window is deleted, so Loaded and ShowInstance never
// hand out a dead window.
QPointer<frmProjects>& instance() {
    static QPointer<frmProjects> window;
    return window;
}

const QString kSettings = QStringLiteral("Settings");
const QString kProjectTag = QStringLiteral("ZELKPROJECT");

// The tree's own order of node texts.
int CompareTexts(const QString& a, const QString& b) {
    return a.toCaseFolded().localeAwareCompare(b.toCaseFolded());
}

// The icons are made on the first call and kept, not built as globals, because
// QApplication::style() and the theme need a running application. A name that is not in the table
// gives a null icon.
QIcon ImageOf(const QString& name) {
    static QHash<QString, QIcon> images;
    if (images.isEmpty()) {
        QStyle* style = QApplication::style();
        images.insert(QStringLiteral("zlkNormal"),
                      QIcon::fromTheme(QStringLiteral("folder"),
                                       style->standardIcon(QStyle::SP_DirClosedIcon)));
        images.insert(QStringLiteral("zlkSelected"),
                      QIcon::fromTheme(QStringLiteral("folder-open"),
                                       style->standardIcon(QStyle::SP_DirOpenIcon)));
        images.insert(QStringLiteral("zlkWeb"), QIcon(QStringLiteral(":/images/browser.png")));
        images.insert(QStringLiteral("zlkSearch"), QIcon(QStringLiteral(":/images/search.png")));
        images.insert(QStringLiteral("zlkNews"), QIcon(QStringLiteral(":/images/newsgroups.png")));
        images.insert(QStringLiteral("zlkSummary"),
                      QIcon::fromTheme(QStringLiteral("text-x-generic"),
                                       style->standardIcon(QStyle::SP_FileIcon)));
    }
    return images.value(name);
}

QString TextOf(const QVariant& value) {
    return CatalogueValue::Text(value);
}

// NULL columns and values that are no number both come out as 0.
qint32 IntOf(const QVariant& value) {
    return value.isNull() ? 0 : value.toInt();
}

// The file name of a catalogued path: after its last "\" or "/".
QString FileNameOf(const QString& path) {
    // With neither separator both searches give -1 and the result is empty, not the whole text.
    // "C:\web/a\index.htm" is cut at the later of the two separators and gives "index.htm".
    const qsizetype cut =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? QString() : path.mid(cut + 1);
}

} // namespace

// All five numbers take part because one ID can occur in several places: website 3 and newsgroup 3
// of one project differ only in SourceType and the server.
size_t qHash(const frmProjects::Identity& id, size_t seed) {
    return qHashMulti(seed, id.ProjectID, id.SourceType, id.SourceID, id.NewsServerID, id.CatID);
}

bool IsWebPageCategory(const QString& categoryName) {
    return categoryName.compare(QLatin1String("WebPages"), Qt::CaseInsensitive) == 0;
}

// ---------------------------------------------------------------------------
// Creation.

frmProjects::frmProjects(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmProjects"));
    setWindowTitle(QStringLiteral("Projects"));
    setWindowIcon(QIcon(QStringLiteral(":/images/projects.png")));
    // Closing must not delete the window at once: closeEvent still runs Form_Unload and then hands
    // the deletion to DeleteFormLater.
    setAttribute(Qt::WA_DeleteOnClose, false);

    // One height for both header strips, so that the tree and the list start on the same line; the
    // expand button is a square of that size.
    const int headerHeight = TwipsToPixelsY(255, this);

    SSSplitter1 = new QSplitter(Qt::Horizontal, this);
    SSSplitter1->setObjectName(QStringLiteral("SSSplitter1"));
    SSSplitter1->setChildrenCollapsible(false);

    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    IDP_Projects = new QFrame;
    IDP_Projects->setObjectName(QStringLiteral("IDP_Projects"));
    static_cast<QFrame*>(IDP_Projects)->setFrameShape(QFrame::StyledPanel);
    IDP_Projects->setFixedHeight(headerHeight);
    auto* panelLayout = new QHBoxLayout(IDP_Projects);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    IDB_Expand = new QPushButton(QStringLiteral("v"));
    IDB_Expand->setObjectName(QStringLiteral("IDB_Expand"));
    IDB_Expand->setFixedSize(headerHeight, headerHeight);
    // A click on the button leaves the keyboard focus where it was, so the arrow keys go on
    // working in the tree.
    IDB_Expand->setFocusPolicy(Qt::NoFocus);
    panelLayout->addWidget(IDB_Expand);
    panelLayout->addStretch(1);
    IDT_Projects = new QTreeWidget;
    IDT_Projects->setObjectName(QStringLiteral("IDT_Projects"));
    IDT_Projects->setHeaderHidden(true);
    IDT_Projects->setColumnCount(1);
    IDT_Projects->setSelectionMode(QAbstractItemView::SingleSelection);
    // The widget's own sorting stays off: each node carries a SortedRole flag, and AddNode and
    // SetNodeSorted order its children by it. Projects keep their children in the order they were
    // added.
    IDT_Projects->setSortingEnabled(false);
    // A long name is shown whole and the tree scrolls sideways to it.
    IDT_Projects->header()->setStretchLastSection(false);
    IDT_Projects->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    IDT_Projects->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    IDT_Projects->setTextElideMode(Qt::ElideNone);
    leftLayout->addWidget(IDP_Projects);
    leftLayout->addWidget(IDT_Projects, 1);

    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    IDP_FolderContents = new QLabel;
    IDP_FolderContents->setObjectName(QStringLiteral("IDP_FolderContents"));
    IDP_FolderContents->setFrameShape(QFrame::StyledPanel);
    IDP_FolderContents->setFixedHeight(headerHeight);
    // A tree widget used as a flat table: no root decoration, no expanding, whole rows selected,
    // several at a time.
    IDLV_FilesView = new QTreeWidget;
    IDLV_FilesView->setObjectName(QStringLiteral("IDLV_Files"));
    IDLV_FilesView->setRootIsDecorated(false);
    IDLV_FilesView->setItemsExpandable(false);
    IDLV_FilesView->setUniformRowHeights(true);
    IDLV_FilesView->setAllColumnsShowFocus(true);
    IDLV_FilesView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    IDLV_FilesView->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Sorting by the widget would move rows while PopulateLVFiles fills the list. ResortList sorts
    // once after the fill, and AddItem finds the place of a single row.
    IDLV_FilesView->setSortingEnabled(false);
    // With sorting off the header does not become clickable by itself, and without this
    // sectionClicked would not reach IDLV_Files_ColumnClick.
    IDLV_FilesView->header()->setSectionsClickable(true);
    IDLV_FilesView->header()->setStretchLastSection(false);
    // Until a folder is chosen the list has no columns to name.
    IDLV_FilesView->setHeaderLabels({QString()});
    rightLayout->addWidget(IDP_FolderContents);
    rightLayout->addWidget(IDLV_FilesView, 1);

    SSSplitter1->addWidget(left);
    SSSplitter1->addWidget(right);
    // Extra width from resizing the window goes to the list; the tree keeps its width.
    SSSplitter1->setStretchFactor(0, 0);
    SSSplitter1->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(SSSplitter1);

    // Delays the opening of a viewer after a press on a row. Each new press starts it again, so a
    // quick run of presses opens only the last row.
    LoadTimer = new QTimer(this);
    LoadTimer->setObjectName(QStringLiteral("LoadTimer"));
    LoadTimer->setSingleShot(true);
    LoadTimer->setInterval(TimerHook::Scaled(kLoadTimerMs));
    // Puts a tree rebuild off until control is back in the event loop; see RequestRebuild.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    Timer1->setInterval(1);

    // Design size: the stored placement replaces it at load.
    resize(TwipsToPixelsX(8000, this), TwipsToPixelsY(5000, this));
    SSSplitter1->setSizes({TwipsToPixelsX(2800, this), TwipsToPixelsX(5200, this)});

    // FolderOf and DrawNodeKey use this collection without a null check, so it exists from
    // construction on, before Form_Load and ResetTree replace it.
    ProjectTreeItems_ = std::make_unique<CProjectTree>();

    connect(IDB_Expand, &QPushButton::clicked, this, &frmProjects::IDB_Expand_Click);
    connect(Timer1, &QTimer::timeout, this, &frmProjects::Timer1_Timer);
    connect(LoadTimer, &QTimer::timeout, this, &frmProjects::LoadTimer_Timer);
    connect(IDT_Projects, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { IDT_Projects_NodeClick(item); });
    // A selection moved with the keys counts as a click; one made with the
    // mouse is handled when the click ends, one made by the program not at all.
    connect(IDT_Projects, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item && !selecting_ && !treeButtonDown_) {
            IDT_Projects_NodeClick(item);
        }
    });
    connect(IDT_Projects, &QTreeWidget::itemExpanded, this, &frmProjects::IDT_Projects_Expand);
    connect(IDT_Projects, &QTreeWidget::itemCollapsed, this, &frmProjects::IDT_Projects_Collapse);
    connect(IDLV_FilesView, &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem*) {
        if (listPressButton_ == Qt::LeftButton) {
            IDLV_Files_ItemClick();
        }
    });
    connect(IDLV_FilesView->header(), &QHeaderView::sectionClicked, this,
            &frmProjects::IDLV_Files_ColumnClick);

    // Mouse events of an item view arrive at its viewport and key events at the view itself, so
    // the filter is needed on both. The expand button is filtered for its keys only.
    IDT_Projects->viewport()->installEventFilter(this);
    IDLV_FilesView->viewport()->installEventFilter(this);
    for (QWidget* w : {static_cast<QWidget*>(IDT_Projects), static_cast<QWidget*>(IDLV_FilesView),
                       static_cast<QWidget*>(IDB_Expand)}) {
        w->installEventFilter(this);
    }
}

// Covers a window deleted without being closed. It runs while the splitter and timers still exist,
// and after a normal close unloaded_ turns it into a no-op.
frmProjects::~frmProjects() {
    Form_Unload();
}

frmProjects* frmProjects::Loaded() {
    return instance();
}

// Reuses the open window or makes one, then brings it to the front. Form_Load is called here as
// well as from showEvent; loaded_ makes the second call do nothing. Inside an MDI area the
// subwindow has to be made the active one too.
frmProjects* frmProjects::ShowInstance() {
    if (!instance()) {
        instance() = new frmProjects;
    }
    frmProjects* window = instance();
    ShowInHost(window);
    window->Form_Load();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget())) {
        if (auto* area = sub->mdiArea()) {
            area->setActiveSubWindow(sub);
        }
    }
    window->activateWindow();
    window->IDT_Projects->setFocus();
    return window;
}

// ---------------------------------------------------------------------------
// Tree nodes.

QTreeWidgetItem* frmProjects::Node(const QString& key) const {
    // Null for an unknown key and also for the empty key that the folder lookups return when they
    // find nothing, so callers can pass their result straight in.
    return nodeByKey_.value(key);
}

// Sets whether a node keeps its children in text order, and sorts those it already has. While the
// tree is being filled it is called on a folder just added, which has no children yet, so there it
// only sets the flag that AddNode reads for later children.
void frmProjects::SetNodeSorted(QTreeWidgetItem* node, bool sorted) {
    if (!node) {
        return;
    }
    node->setData(0, SortedRole, sorted);
    if (!sorted || node->childCount() < 2) {
        return;
    }
    // The children are taken out, sorted and put back as one block. The stable sort leaves equal
    // texts in their old order, which agrees with AddNode placing a new node after its equals.
    QList<QTreeWidgetItem*> children = node->takeChildren();
    std::stable_sort(children.begin(), children.end(),
                     [](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
                         return CompareTexts(a->text(0), b->text(0)) < 0;
                     });
    node->insertChildren(0, children);
}

QTreeWidgetItem* frmProjects::AddNode(QTreeWidgetItem* parent, const QString& key,
                                      const QString& text, const QString& image,
                                      const QString& selectedImage) {
    // A key stands for one node only; a second use makes nothing and returns null, which AddFolder
    // checks before it sets the tag.
    if (nodeByKey_.contains(key)) {
        return nullptr;
    }
    auto* node = new QTreeWidgetItem(QStringList{text});
    node->setData(0, KeyRole, key);
    node->setData(0, SortedRole, false);
    node->setData(0, ImageRole, image);
    node->setData(0, SelImageRole, selectedImage);
    ApplyImages(node);
    if (!parent) {
        IDT_Projects->addTopLevelItem(node);
    } else if (parent->data(0, SortedRole).toBool()) {
        // After the last sibling whose text does not sort after it.
        int at = parent->childCount();
        // Walks back from the end past the siblings that sort after the new text. Among "Alpha",
        // "Beta", "Delta" a new "Beta" passes "Delta" only and goes in at index 2.
        while (at > 0 && CompareTexts(parent->child(at - 1)->text(0), text) > 0) {
            --at;
        }
        parent->insertChild(at, node);
    } else {
        parent->addChild(node);
    }
    // nodes_ keeps the order of creation, so its first entry is the root as long as the root is
    // added first. NodeClick, Form_Activate and RebuildProjecttree rely on that.
    nodes_.append(node);
    nodeByKey_.insert(key, node);
    return node;
}

// Builds the node's icon from the two image names stored in it, so a change of image means setting
// the role and calling this again. Without a second, different name the icon looks the same
// selected or not.
void frmProjects::ApplyImages(QTreeWidgetItem* node) {
    const QString image = node->data(0, ImageRole).toString();
    const QString selected = node->data(0, SelImageRole).toString();
    QIcon icon = ImageOf(image);
    if (!selected.isEmpty() && selected != image) {
        QIcon both;
        // One pixmap for each mode at three sizes, so the view finds a fitting one for its icon
        // size.
        for (const QSize& size : {QSize(16, 16), QSize(24, 24), QSize(32, 32)}) {
            both.addPixmap(ImageOf(image).pixmap(size), QIcon::Normal);
            both.addPixmap(ImageOf(selected).pixmap(size), QIcon::Selected);
        }
        icon = both;
    }
    node->setIcon(0, icon);
}

// clear() deletes the items, and nodes_ and nodeByKey_ would be left with dangling pointers, so
// they are emptied in the same step. The folder indexes go too, because their keys name folders of
// the old collection.
void frmProjects::ResetTree() {
    IDT_Projects->clear();
    nodes_.clear();
    nodeByKey_.clear();
    firstByIdentity_.clear();
    projectFolder_.clear();
    sourceFolder_.clear();
    queryFolder_.clear();
    ProjectTreeItems_ = std::make_unique<CProjectTree>();
}

// Identifies a folder across rebuilds, when its key changes. The two view folders of a query have
// the same five numbers as the query itself, so an identity does not tell them apart.
frmProjects::Identity frmProjects::IdentityOf(const CFolderInfo& f) {
    return {f.ProjectID, f.SourceType, f.SourceID, f.NewsServerID, f.CatID};
}

// Looks a folder up by its node key. On false the caller's folder is left as it was, so its
// contents may be used only after true.
bool frmProjects::FolderOf(const QString& key, CFolderInfo* folder) {
    const QVariant item = ProjectTreeItems_->Item(key);
    if (ProjectTreeItems_->Err != 0 || !item.canConvert<CFolderInfo>()) {
        return false;
    }
    *folder = item.value<CFolderInfo>();
    return true;
}

QString frmProjects::DrawNodeKey() {
    // Drawn again while in use, so that no folder is ever left out of the tree.
    for (;;) {
        // Keys run from "Key0" to "Key999999" and are drawn at random, so nothing may store one
        // beyond the next rebuild or read an order from it. Both places are checked because a
        // folder can be registered without having a node.
        const QString key =
            QStringLiteral("Key") + QString::number(QRandomGenerator::global()->bounded(1000000));
        if (ProjectTreeItems_->Index(key) == 0 && !nodeByKey_.contains(key)) {
            return key;
        }
    }
}

// Registers a folder, indexes it and makes its node under the right parent. The parent is found
// through the index maps filled by earlier calls, so projects have to be added before their
// sources, and sources before their views and categories. The key is returned even when no node
// was made; Node(key) is then null.
QString frmProjects::AddFolder(const CFolderInfo& folder) {
    const QString key = folder.FolderType == FolderRoot ? QStringLiteral("Root") : DrawNodeKey();
    ProjectTreeItems_->Add(QVariant::fromValue(folder), key);
    if (ProjectTreeItems_->Raised()) {
        ReportError(ProjectTreeItems_->Raised().Description);
        return key;
    }

    const Identity identity = IdentityOf(folder);
    // The first folder of an identity keeps its entry: value() returns the key already stored, or
    // the new one when there is none. A query is added before its views, so looking up a view's
    // identity answers with the query.
    firstByIdentity_.insert(identity, firstByIdentity_.value(identity, key));
    // Server and category are set to 0 on both sides of the sourceFolder_ lookup. A category
    // folder, which has a category number and server -1, can thus find the newsgroup or website it
    // belongs to by project, type and source alone.
    const Identity source{folder.ProjectID, folder.SourceType, folder.SourceID, 0, 0};

    QTreeWidgetItem* parent = nullptr;
    QString text = folder.Title;
    QString image;
    QString selectedImage;
    bool topLevel = false;
    switch (folder.FolderType) {
    case FolderRoot:
        topLevel = true;
        image = QStringLiteral("zlkNormal");
        break;
    case FolderProject:
        parent = Node(QStringLiteral("Root"));
        image = QStringLiteral("zlkNormal");
        // With a repeated ProjectID the first folder stays the parent for everything that belongs
        // to the project.
        if (!projectFolder_.contains(folder.ProjectID)) {
            projectFolder_.insert(folder.ProjectID, key);
        }
        break;
    case FolderWebsite:
    case FolderNewsgroup:
    case FolderSearchQuery:
        parent = Node(projectFolder_.value(folder.ProjectID));
        if (folder.FolderType == FolderWebsite) {
            image = QStringLiteral("zlkWeb");
            // Only the node's text is shortened to the site name; the stored folder keeps the full
            // title. A title that is an IP address is shown unchanged.
            if (!WebPrepModule::IsIPAddress(folder.Title)) {
                text = WebPrepModule::GetSiteName(folder.Title);
            }
        } else {
            image = folder.FolderType == FolderNewsgroup ? QStringLiteral("zlkNews")
                                                         : QStringLiteral("zlkSearch");
        }
        selectedImage = image;
        if (!sourceFolder_.contains(source)) {
            sourceFolder_.insert(source, key);
        }
        if (folder.FolderType == FolderSearchQuery) {
            // Queries are indexed a second time by project and keyword, the pair that their view
            // folders look up.
            const QPair<qint32, qint32> query{folder.ProjectID, folder.SourceID};
            if (!queryFolder_.contains(query)) {
                queryFolder_.insert(query, key);
            }
        }
        break;
    case FolderSearchView:
        parent = Node(queryFolder_.value({folder.ProjectID, folder.SourceID}));
        image = folder.SearchEngineView == SearchViewResultPages ? QStringLiteral("zlkWeb")
                                                                 : QStringLiteral("zlkSummary");
        selectedImage = image;
        break;
    case FolderFileCategory:
        parent = Node(sourceFolder_.value(source));
        image = QStringLiteral("zlkNormal");
        selectedImage = QStringLiteral("zlkSelected");
        break;
    default:
        return key;
    }

    // A folder whose parent has no node is registered without one.
    if (!topLevel && !parent) {
        return key;
    }
    QTreeWidgetItem* node = AddNode(parent, key, text, image, selectedImage);
    if (node && folder.FolderType == FolderProject) {
        node->setData(0, TagRole, kProjectTag);
    }
    return key;
}

// Returns the key of the first folder with this identity, or an empty string when there is none.
QString frmProjects::IsFolderPresent(qint32 ProjectID, qint32 SourceType, qint32 SourceID,
                                     qint32 NewsServerID, qint32 CatID) {
    return firstByIdentity_.value({ProjectID, SourceType, SourceID, NewsServerID, CatID});
}

// Rebuilds the whole tree from the catalogue. The order of the sections matters: AddFolder gives
// no node to a folder whose parent is not there yet. A section whose query fails is skipped and
// the others still run.
void frmProjects::PopulateProjectTree() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ResetTree();

    auto setSorted = [this](const QString& key, bool sorted) { SetNodeSorted(Node(key), sorted); };

    CFolderInfo root;
    root.FolderType = FolderRoot;
    root.Title = QStringLiteral("Projects");
    // The root has -1 in every field, which keeps its identity apart from that of a project, whose
    // first field is its ID.
    root.ProjectID = root.SourceType = root.SourceID = -1;
    root.NewsServerID = root.CatID = -1;
    const QString rootKey = AddFolder(root);
    // Flagged before the projects are added, so each one goes straight to its place by title.
    setSorted(rootKey, true);
    if (QTreeWidgetItem* node = Node(rootKey)) {
        node->setExpanded(true);
    }

    QSqlQuery q = Catalogue::Query();
    if (Catalogue::Exec(q,
                        QStringLiteral("SELECT ProjectID, Title FROM Projects ORDER BY rowid"))) {
        while (q.next()) {
            CFolderInfo f;
            f.FolderType = FolderProject;
            f.Title = TextOf(q.value(1));
            f.ProjectID = IntOf(q.value(0));
            f.SourceType = -1;
            f.SourceID = f.NewsServerID = f.CatID = -1;
            // A project's children are not sorted by text: websites come first, then newsgroups,
            // queries and file categories, as the sections below add them.
            setSorted(AddFolder(f), false);
        }
    }

    if (Catalogue::Exec(q, QStringLiteral("SELECT WebSiteID, ProjectID, WebSite FROM Websites "
                                          "ORDER BY rowid"))) {
        while (q.next()) {
            CFolderInfo f;
            f.FolderType = FolderWebsite;
            f.Title = TextOf(q.value(2));
            f.ProjectID = IntOf(q.value(1));
            f.SourceType = SourceWebsite;
            f.SourceID = IntOf(q.value(0));
            f.NewsServerID = f.CatID = -1;
            setSorted(AddFolder(f), true);
        }
    }

    // The inner join leaves out selected newsgroups that are no longer in NewsGroups. The order by
    // name is the order in which they appear under their project.
    if (Catalogue::Exec(q, QStringLiteral("SELECT s.ProjectID, g.NewsGroupID, g.NewsServerID, "
                                          "g.NewsGroup FROM SelectedNewsgroups s "
                                          "INNER JOIN NewsGroups g ON s.NewsGroupID = "
                                          "g.NewsGroupID ORDER BY g.NewsGroup, s.rowid"))) {
        while (q.next()) {
            CFolderInfo f;
            f.FolderType = FolderNewsgroup;
            f.Title = TextOf(q.value(3));
            f.ProjectID = IntOf(q.value(0));
            f.SourceType = SourceNewsgroup;
            f.SourceID = IntOf(q.value(1));
            f.NewsServerID = IntOf(q.value(2));
            f.CatID = -1;
            setSorted(AddFolder(f), true);
        }
    }

    // Only projects with a search engine have query folders, each once.
    QList<QPair<qint32, qint32>> queries;
    if (Catalogue::Exec(q, QStringLiteral("SELECT DISTINCT k.ProjectID, k.KeywordID, k.Keyword "
                                          "FROM Keywords k INNER JOIN SelectedSearchEngines e "
                                          "ON k.ProjectID = e.ProjectID "
                                          "ORDER BY k.Keyword, k.KeywordID"))) {
        while (q.next()) {
            queries.append({IntOf(q.value(0)), IntOf(q.value(1))});
        }
    }
    // The rows have been copied into a list and the statement is finished before GetKeywordText is
    // called for each keyword.
    q.finish();
    for (const auto& [projectId, keywordId] : queries) {
        CFolderInfo f;
        f.FolderType = FolderSearchQuery;
        f.Title = NewsGroupProjectModule::GetKeywordText(keywordId);
        f.ProjectID = projectId;
        f.SourceType = SourceWebSearch;
        f.SourceID = keywordId;
        f.NewsServerID = f.CatID = -1;
        setSorted(AddFolder(f), true);
        for (const qint32 view : {qint32(SearchViewResultPages), qint32(SearchViewSummaryPages)}) {
            // The copy keeps the query's project, source and keyword, so the views find their
            // parent in queryFolder_ and differ only in type, title and view number.
            CFolderInfo v = f;
            v.FolderType = FolderSearchView;
            v.Title = view == SearchViewResultPages ? QStringLiteral("Webpages")
                                                    : QStringLiteral("Summaries");
            v.SearchEngineView = view;
            setSorted(AddFolder(v), true);
        }
    }

    // Files of an unknown extension or of a removed category are "Other";
    // such files make one "Other" folder per source, however they got there.
    if (Catalogue::Exec(
            q, QStringLiteral("SELECT DISTINCT r.ProjectID, r.SourceType, r.SourceID, "
                              "CASE WHEN c.Category IS NULL THEN 0 ELSE t.CatID END, c.Category "
                              "FROM RetrievedWebFiles r "
                              "LEFT JOIN FileType t ON r.FileType = t.FileType "
                              "LEFT JOIN FileTypeCategories c ON t.CatID = c.CatID "
                              "INNER JOIN Projects p ON r.ProjectID = p.ProjectID "
                              "ORDER BY c.Category"))) {
        while (q.next()) {
            CFolderInfo f;
            f.FolderType = FolderFileCategory;
            f.ProjectID = IntOf(q.value(0));
            f.SourceType = qint16(IntOf(q.value(1)));
            f.SourceID = IntOf(q.value(2));
            f.NewsServerID = -1;
            // A file whose type is not in FileType and one whose CatID, say 7, has no category row
            // both come out of the query as 0 and NULL. DISTINCT makes them one row, and that row
            // becomes the "Other" folder.
            if (q.value(4).isNull()) {
                f.Title = QStringLiteral("Other");
                f.CatID = OtherCategoryID;
            } else {
                f.Title = TextOf(q.value(4));
                f.CatID = IntOf(q.value(3));
            }
            setSorted(AddFolder(f), true);
        }
    }
    QApplication::restoreOverrideCursor();
}

// Refills the tree and restores what was open and selected. Since the keys are drawn anew, both
// are remembered by identity and looked up again afterwards; a folder that is gone is passed over.
void frmProjects::RebuildProjecttree() {
    Identity selected;
    if (QTreeWidgetItem* node = IDT_Projects->currentItem()) {
        CFolderInfo folder;
        if (FolderOf(node->data(0, KeyRole).toString(), &folder)) {
            selected = IdentityOf(folder);
        }
    }
    QList<Identity> expanded;
    // Starts at 1 because PopulateProjectTree opens the root itself.
    for (qsizetype i = 1; i < nodes_.size(); ++i) {
        CFolderInfo folder;
        if (nodes_.at(i)->isExpanded() &&
            FolderOf(nodes_.at(i)->data(0, KeyRole).toString(), &folder)) {
            expanded.append(IdentityOf(folder));
        }
    }

    // Keeps the currentItemChanged handler quiet while nodes are deleted, made and selected. The
    // list is then filled once, by the NodeClick at the end.
    selecting_ = true;
    PopulateProjectTree();
    for (const Identity& id : expanded) {
        if (QTreeWidgetItem* node = Node(IsFolderPresent(id.ProjectID, id.SourceType, id.SourceID,
                                                         id.NewsServerID, id.CatID))) {
            node->setExpanded(true);
        }
    }
    QTreeWidgetItem* node =
        Node(IsFolderPresent(selected.ProjectID, selected.SourceType, selected.SourceID,
                             selected.NewsServerID, selected.CatID));
    // When the folder selected before no longer exists, the root is selected instead.
    if (!node && !nodes_.isEmpty()) {
        node = nodes_.first();
    }
    if (node) {
        IDT_Projects->setCurrentItem(node);
    }
    selecting_ = false;
    if (node) {
        IDT_Projects_NodeClick(node);
    }
}

void frmProjects::Timer1_Timer() {
    Timer1->stop();
    RebuildProjecttree();
}

// Several requests made before the event loop runs again end in one rebuild, as a running timer is
// left alone.
void frmProjects::RequestRebuild() {
    if (!Timer1->isActive()) {
        Timer1->start();
    }
}

void frmProjects::ExpandSelectedNode() {
    if (QTreeWidgetItem* selected = IDT_Projects->currentItem()) {
        selected->setExpanded(true);
    }
}

// Opens and selects a project, or the result pages of its first query when resultPages is set.
// False means the project has no node, and nothing has changed. Without a query or a result view
// the project itself is selected.
bool frmProjects::SelectProjectForRun(qint32 projectId, bool resultPages) {
    QTreeWidgetItem* node = Node(projectFolder_.value(projectId));
    if (!node) {
        return false;
    }
    node->setExpanded(true);
    if (node->childCount() > 0) {
        node->child(0)->setExpanded(true);
    }
    QTreeWidgetItem* target = node;
    if (resultPages) {
        // The result pages of the project's first query, when it has one.
        for (int i = 0; i < node->childCount() && target == node; ++i) {
            QTreeWidgetItem* query = node->child(i);
            CFolderInfo folder;
            if (!FolderOf(query->data(0, KeyRole).toString(), &folder) ||
                folder.FolderType != FolderSearchQuery) {
                continue;
            }
            for (int v = 0; v < query->childCount(); ++v) {
                CFolderInfo view;
                if (FolderOf(query->child(v)->data(0, KeyRole).toString(), &view) &&
                    view.SearchEngineView == SearchViewResultPages) {
                    target = query->child(v);
                    break;
                }
            }
            // Only the first query is looked at, whether or not it had a result view.
            break;
        }
    }
    // The flag stops the selection change from counting as a click, so the direct call below fills
    // the list exactly once.
    selecting_ = true;
    IDT_Projects->setCurrentItem(target);
    selecting_ = false;
    IDT_Projects_NodeClick(target);
    return true;
}

// The button's text is also its state: "v" means the next click opens every node, ">" means the
// next click closes them. Nodes opened or closed by hand do not change it.
void frmProjects::IDB_Expand_Click() {
    const bool collapse = IDB_Expand->text() == QLatin1String(">");
    IDB_Expand->setText(collapse ? QStringLiteral("v") : QStringLiteral(">"));
    for (QTreeWidgetItem* node : std::as_const(nodes_)) {
        node->setExpanded(!collapse);
    }
}

// ---------------------------------------------------------------------------
// The window.

void frmProjects::Form_Load() {
    // showEvent and ShowInstance both call this; only the first call does the work.
    if (loaded_) {
        return;
    }
    loaded_ = true;
    ProjectTreeItems_ = std::make_unique<CProjectTree>();
    headerBase_ = kHeaderBase;
    IDP_FolderContents->setText(headerBase_);
    PopulateProjectTree();
    // The button starts as "v", so this call opens the whole tree and leaves ">" on it. It has to
    // come after the tree is filled, since it works on the nodes that exist.
    IDB_Expand_Click();
    LoadFormPosition(this, false);
    SetProjectsWindow(this);
    SetProjectsTree(this);
    if (!instance()) {
        instance() = this;
    }
}

// Runs on each activation, but past the repaint only once in the window's life. The first time it
// restores the splitter, which needs the real window width, and shows the contents of the selected
// node.
void frmProjects::Form_Activate() {
    if (!loaded_ || unloaded_) {
        return;
    }
    IDLV_FilesView->viewport()->update();
    if (activated_) {
        return;
    }
    activated_ = true;
    bool ok = false;
    const int split =
        Settings::GetSetting(kSettings, objectName() + QStringLiteral("Splitter")).toInt(&ok);
    // The stored width is in twips. It is used only when it is a positive number smaller than the
    // window's width; otherwise the splitter stays as it is.
    if (ok && split > 0 && PixelsToTwipsX(width(), this) > split) {
        const int first = TwipsToPixelsX(split, this);
        SSSplitter1->setSizes({first, std::max(0, SSSplitter1->width() - first)});
    }
    if (!nodes_.isEmpty()) {
        IDT_Projects->setFocus();
        QTreeWidgetItem* node = IDT_Projects->currentItem();
        if (!node) {
            // A tree with nothing selected shows its first node selected.
            selecting_ = true;
            IDT_Projects->setCurrentItem(nodes_.first());
            selecting_ = false;
            node = nodes_.first();
        }
        IDT_Projects_NodeClick(node);
    }
}

// Saves position and splitter and withdraws the window from the shared pointers. closeEvent and
// the destructor both get here, so unloaded_ lets only the first call through. A window that was
// never loaded saves nothing.
void frmProjects::Form_Unload() {
    if (!loaded_ || unloaded_) {
        return;
    }
    unloaded_ = true;
    // Stopped first, so that no viewer opens and no rebuild starts for a window that is closing.
    LoadTimer->stop();
    Timer1->stop();
    SaveFormPosition(this);
    // Stored in twips, the unit Form_Activate reads, so the width does not depend on the screen's
    // resolution.
    Settings::SaveSetting(
        kSettings, objectName() + QStringLiteral("Splitter"),
        QString::number(qRound(PixelsToTwipsX(SSSplitter1->sizes().value(0), this))));
    // Each shared pointer is cleared only if it still names this window; one that another window
    // has taken over stays.
    if (ProjectsWindow() == this) {
        SetProjectsWindow(nullptr);
    }
    if (ProjectsTree() == this) {
        SetProjectsTree(nullptr);
    }
    if (instance() == this) {
        instance() = nullptr;
    }
}

void frmProjects::Form_KeyPress(int keyAscii) {
    if (keyAscii == 27) {
        CloseWindow();
    }
}

// In an MDI area the subwindow is closed, and it closes this widget with it. Closing only the
// widget would leave its frame to be dealt with.
void frmProjects::CloseWindow() {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        sub->close();
    } else {
        close();
    }
}

// Switches both Properties commands, the one in the menu and the one in the mouse menu. Without a
// host, or for an item the host does not have, nothing happens.
void frmProjects::SetPropertiesItemsEnabled(bool enabled) {
    if (IBrowserHost* host = BrowserHost()) {
        for (const char* name :
             {"MI_Projects_Project_Properties", "MI_Projects_Mouse_Properties"}) {
            if (QAction* item = host->Item(QString::fromLatin1(name))) {
                item->setEnabled(enabled);
            }
        }
    }
}

// Makes the selected folder the current one for the whole program and shows its files. It is
// called for mouse clicks, for moves with the keys and directly by code that selects a node under
// selecting_.
void frmProjects::IDT_Projects_NodeClick(QTreeWidgetItem* node) {
    if (!node || nodes_.isEmpty()) {
        return;
    }
    // Remembers which node the click was handled for; the event filter compares it after a mouse
    // release to see whether a click is still due.
    if (QTreeWidgetItem* selected = IDT_Projects->currentItem()) {
        shownNodeKey_ = selected->data(0, KeyRole).toString();
    }
    // The root stands for no project: its Properties commands are disabled, and CurrentProject and
    // the list stay as they were.
    if (node == nodes_.first()) {
        SetPropertiesItemsEnabled(false);
        return;
    }
    SetPropertiesItemsEnabled(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The identity of the tree's selected node, not of the node handed in.
    CFolderInfo folder;
    QTreeWidgetItem* selected = IDT_Projects->currentItem();
    if (selected && FolderOf(selected->data(0, KeyRole).toString(), &folder)) {
        // This has to come before PopulateLVFiles, which takes its folder from CurrentProject and
        // not from the node.
        NetProject& current = CurrentProject();
        current.ProjectID = folder.ProjectID;
        current.SourceType = folder.SourceType;
        current.SourceID = folder.SourceID;
        current.CatID = qint16(folder.CatID);
        current.NewsServerID = folder.NewsServerID;
        current.FolderType = folder.FolderType;
        current.SearchEngineView = folder.SearchEngineView;
    }
    PopulateLVFiles();
    // Counts the rows of the list, so it follows the fill.
    TotalFiles();
    QApplication::restoreOverrideCursor();
}

// The root and the project nodes, known by their tag, show an open folder while expanded and a
// closed one otherwise. The other nodes keep the images they were made with.
void frmProjects::IDT_Projects_Expand(QTreeWidgetItem* node) {
    if (node->text(0) == QLatin1String("Projects") ||
        !node->data(0, TagRole).toString().isEmpty()) {
        node->setData(0, ImageRole, QStringLiteral("zlkSelected"));
        ApplyImages(node);
    }
}

void frmProjects::IDT_Projects_Collapse(QTreeWidgetItem* node) {
    if (node->text(0) == QLatin1String("Projects") ||
        !node->data(0, TagRole).toString().isEmpty()) {
        node->setData(0, ImageRole, QStringLiteral("zlkNormal"));
        ApplyImages(node);
    }
}

void frmProjects::IDT_Projects_MouseDown(Qt::MouseButton button) {
    if (button != Qt::RightButton) {
        return;
    }
    IBrowserHost* host = BrowserHost();
    if (!host) {
        return;
    }
    // The commands that mark all articles read or unread, and their separator, appear only for a
    // newsgroup. The event filter has already made the row under the pointer current, so
    // CurrentProject matches it.
    const bool newsgroup = CurrentProject().SourceType == SourceNewsgroup;
    for (const char* name :
         {"MI_Mouse_Menu_All_Rread", "MI_Mouse_Menu_All_Unread", "mi_project_mouse_sep"}) {
        if (QAction* item = host->Item(QString::fromLatin1(name))) {
            item->setVisible(newsgroup);
        }
    }
    host->PopupMenu(QStringLiteral("MI_Projects_Mouse_Menu"));
}

// Opens nothing yet: the delay starts afresh, and an opening put off for an earlier row is
// dropped.
void frmProjects::IDLV_Files_ItemClick() {
    OpenDeferred_ = false;
    LoadTimer->stop();
    LoadTimer->start();
}

// Notes the pressed button for LoadTimer_Timer, and for a right press shows the menu that fits the
// source type. The second name passed to PopupMenu is that menu's open command.
void frmProjects::IDLV_Files_MouseDown(Qt::MouseButton button) {
    ListButtonDown_ = true;
    if (button != Qt::RightButton) {
        return;
    }
    IBrowserHost* host = BrowserHost();
    if (!host) {
        return;
    }
    switch (CurrentProject().SourceType) {
    case SourceWebsite:
        host->PopupMenu(QStringLiteral("mnu_web"), QStringLiteral("mnu_web_open"));
        break;
    case SourceNewsgroup:
        host->PopupMenu(QStringLiteral("mnu_news"), QStringLiteral("mnu_newsreader_open"));
        break;
    case SourceWebSearch:
        host->PopupMenu(QStringLiteral("mnu_search"), QStringLiteral("mnu_search_open"));
        break;
    default:
        break;
    }
}

// If the delay ran out while the button was held, the opening was put off; the release starts a
// full new delay for it.
void frmProjects::IDLV_Files_MouseUp() {
    ListButtonDown_ = false;
    if (OpenDeferred_) {
        OpenDeferred_ = false;
        LoadTimer->stop();
        LoadTimer->start();
    }
}

void frmProjects::IDLV_Files_ColumnClick(int column) {
    // Every click sorts ascending by the column's text, and sorting stays on.
    sortColumn_ = column;
    IDLV_FilesView->header()->setSortIndicatorShown(true);
    IDLV_FilesView->header()->setSortIndicator(column, Qt::AscendingOrder);
    ResortList();
}

// sortColumn_ is negative until a column heading is clicked, and until then the list keeps the
// order in which it was filled.
void frmProjects::ResortList() {
    if (sortColumn_ >= 0) {
        IDLV_FilesView->sortItems(sortColumn_, Qt::AscendingOrder);
    }
}

// A viewer opening while the button is still down would interrupt a drag or a selection in
// progress, so the opening waits for IDLV_Files_MouseUp.
void frmProjects::LoadTimer_Timer() {
    LoadTimer->stop();
    if (ListButtonDown_) {
        OpenDeferred_ = true;
        return;
    }
    ShowViewer();
}

// Opens the viewer for the current row, chosen by the source type in CurrentProject. The row's key
// is a file path for websites and searches and "A" plus the article index for newsgroups.
void frmProjects::ShowViewer() {
    QString key;
    QTreeWidgetItem* item = IDLV_FilesView->currentItem();
    // The current row can be deselected, for example with Ctrl held. Then the first selected row
    // counts, and with none selected the key stays empty.
    if (!item || !item->isSelected()) {
        const QList<QTreeWidgetItem*> selected = IDLV_FilesView->selectedItems();
        item = selected.isEmpty() ? nullptr : selected.first();
    }
    if (item) {
        key = item->data(0, KeyRole).toString();
    }
    switch (CurrentProject().SourceType) {
    case SourceWebsite:
    case SourceWebSearch:
        if (IPageViewer* viewer = PageViewer()) {
            // With no row the viewer is still called, with an empty key and an empty address.
            viewer->ShowPage(key, key.isEmpty() ? QUrl() : QUrl::fromLocalFile(key));
        }
        break;
    case SourceNewsgroup:
        if (IArticleViewer* viewer = ArticleViewer()) {
            // "A125" gives index 125. Without a valid key the viewer is shown and its article
            // counter is not touched.
            if (key.startsWith(QLatin1Char('A'))) {
                bool ok = false;
                const qint32 index = key.mid(1).toInt(&ok);
                if (ok) {
                    viewer->SetArticleCounter(index);
                }
            }
            viewer->Show();
        }
        break;
    default:
        break;
    }
}

void frmProjects::New_Project(const QString& title) {
    // One editor at a time: a second opening command brings the open one to
    // the front and makes no project.
    if (IProjectEditor* editor = ProjectEditor(); editor && editor->RaiseOpen()) {
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    const QString date = now.date().toString(Qt::ISODate);
    const QString time = now.time().toString(QStringLiteral("HH:mm:ss"));
    // Of the four limits only the size of one file is on, at 500 KB.
    QSqlQuery q = Catalogue::Query();
    if (!Catalogue::Exec(
            q,
            QStringLiteral(
                "INSERT INTO Projects (Title, LastUpdatedDate, LastUpdatedTime, WebElapsedTime, "
                "NewsElapsedTime, SearchElapsedTime, Status, Limit_Files, Limit_HTML, "
                "Limit_FileSize, Limit_TotalFiles, Limit_Files_Checked, Limit_HTML_Checked, "
                "Limit_FileSize_Checked, Limit_TotalFiles_Checked, Search_From_Checked, "
                "Search_Subject_Checked, Search_Article_Checked, StartDate, StartTime) "
                "VALUES (?, ?, ?, 0, 0, 0, ?, 1, 1, 500, 1, 0, 0, 1, 0, 0, 0, 0, ?, ?)"),
            {title, date, time, QStringLiteral("New Project"), date, time})) {
        return;
    }
    // Read at once, because the next statement runs on the same query object.
    const qint32 projectId = q.lastInsertId().toInt();
    // A new project starts with every known file type selected, copied in the order of the
    // FileType table.
    Catalogue::Exec(q,
                    QStringLiteral("INSERT INTO SelectedFileTypes (ProjectID, FileTypeID) "
                                   "SELECT ?, FileTypeID FROM FileType ORDER BY rowid"),
                    {projectId});
    q = QSqlQuery();

    // Filled with the same -1 values as in PopulateProjectTree, so the project has the same
    // identity after the next rebuild and stays selected. AddFolder puts it at its sorted place
    // below the root.
    CFolderInfo folder;
    folder.FolderType = FolderProject;
    folder.Title = title;
    folder.ProjectID = projectId;
    folder.SourceType = -1;
    folder.SourceID = folder.NewsServerID = folder.CatID = -1;
    if (QTreeWidgetItem* node = Node(AddFolder(folder))) {
        selecting_ = true;
        IDT_Projects->setCurrentItem(node);
        selecting_ = false;
        IDT_Projects_NodeClick(node);
    }
    QCoreApplication::processEvents();
    if (IProjectEditor* editor = ProjectEditor()) {
        editor->ClearRunNow();
        editor->ShowModeless();
    }
}

// Rebuilds the header from the fixed text each time, giving for example that text followed by "
// (12 files)".
void frmProjects::TotalFiles() {
    IDP_FolderContents->setText(headerBase_ + QStringLiteral(" (") +
                                QString::number(IDLV_FilesView->topLevelItemCount()) +
                                QStringLiteral(" files)"));
}

// The number in the header does not follow by itself; it changes with the next call of TotalFiles.
void frmProjects::DeleteItemFromLV(const QString& key) {
    RemoveItem(key);
}

// ---------------------------------------------------------------------------
// The file list's items.

int frmProjects::Count() const {
    return IDLV_FilesView->topLevelItemCount();
}

QString frmProjects::ItemKey(int index) const {
    // Positions count from 1. Position 0 and positions past the end find no item and give an empty
    // key.
    const QTreeWidgetItem* item = IDLV_FilesView->topLevelItem(index - 1);
    return (index >= 1 && item) ? item->data(0, KeyRole).toString() : QString();
}

QTreeWidgetItem* frmProjects::ListItem(const QString& key) const {
    return listByKey_.value(key);
}

// Puts a row in at a position counted from 1 and indexes it by key. It does not look for
// duplicates; callers check listByKey_ first, since a second row with the same key would replace
// the first in the index.
void frmProjects::AddListItem(int position, const QString& key, const QString& text,
                              const QStringList& subItems) {
    auto* item = new QTreeWidgetItem(QStringList{text} + subItems);
    item->setData(0, KeyRole, key);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren);
    const int count = IDLV_FilesView->topLevelItemCount();
    // With 4 rows, position 4 means index 3, before the last row, and position 5 is past the count
    // and appends.
    if (position == AtEnd || position > count) {
        IDLV_FilesView->addTopLevelItem(item);
    } else {
        IDLV_FilesView->insertTopLevelItem(std::max(0, position - 1), item);
    }
    listByKey_.insert(key, item);
}

// Adds a single row to a list that is already filled. False means the key is there already and
// nothing was added. Once the user has sorted by a column, the position passed in is ignored and
// the sorted place is used.
bool frmProjects::AddItem(int position, const QString& key, const QString& text,
                          const QStringList& subItems) {
    if (listByKey_.contains(key)) {
        return false;
    }
    if (sortColumn_ < 0) {
        AddListItem(position, key, text, subItems);
        return true;
    }
    // A sorted list takes the item at its place, after the items it equals,
    // where a sort of the whole list would put it (by the column's text as it
    // stands, letter case included), instead of sorting every row again.
    const QStringList cells = QStringList{text} + subItems;
    // A column that these cells lack reads as empty text and does not fail.
    const QString value = cells.value(sortColumn_);
    const int count = IDLV_FilesView->topLevelItemCount();
    int low = 0;
    int high = count;
    // Looks for the first row that sorts after the new text. With "a", "b", "b", "c" and a new
    // "b", middle is 2 and low becomes 3, then "c" sets high to 3. The result 3 is passed on as
    // position 4, behind both equal rows.
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (value.compare(IDLV_FilesView->topLevelItem(middle)->text(sortColumn_)) < 0) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    AddListItem(low == count ? AtEnd : low + 1, key, text, subItems);
    return true;
}

// The entry leaves the index before the item is deleted, and deleting an item also takes it out of
// the list. An unknown key gives null, and deleting null does nothing.
void frmProjects::RemoveItem(const QString& key) {
    QTreeWidgetItem* item = listByKey_.take(key);
    delete item;
}

// Refills the list for the folder in CurrentProject: it sets the columns for the folder type,
// reads the rows and applies the chosen sorting. Rows go in through AddListItem, unsorted, so that
// a long list is sorted once at the end and not placed row by row.
void frmProjects::PopulateLVFiles() {
    QTreeWidget* list = IDLV_FilesView;
    list->clear();
    // The items are gone after clear(), so the index of pointers to them has to be emptied with
    // it.
    listByKey_.clear();

    const NetProject& s = CurrentProject();
    const qint32 catId = s.CatID;
    const bool webPageCategory = catId >= 0 && IsWebPageCategory(GetCategoryName(catId));
    const double w = PixelsToTwipsX(list->width(), this);
    // Widths are worked out in twips and never go below 0. A list 8000 twips wide gives Title and
    // URL 3680 each and Attachment 2400; below 5600 the Attachment column gets 0.
    auto px = [this](double twips) { return std::max(0, TwipsToPixelsX(twips, this)); };

    QList<QPair<QString, int>> columns;
    if (s.FolderType == FolderProject) {
        columns = {{QString(), px(w - 280)}};
    } else if (s.FolderType == FolderWebsite || s.FolderType == FolderSearchQuery ||
               s.FolderType == FolderSearchView || webPageCategory) {
        columns = {{QStringLiteral("Title"), px(w / 2 - 320)},
                   {QStringLiteral("URL"), px(w / 2 - 320)}};
    } else if (s.FolderType == FolderNewsgroup) {
        columns = {{QStringLiteral("Subject"), px(4000)},
                   {QStringLiteral("Size"), px(800)},
                   {QStringLiteral("Date"), px(800)},
                   {QStringLiteral("Attachment"), px(w - 4000 - 800 - 800)}};
    } else if (catId >= 0) {
        columns = {{QStringLiteral("Filename"), px(w - 1925)},
                   {QStringLiteral("Filesize"), px(1100)}};
    }
    QStringList headings;
    for (const auto& c : columns) {
        headings << c.first;
    }
    // A folder type without columns still gets one with an empty heading, so the headings of the
    // previous folder do not stay.
    list->setColumnCount(std::max<int>(1, int(columns.size())));
    list->setHeaderLabels(headings.isEmpty() ? QStringList{QString()} : headings);
    list->header()->setVisible(true);
    for (int i = 0; i < columns.size(); ++i) {
        list->header()->resizeSection(i, columns.at(i).second);
        list->headerItem()->setTextAlignment(i, Qt::AlignLeft | Qt::AlignVCenter);
    }

    QSqlQuery q = Catalogue::Query();
    // A project folder falls to the default case and lists no rows.
    switch (s.FolderType) {
    case FolderWebsite:
    case FolderFileCategory: {
        QString sql =
            QStringLiteral("SELECT r.FullPathname, r.Title, r.URL, r.FileLength, r.FirstFile "
                           "FROM RetrievedWebFiles r "
                           "LEFT JOIN FileType t ON r.FileType = t.FileType "
                           "LEFT JOIN FileTypeCategories c ON t.CatID = c.CatID "
                           "WHERE r.ProjectID = ? AND r.SourceType = ? AND r.SourceID = ?");
        QVariantList values = {s.ProjectID, s.SourceType, s.SourceID};
        // "Other" takes the files whose category row is missing, as the tree does. A number above
        // 0 takes that category. With neither, no condition is added and the list holds every file
        // of the source.
        if (catId == OtherCategoryID) {
            sql += QStringLiteral(" AND c.CatID IS NULL");
        } else if (catId > 0) {
            sql += QStringLiteral(" AND c.CatID = ?");
            values << catId;
        }
        sql += QStringLiteral(" ORDER BY r.rowid");
        if (!Catalogue::Exec(q, sql, values)) {
            break;
        }
        // Decides between title and address or file name and size; the cells have to match the
        // headings set above.
        const bool titleForm = catId == NotApplicableId || webPageCategory;
        while (q.next()) {
            const QString key = TextOf(q.value(0));
            // The path is the row's key, so a file recorded twice is listed once, with the values
            // of its earliest record.
            if (listByKey_.contains(key)) {
                continue;
            }
            if (titleForm) {
                // A file marked as first goes to the top, above the rows already there; the others
                // follow in the order they were recorded.
                AddListItem(CatalogueValue::Bool(q.value(4)) ? 1 : AtEnd, key, TextOf(q.value(1)),
                            {TextOf(q.value(2))});
            } else {
                AddListItem(
                    AtEnd, key, FileNameOf(key),
                    {q.value(3).isNull() ? QString() : FormatListNumber(q.value(3).toLongLong())});
            }
        }
        break;
    }
    case FolderNewsgroup:
        if (!Catalogue::Exec(q,
                             QStringLiteral("SELECT h.Subject, h.ArticleSize, h.\"Date\", "
                                            "ra.ArticleIndex, a.AttachmentFileName "
                                            "FROM RetrievedArticles ra "
                                            "INNER JOIN GroupHeaders h ON h.MessageID = "
                                            "ra.MessageID "
                                            "INNER JOIN Articles a ON a.\"Index\" = "
                                            "ra.ArticleIndex "
                                            "WHERE ra.ProjectID = ? AND ra.NewsServerID = ? "
                                            "AND ra.NewsgroupID = ? ORDER BY ra.rowid, h.rowid"),
                             {s.ProjectID, s.NewsServerID, s.SourceID})) {
            break;
        }
        while (q.next()) {
            // The index of the article is the key that ShowViewer takes apart again. A message
            // with several header rows comes back several times from the join, and only the first
            // is listed.
            const QString key = QStringLiteral("A") + QString::number(q.value(3).toLongLong());
            if (listByKey_.contains(key)) {
                continue;
            }
            AddListItem(
                AtEnd, key, UseNetModule::DecodeHeaderWords(TextOf(q.value(0))),
                {q.value(1).isNull() ? QString() : FormatListNumber(q.value(1).toLongLong()),
                 TextOf(q.value(2)), TextOf(q.value(4))});
        }
        break;
    case FolderSearchView: {
        QString column;
        if (s.SearchEngineView == SearchViewResultPages) {
            column = QStringLiteral("FileName");
        } else if (s.SearchEngineView == SearchViewSummaryPages) {
            column = QStringLiteral("SummaryFileName");
        } else {
            break;
        }
        // The column name is one of two literals above.
        if (!Catalogue::Exec(q,
                             QStringLiteral("SELECT Title, URL, %1 FROM SearchEngineResults "
                                            "WHERE ProjectID = ? AND QueryID = ? AND %1 IS NOT "
                                            "NULL ORDER BY SearchEnginesFound")
                                 .arg(column),
                             {s.ProjectID, s.SourceID})) {
            break;
        }
        while (q.next()) {
            const QString key = TextOf(q.value(2));
            if (listByKey_.contains(key)) {
                continue;
            }
            // Each row goes in above the one before, which turns the ascending order of the query
            // round: results found by 1, 2 and 5 engines are shown as 5, 2, 1.
            AddListItem(1, key, TextOf(q.value(0)), {TextOf(q.value(1))});
        }
        break;
    }
    default:
        break;
    }
    // A sort column chosen earlier stays in force for the next folder and then overrides the order
    // of filling.
    ResortList();
}

// ---------------------------------------------------------------------------
// Events.

void frmProjects::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Form_Load();
    // Where no window manager reports the activation (a test, an MDI area
    // that is not active yet) the first activation comes from here.
    QTimer::singleShot(0, this, &frmProjects::Form_Activate);
}

// The activation change arrives when the window gains and when it loses activation; only the gain
// counts.
void frmProjects::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        Form_Activate();
    }
}

// Reached when no filtered control had the key, for example with the focus on the window itself.
// 27 is the character code of Esc.
void frmProjects::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Form_KeyPress(27);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The settings are saved while the window still stands at its final size and place. The destructor
// calls Form_Unload again later, without effect.
void frmProjects::closeEvent(QCloseEvent* event) {
    Form_Unload();
    event->accept();
    // Released once the close has returned.
    DeleteFormLater(this);
}

bool frmProjects::eventFilter(QObject* watched, QEvent* event) {
    // The window sees keys before its controls, so Esc closes it from any of them.
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        Form_KeyPress(27);
        return true;
    }
    if (watched == IDT_Projects->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::RightButton) {
                // The row under the pointer becomes the selection, as a click
                // makes it, so the menu acts on the row it was opened on; a
                // press beside the rows leaves the selection as it is.
                QTreeWidgetItem* node = IDT_Projects->itemAt(mouse->position().toPoint());
                if (node && node != IDT_Projects->currentItem()) {
                    // Selected quietly and then clicked by a direct call, so CurrentProject is set
                    // before the menu is built from it.
                    selecting_ = true;
                    IDT_Projects->setCurrentItem(node);
                    selecting_ = false;
                    IDT_Projects_NodeClick(node);
                }
                IDT_Projects_MouseDown(Qt::RightButton);
                return true;
            }
            // Set until the release, so that the selection change made by the press itself does
            // not count as a move with the keys and fill the list a second time.
            treeButtonDown_ = true;
            IDT_Projects_MouseDown(mouse->button());
        } else if (event->type() == QEvent::MouseButtonRelease && !treeReleaseForwarded_) {
            // The tree takes the release first: a press and release on one
            // row is its click. A press dragged onto another row, or released
            // beside the tree, leaves another row selected without a click;
            // the list and the commands then follow that row as well.
            treeReleaseForwarded_ = true;
            // The event sent here comes through this filter again; treeReleaseForwarded_ lets that
            // pass on to the tree. The release is then reported as handled, since the tree must
            // not get it twice.
            QCoreApplication::sendEvent(watched, event);
            treeReleaseForwarded_ = false;
            treeButtonDown_ = false;
            QTreeWidgetItem* current = IDT_Projects->currentItem();
            // After a real click NodeClick has already stored this key, so the two are equal and
            // nothing more happens.
            if (current && current->data(0, KeyRole).toString() != shownNodeKey_) {
                IDT_Projects_NodeClick(current);
            }
            return true;
        }
    }
    if (watched == IDLV_FilesView->viewport() && !listPressForwarded_) {
        if (event->type() == QEvent::MouseButtonPress) {
            // Noted before the list sees the press, because its itemPressed handler reads this to
            // open viewers for the left button only.
            listPressButton_ = static_cast<QMouseEvent*>(event)->button();
            if (listPressButton_ == Qt::RightButton) {
                // The list takes the press first: the row under the pointer
                // becomes the selection (a row of a larger selection keeps
                // it), so the menu's commands act on what was right-clicked.
                listPressForwarded_ = true;
                QCoreApplication::sendEvent(watched, event);
                listPressForwarded_ = false;
                // Runs after the list has dealt with the press, so the menu opens on the new
                // selection.
                IDLV_Files_MouseDown(Qt::RightButton);
                return true;
            }
            IDLV_Files_MouseDown(listPressButton_);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            IDLV_Files_MouseUp();
        }
    }
    return QWidget::eventFilter(watched, event);
}
