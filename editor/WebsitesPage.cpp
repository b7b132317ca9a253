/*
 * Edits a project's list of websites: one row per site in a list, with fields above it that hold
 * the row being edited or a new entry. Populate_WebSite loads the rows, a click copies a row into
 * the fields, and Update or New checks the fields and copies them back into a row. NewSiteEntry
 * decides whether that adds a row or rewrites the current one, and the login values travel
 * alongside in the IDC_ members. The page's own database writes are all in Save_Websites, which
 * tells by a row's key whether to insert or update; removed rows wait in RemovedSiteKeys until
 * then.
 */
#include "WebsitesPage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Catalogue.h"
#include "Dialogs.h"
#include "PageControls.h"
#include "RepeatSpinner.h"
#include "Secrets.h"
#include "WebPrepText.h"
#include "WebPrepUrl.h"
#include "frmLOGIN.h"

namespace {

using PageControls::PageButton;

// The position of a word is the number stored in the Refresh column and also the index of its
// radio button, so the order must stay: "Once" is 1 in all three places.
const char* const kRefreshWords[] = {"Never", "Once", "Always"};

// The whole text must be a number apart from blanks around it: " 3 " passes, "3 levels" and "All"
// do not. The target is written on success alone, so a caller's preset value survives a failure,
// and it may be null.
bool IsNumber(const QString& text, int* value) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (ok && value) {
        *value = n;
    }
    return ok;
}

} // namespace

