/*
 * Runs a dialog around one tree, with categories under a fixed root and file types under their
 * category, and writes each addition, rename and removal to the tables FileTypeCategories and
 * FileType. Items carry their identity in data roles: a category its CatID inside the key, a type
 * its FileTypeID, and both the last stored text, against which a label edit is compared.
 * typeIcons_ serves as icon cache and also as the set of extensions already taken. The flags
 * loading_ and selecting_ keep changes made by the code from being handled as the user's.
 */
#include "FT_CATEGORIES.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QSqlQuery>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Catalogue.h"
#include "CatalogueValues.h"
#include "Dialogs.h"
#include "FormPlacement.h"
#include "WebPrepFiles.h"

namespace {

const QString kCatPrefix = QStringLiteral("CatID");

// Takes the number out of the key: "CatID12" gives 12. No item, the root ("RootCat") and a file
// type (no key) give -1.
qint32 CatIdOf(const QTreeWidgetItem* item) {
    const QString key = item ? item->data(0, FT_CATEGORIES::KeyRole).toString() : QString();
    return key.startsWith(kCatPrefix) ? key.mid(kCatPrefix.size()).toInt() : -1;
}

bool IsCategory(const QTreeWidgetItem* item) {
    return item && item->data(0, FT_CATEGORIES::KeyRole).toString().startsWith(kCatPrefix);
}

} // namespace

FT_CATEGORIES::FT_CATEGORIES(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FT_CATEGORIES"));
    setWindowTitle(QStringLiteral("File Type Categories"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);

    SSPanel2 = new QFrame;
    SSPanel2->setObjectName(QStringLiteral("SSPanel2"));
    auto* bar = new QHBoxLayout(SSPanel2);
    bar->setContentsMargins(2, 2, 2, 2);
    auto button = [bar](QToolButton*& b, const char* name, const char* tip, const char* icon) {
        b = new QToolButton;
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(QString::fromLatin1(tip));
        b->setIcon(QIcon::fromTheme(QString::fromLatin1(icon)));
        // A tool button without an icon draws its text, so it stays readable when the theme lacks
        // the picture.
        b->setText(QString::fromLatin1(tip));
        b->setAutoRaise(true);
        bar->addWidget(b);
    };
    button(IDB_Add_Category, "IDB_Add_Category", "Add New Category", "folder-new");
    button(IDB_ADD_FT, "IDB_ADD_FT", "Add New File Type", "document-new");
    button(IDB_Remove, "IDB_Remove", "Remove", "edit-delete");
    bar->addStretch(1);

    IDT_Folders = new QTreeWidget;
    IDT_Folders->setObjectName(QStringLiteral("IDT_Folders"));
    IDT_Folders->setHeaderHidden(true);
    // A click on the selected item or the edit key opens the label; a double click is left to
    // expand or collapse the node.
    IDT_Folders->setEditTriggers(QAbstractItemView::SelectedClicked |
                                 QAbstractItemView::EditKeyPressed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(SSPanel2);
    layout->addWidget(IDT_Folders, 1);
    setFixedSize(TwipsToPixelsX(4800, this), TwipsToPixelsY(5400, this));

    connect(IDB_Add_Category, &QToolButton::clicked, this, &FT_CATEGORIES::IDB_Add_Category_Click);
    connect(IDB_ADD_FT, &QToolButton::clicked, this, &FT_CATEGORIES::IDB_ADD_FT_Click);
    connect(IDB_Remove, &QToolButton::clicked, this, &FT_CATEGORIES::IDB_Remove_Click);
    connect(IDT_Folders, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!selecting_) {
            ApplySelectionRule();
        }
    });
    // itemChanged comes for any change of an item's data, icons and roles included, not just for a
    // label edit, hence the loading_ test.
    connect(IDT_Folders, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        if (!loading_) {
            IDT_Folders_AfterLabelEdit(item);
        }
    });
    // Comes last because it fills the tree and sets the state of the buttons made above.
    Form_Load();
}

