#pragma once
#include <QString>
#include <QWidget>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// One of the two name lists of the "Files" page: an entry box above a
// sorted list with New, Update and Remove. Entries are names as typed, less
// blanks at both ends; a name may stand twice.
class FileNameList final : public QObject {
    Q_OBJECT
public:
    FileNameList(QLineEdit* box, QListWidget* list, QPushButton* newButton,
                 QPushButton* updateButton, QPushButton* removeButton, QObject* parent);

    void Populate(const QString& table, int projectId);
    void Save(const QString& table, int projectId);

    void New_Click();
    void Update_Click();
    void Remove_Click();
    void List_Click();
    QStringList Entries() const;

    bool NewEntry = true;
    QLineEdit* box;
    QListWidget* list;
    QPushButton* removeButton;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The "Files" page: the file types a project retrieves (a tree of the
// categories with their types, each switched on or off by a click; the
// choice is held in the node), the names to include and to exclude.
class FilesPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int KeyRole = Qt::UserRole;
    static constexpr int ChosenRole = Qt::UserRole + 1;
    static constexpr int ExtensionRole = Qt::UserRole + 2;

    explicit FilesPage(QWidget* parent = nullptr);

    void Populate_File_Types(int projectId);
    void Populate_Files_to_Download(int projectId);
    void Populate_Files_to_Exclude(int projectId);
    void Save_Selected_File_Types(int projectId);
    void Save_Files_to_Download(int projectId);
    void Save_Files_to_Exclude(int projectId);

    void IDTVW_FileTypes_NodeClick(QTreeWidgetItem* node);
    void IDTVW_FileTypes_Expand(QTreeWidgetItem* node);
    void IDTVW_FileTypes_Collapse(QTreeWidgetItem* node);
    void IDB_FileTypes_Click();

    // The type node of a FileTypeID, nullptr when the tree has none.
    QTreeWidgetItem* TypeNode(int fileTypeId) const;

    QTreeWidget* IDTVW_FileTypes = nullptr;
    QPushButton* IDB_FileTypes = nullptr;
    QLineEdit* IDE_Filename = nullptr;
    QListWidget* IDL_Files = nullptr;
    QPushButton* IDB_FileNew = nullptr;
    QPushButton* IDB_FileUpdate = nullptr;
    QPushButton* IDB_FileRemove = nullptr;
    QLineEdit* IDE_XFilename = nullptr;
    QListWidget* IDL_XFiles = nullptr;
    QPushButton* IDB_XFileNew = nullptr;
    QPushButton* IDB_XFileUpdate = nullptr;
    QPushButton* IDB_XFileRemove = nullptr;
    FileNameList* Include = nullptr;
    FileNameList* Exclude = nullptr;

private:
    void SetChosen(QTreeWidgetItem* node, bool chosen);
};