WebsitesPage::WebsitesPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("WebsitesPage"));
    auto* siteLabel = new QLabel(
        QStringLiteral("Enter the website or IP address of the website to retrieve:"), this);
    IDE_SiteName = new QLineEdit(this);
    IDE_SiteName->setObjectName(QStringLiteral("IDE_SiteName"));
    IDE_SiteName->setToolTip(QStringLiteral("Enter the name of the website you want to retrieve"));
    auto* example = new QLabel(QStringLiteral("(ie, www.example.com or 192.168.0.1)"), this);
    const QString levelsTip = QStringLiteral("Determines how many levels \"deep\" to retrieve");
    IDX_LevelLimit = new QCheckBox(QStringLiteral("Limit number of levels to:"), this);
    IDX_LevelLimit->setObjectName(QStringLiteral("IDX_LevelLimit"));
    IDX_LevelLimit->setToolTip(levelsTip);
    IDE_Levels = new QLineEdit(QStringLiteral("3"), this);
    IDE_Levels->setObjectName(QStringLiteral("IDE_Levels"));
    IDE_Levels->setToolTip(levelsTip);
    // Four digits make 9999 the largest limit that can be typed, which is the upper bound
    // ValidateWS names in its message.
    IDE_Levels->setMaxLength(4);
    IDE_Levels->setFixedWidth(IDE_Levels->fontMetrics().horizontalAdvance(QStringLiteral("99999")) +
                              12);
    ID_UpDown_Levels = new RepeatSpinner(IDE_Levels, QStringLiteral("Timer1_Levels"), this);
    ID_UpDown_Levels->setObjectName(QStringLiteral("ID_UpDown_Levels"));

    auto* refresh = new QGroupBox(QStringLiteral("Refresh"), this);
    const char* options[] = {"Do not refresh.", "Refresh only the next time this project is run.",
                             "Refresh each time this project is run."};
    const char* tips[] = {
        "Retrieve only files that have changed since your last visit",
        "Get all files, regardless of whether they have been modified or not the next time the "
        "project is run",
        "Get all files, regardless of whether they have been modified or not"};
    auto* refreshLayout = new QVBoxLayout(refresh);
    // The shared parent makes the buttons exclude one another. Their index is the refresh number
    // that is saved, so texts and tips have to stay in the same order as kRefreshWords.
    for (int i = 0; i < 3; ++i) {
        IDO_Refresh[i] = new QRadioButton(QString::fromLatin1(options[i]), refresh);
        IDO_Refresh[i]->setObjectName(QStringLiteral("IDO_Refresh%1").arg(i));
        IDO_Refresh[i]->setToolTip(QString::fromLatin1(tips[i]));
        refreshLayout->addWidget(IDO_Refresh[i]);
    }
    IDO_Refresh[0]->setChecked(true);

    IDLV_Sites = new QTreeWidget(this);
    IDLV_Sites->setObjectName(QStringLiteral("IDLV_Sites"));
    IDLV_Sites->setToolTip(QStringLiteral("Websites that have been added to this project"));
    IDLV_Sites->setRootIsDecorated(false);
    IDLV_Sites->setSelectionBehavior(QAbstractItemView::SelectRows);
    IDLV_Sites->setHeaderLabels(
        {QStringLiteral("WebSite"), QStringLiteral("Levels"), QStringLiteral("Refresh")});
    IDLV_Sites->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    IDLV_Sites->header()->setStretchLastSection(false);
    IDLV_Sites->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    IDLV_Sites->installEventFilter(this);

    IDB_WSNew = PageButton(QStringLiteral("IDB_WSNew"), QStringLiteral("&New"),
                           QStringLiteral("Add a new website to this project"), this);
    IDB_WSUpdate = PageButton(QStringLiteral("IDB_WSUpdate"), QStringLiteral("&Update"),
                              QStringLiteral("Update the current web site"), this);
    IDB_WebsitePassword = PageButton(
        QStringLiteral("IDB_WebsitePassword"), QStringLiteral("Username / Password"),
        QStringLiteral("Set the username and password required for this web site"), this);
    IDB_WSRemove = PageButton(QStringLiteral("IDB_WSRemove"), QStringLiteral("Remove"),
                              QStringLiteral("Remove this website from this project"), this);
    // There is no row to remove yet; IDLV_Sites_ItemClick turns the button on when it loads one.
    IDB_WSRemove->setEnabled(false);

    auto* levels = new QHBoxLayout;
    levels->addWidget(IDX_LevelLimit);
    levels->addWidget(IDE_Levels);
    levels->addWidget(ID_UpDown_Levels);
    levels->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(IDB_WSNew);
    buttons->addWidget(IDB_WSUpdate);
    buttons->addWidget(IDB_WebsitePassword);
    buttons->addWidget(IDB_WSRemove);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(siteLabel);
    layout->addWidget(IDE_SiteName);
    layout->addWidget(example);
    layout->addLayout(levels);
    layout->addWidget(refresh);
    layout->addLayout(buttons);
    layout->addWidget(IDLV_Sites, 1);

    // The filter selects the text of the two edits when they get the focus and catches Enter in
    // all three. The list has the same filter for its Delete key.
    for (QWidget* w : std::initializer_list<QWidget*>{IDE_SiteName, IDE_Levels, IDX_LevelLimit}) {
        w->installEventFilter(this);
    }
    connect(IDX_LevelLimit, &QCheckBox::toggled, this, &WebsitesPage::IDX_LevelLimit_Click);
    connect(IDB_WSNew, &QPushButton::clicked, this, &WebsitesPage::IDB_WSNew_Click);
    connect(IDB_WSUpdate, &QPushButton::clicked, this, &WebsitesPage::IDB_WSUpdate_Click);
    connect(IDB_WSRemove, &QPushButton::clicked, this, &WebsitesPage::IDB_WSRemove_Click);
    connect(IDB_WebsitePassword, &QPushButton::clicked, this,
            &WebsitesPage::IDB_WebsitePassword_Click);
    connect(IDLV_Sites, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { IDLV_Sites_ItemClick(item); });
    // A website added on a page without websites goes three levels deep.
    IDX_LevelLimit->setChecked(true);
    IDX_LevelLimit_Click(true);
}

QString WebsitesPage::SiteText() const {
    return IDE_SiteName->text().trimmed();
}

