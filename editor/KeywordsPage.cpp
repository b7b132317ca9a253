/*
 * Edits a project's search queries in a tree that stays apart from the database until it is saved.
 * Populate_Queries loads the rows, the New, Update and Remove handlers change the tree alone, and
 * Save_Queries carries the result to the tables. A key in column 0 ties a row to its record:
 * Keyword plus the database ID for a stored row, a key starting with New for one not yet stored.
 * RemovedQueryIDs remembers stored rows taken out of the tree, and NewQueryEntry decides whether
 * Update adds a row or changes the current one.
 */
#include "KeywordsPage.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "AppFolder.h"
#include "Catalogue.h"
#include "PageControls.h"
#include "PathGuard.h"

using PageControls::PageButton;

KeywordsPage::KeywordsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("KeywordsPage"));
    Label5 = new QLabel(QStringLiteral("Enter the Keyword(s) to search for:"), this);
    IDE_Keyword = new QLineEdit(this);
    IDE_Keyword->setObjectName(QStringLiteral("IDE_Keyword"));
    IDE_Keyword->setToolTip(QStringLiteral("Enter keywords to search for"));
    IDE_Keyword->installEventFilter(this);
    Label7 = new QLabel(
        QStringLiteral("* To search for a complete phrase enclose it in quotes (\"John Smith\")"),
        this);
    Label6 = new QLabel(QStringLiteral("* You can use boolean operators (AND, OR, and NOT)"), this);
    IDX_Case = new QCheckBox(QStringLiteral("Case Sensitive"), this);
    IDX_Case->setObjectName(QStringLiteral("IDX_Case"));
    IDB_KWNew = PageButton(QStringLiteral("IDB_KWNew"), QStringLiteral("&New"),
                           QStringLiteral("Add a new search query to the project"), this);
    IDB_KWUpdate = PageButton(QStringLiteral("IDB_KWUpdate"), QStringLiteral("&Update"),
                              QStringLiteral("Update the current search query"), this);
    IDB_KWRemove =
        PageButton(QStringLiteral("IDB_KWRemove"), QStringLiteral("Remove"),
                   QStringLiteral("Remove the current search query from the project"), this);
    // Stays off until IDLV_Queries_ItemClick has a row to work on.
    IDB_KWRemove->setEnabled(false);
    IDLV_Queries = new QTreeWidget(this);
    IDLV_Queries->setObjectName(QStringLiteral("IDLV_Queries"));
    IDLV_Queries->setToolTip(QStringLiteral("Search queries that have been added to the project"));
    IDLV_Queries->setHeaderLabels(
        {QStringLiteral("Search Queries"), QStringLiteral("Case Sensitive")});
    IDLV_Queries->setRootIsDecorated(false);
    IDLV_Queries->setSelectionBehavior(QAbstractItemView::SelectRows);
    IDLV_Queries->setSelectionMode(QAbstractItemView::SingleSelection);
    // The last column must not stretch, so that the query text in column 0 gets the spare width.
    IDLV_Queries->header()->setStretchLastSection(false);
    IDLV_Queries->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    IDLV_Queries->installEventFilter(this);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(IDX_Case);
    buttons->addStretch(1);
    buttons->addWidget(IDB_KWNew);
    buttons->addWidget(IDB_KWUpdate);
    buttons->addWidget(IDB_KWRemove);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label5);
    layout->addWidget(IDE_Keyword);
    layout->addWidget(Label7);
    layout->addWidget(Label6);
    layout->addLayout(buttons);
    layout->addWidget(IDLV_Queries, 1);

    connect(IDB_KWNew, &QPushButton::clicked, this, &KeywordsPage::IDB_KWNew_Click);
    connect(IDB_KWUpdate, &QPushButton::clicked, this, &KeywordsPage::IDB_KWUpdate_Click);
    connect(IDB_KWRemove, &QPushButton::clicked, this, &KeywordsPage::IDB_KWRemove_Click);
    // itemClicked is sent for mouse clicks, not when code changes the current row, so the handlers
    // below call IDLV_Queries_ItemClick themselves after setCurrentItem.
    connect(IDLV_Queries, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { IDLV_Queries_ItemClick(item); });
}