// Names are looked up in lower case; any other name gets the folder picture, and the style's
// directory icon stands in where the theme has none.
QIcon FT_CATEGORIES::CategoryPicture(const QString& name) {
    static const QHash<QString, QString> pictures = {
        {QStringLiteral("audio"), QStringLiteral("audio-x-generic")},
        {QStringLiteral("video"), QStringLiteral("video-x-generic")},
        {QStringLiteral("applications"), QStringLiteral("application-x-executable")},
        {QStringLiteral("text"), QStringLiteral("text-x-generic")},
        {QStringLiteral("images"), QStringLiteral("image-x-generic")},
        {QStringLiteral("webpages"), QStringLiteral("text-html")},
    };
    return QIcon::fromTheme(pictures.value(name.toLower(), QStringLiteral("folder")),
                            QApplication::style()->standardIcon(QStyle::SP_DirIcon));
}

QIcon FT_CATEGORIES::TypeIcon(const QString& extension) {
    // The type is told by the name alone: no file is made.
    return WebPrepModule::AssociatedIcon(QStringLiteral("x.") + extension);
}

// Puts a text into the label and into TextRole together without starting the label-edit handling.
// It leaves loading_ false, so it must not be called in the middle of a section that still needs
// the flag.
void FT_CATEGORIES::SetItemText(QTreeWidgetItem* item, const QString& text) {
    loading_ = true;
    item->setText(0, text);
    item->setData(0, TextRole, text);
    loading_ = false;
}

void FT_CATEGORIES::Form_Load() {
    loading_ = true;
    // Deletes the old items, the former root among them, so root_ is invalid until it is set again
    // just below.
    IDT_Folders->clear();
    typeIcons_.clear();
    // The root gets no ItemIsEditable flag, unlike the other items, so its label cannot be edited.
    root_ = new QTreeWidgetItem(QStringList{QStringLiteral("Categories / File Types")});
    root_->setData(0, KeyRole, QStringLiteral("RootCat"));
    root_->setIcon(0, CategoryPicture(QStringLiteral("audio")));
    IDT_Folders->addTopLevelItem(root_);

    QSqlQuery q = Catalogue::Query();
    // Categories are read before the types, because CategoryItem finds a type's parent among the
    // root's children.
    if (Catalogue::Exec(q, QStringLiteral("SELECT CatID, Category FROM FileTypeCategories "
                                          "ORDER BY rowid"))) {
        while (q.next()) {
            const QString name = CatalogueValue::Text(q.value(1));
            auto* item = new QTreeWidgetItem(QStringList{name});
            item->setData(0, KeyRole, kCatPrefix + QString::number(q.value(0).toInt()));
            item->setData(0, TextRole, name);
            item->setIcon(0, CategoryPicture(name));
            item->setFlags(item->flags() | Qt::ItemIsEditable);
            root_->addChild(item);
        }
    }
    if (Catalogue::Exec(q, QStringLiteral("SELECT FileTypeID, FileType, CatID FROM FileType "
                                          "ORDER BY rowid"))) {
        while (q.next()) {
            const QString extension = CatalogueValue::Text(q.value(1));
            const QString key = extension.toLower();
            // Entered before the category is looked up, so an extension whose category is missing
            // still counts as taken when another type is renamed.
            if (!typeIcons_.contains(key)) {
                typeIcons_.insert(key, TypeIcon(extension));
            }
            QTreeWidgetItem* category = CategoryItem(q.value(2).toInt());
            if (!category) {
                continue; // a type of no category is not shown
            }
            auto* item = new QTreeWidgetItem(QStringList{extension});
            item->setData(0, KeyRole, QString());
            item->setData(0, FileTypeIdRole, q.value(0).toInt());
            item->setData(0, TextRole, extension);
            item->setIcon(0, typeIcons_.value(key));
            item->setFlags(item->flags() | Qt::ItemIsEditable);
            category->addChild(item);
        }
    }
    loading_ = false;
    root_->setExpanded(true);
    IDT_Folders->scrollToItem(root_);
    Select(root_);
    // Called by hand because Select keeps the selection signal from doing it.
    ApplySelectionRule();
}

