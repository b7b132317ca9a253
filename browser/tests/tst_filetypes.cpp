/*
 * Drives the dialog that edits file type categories and checks that its tree agrees with the
 * tables FileTypeCategories and FileType. Each test opens FT_CATEGORIES on the catalogue made in
 * init(), acts through buttons, keys or item texts, and then mostly counts rows with SQL. Setting
 * an item's text takes the place of a user's edit: Qt signals the change, and the dialog saves or
 * refuses it. Where a message box is due, ScriptedDialogs is given its text beforehand, because
 * the box comes up inside the call that causes it.
 */
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "AppState.h"
#include "Catalogue.h"
#include "CatalogueRows.h"
#include "Dialogs.h"
#include "FT_CATEGORIES.h"
#include "ScriptedDialogs.h"
#include "TempProfile.h"

using CatalogueRows::Count;

namespace {

// Searches the whole tree for the exact text, so "htm" does not find "html". Returns null when
// there is no match, which the tests use to show that an item is gone.
QTreeWidgetItem* Find(FT_CATEGORIES& d, const QString& text) {
    const QList<QTreeWidgetItem*> found =
        d.IDT_Folders->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// Texts of the direct children, in tree order. A null item gives an empty list.
QStringList Children(QTreeWidgetItem* item) {
    QStringList texts;
    for (int i = 0; item && i < item->childCount(); ++i) {
        texts << item->child(i)->text(0);
    }
    return texts;
}

} // namespace

class tst_FileTypes : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void loadShowsCategoriesAndTypes();
    void addCategoryAndType();
    void renameAgainstTheTables();
    void duplicateRenameRefused();
    void twoNewTypesRenameTheirOwnRows();
    void removeTypeAndCategory();

private:
    std::unique_ptr<TempProfile> profile;
};

// LoadFileTypes() needs the open catalogue, so it comes last.
void tst_FileTypes::init() {
    profile = std::make_unique<TempProfile>();
    QString error;
    QVERIFY2(profile->openFreshCatalogue(&error), qPrintable(error));
    LoadFileTypes();
}

void tst_FileTypes::cleanup() {
    profile.reset();
}

void tst_FileTypes::loadShowsCategoriesAndTypes() {
    // Category 99 does not exist, so this type has no place in the tree. The row has to be there
    // before the dialog is constructed, since that is when the tree is filled.
    QSqlQuery(Catalogue::Db()).exec("INSERT INTO FileType (FileType, CatID) VALUES ('orphan', 99)");
    FT_CATEGORIES d;
    QCOMPARE(d.windowTitle(), QStringLiteral("File Type Categories"));
    QTreeWidgetItem* root = d.IDT_Folders->topLevelItem(0);
    QCOMPARE(root->text(0), QStringLiteral("Categories / File Types"));
    QCOMPARE(root->data(0, FT_CATEGORIES::KeyRole).toString(), QStringLiteral("RootCat"));
    QVERIFY(root->isExpanded());
    QCOMPARE(d.IDT_Folders->currentItem(), root);
    QVERIFY(!d.IDB_ADD_FT->isEnabled());
    QCOMPARE(Children(root).first(), QStringLiteral("WebPages"));
    // A category's key is "CatID" followed by its id; the root has a fixed key of its own.
    QCOMPARE(root->child(0)->data(0, FT_CATEGORIES::KeyRole).toString(), QStringLiteral("CatID1"));
    QVERIFY(Children(root->child(0)).contains("html"));
    QVERIFY(!Find(d, "orphan"));
    QCOMPARE(d.IDB_Add_Category->toolTip(), QStringLiteral("Add New Category"));
    QCOMPARE(d.IDB_Remove->toolTip(), QStringLiteral("Remove"));
    // A type needs a category to go into, so the add button comes on once the selection leaves the
    // root.
    d.IDT_Folders->setCurrentItem(root->child(0));
    QVERIFY(d.IDB_ADD_FT->isEnabled());
}

