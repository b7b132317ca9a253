#pragma once
#include <QString>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The "Keywords" page: the project's search queries, each with its
// case-sensitivity mark. Rows are edited in memory; Save_Queries writes
// them, and the removals, on OK.
class KeywordsPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int KeyRole = Qt::UserRole;

    explicit KeywordsPage(QWidget* parent = nullptr);

    void Populate_Queries(int projectId);
    // Writes the rows and the removals. The stored files of a removed query
    // are added to filesToDelete (only those inside the search-results
    // folder), to be deleted once the rows are committed. Rows added are
    // keyed by their stored ids afterwards and the removals are forgotten,
    // so that saving again stores each row once.
    void Save_Queries(int projectId, QStringList* filesToDelete);

    void IDB_KWNew_Click();
    void IDB_KWUpdate_Click();
    void IDB_KWRemove_Click();
    void IDLV_Queries_ItemClick(QTreeWidgetItem* item);

    bool NewQueryEntry = true;
    QStringList RemovedQueryIDs;

    QLabel* Label5 = nullptr;
    QLineEdit* IDE_Keyword = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label6 = nullptr;
    QCheckBox* IDX_Case = nullptr;
    QPushButton* IDB_KWNew = nullptr;
    QPushButton* IDB_KWUpdate = nullptr;
    QPushButton* IDB_KWRemove = nullptr;
    QTreeWidget* IDLV_Queries = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString NextNewKey() const;
};
