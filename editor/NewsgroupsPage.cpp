/*
 * Lets the user pick a news server, browse its groups or the subscribed ones, and collect groups
 * for a project together with search and discard switches. Choosing a server fills both source
 * lists, and adding copies a name into IDL_SelectedGroups with the server's list index attached.
 * The server list has to be filled before the project's groups, because their indexes are looked
 * up in it. Filling the subscribed list lets events through, so another choice can start a second
 * fill inside the first. Saving turns the names back into ids under one server and reports the
 * pairs that disappeared.
 */
#include "NewsgroupsPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSqlQuery>
#include <QTabWidget>
#include <QVBoxLayout>

#include "Catalogue.h"
#include "DBCombo.h"
#include "DialOnDemand.h"
#include "Dialogs.h"
#include "PageControls.h"
#include "UseNetLookups.h"
#include "frmGroupRetrieval.h"

namespace {

using PageControls::PageButton;

QCheckBox* Flag(const QString& name, const QString& text, const QString& tip, QWidget* parent) {
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(name);
    c->setToolTip(tip);
    return c;
}

void Inform(const QString& text) {
    Dialogs::MsgBox(text, Dialogs::vbInformation, Dialogs::ProductTitle());
}

// The (server, group) pairs a project has chosen, in the order they were stored.
QList<QPair<int, int>> StoredGroups(int projectId) {
    QSqlQuery q(Catalogue::Db());
    QList<QPair<int, int>> rows;
    // A failed query gives an empty list, the same as a project without groups.
    if (Catalogue::Exec(q,
                        QStringLiteral("SELECT NewsServerID, NewsGroupID FROM SelectedNewsgroups "
                                       "WHERE ProjectID = ? ORDER BY rowid"),
                        {projectId})) {
        while (q.next()) {
            rows.append({q.value(0).toInt(), q.value(1).toInt()});
        }
    }
    return rows;
}

} // namespace

void NewsServerCombo::showPopup() {
    if (count() == 0) {
        Inform(QStringLiteral("There are not any news servers configured.") + QLatin1Char('\n') +
               QStringLiteral("Select the Configuration item from the View menu to add a news "
                              "server."));
        return;
    }
    QComboBox::showPopup();
}