// Clears the tree before reading, so a failed read leaves it empty rather than showing the rows of
// an earlier fill.
void KeywordsPage::Populate_Queries(int projectId) {
    IDLV_Queries->clear();
    QSqlQuery q(Catalogue::Db());
    // Case is a reserved word in SQL, hence the quotes around the column name.
    if (!Catalogue::Exec(q,
                         QStringLiteral("SELECT KeywordID, Keyword, \"Case\" FROM Keywords "
                                        "WHERE ProjectID = ? ORDER BY KeywordID"),
                         {projectId})) {
        return;
    }
    while (q.next()) {
        auto* row = new QTreeWidgetItem(IDLV_Queries);
        // The prefix has seven letters, which the mid(7) calls rely on: ID 12 is kept as Keyword12
        // and mid(7) gives back 12.
        row->setData(0, KeyRole, QStringLiteral("Keyword") + q.value(0).toString());
        row->setText(0, q.value(1).toString());
        // A nonzero value counts as Yes; null converts to 0 and so shows No. The save compares
        // with the same word, so it must not be changed in one place alone.
        row->setText(1,
                     q.value(2).toLongLong() != 0 ? QStringLiteral("Yes") : QStringLiteral("No"));
    }
}

QString KeywordsPage::NextNewKey() const {
    return PageControls::NextNewKey(IDLV_Queries, KeyRole);
}

// Takes the box and the check mark into the tree: as a new row in new-entry mode, otherwise into
// the current row. A blank box changes nothing, and without a current row there is nothing to
// update.
void KeywordsPage::IDB_KWUpdate_Click() {
    if (IDE_Keyword->text().trimmed().isEmpty()) {
        return;
    }
    const QString yesNo = IDX_Case->isChecked() ? QStringLiteral("Yes") : QStringLiteral("No");
    if (NewQueryEntry) {
        auto* row = new QTreeWidgetItem(IDLV_Queries);
        row->setData(0, KeyRole, NextNewKey());
        row->setText(0, IDE_Keyword->text());
        row->setText(1, yesNo);
        IDLV_Queries->setCurrentItem(row);
        // Enables Remove and ends new-entry mode, so a second press of Update changes this row
        // instead of adding another.
        IDLV_Queries_ItemClick(row);
        NewQueryEntry = false;
    } else if (QTreeWidgetItem* row = IDLV_Queries->currentItem()) {
        row->setText(0, IDE_Keyword->text().trimmed());
        row->setText(1, yesNo);
    }
    IDE_Keyword->setFocus();
}

// Stores what is in the box first, then starts an empty entry. The flag must be set after the
// update, which clears it when it adds a row. With a stored row on display, the edits in the box
// go into that row before the box is emptied.
void KeywordsPage::IDB_KWNew_Click() {
    IDB_KWUpdate_Click();
    NewQueryEntry = true;
    IDE_Keyword->clear();
    IDE_Keyword->setFocus();
}

void KeywordsPage::IDB_KWRemove_Click() {
    if (IDLV_Queries->topLevelItemCount() == 0) {
        return;
    }
    QTreeWidgetItem* row = IDLV_Queries->currentItem();
    if (!row) {
        return;
    }
    // The key has to be read before the row is deleted. A row whose key starts with New has no
    // record, so it leaves nothing to remember; for Keyword12 the text 12 is kept until the save.
    const QString key = row->data(0, KeyRole).toString();
    if (!key.startsWith(QLatin1String("New"))) {
        RemovedQueryIDs << key.mid(7);
    }
    delete row;
    if (IDLV_Queries->topLevelItemCount() > 0) {
        // The tree may have picked another current row after the deletion; if not, the first one
        // is taken, so that the box shows a row that still exists.
        QTreeWidgetItem* next = IDLV_Queries->currentItem();
        if (!next) {
            next = IDLV_Queries->topLevelItem(0);
        }
        IDLV_Queries->setCurrentItem(next);
        next->setSelected(true);
        IDLV_Queries_ItemClick(next);
        IDLV_Queries->setFocus();
    } else {
        // With the last row gone there is nothing to update or remove, so the page returns to
        // new-entry mode.
        IDB_KWRemove->setEnabled(false);
        NewQueryEntry = true;
        IDE_Keyword->clear();
        IDX_Case->setChecked(false);
    }
}

// Loads a row into the box and the check mark, and makes it the target of the next Update.
void KeywordsPage::IDLV_Queries_ItemClick(QTreeWidgetItem* item) {
    if (!item) {
        return;
    }
    NewQueryEntry = false;
    IDB_KWRemove->setEnabled(true);
    IDE_Keyword->setText(item->text(0));
    IDX_Case->setChecked(item->text(1) == QLatin1String("Yes"));
}

