/*
 * Runs the editor page on which a project's file types and its names to include or exclude are
 * chosen, and moves those choices between the widgets and the catalogue database. The type tree
 * keeps its state in item data: a key whose first letter gives the level, the extension and a
 * chosen flag. Both name lists share one helper class, which switches between adding an entry and
 * rewriting the current one. Populating appends to the widgets, so it belongs once on a fresh
 * page. Saving deletes the project's rows and writes back what the widgets hold, so it must come
 * after populating or the stored choices are lost.
 */
#include "FilesPage.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeDatabase>
#include <QPainter>
#include <QPushButton>
#include <QSqlQuery>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "BrowserHost.h"
#include "Catalogue.h"
#include "PageControls.h"

namespace {

using PageControls::PageButton;

// The desktop's icon for files of an extension; no file is made for it.
QIcon TypeIcon(const QString& extension, const QWidget* widget) {
    static QMimeDatabase mime;
    // MatchExtension goes by the name alone and reads no content. For "png" the name looked up is
    // "file.png".
    const QMimeType type =
        mime.mimeTypeForFile(QStringLiteral("file.") + extension, QMimeDatabase::MatchExtension);
    // fromTheme gives a null icon when the theme lacks the name, so the search goes from the exact
    // type to its generic family and ends at the style's plain file icon.
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull()) {
        icon = QIcon::fromTheme(type.genericIconName());
    }
    if (icon.isNull()) {
        icon = widget->style()->standardIcon(QStyle::SP_FileIcon);
    }
    return icon;
}

// The same icon with a slash across it: a type that is not retrieved.
QIcon Slashed(const QIcon& icon) {
    // An icon can yield a null pixmap, which a painter cannot draw on. A transparent 16 by 16 one
    // takes its place, so the mark still shows.
    QPixmap pixmap = icon.pixmap(16, 16);
    if (pixmap.isNull()) {
        pixmap = QPixmap(16, 16);
        pixmap.fill(Qt::transparent);
    }
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(200, 0, 0), 2);
    p.setPen(pen);
    // The pen is 2 wide and reaches 1 beyond the outline, so the ring covers 0.5 to 15.5 and stays
    // inside the 16 pixels.
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.drawLine(QPointF(4, 4), QPointF(12, 12));
    return QIcon(pixmap);
}

QIcon CategoryIcon(const QString& name, const QWidget* widget) {
    static const QHash<QString, QString> themed{
        {QStringLiteral("WebPages"), QStringLiteral("text-html")},
        {QStringLiteral("Images"), QStringLiteral("image-x-generic")},
        {QStringLiteral("Audio"), QStringLiteral("audio-x-generic")},
        {QStringLiteral("Video"), QStringLiteral("video-x-generic")},
        {QStringLiteral("Applications"), QStringLiteral("application-x-executable")},
        {QStringLiteral("Text"), QStringLiteral("text-x-generic")},
    };
    // The match is exact and case-sensitive. A category outside the table gives an empty name and
    // gets the folder icon.
    const QString themeName = themed.value(name);
    const QIcon fallback = widget->style()->standardIcon(QStyle::SP_DirIcon);
    return themeName.isEmpty() ? QIcon::fromTheme(QStringLiteral("folder"), fallback)
                               : QIcon::fromTheme(themeName, fallback);
}

} // namespace

// ---------------------------------------------------------------------------
// The name lists.

FileNameList::FileNameList(QLineEdit* b, QListWidget* l, QPushButton* newButton,
                           QPushButton* updateButton, QPushButton* remove, QObject* parent)
    : QObject(parent), box(b), list(l), removeButton(remove) {
    list->setSortingEnabled(true);
    // The filter gives the box its Enter key and its select-on-focus behaviour, see eventFilter.
    box->installEventFilter(this);
    connect(newButton, &QPushButton::clicked, this, &FileNameList::New_Click);
    connect(updateButton, &QPushButton::clicked, this, &FileNameList::Update_Click);
    connect(removeButton, &QPushButton::clicked, this, &FileNameList::Remove_Click);
    // Covers moves by keyboard and from code. The item is null when the list loses its current
    // entry, and then the box stays as it is.
    connect(list, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item) {
            List_Click();
        }
    });
    // Clicking the entry that is already current changes nothing in the list and emits no
    // currentItemChanged. This connection still loads it, for example after New has emptied the
    // box.
    connect(list, &QListWidget::itemClicked, this, [this] { List_Click(); });
}