QTreeWidgetItem* FT_CATEGORIES::CategoryItem(qint32 catId) const {
    const QString key = kCatPrefix + QString::number(catId);
    for (int i = 0; root_ && i < root_->childCount(); ++i) {
        if (root_->child(i)->data(0, KeyRole).toString() == key) {
            return root_->child(i);
        }
    }
    return nullptr;
}

// setCurrentItem emits the selection signal before it returns, so the flag needs to be set only
// around this one call.
void FT_CATEGORIES::Select(QTreeWidgetItem* item) {
    selecting_ = true;
    IDT_Folders->setCurrentItem(item);
    selecting_ = false;
}

// A file type needs a category, and the root is none. With no current item the button stays
// enabled, but its click handler then finds no category and returns.
void FT_CATEGORIES::ApplySelectionRule() {
    IDB_ADD_FT->setEnabled(IDT_Folders->currentItem() != root_);
}

QStringList FT_CATEGORIES::PictureKeys() const {
    QStringList keys = typeIcons_.keys();
    keys.sort();
    return keys;
}

// The row is written first: if that fails the tree stays as it was, and if it succeeds the new
// CatID is at hand for the item's key.
void FT_CATEGORIES::IDB_Add_Category_Click() {
    QSqlQuery q = Catalogue::Query();
    if (!Catalogue::Exec(q, QStringLiteral("INSERT INTO FileTypeCategories (Category) VALUES (?)"),
                         {kNewCategory})) {
        return;
    }
    const qint32 catId = q.lastInsertId().toInt();
    loading_ = true;
    auto* item = new QTreeWidgetItem(QStringList{kNewCategory});
    item->setData(0, KeyRole, kCatPrefix + QString::number(catId));
    item->setData(0, TextRole, kNewCategory);
    item->setIcon(0, CategoryPicture(QString()));
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    root_->addChild(item);
    loading_ = false;
    Select(item);
    // The label editor is opened only on a visible dialog; otherwise the item just keeps its
    // placeholder name.
    if (isVisible()) {
        IDT_Folders->editItem(item);
    }
}

void FT_CATEGORIES::IDB_ADD_FT_Click() {
    QTreeWidgetItem* selected = IDT_Folders->currentItem();
    // A selected category is used itself, and a selected type stands for its parent. The root and
    // an empty selection give nullptr.
    QTreeWidgetItem* category = IsCategory(selected)                           ? selected
                                : (selected && IsCategory(selected->parent())) ? selected->parent()
                                                                               : nullptr;
    if (!category) {
        return;
    }
    QSqlQuery q = Catalogue::Query();
    if (!Catalogue::Exec(q, QStringLiteral("INSERT INTO FileType (FileType, CatID) VALUES (?, ?)"),
                         {kNewFileType, CatIdOf(category)})) {
        return;
    }
    loading_ = true;
    auto* item = new QTreeWidgetItem(QStringList{kNewFileType});
    item->setData(0, KeyRole, QString());
    item->setData(0, FileTypeIdRole, q.lastInsertId().toInt());
    // The placeholder is not entered in typeIcons_; the extension goes in once the label has been
    // edited.
    item->setData(0, TextRole, kNewFileType);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    category->addChild(item);
    loading_ = false;
    category->setExpanded(true);
    Select(item);
    if (isVisible()) {
        IDT_Folders->editItem(item);
    }
}