// Gives the text for the Levels column. An unticked limit, text that is no number, and values
// below 1 or from kAllLevels up all become "All"; a typed "007" becomes "7", since the number is
// printed anew.
QString WebsitesPage::LevelsText() const {
    int n = 0;
    if (IDX_LevelLimit->isChecked() && IsNumber(IDE_Levels->text(), &n) && n > 0 &&
        n < kAllLevels) {
        return QString::number(n);
    }
    return QStringLiteral("All");
}

QString WebsitesPage::RefreshWord() const {
    for (int i = 0; i < 3; ++i) {
        if (IDO_Refresh[i]->isChecked()) {
            return QString::fromLatin1(kRefreshWords[i]);
        }
    }
    return QString::fromLatin1(kRefreshWords[0]);
}

// Appends the project's rows to the list, so it expects the list to be empty. If the query fails,
// the list and the fields stay as they are.
void WebsitesPage::Populate_WebSite(int projectId) {
    QSqlQuery q(Catalogue::Db());
    if (!Catalogue::Exec(q,
                         QStringLiteral("SELECT WebSiteID, WebSite, Levels, Refresh, UserName, "
                                        "Password FROM Websites WHERE ProjectID = ? "
                                        "ORDER BY WebSiteID"),
                         {projectId})) {
        return;
    }
    while (q.next()) {
        auto* row = new QTreeWidgetItem(IDLV_Sites);
        // The key carries the row's ID, for example "WebSite12", which Save_Websites takes apart
        // again to find the record.
        row->setData(0, KeyRole, QStringLiteral("WebSite") + q.value(0).toString());
        row->setText(0, q.value(1).toString());
        const int levels = q.value(2).toInt();
        row->setText(1, q.value(2).isNull() || levels == kAllLevels ? QStringLiteral("All")
                                                                    : QString::number(levels));
        row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        // A missing number becomes -1, which falls outside the range check below like any unknown
        // value and leaves the column blank. Save_Websites stores a blank as 0.
        const int refresh = q.value(3).isNull() ? -1 : q.value(3).toInt();
        row->setText(2, refresh >= 0 && refresh <= 2 ? QString::fromLatin1(kRefreshWords[refresh])
                                                     : QString());
        row->setData(0, UserRole_, q.value(4).toString());
        const QString stored = q.value(5).toString();
        const QString plain = Secrets::Unprotect(stored);
        // The stored password is in protected form but yields no text. Its stored form is kept in
        // the row, so that saving can write the same value back instead of an empty one.
        if (!stored.isEmpty() && Secrets::IsProtected(stored) && plain.isEmpty()) {
            row->setData(0, UnreadableRole, stored);
        }
        row->setData(0, PasswordRole, plain);
    }
    if (QTreeWidgetItem* first = IDLV_Sites->topLevelItem(0)) {
        IDLV_Sites->setCurrentItem(first);
        // Making an item current from code does not send itemClicked, so the fields are filled by
        // a direct call.
        IDLV_Sites_ItemClick(first);
    }
}

// Copies the row into the fields and leaves the new-entry state, so the next Update rewrites this
// row. The login values are copied as well, because WriteRow puts them back from the members.
void WebsitesPage::IDLV_Sites_ItemClick(QTreeWidgetItem* item) {
    if (!item) {
        return;
    }
    NewSiteEntry = false;
    IDB_WSRemove->setEnabled(true);
    IDE_SiteName->setText(item->text(0));
    int n = 0;
    if (IsNumber(item->text(1), &n)) {
        IDX_LevelLimit->setChecked(true);
        IDE_Levels->setText(item->text(1));
    } else {
        // The row says "All". The number in the box is left alone, so ticking the limit again
        // brings back the last one shown.
        IDX_LevelLimit->setChecked(false);
    }
    IDC_Username = item->data(0, UserRole_).toString();
    IDC_Password = item->data(0, PasswordRole).toString();
    IDC_Unreadable = item->data(0, UnreadableRole).toString();
    IDB_WebsitePassword->setEnabled(true);
    // The toggled signal comes only when the tick changes, so this call brings the number box and
    // spinner in line when it did not.
    IDX_LevelLimit_Click(IDX_LevelLimit->isChecked());
    IDX_LevelLimit->setEnabled(true);
    for (int i = 0; i < 3; ++i) {
        if (item->text(2) == QLatin1String(kRefreshWords[i])) {
            IDO_Refresh[i]->setChecked(true);
        }
    }
}

