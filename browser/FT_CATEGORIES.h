#pragma once
#include <QDialog>
#include <QHash>
#include <QIcon>

class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// "File Type Categories": the categories and the extensions of each, edited
// in one tree. Every change is written to the catalogue at once; the
// in-memory file-type table is not reloaded.
class FT_CATEGORIES final : public QDialog {
    Q_OBJECT
public:
    static constexpr int KeyRole = Qt::UserRole;            // "RootCat", "CatID<n>", "" for a type
    static constexpr int FileTypeIdRole = Qt::UserRole + 1; // the type's FileTypeID
    static constexpr int TextRole = Qt::UserRole + 2;       // the text as last stored
    static inline const QString kNewCategory = QStringLiteral("<New Category>");
    static inline const QString kNewFileType = QStringLiteral("<New File Type>");

    explicit FT_CATEGORIES(QWidget* parent = nullptr);

    void Form_Load();
    void IDB_Add_Category_Click();
    void IDB_ADD_FT_Click();
    void IDB_Remove_Click();
    // After the label of an item was edited.
    void IDT_Folders_AfterLabelEdit(QTreeWidgetItem* item);
    // The extensions that have a picture, in lower case.
    QStringList PictureKeys() const;

    QWidget* SSPanel2 = nullptr;
    QToolButton* IDB_Add_Category = nullptr;
    QToolButton* IDB_ADD_FT = nullptr;
    QToolButton* IDB_Remove = nullptr;
    QTreeWidget* IDT_Folders = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QTreeWidgetItem* CategoryItem(qint32 catId) const;
    void ApplySelectionRule();
    void Select(QTreeWidgetItem* item);
    static QIcon CategoryPicture(const QString& name);
    static QIcon TypeIcon(const QString& extension);
    void SetItemText(QTreeWidgetItem* item, const QString& text);

    QTreeWidgetItem* root_ = nullptr;
    QHash<QString, QIcon> typeIcons_; // by extension, lower case
    bool selecting_ = false;
    bool loading_ = false;
};

// Shows the dialog modally.
void ShowFileTypeCategories();