NewsgroupsPage::NewsgroupsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("NewsgroupsPage"));
    Label1 = new QLabel(QStringLiteral("News Server:"), this);
    IDL_NewsServers = new NewsServerCombo(this);
    IDL_NewsServers->setObjectName(QStringLiteral("IDL_NewsServers"));
    IDL_NewsServers->setToolTip(QStringLiteral("Select the news server you wish to use"));
    button_getgroups = PageButton(
        QStringLiteral("button_getgroups"), QStringLiteral("Get Groups"),
        QStringLiteral("Retrieves a list of the newsgroups from the selected news server."), this);

    SSTab2 = new QTabWidget(this);
    SSTab2->setObjectName(QStringLiteral("SSTab2"));
    auto* all = new QWidget;
    IDL_Allgroups = new DBCombo(all);
    IDL_Allgroups->setObjectName(QStringLiteral("IDL_Allgroups"));
    IDL_Allgroups->setToolTip(QStringLiteral("Available newsgroups"));
    auto* allLayout = new QVBoxLayout(all);
    allLayout->addWidget(IDL_Allgroups, 1);
    IDL_Subscribed = new QListWidget;
    IDL_Subscribed->setObjectName(QStringLiteral("IDL_Subscribed"));
    IDL_Subscribed->setToolTip(QStringLiteral("Newsgroups that you have subscribed to"));
    IDL_Subscribed->setSelectionMode(QAbstractItemView::ExtendedSelection);
    SSTab2->addTab(all, QStringLiteral("All Groups"));
    SSTab2->addTab(IDL_Subscribed, QStringLiteral("Subscribed Groups"));

    IDB_NGAdd = PageButton(QStringLiteral("IDB_NGAdd"), QStringLiteral("Add"),
                           QStringLiteral("Add the selected newsgroup to the project"), this);
    IDB_NGRemove =
        PageButton(QStringLiteral("IDB_NGRemove"), QStringLiteral("Remove"),
                   QStringLiteral("Remove the selected newsgroup from the project"), this);
    IDB_NGRemoveAll = PageButton(QStringLiteral("IDB_NGRemoveAll"), QStringLiteral("Remove All"),
                                 QStringLiteral("Remove all newsgroups from the project"), this);

    auto* search = new QGroupBox(QStringLiteral("Search"), this);
    search->setObjectName(QStringLiteral("IDF_Search"));
    IDL_SelectedGroups = new QListWidget(search);
    IDL_SelectedGroups->setObjectName(QStringLiteral("IDL_SelectedGroups"));
    IDL_SelectedGroups->setToolTip(
        QStringLiteral("Newsgroups that have been added to this project"));
    IDL_SelectedGroups->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Sorting moves rows when a group is added, so the server index travels on the item and not in
    // a list kept beside it.
    IDL_SelectedGroups->setSortingEnabled(true);
    IDX_Subject = Flag(QStringLiteral("IDX_Subject"), QStringLiteral("Subject"),
                       QStringLiteral("Select this if you want the search queries to search the "
                                      "article subject"),
                       search);
    IDX_Article = Flag(QStringLiteral("IDX_Article"), QStringLiteral("Article Body"),
                       QStringLiteral("Select this if you want the search queries to search the "
                                      "article body"),
                       search);
    IDX_From = Flag(QStringLiteral("IDX_From"), QStringLiteral("From"),
                    QStringLiteral("Select this if you want the search queries to search the from "
                                   "column of the article"),
                    search);
    auto* flags = new QHBoxLayout;
    flags->addWidget(IDX_Subject);
    flags->addWidget(IDX_Article);
    flags->addWidget(IDX_From);
    flags->addStretch(1);
    auto* searchLayout = new QVBoxLayout(search);
    searchLayout->addWidget(IDL_SelectedGroups, 1);
    searchLayout->addLayout(flags);
    chk_discardbodies =
        Flag(QStringLiteral("chk_discardbodies"), QStringLiteral("Discard article bodies?"),
             QStringLiteral("Select this if you want to discard article bodies"), this);
    chk_discardattachments = Flag(
        QStringLiteral("chk_discardattachments"), QStringLiteral("Discard article attachments?"),
        QStringLiteral("Select this if you want to discard article attachments"), this);
    chk_discardnoattachments =
        Flag(QStringLiteral("chk_discardnoattachments"),
             QStringLiteral("Discard articles with no attachments?"),
             QStringLiteral(
                 "Select this if you want to discard articles that don't have any attachments"),
             this);

    auto* server = new QHBoxLayout;
    server->addWidget(Label1);
    server->addWidget(IDL_NewsServers, 1);
    server->addWidget(button_getgroups);
    auto* buttons = new QVBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(IDB_NGAdd);
    buttons->addWidget(IDB_NGRemove);
    buttons->addWidget(IDB_NGRemoveAll);
    buttons->addStretch(1);
    auto* lists = new QHBoxLayout;
    lists->addWidget(SSTab2, 1);
    lists->addLayout(buttons);
    lists->addWidget(search, 1);
    auto* discard = new QVBoxLayout;
    discard->setSpacing(2);
    discard->addWidget(chk_discardbodies);
    discard->addWidget(chk_discardattachments);
    discard->addWidget(chk_discardnoattachments);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(server);
    layout->addLayout(lists, 1);
    layout->addLayout(discard);

    // activated is sent for a choice by the user and not for setCurrentIndex, so filling the list
    // or clearing its choice loads no groups. It is also sent when the same entry is picked again,
    // which IDL_NewsServers_Click filters out.
    connect(IDL_NewsServers, &QComboBox::activated, this, [this] { IDL_NewsServers_Click(); });
    connect(button_getgroups, &QPushButton::clicked, this, &NewsgroupsPage::button_getgroups_Click);
    connect(IDB_NGAdd, &QPushButton::clicked, this, &NewsgroupsPage::IDB_NGAdd_Click);
    connect(IDB_NGRemove, &QPushButton::clicked, this, &NewsgroupsPage::IDB_NGRemove_Click);
    connect(IDB_NGRemoveAll, &QPushButton::clicked, this, &NewsgroupsPage::IDB_NGRemoveAll_Click);
    connect(IDL_Allgroups, &DBCombo::DblClick, this, &NewsgroupsPage::IDL_Allgroups_DblClick);
    connect(IDL_Allgroups, &DBCombo::KeyPress, this,
            [this](int& code) { IDL_Allgroups_KeyPress(code); });
    connect(IDL_Allgroups, &DBCombo::MouseDown, this, [this](int) {
        // Tooltips show names as plain text.
        IDL_Allgroups->setToolTip(IDL_Allgroups->Text().toHtmlEscaped());
    });
    connect(IDL_SelectedGroups, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        IDL_SelectedGroups->setToolTip(item->text().toHtmlEscaped());
    });
}