void WebsitesPage::IDX_LevelLimit_Click(bool checked) {
    IDE_Levels->setEnabled(checked);
    // Colours are taken from the application's default palette and not from the box, whose own
    // palette was already changed by earlier calls.
    QPalette palette = IDE_Levels->palette();
    const QColor background =
        checked ? QPalette().color(QPalette::Base) : QPalette().color(QPalette::Button);
    palette.setColor(QPalette::Base, background);
    palette.setColor(QPalette::Disabled, QPalette::Base, background);
    // The number stays readable while the limit is off.
    palette.setColor(QPalette::Disabled, QPalette::Text,
                     QPalette().color(QPalette::Active, QPalette::Text));
    IDE_Levels->setPalette(palette);
    ID_UpDown_Levels->setEnabled(checked);
}

// Checks the fields before they may go into a row. An empty name fails without a message, so New
// on blank fields stays quiet; a bad name or a bad level count is explained to the user. The level
// box is checked only while the limit is ticked.
bool WebsitesPage::ValidateWS() {
    const QString site = SiteText();
    if (site.isEmpty()) {
        return false;
    }
    if (WebPrepModule::GetSiteName(site).isEmpty() && !WebPrepModule::IsIPAddress(site)) {
        Dialogs::MsgBox(QStringLiteral("You have not entered a valid website or IP address.") +
                            QLatin1Char('\r') +
                            QStringLiteral("Enter a host name such as www.example.com, or an "
                                           "address that begins with http:// or https://."),
                        Dialogs::vbInformation, Dialogs::ProductTitle());
        return false;
    }
    int n = 0;
    if (IDX_LevelLimit->isChecked() && (!IsNumber(IDE_Levels->text(), &n) || n < 1)) {
        Dialogs::MsgBox(
            QStringLiteral(
                "If you like to limit the number of levels down to search in this site") +
                QLatin1Char('\r') + QStringLiteral("the valid range of numbers is 1 to 9999"),
            Dialogs::vbInformation, Dialogs::ProductTitle());
        return false;
    }
    return true;
}

// Copies all the fields into a row but leaves its key alone, since the key decides between insert
// and update on saving. An empty QVariant clears an unreadable password that an earlier copy had
// left in the row.
void WebsitesPage::WriteRow(QTreeWidgetItem* row, const QString& text) {
    row->setText(0, text);
    row->setText(1, LevelsText());
    row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    row->setText(2, RefreshWord());
    row->setData(0, UserRole_, IDC_Username);
    row->setData(0, PasswordRole, IDC_Password);
    row->setData(0, UnreadableRole, IDC_Unreadable.isEmpty() ? QVariant() : IDC_Unreadable);
}

void WebsitesPage::Add_Website() {
    // The key is taken before the new row exists in the list. Rows not yet in the database are
    // recognised elsewhere by a key that begins with "New".
    const QString key = PageControls::NextNewKey(IDLV_Sites, KeyRole);
    auto* row = new QTreeWidgetItem(IDLV_Sites);
    row->setData(0, KeyRole, key);
    WriteRow(row, SiteText());
}

void WebsitesPage::UpdateEditedWebSite() {
    QTreeWidgetItem* row = IDLV_Sites->currentItem();
    // A row can be current without being selected; then no row is shown as the one being edited
    // and nothing is written.
    if (row && row->isSelected()) {
        WriteRow(row, SiteText());
    }
}

// Starts a new entry. The login values are cleared so that one site's name and password do not end
// up on the next site; the level limit and the refresh choice stay and carry over.
void WebsitesPage::ClearFields() {
    IDE_SiteName->clear();
    IDC_Username.clear();
    IDC_Password.clear();
    IDC_Unreadable.clear();
    NewSiteEntry = true;
    IDE_SiteName->setFocus();
}