// The table name is joined into the SQL because a placeholder can stand for a value but not for a
// table. It must therefore be a fixed name from the code, as it is in the callers below; the
// project ID is bound.
void FileNameList::Populate(const QString& table, int projectId) {
    QSqlQuery q(Catalogue::Db());
    if (!Catalogue::Exec(q,
                         QStringLiteral("SELECT FileName FROM ") + table +
                             QStringLiteral(" WHERE ProjectID = ?"),
                         {projectId})) {
        return;
    }
    // With signals blocked, filling the list cannot trigger List_Click, which would overwrite the
    // box, take the focus and enable Remove.
    const QSignalBlocker quiet(list);
    while (q.next()) {
        if (!q.value(0).isNull()) {
            list->addItem(q.value(0).toString());
        }
    }
    list->setCurrentRow(-1);
}

// Replaces the project's whole set: old rows go first, then one row is inserted per entry. An
// empty list leaves just the deletion.
void FileNameList::Save(const QString& table, int projectId) {
    QSqlQuery q(Catalogue::Db());
    Catalogue::Exec(q,
                    QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE ProjectID = ?"),
                    {projectId});
    for (const QString& name : Entries()) {
        Catalogue::Exec(q,
                        QStringLiteral("INSERT INTO ") + table +
                            QStringLiteral(" (ProjectID, FileName) VALUES (?, ?)"),
                        {projectId, name});
    }
}

// Returns the texts in display order. Duplicates stay in, since nothing here compares entries.
QStringList FileNameList::Entries() const {
    QStringList entries;
    for (int i = 0; i < list->count(); ++i) {
        entries << list->item(i)->text();
    }
    return entries;
}

// NewEntry decides what the text does: when set, it becomes a new row; otherwise it replaces the
// text of the current, selected row. With no such row the list stays unchanged. Blank text returns
// early and leaves the mode as it was.
void FileNameList::Update_Click() {
    const QString text = box->text().trimmed();
    if (text.isEmpty()) {
        return;
    }
    if (NewEntry) {
        auto* item = new QListWidgetItem(text);
        list->addItem(item);
        list->setCurrentItem(item);
        // Puts the stored, trimmed text back into the box and enables Remove, which matters for
        // the first entry.
        List_Click();
    } else if (QListWidgetItem* item = list->currentItem(); item && item->isSelected()) {
        // A rewritten entry keeps its place until the page is filled again.
        list->setSortingEnabled(false);
        item->setText(text);
        list->setSortingEnabled(true);
        list->setCurrentItem(item);
    }
    // From here the box belongs to the current entry, so another Enter rewrites that row and does
    // not add a second one.
    NewEntry = false;
}

// Commits the text in the box, then opens an empty box for the next name. With NewEntry set,
// typing "a.zip", pressing New, typing "b.zip" and pressing Enter adds two rows. If an existing
// entry was loaded, its edit is stored first.
void FileNameList::New_Click() {
    if (box->text().trimmed().isEmpty()) {
        return;
    }
    Update_Click();
    // Must follow Update_Click, which clears the flag on its way out.
    NewEntry = true;
    box->clear();
    box->setFocus();
}

void FileNameList::Remove_Click() {
    QListWidgetItem* item = list->currentItem();
    // An entry can be current without being selected, and such an entry is not removed.
    if (!item || !item->isSelected()) {
        return;
    }
    const int row = list->row(item);
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete list->takeItem(row);
    if (list->count() > 0) {
        // Moves to the entry that slid into the gap, or to the new last one. With three entries,
        // removing row 2 leaves two, and min(2, 1) selects row 1; removing row 0 selects row 0
        // again.
        list->setCurrentRow(std::min(row, list->count() - 1));
        // Called directly because setCurrentRow emits nothing if that row is already current.
        List_Click();
    } else {
        removeButton->setEnabled(false);
        // With no entry left to rewrite, the next text has to be a new one.
        NewEntry = true;
        box->clear();
        box->setFocus();
    }
}

void FileNameList::List_Click() {
    QListWidgetItem* item = list->currentItem();
    if (!item) {
        return;
    }
    NewEntry = false;
    removeButton->setEnabled(true);
    // Gaining focus queues a selectAll through eventFilter. It runs after the setText below, so
    // the new text ends up selected and typing replaces it.
    box->setFocus();
    box->setText(item->text());
}