// Adds to the list without clearing it, so a second run would show the servers twice. A null
// Disabled mark counts as enabled.
void NewsgroupsPage::Populate_NewsServers() {
    QSqlQuery q(Catalogue::Db());
    if (!Catalogue::Exec(q, QStringLiteral("SELECT NewsServer FROM NewsServers WHERE "
                                           "Disabled IS NULL OR Disabled = 0"))) {
        return;
    }
    QStringList names;
    while (q.next()) {
        names << q.value(0).toString();
    }
    names.sort(Qt::CaseInsensitive);
    IDL_NewsServers->addItems(names);
    // Adding to an empty combo box selects its first entry. Going back to -1 means that no server
    // is chosen, and Save_SelectedNewsGroups then uses storedServerId_.
    IDL_NewsServers->setCurrentIndex(-1);
}

// Needs the server list filled first, and appends to the selected list without clearing it. The
// discard switches are loaded here too, while the search switches come from
// Populate_Newsgroup_Options.
void NewsgroupsPage::Populate_SelectedNewsGroups(int projectId) {
    const QList<QPair<int, int>> rows = StoredGroups(projectId);
    // The first stored row speaks for the whole project, whose groups share one server; 0 stands
    // for no stored groups.
    storedServerId_ = rows.isEmpty() ? 0 : rows.first().first;
    for (const auto& [serverId, groupId] : rows) {
        auto* item = new QListWidgetItem(UseNetModule::GetNewsGroupName(groupId));
        const QString server = UseNetModule::GetNewsServerName(serverId);
        // The index is found by name. A server that is not in the list, such as a disabled one,
        // gives index 0.
        int index = 0;
        for (int i = 0; i < IDL_NewsServers->count(); ++i) {
            if (IDL_NewsServers->itemText(i) == server) {
                index = i;
            }
        }
        item->setData(ServerIndexRole, index);
        IDL_SelectedGroups->addItem(item);
    }
    QSqlQuery q(Catalogue::Db());
    if (Catalogue::Exec(q,
                        QStringLiteral("SELECT DiscardBodies, DiscardAttachments, "
                                       "DiscardNoAttachments FROM Projects WHERE ProjectID = ?"),
                        {projectId}) &&
        q.next()) {
        chk_discardbodies->setChecked(q.value(0).toLongLong() != 0);
        chk_discardattachments->setChecked(q.value(1).toLongLong() != 0);
        chk_discardnoattachments->setChecked(q.value(2).toLongLong() != 0);
    }
}