void WebsitesPage::IDB_WSUpdate_Click() {
    if (!ValidateWS()) {
        return;
    }
    if (NewSiteEntry) {
        const QString site = SiteText();
        for (int i = 0; i < IDLV_Sites->topLevelItemCount(); ++i) {
            if (IDLV_Sites->topLevelItem(i)->text(0).compare(site, Qt::CaseInsensitive) == 0) {
                return;
            }
        }
        Add_Website();
    } else {
        UpdateEditedWebSite();
    }
    ClearFields();
}

// Adds what is in the fields as a new row, if it passes, and then clears them in either case. With
// an existing site loaded, the duplicate test in IDB_WSUpdate_Click stops a second copy, so the
// button just opens a blank entry.
void WebsitesPage::IDB_WSNew_Click() {
    NewSiteEntry = true;
    IDB_WSUpdate_Click();
    ClearFields();
}

void WebsitesPage::IDB_WSRemove_Click() {
    QTreeWidgetItem* row = IDLV_Sites->currentItem();
    if (!row || !row->isSelected()) {
        return;
    }
    const QString key = row->data(0, KeyRole).toString();
    // A row that was never saved has no record to delete, so its key is not remembered. This has
    // to be read before the row is deleted.
    if (!key.startsWith(QLatin1String("New"))) {
        RemovedSiteKeys << key;
    }
    delete row;
    if (IDLV_Sites->topLevelItemCount() > 0) {
        // Deleting the item takes it out of the list, and the view may have picked another current
        // row by then; the first row is the fallback. Loading it keeps the fields from showing the
        // removed site.
        QTreeWidgetItem* next = IDLV_Sites->currentItem();
        if (!next) {
            next = IDLV_Sites->topLevelItem(0);
        }
        IDLV_Sites->setCurrentItem(next);
        next->setSelected(true);
        IDLV_Sites_ItemClick(next);
    } else {
        ClearFields();
        IDB_WSRemove->setEnabled(false);
    }
}

void WebsitesPage::IDB_WebsitePassword_Click() {
    QString username = IDC_Username;
    QString password = IDC_Password;
    // The dialog runs its own event loop, in which it could be destroyed; the QPointer then turns
    // null, and the delete below does nothing. The dialog gets pointers to local copies, so the
    // members change only when it reports a change.
    QPointer<frmLOGIN> login = new frmLOGIN(&username, &password, this);
    Dialogs::ExecDialog(login);
    if (login && login->Changed()) {
        IDC_Username = username;
        // A stored password that could not be read back stays as it is
        // stored until another one is given.
        if (password != IDC_Password) {
            IDC_Unreadable.clear();
        }
        IDC_Password = password;
    }
    delete login.data();
    // With a site name present, the login goes into its row at once through the same path as
    // Update, which validates the fields and clears them after success. Without a name, the login
    // values wait in the members for the entry to come.
    if (!SiteText().isEmpty()) {
        IDB_WSUpdate_Click();
    }
    IDE_SiteName->setFocus();
}