bool FileNameList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == box && event->type() == QEvent::FocusIn) {
        // Queued so that it runs after the focus event and a mouse press that caused it, which
        // would otherwise drop the selection again. The event itself still reaches the box.
        QMetaObject::invokeMethod(box, &QLineEdit::selectAll, Qt::QueuedConnection);
    } else if (watched == box && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            Update_Click();
            // Enter stops here, so it cannot go on to press a default button of the surrounding
            // window.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// The page.

FilesPage::FilesPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FilesPage"));
    auto* typesFrame = new QGroupBox(QStringLiteral("File Categories to Download"), this);
    IDTVW_FileTypes = new QTreeWidget(typesFrame);
    IDTVW_FileTypes->setObjectName(QStringLiteral("IDTVW_FileTypes"));
    IDTVW_FileTypes->setToolTip(QStringLiteral("Selected File Categories"));
    IDTVW_FileTypes->setHeaderHidden(true);
    IDB_FileTypes = PageButton(QStringLiteral("IDB_FileTypes"), QStringLiteral("File Types"),
                               QStringLiteral("Click here to define file categories"), typesFrame);
    auto* typesLayout = new QVBoxLayout(typesFrame);
    typesLayout->addWidget(IDTVW_FileTypes, 1);
    typesLayout->addWidget(IDB_FileTypes, 0, Qt::AlignLeft);

    // Builds one frame with its box, list and three buttons, and stores them through the pointers
    // passed in. Object names come from the prefix: "File" gives IDE_Filename, IDL_Files and
    // IDB_FileNew, while "XFile" gives IDE_XFilename and so on.
    auto makeList = [this](const QString& caption, const QString& prefix, const QString& boxTip,
                           const QString& listTip, const QString& newTip, QLineEdit** box,
                           QListWidget** list, QPushButton** newButton, QPushButton** update,
                           QPushButton** remove) {
        auto* frame = new QGroupBox(caption, this);
        *box = new QLineEdit(frame);
        (*box)->setObjectName(QStringLiteral("IDE_") + prefix + QStringLiteral("name"));
        (*box)->setToolTip(boxTip);
        *list = new QListWidget(frame);
        (*list)->setObjectName(QStringLiteral("IDL_") + prefix + QStringLiteral("s"));
        (*list)->setToolTip(listTip);
        *newButton = PageButton(QStringLiteral("IDB_") + prefix + QStringLiteral("New"),
                                QStringLiteral("New"), newTip, frame);
        *update =
            PageButton(QStringLiteral("IDB_") + prefix + QStringLiteral("Update"),
                       QStringLiteral("Update"), QStringLiteral("Update the current file"), frame);
        *remove = PageButton(QStringLiteral("IDB_") + prefix + QStringLiteral("Remove"),
                             QStringLiteral("Remove"),
                             QStringLiteral("Remove the current file from this project"), frame);
        auto* buttons = new QVBoxLayout;
        buttons->addWidget(*newButton);
        buttons->addWidget(*update);
        buttons->addWidget(*remove);
        buttons->addStretch(1);
        auto* grid = new QGridLayout(frame);
        grid->addWidget(*box, 0, 0);
        grid->addWidget(*list, 1, 0);
        // The button column spans both rows, beside the box and the list.
        grid->addLayout(buttons, 0, 1, 2, 1);
        return frame;
    };
    QWidget* include =
        makeList(QStringLiteral("Files to Include in Download"), QStringLiteral("File"),
                 QStringLiteral("Add a specific filename to include in this project"),
                 QStringLiteral("List of specific files to include in this project"),
                 QStringLiteral("Add a new file to include in this project"), &IDE_Filename,
                 &IDL_Files, &IDB_FileNew, &IDB_FileUpdate, &IDB_FileRemove);
    QWidget* exclude =
        makeList(QStringLiteral("Files to Exclude from Download"), QStringLiteral("XFile"),
                 QStringLiteral("Add a specific filename to exclude from this project"),
                 QStringLiteral("List of specific files to exclude in this project"), QString(),
                 &IDE_XFilename, &IDL_XFiles, &IDB_XFileNew, &IDB_XFileUpdate, &IDB_XFileRemove);
    // Remove for the include list stays off until List_Click loads an entry; the helper switches
    // it from then on.
    IDB_FileRemove->setEnabled(false);
    // The helpers take the finished widgets, so makeList has to run first. The page is their
    // parent and deletes them.
    Include = new FileNameList(IDE_Filename, IDL_Files, IDB_FileNew, IDB_FileUpdate, IDB_FileRemove,
                               this);
    Exclude = new FileNameList(IDE_XFilename, IDL_XFiles, IDB_XFileNew, IDB_XFileUpdate,
                               IDB_XFileRemove, this);

    auto* lists = new QVBoxLayout;
    lists->addWidget(include);
    lists->addWidget(exclude);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(typesFrame, 1);
    layout->addLayout(lists, 1);

    // The lambda drops the column that the signal also carries.
    connect(IDTVW_FileTypes, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* node) { IDTVW_FileTypes_NodeClick(node); });
    connect(IDTVW_FileTypes, &QTreeWidget::itemExpanded, this, &FilesPage::IDTVW_FileTypes_Expand);
    connect(IDTVW_FileTypes, &QTreeWidget::itemCollapsed, this,
            &FilesPage::IDTVW_FileTypes_Collapse);
    connect(IDB_FileTypes, &QPushButton::clicked, this, &FilesPage::IDB_FileTypes_Click);
}