void FT_CATEGORIES::IDB_Remove_Click() {
    QTreeWidgetItem* item = IDT_Folders->currentItem();
    if (!item) {
        return;
    }
    // The second button, No, is the default, so pressing Enter at once deletes nothing.
    const int yesNo = Dialogs::vbYesNo | Dialogs::vbQuestion | Dialogs::vbDefaultButton2;
    if (IsCategory(item)) {
        if (Dialogs::MsgBox(QStringLiteral("Deleting a Category will delete all FileTypes") +
                                QStringLiteral("\n") +
                                QStringLiteral("in that Category.  Delete Category?"),
                            yesNo) != Dialogs::vbYes) {
            return;
        }
        const qint32 catId = CatIdOf(item);
        // Both deletes share one transaction, so that a category does not go without its types,
        // nor the types without it.
        Catalogue::Transaction transaction;
        QSqlQuery q = Catalogue::Query();
        const bool ok =
            Catalogue::Exec(q, QStringLiteral("DELETE FROM FileType WHERE CatID = ?"), {catId}) &&
            Catalogue::Exec(q, QStringLiteral("DELETE FROM FileTypeCategories WHERE CatID = ?"),
                            {catId});
        // Tells whether the second delete, that of the category, met a row. It must be read before
        // q is replaced, which drops the finished statement ahead of the commit.
        const bool existed = ok && q.numRowsAffected() > 0;
        q = QSqlQuery();
        if (!ok || !transaction.commit() || !existed) {
            return;
        }
        // The extensions are released while the children still exist; deleting the item takes them
        // out of the tree and out of memory. From then on these names can be given to other types.
        for (int i = 0; i < item->childCount(); ++i) {
            typeIcons_.remove(item->child(i)->data(0, TextRole).toString().toLower());
        }
        delete item;
        return;
    }
    if (Dialogs::MsgBox(QStringLiteral("Delete File Type?"), yesNo) != Dialogs::vbYes) {
        return;
    }
    // The row of this very item, not merely the first of its text.
    const QVariant id = item->data(0, FileTypeIdRole);
    // Only type items carry an id, so the root stops here.
    if (!id.isValid()) {
        return;
    }
    QSqlQuery q = Catalogue::Query();
    // The item stays in the tree unless a row was really deleted.
    if (!Catalogue::Exec(q, QStringLiteral("DELETE FROM FileType WHERE FileTypeID = ?"), {id}) ||
        q.numRowsAffected() <= 0) {
        return;
    }
    typeIcons_.remove(item->data(0, TextRole).toString().toLower());
    delete item;
}

// Tells a real edit by comparing the label with TextRole. A change of icon or role leaves the two
// equal and ends at the first test.
void FT_CATEGORIES::IDT_Folders_AfterLabelEdit(QTreeWidgetItem* item) {
    const QString text = item->text(0);
    const QString old = item->data(0, TextRole).toString();
    if (text == old || item == root_) {
        return;
    }
    QSqlQuery q = Catalogue::Query();
    if (IsCategory(item)) {
        Catalogue::Exec(
            q, QStringLiteral("UPDATE FileTypeCategories SET Category = ? WHERE CatID = ?"),
            {text, CatIdOf(item)});
        // This emits itemChanged and enters the handler again, but label and TextRole are equal by
        // then and the inner call returns at once.
        item->setData(0, TextRole, text);
        return;
    }
    const QString key = text.toLower();
    // Extensions are compared in lower case and across all categories: with "txt" listed, naming
    // another type "TXT" is refused and its old label put back before the message appears.
    if (typeIcons_.contains(key)) {
        SetItemText(item, old);
        Dialogs::MsgBox(QStringLiteral("This File Type has already been added to a category."),
                        Dialogs::vbInformation);
        return;
    }
    const QIcon icon = TypeIcon(text);
    typeIcons_.insert(key, icon);
    Catalogue::Exec(q, QStringLiteral("UPDATE FileType SET FileType = ? WHERE FileTypeID = ?"),
                    {text, item->data(0, FileTypeIdRole)});
    // The old extension is free again for another type.
    typeIcons_.remove(old.toLower());
    loading_ = true;
    item->setIcon(0, icon);
    item->setData(0, TextRole, text);
    loading_ = false;
}

void FT_CATEGORIES::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete) {
        IDB_Remove_Click();
        event->accept();
        return;
    }
    // The remaining keys keep their dialog meaning, such as Escape to close.
    QDialog::keyPressEvent(event);
}

void ShowFileTypeCategories() {
    // A new dialog is built for each call, so the tree is read afresh from the catalogue every
    // time.
    FT_CATEGORIES dialog(Dialogs::DialogParent());
    Dialogs::ExecDialog(&dialog);
}