void WebsitesPage::Save_Websites(int projectId, QStringList* messages) {
    QSqlQuery q(Catalogue::Db());
    for (const QString& key : std::as_const(RemovedSiteKeys)) {
        bool ok = false;
        // "WebSite" is seven characters long, so "WebSite12" gives ID 12. The project is part of
        // the condition too, so a record of another project is not touched.
        const qlonglong id = key.mid(7).toLongLong(&ok);
        if (ok) {
            Catalogue::Exec(
                q, QStringLiteral("DELETE FROM Websites WHERE WebSiteID = ? AND ProjectID = ?"),
                {id, projectId});
        }
    }
    // Emptied so that a later save does not repeat these deletions.
    RemovedSiteKeys.clear();

    for (int i = 0; i < IDLV_Sites->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = IDLV_Sites->topLevelItem(i);
        const QString key = row->data(0, KeyRole).toString();
        // Text such as "All" leaves kAllLevels in place, the same value Populate_WebSite turns
        // back into "All"; "3" is stored as 3.
        int levels = kAllLevels;
        if (!IsNumber(row->text(1), &levels)) {
            levels = kAllLevels;
        }
        int refresh = 0;
        for (int r = 0; r < 3; ++r) {
            if (row->text(2) == QLatin1String(kRefreshWords[r])) {
                refresh = r;
            }
        }
        // The password goes in protected; one that cannot be read back and
        // was left alone keeps its stored form; one that cannot be protected
        // is not written at all.
        const QString plain = row->data(0, PasswordRole).toString();
        const QString unreadable = row->data(0, UnreadableRole).toString();
        QVariant password;
        bool writePassword = true;
        // The unreadable form is tested first because the readable password of such a row is
        // empty; the next branch would take it for no password and overwrite what is stored.
        if (!unreadable.isEmpty()) {
            password = unreadable;
        } else if (plain.isEmpty()) {
            password = QString();
        } else {
            const QString sealed = Secrets::Protect(plain);
            if (sealed.isEmpty()) {
                writePassword = false;
                *messages << QStringLiteral("The password of %1 could not be stored protected; "
                                            "it was not saved.")
                                 .arg(row->text(0));
            } else {
                password = sealed;
            }
        }
        const QString user = row->data(0, UserRole_).toString();
        // The INSERT names the password column in any case, so a password that could not be
        // protected goes in as an empty value here.
        if (key.startsWith(QLatin1String("New"))) {
            if (Catalogue::Exec(
                    q,
                    QStringLiteral("INSERT INTO Websites (ProjectID, WebSite, Levels, "
                                   "Refresh, UserName, Password) VALUES (?, ?, ?, ?, ?, ?)"),
                    {projectId, row->text(0), levels, refresh, user,
                     writePassword ? password : QVariant(QString())})) {
                // The new record's ID goes into the key, so the next save updates this row instead
                // of inserting it again. It is read before the query object is used for the next
                // row.
                row->setData(0, KeyRole, QStringLiteral("WebSite") + q.lastInsertId().toString());
                if (writePassword && !unreadable.isEmpty()) {
                    row->setData(0, UnreadableRole, unreadable);
                }
            }
            continue;
        }
        bool ok = false;
        const qlonglong id = key.mid(7).toLongLong(&ok);
        if (!ok) {
            continue;
        }
        QString sql = QStringLiteral("UPDATE Websites SET WebSite = ?, Levels = ?, Refresh = ?, "
                                     "UserName = ?");
        QVariantList values{row->text(0), levels, refresh, user};
        // Leaving the column out of the statement keeps the password the record already has. Text
        // and values grow together, since the placeholders are filled in order, with the two IDs
        // last.
        if (writePassword) {
            sql += QStringLiteral(", Password = ?");
            values << password;
        }
        sql += QStringLiteral(" WHERE WebSiteID = ? AND ProjectID = ?");
        values << id << projectId;
        Catalogue::Exec(q, sql, values);
    }
}

bool WebsitesPage::eventFilter(QObject* watched, QEvent* event) {
    // Selecting is queued for the moment after the focus event, as a mouse press that gives the
    // focus would otherwise clear the selection again.
    if ((watched == IDE_SiteName || watched == IDE_Levels) && event->type() == QEvent::FocusIn) {
        QMetaObject::invokeMethod(static_cast<QLineEdit*>(watched), &QLineEdit::selectAll,
                                  Qt::QueuedConnection);
    } else if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((watched == IDE_SiteName || watched == IDE_Levels || watched == IDX_LevelLimit) &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            // Enter does what the matching button would: it adds a new entry or rewrites the
            // loaded row. Returning true ends the event here; passed on, it could reach a
            // surrounding dialog and press its default button.
            if (NewSiteEntry) {
                IDB_WSNew_Click();
            } else {
                IDB_WSUpdate_Click();
            }
            return true;
        }
        if (watched == IDLV_Sites && key->key() == Qt::Key_Delete) {
            IDB_WSRemove_Click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