// Deletes the removed queries with their search results, then inserts or updates the remaining
// rows. It deletes no files itself: their names are appended to filesToDelete, which must not be
// null.
void KeywordsPage::Save_Queries(int projectId, QStringList* filesToDelete) {
    const QString results = QDir(AppFolder()).filePath(QStringLiteral("SearchResults"));
    for (const QString& text : std::as_const(RemovedQueryIDs)) {
        bool ok = false;
        const qlonglong id = text.toLongLong(&ok);
        if (!ok) {
            continue;
        }
        QSqlQuery q(Catalogue::Db());
        // The project ID in the condition keeps a keyword of another project from being deleted.
        Catalogue::Exec(
            q, QStringLiteral("DELETE FROM Keywords WHERE KeywordID = ? AND ProjectID = ?"),
            {id, projectId});
        // The file names must be collected before the result rows that hold them are deleted
        // below.
        if (Catalogue::Exec(q,
                            QStringLiteral("SELECT FileName, SummaryFileName FROM "
                                           "SearchEngineResults WHERE QueryID = ?"),
                            {id})) {
            while (q.next()) {
                for (int c = 0; c < 2; ++c) {
                    const QString file = q.value(c).toString();
                    // A stored name that leads out of the results folder is no
                    // file of this query's.
                    if (!file.isEmpty() && PathGuard::IsInside(results, file)) {
                        *filesToDelete << file;
                    }
                }
            }
        }
        // Ends the read before the same query object is used for the deletes.
        q.finish();
        Catalogue::Exec(q, QStringLiteral("DELETE FROM SearchEngineResults WHERE QueryID = ?"),
                        {id});
        Catalogue::Exec(q, QStringLiteral("DELETE FROM SearchEnginesFound WHERE QueryID = ?"),
                        {id});
    }
    // Emptied so that a later save does not go through the same IDs again.
    RemovedQueryIDs.clear();

    for (int i = 0; i < IDLV_Queries->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = IDLV_Queries->topLevelItem(i);
        const QString key = row->data(0, KeyRole).toString();
        const int caseSensitive = row->text(1) == QLatin1String("Yes") ? 1 : 0;
        QSqlQuery q(Catalogue::Db());
        if (key.startsWith(QLatin1String("New"))) {
            if (Catalogue::Exec(
                    q,
                    QStringLiteral("INSERT INTO Keywords (ProjectID, Keyword, \"Case\") "
                                   "VALUES (?, ?, ?)"),
                    {projectId, row->text(0), caseSensitive})) {
                // From now on the row counts as stored: with ID 31 its key becomes Keyword31, and
                // the next save updates it instead of inserting a duplicate. After a failed insert
                // the key keeps its New prefix, so the next save tries again.
                row->setData(0, KeyRole, QStringLiteral("Keyword") + q.lastInsertId().toString());
            }
            continue;
        }
        bool ok = false;
        const qlonglong id = key.mid(7).toLongLong(&ok);
        if (!ok) {
            continue;
        }
        // Rows are written whether or not they were changed, as the tree keeps no mark of edits.
        Catalogue::Exec(
            q,
            QStringLiteral("UPDATE Keywords SET ProjectID = ?, Keyword = ?, \"Case\" = ? "
                           "WHERE KeywordID = ?"),
            {projectId, row->text(0), caseSensitive, id});
    }
}

// Gives the box and the tree their keyboard handling. Returning true consumes the key, so that
// Enter does not travel on to a parent, such as a dialog with a default button.
bool KeywordsPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == IDE_Keyword && event->type() == QEvent::FocusIn) {
        // Queued so that the selection is made after the box has handled the focus event itself.
        QMetaObject::invokeMethod(IDE_Keyword, &QLineEdit::selectAll, Qt::QueuedConnection);
    } else if (watched == IDE_Keyword && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (NewQueryEntry) {
                // In new-entry mode Enter adds the query and empties the box, so several can be
                // typed in a row; otherwise it updates the current row and leaves the text in
                // place.
                IDB_KWNew_Click();
            } else {
                IDB_KWUpdate_Click();
            }
            return true;
        }
    } else if (watched == IDLV_Queries && event->type() == QEvent::KeyPress &&
               static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        IDB_KWRemove_Click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