// The columns are selected as From, Subject, Article, and the value indexes below follow that
// order. Without a row the check boxes keep their state; a null column reads as clear.
void NewsgroupsPage::Populate_Newsgroup_Options(int projectId) {
    QSqlQuery q(Catalogue::Db());
    if (Catalogue::Exec(q,
                        QStringLiteral("SELECT Search_From_Checked, Search_Subject_Checked, "
                                       "Search_Article_Checked FROM Projects WHERE ProjectID = ?"),
                        {projectId}) &&
        q.next()) {
        IDX_From->setChecked(q.value(0).toLongLong() != 0);
        IDX_Subject->setChecked(q.value(1).toLongLong() != 0);
        IDX_Article->setChecked(q.value(2).toLongLong() != 0);
    }
}

void NewsgroupsPage::IDL_NewsServers_Click() {
    const QString name = IDL_NewsServers->currentText();
    if (name == LastChosenServer) {
        return;
    }
    // The name is stored before the fill starts, because the fill processes events. If B is chosen
    // while A is filling, the nested call stores B and fills both lists; back in the call for A
    // the names differ, and the full list of A is not loaded over that of B.
    LastChosenServer = name;
    Populate_Subscribed(name);
    // A server chosen while the subscribed groups were filled has filled
    // both lists itself.
    if (LastChosenServer == name) {
        Populate_AllNewsgroups(name);
    }
}

void NewsgroupsPage::IDL_NewsServers_DropDown() {
    if (IDL_NewsServers->count() == 0) {
        IDL_NewsServers->showPopup();
    }
}

// Fills the list in steps that keep the window responsive. A call takes a new generation number
// and stops when it finds the number changed after processing events, so that rows of the former
// server are not mixed into the list the newer call has cleared and filled.
void NewsgroupsPage::Populate_Subscribed(const QString& serverName) {
    const int generation = ++fillGeneration_;
    IDL_Subscribed->clear();
    const int serverId = UseNetModule::GetNewsServerID(serverName);
    QStringList groups;
    QSqlQuery q(Catalogue::Db());
    if (Catalogue::Exec(q,
                        QStringLiteral("SELECT NewsGroup FROM NewsGroups WHERE NewsServerID = ? "
                                       "AND Subscribed <> 0 ORDER BY NewsGroupID"),
                        {serverId})) {
        while (q.next()) {
            groups << q.value(0).toString();
        }
    }
    // The names are already copied, and the query is closed before events run, so that its
    // statement is not left open while other handlers use the database.
    q.finish();
    // Turns null if a handler destroys the page. It has to be tested before fillGeneration_, which
    // is a member of the page.
    QPointer<NewsgroupsPage> self(this);
    int count = 0;
    int every = 0;
    for (const QString& group : std::as_const(groups)) {
        IDL_Subscribed->addItem(group);
        ++count;
        if (++every == 400) {
            every = 0;
        }
        // Events are processed after each of the first 99 rows, so the list starts to show at
        // once, and then at rows 400, 800 and so on, where the second counter returns to 0. A list
        // of 1000 groups gives 99 + 2 = 101 pauses.
        if (count < 100 || every == 0) {
            QCoreApplication::processEvents();
            // The page went, or another server was chosen meanwhile.
            if (!self || generation != fillGeneration_) {
                return;
            }
        }
    }
}

// The query has to return the column named in setListField. Called again after a retrieval, so
// that the list is read anew.
void NewsgroupsPage::Populate_AllNewsgroups(const QString& serverName) {
    IDL_Allgroups->setRecordSource(QStringLiteral("SELECT NewsGroup FROM NewsGroups WHERE "
                                                  "NewsServerID = ? ORDER BY NewsGroup"),
                                   {UseNetModule::GetNewsServerID(serverName)});
    IDL_Allgroups->setListField(QStringLiteral("NewsGroup"));
    IDL_Allgroups->Refresh();
}

