#pragma once
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "BrowserHost.h"
#include "CProjectTree.h"
#include "ProjectsWindowLink.h"

class QLabel;
class QPushButton;
class QSplitter;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

// The projects window: a child window of the main window with the projects
// tree on the left (every project with its websites, newsgroups and queries,
// a folder per file-type category and the two views of each query) and, on
// the right, what the selected folder holds. One program-wide instance, made
// on first use and released when it closes; while it is open the recorder
// reaches it through ProjectsWindow().
class frmProjects final : public QWidget,
                          public IProjectsWindow,
                          public IProjectsFileList,
                          public IProjectsTree {
    Q_OBJECT
public:
    // Item data roles of the tree's nodes and the list's items.
    static constexpr int KeyRole = Qt::UserRole;          // node key / FileListKey
    static constexpr int SortedRole = Qt::UserRole + 1;   // node: children kept in text order
    static constexpr int ImageRole = Qt::UserRole + 2;    // node: image name (zlkNormal, ...)
    static constexpr int SelImageRole = Qt::UserRole + 3; // node: selected image name, if any
    static constexpr int TagRole = Qt::UserRole + 4;      // node: "ZELKPROJECT" for projects

    static constexpr int kLoadTimerMs = 250;
    static inline const QString kHeaderBase = QStringLiteral(" Folder Contents");

    explicit frmProjects(QWidget* parent = nullptr);
    ~frmProjects() override;

    // The open instance, or nullptr.
    static frmProjects* Loaded();
    // Makes the instance when there is none, shows it in the main window's
    // child-window area and gives it the focus.
    static frmProjects* ShowInstance();

    // Tree.
    void PopulateProjectTree();
    void RebuildProjecttree();
    void Timer1_Timer();
    // Asks for a rebuild after the current event; requests before it runs
    // give one rebuild.
    void RequestRebuild() override;
    // What the project editor asks of the tree.
    void RebuildTreeNow() override { Timer1_Timer(); }
    void ExpandSelectedNode() override;
    bool SelectProjectForRun(qint32 projectId, bool resultPages) override;
    QString IsFolderPresent(qint32 ProjectID, qint32 SourceType, qint32 SourceID,
                            qint32 NewsServerID, qint32 CatID) override;
    QString AddFolder(const CFolderInfo& folder) override;
    void IDB_Expand_Click();
    CProjectTree& ProjectTreeItems() { return *ProjectTreeItems_; }
    // The node under a key; nullptr when the key has none.
    QTreeWidgetItem* Node(const QString& key) const;
    // Every node in the order the nodes were added (node 1 first).
    const QList<QTreeWidgetItem*>& Nodes() const { return nodes_; }
    // Sets a node's sort flag: its children, also later ones, stand in
    // alphabetical order of their texts.
    void SetNodeSorted(QTreeWidgetItem* node, bool sorted);

    // Window.
    void Form_Load();
    void Form_Activate();
    void Form_Unload();
    void Form_KeyPress(int keyAscii);
    void IDT_Projects_NodeClick(QTreeWidgetItem* node);
    void IDT_Projects_Expand(QTreeWidgetItem* node);
    void IDT_Projects_Collapse(QTreeWidgetItem* node);
    void IDT_Projects_MouseDown(Qt::MouseButton button);
    void IDLV_Files_ItemClick();
    void IDLV_Files_MouseDown(Qt::MouseButton button);
    void IDLV_Files_MouseUp();
    void IDLV_Files_ColumnClick(int column);
    void LoadTimer_Timer();
    void ShowViewer();
    void TotalFiles() override;
    void DeleteItemFromLV(const QString& key) override;
    void PopulateLVFiles();
    IProjectsFileList& IDLV_Files() override { return *this; }
    // Adds a project with the default settings and every known file type,
    // selects it and opens the project editor on it without waiting.
    void New_Project(const QString& title);

    // The file list.
    int Count() const override;
    QString ItemKey(int index) const override;
    bool IsListed(const QString& key) const override { return listByKey_.contains(key); }
    bool AddItem(int position, const QString& key, const QString& text,
                 const QStringList& subItems) override;
    void RemoveItem(const QString& key) override;
    // The list's item under a key; nullptr when none.
    QTreeWidgetItem* ListItem(const QString& key) const;

    bool ListButtonDown() const { return ListButtonDown_; }
    bool OpenDeferred() const { return OpenDeferred_; }

    // Controls.
    QSplitter* SSSplitter1 = nullptr;
    QWidget* IDP_Projects = nullptr;
    QPushButton* IDB_Expand = nullptr;
    QTreeWidget* IDT_Projects = nullptr;
    QLabel* IDP_FolderContents = nullptr;
    QTreeWidget* IDLV_FilesView = nullptr; // objectName "IDLV_Files"
    QTimer* LoadTimer = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Identity {
        qint32 ProjectID = 0;
        qint32 SourceType = 0;
        qint32 SourceID = 0;
        qint32 NewsServerID = 0;
        qint32 CatID = 0;
        bool operator==(const Identity&) const = default;
    };
    static Identity IdentityOf(const CFolderInfo& folder);
    friend size_t qHash(const Identity& id, size_t seed);

    QString DrawNodeKey();
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const QString& key, const QString& text,
                             const QString& image, const QString& selectedImage);
    void ApplyImages(QTreeWidgetItem* node);
    void ResetTree();
    bool FolderOf(const QString& key, CFolderInfo* folder);
    void SetPropertiesItemsEnabled(bool enabled);
    void AddListItem(int position, const QString& key, const QString& text,
                     const QStringList& subItems);
    void ResortList();
    void CloseWindow();

    std::unique_ptr<CProjectTree> ProjectTreeItems_;
    QList<QTreeWidgetItem*> nodes_;
    QHash<QString, QTreeWidgetItem*> nodeByKey_;
    // First registered folder of each identity, project, source and query:
    // the lookups and AddFolder's parent choice take the first match.
    QHash<Identity, QString> firstByIdentity_;
    QHash<qint32, QString> projectFolder_;
    QHash<Identity, QString> sourceFolder_; // ProjectID, SourceType, SourceID only
    QHash<QPair<qint32, qint32>, QString> queryFolder_;

    QHash<QString, QTreeWidgetItem*> listByKey_;
    int sortColumn_ = -1;

    QString headerBase_;
    bool ListButtonDown_ = false;
    bool OpenDeferred_ = false;
    bool loaded_ = false;
    bool activated_ = false;
    bool unloaded_ = false;
    bool selecting_ = false;
    bool treeButtonDown_ = false;
    bool treeReleaseForwarded_ = false; // a release handed to the tree first
    // The key of the node the last node click handled.
    QString shownNodeKey_;
    Qt::MouseButton listPressButton_ = Qt::NoButton;
    bool listPressForwarded_ = false; // a right press handed to the list first
};

// Whether a category name is the web-page category ("WebPages" in any case),
// whose files are listed by title and address.
bool IsWebPageCategory(const QString& categoryName);