// Sets the flag and the icon together so that they cannot disagree. ExtensionRole must already be
// filled, because the icon is derived from it.
void FilesPage::SetChosen(QTreeWidgetItem* node, bool chosen) {
    node->setData(0, ChosenRole, chosen);
    const QIcon icon = TypeIcon(node->data(0, ExtensionRole).toString(), this);
    node->setIcon(0, chosen ? icon : Slashed(icon));
}

// Searches the types of each category for the key, so ID 7 is found as "C7". Returns null if the
// tree is empty or holds no such type.
QTreeWidgetItem* FilesPage::TypeNode(int fileTypeId) const {
    const QString key = QStringLiteral("C") + QString::number(fileTypeId);
    QTreeWidgetItem* root = IDTVW_FileTypes->topLevelItem(0);
    for (int c = 0; root && c < root->childCount(); ++c) {
        QTreeWidgetItem* category = root->child(c);
        for (int t = 0; t < category->childCount(); ++t) {
            if (category->child(t)->data(0, KeyRole).toString() == key) {
                return category->child(t);
            }
        }
    }
    return nullptr;
}

// Builds the tree in three passes that depend on each other: categories, then the types below
// them, then the project's selection on those types. Keys are "A" for the root, "B" plus the
// category ID and "C" plus the type ID; the click, expand and save code relies on these letters.
void FilesPage::Populate_File_Types(int projectId) {
    auto* root = new QTreeWidgetItem(IDTVW_FileTypes);
    root->setData(0, KeyRole, QStringLiteral("A"));
    root->setText(0, QStringLiteral("File Categories"));
    root->setIcon(0, QIcon::fromTheme(QStringLiteral("folder-open"),
                                      style()->standardIcon(QStyle::SP_DirOpenIcon)));
    // Maps category IDs to their nodes so that the second pass finds each parent without searching
    // the tree.
    QHash<qlonglong, QTreeWidgetItem*> categories;
    QSqlQuery q(Catalogue::Db());
    if (Catalogue::Exec(q, QStringLiteral("SELECT CatID, Category FROM FileTypeCategories "
                                          "ORDER BY CatID"))) {
        while (q.next()) {
            auto* node = new QTreeWidgetItem(root);
            node->setData(0, KeyRole, QStringLiteral("B") + q.value(0).toString());
            node->setText(0, q.value(1).toString());
            node->setIcon(0, CategoryIcon(q.value(1).toString(), this));
            categories.insert(q.value(0).toLongLong(), node);
        }
    }
    // Releases the finished result before the same query object is used again.
    q.finish();
    if (Catalogue::Exec(q, QStringLiteral("SELECT FileTypeID, FileType, CatID FROM FileType "
                                          "ORDER BY FileTypeID"))) {
        while (q.next()) {
            // A type whose category has no row gets no node.
            QTreeWidgetItem* category = categories.value(q.value(2).toLongLong());
            if (!category) {
                continue;
            }
            auto* node = new QTreeWidgetItem(category);
            node->setData(0, KeyRole, QStringLiteral("C") + q.value(0).toString());
            node->setData(0, ExtensionRole, q.value(1).toString());
            node->setText(0, q.value(1).toString());
            // Types start as not chosen, and the last pass marks the project's own. This comes
            // after ExtensionRole is set, which the icon needs.
            SetChosen(node, false);
        }
    }
    q.finish();
    if (Catalogue::Exec(q,
                        QStringLiteral("SELECT DISTINCT FileTypeID FROM SelectedFileTypes "
                                       "WHERE ProjectID = ?"),
                        {projectId})) {
        while (q.next()) {
            // A selected ID that has no node in the tree is passed over.
            if (QTreeWidgetItem* node = TypeNode(q.value(0).toInt())) {
                SetChosen(node, true);
            }
        }
    }
    root->setExpanded(true);
}