// Shared by the Add button, the double click and the Enter key. Returns false for an empty name or
// a duplicate. A duplicate is the same name with the same server index, so one name under index 0
// and again under index 1 makes two entries.
bool NewsgroupsPage::AddGroup(const QString& name, bool tellDuplicate) {
    if (name.isEmpty()) {
        return false;
    }
    const int server = IDL_NewsServers->currentIndex();
    for (int i = 0; i < IDL_SelectedGroups->count(); ++i) {
        QListWidgetItem* item = IDL_SelectedGroups->item(i);
        if (item->text() == name && item->data(ServerIndexRole).toInt() == server) {
            if (tellDuplicate) {
                Inform(QStringLiteral("This newsgroup has already been added."));
            }
            return false;
        }
    }
    auto* item = new QListWidgetItem(name);
    item->setData(ServerIndexRole, server);
    IDL_SelectedGroups->addItem(item);
    return true;
}

// Takes the combo's text on the All Groups tab and the selected rows on the Subscribed Groups tab.
// Duplicates are skipped without a message, so that adding many rows is not interrupted for those
// already there.
void NewsgroupsPage::IDB_NGAdd_Click() {
    if (SSTab2->currentIndex() == 0) {
        AddGroup(IDL_Allgroups->Text(), false);
        return;
    }
    for (int i = 0; i < IDL_Subscribed->count(); ++i) {
        if (IDL_Subscribed->item(i)->isSelected()) {
            AddGroup(IDL_Subscribed->item(i)->text(), false);
        }
    }
}

void NewsgroupsPage::IDL_Allgroups_DblClick() {
    IDB_NGAdd_Click();
}

// Code 13 is the Enter key. Unlike the Add button, it reports a duplicate.
void NewsgroupsPage::IDL_Allgroups_KeyPress(int keyAscii) {
    if (keyAscii == 13) {
        AddGroup(IDL_Allgroups->Text(), true);
    }
}

void NewsgroupsPage::IDB_NGRemove_Click() {
    int last = 0;
    for (int i = IDL_SelectedGroups->count() - 1; i >= 0; --i) {
        if (IDL_SelectedGroups->item(i)->isSelected()) {
            if (last == 0 || i < last) {
                last = i;
            }
        }
    }
    int removedAt = -1;
    // i stays put after a removal, because the next row moves into its place. With A B C D E and B
    // and D selected, B goes at 1 and D at 2, so removedAt ends at 2 and E, now row 2, is selected
    // afterwards.
    for (int i = 0; i < IDL_SelectedGroups->count();) {
        if (IDL_SelectedGroups->item(i)->isSelected()) {
            // takeItem hands the item over to the caller, so it has to be deleted here.
            delete IDL_SelectedGroups->takeItem(i);
            removedAt = i;
        } else {
            ++i;
        }
    }
    const int count = IDL_SelectedGroups->count();
    if (count == 0) {
        return;
    }
    IDL_SelectedGroups->clearSelection();
    // With nothing selected, removedAt is still -1 and the first row is chosen. The cap covers a
    // removal at the end: taking out the last of three rows leaves removedAt 2 and count 2, so row
    // 1 is selected.
    const int at = removedAt < 0 ? 0 : std::min(removedAt, count - 1);
    IDL_SelectedGroups->setCurrentRow(at);
    IDL_SelectedGroups->item(at)->setSelected(true);
}

void NewsgroupsPage::IDB_NGRemoveAll_Click() {
    IDL_SelectedGroups->clear();
}

// Goes on only with a chosen server, the user's consent and a pass from DialOnDemandGate, tested
// in that order. Afterwards the full list is refilled, while the subscribed list stays as it was.
void NewsgroupsPage::button_getgroups_Click() {
    const QString server = IDL_NewsServers->currentText();
    if (server.isEmpty() || IDL_NewsServers->currentIndex() < 0) {
        Inform(QStringLiteral("Please select a News Server."));
        return;
    }
    if (Dialogs::MsgBox(
            QStringLiteral("Retrieving a list of the newsgroups can take a considerable "
                           "amount of time.") +
                QStringLiteral("\n\n") + QStringLiteral("Are you sure you want to continue?"),
            Dialogs::vbYesNo | Dialogs::vbQuestion, Dialogs::ProductTitle()) != Dialogs::vbYes) {
        return;
    }
    if (!DialOnDemand::DialOnDemandGate()) {
        return;
    }
    ShowGroupRetrieval(server);
    Populate_AllNewsgroups(server);
}

