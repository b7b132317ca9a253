#pragma once
#include <QComboBox>
#include <QString>
#include <QStringList>
#include <QWidget>

class DBCombo;
class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;

// The server list: opening it while it is empty says where servers are set up.
class NewsServerCombo final : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;
};

// The "Newsgroups" page: the project's newsgroups, all of one server, taken
// from the server's groups or its subscribed ones, and where the queries
// look and what is thrown away. Edits stay in the page until OK.
class NewsgroupsPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int ServerIndexRole = Qt::UserRole; // GroupServerIndex

    explicit NewsgroupsPage(QWidget* parent = nullptr);

    void Populate_Newsgroup_Options(int projectId);
    void Populate_NewsServers();
    void Populate_SelectedNewsGroups(int projectId);
    void Populate_Subscribed(const QString& serverName);
    void Populate_AllNewsgroups(const QString& serverName);
    void Save_NewsGroupOptions(int projectId);
    // False when a group is refused (its message goes to messages, nothing
    // of the project's groups changes). The groups a save drops are added to
    // dropped as (server id, group id) pairs; their articles go once the
    // save is committed.
    bool Save_SelectedNewsGroups(int projectId, QStringList* messages,
                                 QList<QPair<int, int>>* dropped);

    void IDL_NewsServers_Click();
    void IDL_NewsServers_DropDown();
    void IDL_Allgroups_DblClick();
    void IDL_Allgroups_KeyPress(int keyAscii);
    void IDB_NGAdd_Click();
    void IDB_NGRemove_Click();
    void IDB_NGRemoveAll_Click();
    void button_getgroups_Click();

    QString LastChosenServer;

    QLabel* Label1 = nullptr;
    NewsServerCombo* IDL_NewsServers = nullptr;
    QPushButton* button_getgroups = nullptr;
    QTabWidget* SSTab2 = nullptr;
    DBCombo* IDL_Allgroups = nullptr;
    QListWidget* IDL_Subscribed = nullptr;
    QPushButton* IDB_NGAdd = nullptr;
    QPushButton* IDB_NGRemove = nullptr;
    QPushButton* IDB_NGRemoveAll = nullptr;
    QListWidget* IDL_SelectedGroups = nullptr;
    QCheckBox* IDX_Subject = nullptr;
    QCheckBox* IDX_Article = nullptr;
    QCheckBox* IDX_From = nullptr;
    QCheckBox* chk_discardbodies = nullptr;
    QCheckBox* chk_discardattachments = nullptr;
    QCheckBox* chk_discardnoattachments = nullptr;

private:
    bool AddGroup(const QString& name, bool tellDuplicate);
    int storedServerId_ = 0;
    int fillGeneration_ = 0;
};