// The table name here has to match the one in Save_Files_to_Download, or a saved list would not
// come back. The exclude pair follows the same rule.
void FilesPage::Populate_Files_to_Download(int projectId) {
    Include->Populate(QStringLiteral("FilesToDownload"), projectId);
}

void FilesPage::Populate_Files_to_Exclude(int projectId) {
    Exclude->Populate(QStringLiteral("FilesToExclude"), projectId);
}

// Clears the project's selection, then inserts a row for each chosen type. Types that are not
// chosen leave no row, which is how Populate_File_Types tells them apart.
void FilesPage::Save_Selected_File_Types(int projectId) {
    QSqlQuery q(Catalogue::Db());
    Catalogue::Exec(q, QStringLiteral("DELETE FROM SelectedFileTypes WHERE ProjectID = ?"),
                    {projectId});
    QTreeWidgetItem* root = IDTVW_FileTypes->topLevelItem(0);
    for (int c = 0; root && c < root->childCount(); ++c) {
        QTreeWidgetItem* category = root->child(c);
        for (int t = 0; t < category->childCount(); ++t) {
            QTreeWidgetItem* node = category->child(t);
            bool ok = false;
            // Drops the level letter, so "C12" gives 12. If the rest is not a number, ok is false
            // and the node is skipped.
            const qlonglong id = node->data(0, KeyRole).toString().mid(1).toLongLong(&ok);
            if (!ok || !node->data(0, ChosenRole).toBool()) {
                continue;
            }
            Catalogue::Exec(q,
                            QStringLiteral("INSERT INTO SelectedFileTypes (ProjectID, FileTypeID) "
                                           "VALUES (?, ?)"),
                            {projectId, id});
        }
    }
}

void FilesPage::Save_Files_to_Download(int projectId) {
    Include->Save(QStringLiteral("FilesToDownload"), projectId);
}

void FilesPage::Save_Files_to_Exclude(int projectId) {
    Exclude->Save(QStringLiteral("FilesToExclude"), projectId);
}

// Flips a type between chosen and not chosen. Clicks on the root or a category do nothing, and the
// database stays unchanged until Save_Selected_File_Types runs.
void FilesPage::IDTVW_FileTypes_NodeClick(QTreeWidgetItem* node) {
    if (!node || !node->data(0, KeyRole).toString().startsWith(QLatin1Char('C'))) {
        return;
    }
    SetChosen(node, !node->data(0, ChosenRole).toBool());
}

// Swaps the icon on the root alone; categories keep the one from CategoryIcon. It also runs when
// Populate_File_Types expands the root from code.
void FilesPage::IDTVW_FileTypes_Expand(QTreeWidgetItem* node) {
    if (node && node->data(0, KeyRole).toString() == QLatin1String("A")) {
        node->setIcon(0, QIcon::fromTheme(QStringLiteral("folder-open"),
                                          style()->standardIcon(QStyle::SP_DirOpenIcon)));
    }
}

void FilesPage::IDTVW_FileTypes_Collapse(QTreeWidgetItem* node) {
    if (node && node->data(0, KeyRole).toString() == QLatin1String("A")) {
        node->setIcon(0, QIcon::fromTheme(QStringLiteral("folder"),
                                          style()->standardIcon(QStyle::SP_DirClosedIcon)));
    }
}

void FilesPage::IDB_FileTypes_Click() {
    // The tree is not rebuilt: changes show the next time the editor opens.
    ShowFileTypeCategories();
}