// Writes the search and the discard switches in one statement, though two methods load them. The
// values are bound by position and have to follow the column order.
void NewsgroupsPage::Save_NewsGroupOptions(int projectId) {
    QSqlQuery q(Catalogue::Db());
    Catalogue::Exec(q,
                    QStringLiteral("UPDATE Projects SET Search_From_Checked = ?, "
                                   "Search_Subject_Checked = ?, Search_Article_Checked = ?, "
                                   "DiscardBodies = ?, DiscardAttachments = ?, "
                                   "DiscardNoAttachments = ? WHERE ProjectID = ?"),
                    {IDX_From->isChecked() ? 1 : 0, IDX_Subject->isChecked() ? 1 : 0,
                     IDX_Article->isChecked() ? 1 : 0, chk_discardbodies->isChecked() ? 1 : 0,
                     chk_discardattachments->isChecked() ? 1 : 0,
                     chk_discardnoattachments->isChecked() ? 1 : 0, projectId});
}

// Looks up the names first and writes afterwards, so a refusal returns before the delete. The
// delete and the inserts belong together, and the transaction around them is the caller's. Pairs
// are appended to dropped, which is not cleared here.
bool NewsgroupsPage::Save_SelectedNewsGroups(int projectId, QStringList* messages,
                                             QList<QPair<int, int>>* dropped) {
    // With no server chosen the groups stay with the server they are stored
    // under; a project without stored groups has none, and any listed group
    // is refused below.
    const int serverId = IDL_NewsServers->currentIndex() >= 0
                             ? UseNetModule::GetNewsServerID(IDL_NewsServers->currentText())
                             : storedServerId_;
    QList<int> groupIds;
    // Names are looked up under the one server found above, whatever index the items carry. An
    // empty list passes, and the delete below then clears the project's groups.
    for (int i = 0; i < IDL_SelectedGroups->count(); ++i) {
        const QString name = IDL_SelectedGroups->item(i)->text();
        const int groupId = serverId == 0 ? 0 : UseNetModule::GetNewsGroupID(name, serverId);
        if (groupId == 0) {
            *messages << name + QStringLiteral(" is not a valid newsgroup.") + QLatin1Char('\n') +
                             QStringLiteral("Please remove the newsgroup from the project.");
            return false;
        }
        groupIds << groupId;
    }
    // Has to be read before the delete, as it is the old side of the comparison below.
    const QList<QPair<int, int>> before = StoredGroups(projectId);
    QSqlQuery q(Catalogue::Db());
    Catalogue::Exec(q, QStringLiteral("DELETE FROM SelectedNewsgroups WHERE ProjectID = ?"),
                    {projectId});
    QSet<QPair<int, int>> after;
    for (const int groupId : std::as_const(groupIds)) {
        Catalogue::Exec(q,
                        QStringLiteral("INSERT INTO SelectedNewsgroups (ProjectID, NewsServerID, "
                                       "NewsGroupID) VALUES (?, ?, ?)"),
                        {projectId, serverId, groupId});
        after.insert({serverId, groupId});
    }
    // A later save with no server chosen has to use the server just written. An empty list writes
    // no rows, and the former id is kept.
    storedServerId_ = groupIds.isEmpty() ? storedServerId_ : serverId;
    // Server and group are compared as a pair. If (2, 10) and (2, 11) were stored and (2, 11) is
    // kept, (2, 10) is dropped; if the project moves to server 3, both are. seen keeps a pair that
    // was stored twice from being reported twice.
    QSet<QPair<int, int>> seen;
    for (const auto& pair : std::as_const(before)) {
        if (!after.contains(pair) && !seen.contains(pair)) {
            seen.insert(pair);
            dropped->append(pair);
        }
    }
    return true;
}