void tst_FileTypes::addCategoryAndType() {
    FT_CATEGORIES d;
    d.IDB_Add_Category->click();
    QTreeWidgetItem* category = d.IDT_Folders->currentItem();
    QCOMPARE(category->text(0), QStringLiteral("<New Category>"));
    // Skips the five characters of "CatID": "CatID12" gives 12.
    const int catId = category->data(0, FT_CATEGORIES::KeyRole).toString().mid(5).toInt();
    QCOMPARE(Count("SELECT COUNT(*) FROM FileTypeCategories WHERE CatID = ? AND Category = "
                   "'<New Category>'",
                   {catId}),
             1);
    // The new category is already saved under its placeholder name; this renames that row, found
    // again by the same id.
    category->setText(0, "Fonts");
    QCOMPARE(Count("SELECT COUNT(*) FROM FileTypeCategories WHERE CatID = ? AND Category = 'Fonts'",
                   {catId}),
             1);
    // The dialog's own selection leaves the button as it was: still off
    // from the root; the user's selection turns it on.
    QVERIFY(!d.IDB_ADD_FT->isEnabled());
    // The category is already current, and selecting it again would send no signal. Going to the
    // root and back makes a real change of selection.
    d.IDT_Folders->setCurrentItem(d.IDT_Folders->topLevelItem(0));
    d.IDT_Folders->setCurrentItem(category);
    QVERIFY(d.IDB_ADD_FT->isEnabled());
    d.IDB_ADD_FT->click();
    QTreeWidgetItem* type = d.IDT_Folders->currentItem();
    QCOMPARE(type->text(0), QStringLiteral("<New File Type>"));
    QCOMPARE(type->parent(), category);
    QVERIFY(category->isExpanded());
    type->setText(0, "pfb");
    QCOMPARE(Count("SELECT COUNT(*) FROM FileType WHERE FileType = 'pfb' AND CatID = ?", {catId}),
             1);
    // The dialog keeps a picture for each extension, and a rename has to add the new name there
    // too.
    QVERIFY(d.PictureKeys().contains("pfb"));
    // A type added with a type selected goes to that type's category.
    d.IDB_ADD_FT->click();
    QCOMPARE(d.IDT_Folders->currentItem()->parent(), category);
    // With the root selected nothing is added.
    d.IDT_Folders->setCurrentItem(d.IDT_Folders->topLevelItem(0));
    const int types = Count("SELECT COUNT(*) FROM FileType");
    // Called directly to test the handler's own check of the selection; click() does nothing on a
    // disabled button.
    d.IDB_ADD_FT_Click();
    QCOMPARE(Count("SELECT COUNT(*) FROM FileType"), types);
}

void tst_FileTypes::renameAgainstTheTables() {
    FT_CATEGORIES d;
    QTreeWidgetItem* html = Find(d, "htm");
    QVERIFY(html);
    // The row keeps its id 1 and changes its name, and the picture key moves with it from "htm" to
    // "htmx".
    html->setText(0, "htmx");
    QCOMPARE(Count("SELECT COUNT(*) FROM FileType WHERE FileType = 'htmx' AND FileTypeID = 1"), 1);
    QVERIFY(d.PictureKeys().contains("htmx"));
    QVERIFY(!d.PictureKeys().contains("htm"));
    // And back to its first name.
    html->setText(0, "htm");
    QCOMPARE(Count("SELECT COUNT(*) FROM FileType WHERE FileType = 'htm' AND FileTypeID = 1"), 1);
    // The in-memory table is not reloaded.
    QCOMPARE(FileTypeTable.rows.at(FindFileTypeRow("htm")).FileType.toLower(),
             QStringLiteral("htm"));
}

void tst_FileTypes::duplicateRenameRefused() {
    FT_CATEGORIES d;
    QTreeWidgetItem* htm = Find(d, "htm");
    ScriptedDialogs dialogs;
    // Must be set before the text changes, because the box opens during setText().
    dialogs.expectMsgBox("This File Type has already been added to a category.");
    htm->setText(0, "JPG"); // another category's type, in another case
    QVERIFY(dialogs.allConsumed());
    // The style also holds the button bits, so the mask leaves the icon alone to compare.
    QCOMPARE(dialogs.lastStyle() & Dialogs::kIconMask, int(Dialogs::vbInformation));
    QCOMPARE(htm->text(0), QStringLiteral("htm"));
    QCOMPARE(Count("SELECT COUNT(*) FROM FileType WHERE FileTypeID = 1 AND FileType = 'htm'"), 1);
}

// Both new types carry the same placeholder name, so only the id stored in the item tells their
// rows apart.
void tst_FileTypes::twoNewTypesRenameTheirOwnRows() {
    FT_CATEGORIES d;
    QTreeWidgetItem* text = Find(d, "Text");
    d.IDT_Folders->setCurrentItem(text);
    d.IDB_ADD_FT->click();
    QTreeWidgetItem* first = d.IDT_Folders->currentItem();
    d.IDT_Folders->setCurrentItem(text);
    d.IDB_ADD_FT->click();
    QTreeWidgetItem* second = d.IDT_Folders->currentItem();
    QVERIFY(first != second);
    QCOMPARE(Count("SELECT COUNT(*) FROM FileType WHERE FileType = '<New File Type>'"), 2);
    const int secondId = second->data(0, FT_CATEGORIES::FileTypeIdRole).toInt();
    second->setText(0, "log2");
    QCOMPARE(Count("SELECT COUNT(*) FROM FileType WHERE FileTypeID = ? AND FileType = 'log2'",
                   {secondId}),
             1);
    // A rename that looked for the old name would have changed both rows and left 0 here.
    QCOMPARE(Count("SELECT COUNT(*) FROM FileType WHERE FileType = '<New File Type>'"), 1);
    // Removing the first removes its own row.
    ScriptedDialogs dialogs;
    dialogs.expectMsgBox("Delete File Type?", Dialogs::vbYes);
    d.IDT_Folders->setCurrentItem(first);
    d.IDB_Remove->click();
    QCOMPARE(Count("SELECT COUNT(*) FROM FileType WHERE FileType = '<New File Type>'"), 0);
    // The renamed row must survive the removal of its former namesake.
    QCOMPARE(Count("SELECT COUNT(*) FROM FileType WHERE FileTypeID = ?", {secondId}), 1);
    QVERIFY(Find(d, "log2"));
}

void tst_FileTypes::removeTypeAndCategory() {
    FT_CATEGORIES d;
    QTreeWidgetItem* jpg = Find(d, "jpg");
    d.IDT_Folders->setCurrentItem(jpg);
    {
        // Each answer has its own block, so one set of scripted dialogs ends before the next
        // begins.
        ScriptedDialogs dialogs;
        dialogs.expectMsgBox("Delete File Type?", Dialogs::vbNo);
        d.IDB_Remove->click();
        QVERIFY(Find(d, "jpg"));
    }
    {
        ScriptedDialogs dialogs;
        dialogs.expectMsgBox("Delete File Type?", Dialogs::vbYes);
        // The Delete key on the tree has to ask the same question as the Remove button.
        QTest::keyClick(d.IDT_Folders, Qt::Key_Delete);
        QVERIFY(dialogs.allConsumed());
    }
    QVERIFY(!Find(d, "jpg"));
    QCOMPARE(Count("SELECT COUNT(*) FROM FileType WHERE FileType = 'jpg'"), 0);
    QVERIFY(!d.PictureKeys().contains("jpg"));

    QTreeWidgetItem* images = Find(d, "Images");
    const int catId = images->data(0, FT_CATEGORIES::KeyRole).toString().mid(5).toInt();
    // Makes sure there are types to delete; otherwise the count of 0 further down would prove
    // nothing.
    QVERIFY(Count("SELECT COUNT(*) FROM FileType WHERE CatID = ?", {catId}) > 0);
    d.IDT_Folders->setCurrentItem(images);
    ScriptedDialogs dialogs;
    dialogs.expectMsgBox("Deleting a Category will delete all FileTypes\nin that Category.  Delete "
                         "Category?",
                         Dialogs::vbYes);
    d.IDB_Remove->click();
    QVERIFY(dialogs.allConsumed());
    // The second button, No, is the default, so pressing Enter by habit does not delete a whole
    // category.
    QCOMPARE(dialogs.lastStyle(),
             Dialogs::vbYesNo | Dialogs::vbQuestion | Dialogs::vbDefaultButton2);
    QVERIFY(!Find(d, "Images"));
    // Both tables are checked, since types left behind would point to a category that no longer
    // exists.
    QCOMPARE(Count("SELECT COUNT(*) FROM FileType WHERE CatID = ?", {catId}), 0);
    QCOMPARE(Count("SELECT COUNT(*) FROM FileTypeCategories WHERE CatID = ?", {catId}), 0);
    QVERIFY(!d.PictureKeys().contains("png"));
    // The extension can be given to another type now.
    QTreeWidgetItem* txt = Find(d, "txt");
    // "png" went with its category, so this rename must not be refused as a duplicate; no further
    // message box is scripted.
    txt->setText(0, "png");
    QCOMPARE(Count("SELECT COUNT(*) FROM FileType WHERE FileType = 'png'"), 1);
}

QTEST_MAIN(tst_FileTypes)
#include "tst_filetypes.moc"
