/*
 * Drives frmConnection through its widgets and checks what OK leaves in the RAS table, the
 * "Connection" settings and the globals UseDialUp and ConnectionName. Before each test the fixture
 * opens a fresh catalogue in a temporary profile and scripts a phonebook of two entries, so no
 * test depends on another's rows. The phonebook, the settings and the RAS rows have to be in place
 * before the dialog is constructed, because the tests find them loaded right after construction.
 * Message boxes go to ScriptedDialogs, which must be told of each one before the click that raises
 * it.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTest>
#include <memory>

#include "AppState.h"
#include "Catalogue.h"
#include "ConnectionDialog.h"
#include "DialUpService.h"
#include "ErrorReport.h"
#include "ScriptedDialogs.h"
#include "DialUpTestSupport.h"
#include "ScriptedRas.h"
#include "Secrets.h"
#include "Settings.h"
#include "TempProfile.h"

namespace {

// One RAS row exactly as it lies in the table, so a test can tell a blank password from a
// protected one.
struct RasRow {
    QString connection;
    // 1 means the entry's own credentials are used, 0 that the user name and password of this row
    // apply.
    int useDefault = 0;
    QString userName;
    QString password; // as stored
};

// Reads the table with plain SQL instead of asking the dialog, so a test sees what was really
// stored. Ordering by rowid keeps rows.first() predictable. A failed query gives an empty list,
// just as an empty table does.
QList<RasRow> rasRows() {
    QList<RasRow> rows;
    QSqlQuery q(Catalogue::Db());
    if (!Catalogue::Exec(q, QStringLiteral("SELECT Connection, UseDefault, UserName, Password "
                                           "FROM RAS ORDER BY rowid"))) {
        return rows;
    }
    while (q.next()) {
        rows.append({q.value(0).toString(), q.value(1).toInt(), q.value(2).toString(),
                     q.value(3).toString()});
    }
    return rows;
}

// Puts a row in place as if an earlier session had stored it. The password goes through
// Secrets::Protect because the dialog is expected to show it unprotected again.
void addRasRow(const QString& connection, int useDefault, const QString& userName,
               const QString& password) {
    QSqlQuery q(Catalogue::Db());
    Catalogue::Exec(q,
                    QStringLiteral("INSERT INTO RAS (Connection, UseDefault, UserName, Password) "
                                   "VALUES (?, ?, ?, ?)"),
                    {connection, useDefault, userName, Secrets::Protect(password)});
}

QString setting(const char* key) {
    return Settings::GetSetting(QStringLiteral("Connection"), QString::fromLatin1(key),
                                QStringLiteral("<none>"));
}

// True only when the check box and both fields are enabled, so a false result says that at least
// one of them is disabled, not that all three are.
bool loginEnabled(const frmConnection& d) {
    return d.IDF_Login->isEnabled() && d.IDE_Username->isEnabled() && d.IDE_Password->isEnabled();
}

} // namespace

// Qt Test runs the private slots, with init and cleanup around each test and each data row; a slot
// ending in _data supplies the rows for the slot of the same name.
class TestConnectionDialog : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstOpeningOnAFreshInstallation();
    void storedEntryFoundInAnyCase();
    void entryWithOwnCredentialsFillsTheLogin();
    void unprotectedPasswordIsReported();
    void refusals_data();
    void refusals();
    void modemWritesRowSettingsAndState_data();
    void modemWritesRowSettingsAndState();
    void confirmingTheSameEntryTwiceKeepsOneRow();
    void networkWritesOnlyTheType();
    void modemAgainAfterNetworkLeavesLoginDisabled();
    void unreadableRasTableActsAsEntrysOwnCredentials();
    void keys();
    void shownThroughTheDialogsSeam();

private:
    // Holds the catalogue and the configuration folder the tests write to, so it is created first
    // and released last.
    std::unique_ptr<TempProfile> profile_;
    std::unique_ptr<ScriptedDialogs> dialogs_;
    // The callback given to ScriptedRas::Install captures this and reads the list when it runs,
    // not when it is installed.
    QStringList entries_;
};

// The order matters: the profile comes first because the catalogue is opened in it, and the
// phonebook is installed before a test can construct a dialog.
void TestConnectionDialog::init() {
    profile_ = std::make_unique<TempProfile>();
    QString error;
    QVERIFY2(profile_->openFreshCatalogue(&error), qPrintable(error));
    entries_ = {QStringLiteral("Dial ISP"), QStringLiteral("Work Line")};
    ScriptedRas::Install([this](ScriptedRas& ras) { ras.entries = entries_; });
    // These two outlive a single test, so a value left by the previous one would make the checks
    // on them meaningless.
    UseDialUp = false;
    ConnectionName.clear();
    dialogs_ = std::make_unique<ScriptedDialogs>();
}

// A prompt that was expected but never shown fails the test here, even if the test body passed.
// The pointer is null when init returned early because the catalogue could not be opened.
void TestConnectionDialog::cleanup() {
    if (dialogs_) {
        QVERIFY2(dialogs_->allConsumed(), "a scripted prompt was never shown");
    }
    // Taken down in the reverse order of init, with the profile last.
    dialogs_.reset();
    TearDownDialUp();
    profile_.reset();
}

// With no settings and no RAS rows the dialog falls back to the modem, the first phonebook entry
// and the entry's own credentials. Accepting that unchanged still writes a row, with UseDefault 1
// and a blank login.
void TestConnectionDialog::firstOpeningOnAFreshInstallation() {
    frmConnection d;
    QCOMPARE(d.windowTitle(), QStringLiteral("Internet Connection"));
    QVERIFY(d.IDO_Modem->isChecked());
    QCOMPARE(d.IDL_Connection->count(), 2);
    QCOMPARE(d.IDL_Connection->currentText(), QStringLiteral("Dial ISP"));
    QVERIFY(d.IDX_Login->isChecked());
    QVERIFY(!loginEnabled(d));
    // The dialog is never shown here, so isVisible() would be false for every child; isVisibleTo()
    // tells whether the child would appear if the dialog did.
    QVERIFY(d.image_ras->isVisibleTo(&d));
    QVERIFY(!d.image_network->isVisibleTo(&d));
    QVERIFY(!d.IDB_Apply->isVisibleTo(&d));
    QCOMPARE(d.IDE_Password->echoMode(), QLineEdit::Password);
    // The phonebook came through the dial-up service's hidden list.
    QVERIFY(ScriptedRas::last()->calls.contains(QStringLiteral("ListEntries")));

    d.IDB_OK_Click();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    const QList<RasRow> rows = rasRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().connection, QStringLiteral("Dial ISP"));
    QCOMPARE(rows.first().useDefault, 1);
    QCOMPARE(rows.first().userName, QString());
    QCOMPARE(rows.first().password, QString());
    QCOMPARE(setting("Type"), QStringLiteral("RAS"));
    QCOMPARE(setting("DialUp"), QStringLiteral("Dial ISP"));
    QVERIFY(UseDialUp);
    QCOMPARE(ConnectionName, QStringLiteral("Dial ISP"));
}

// The setting "WORK line" selects "Work Line" and the list keeps the phonebook's spelling. A
// stored name that matches no entry falls back to the first one.
void TestConnectionDialog::storedEntryFoundInAnyCase() {
    Settings::SaveSetting(QStringLiteral("Connection"), QStringLiteral("Type"),
                          QStringLiteral("RAS"));
    Settings::SaveSetting(QStringLiteral("Connection"), QStringLiteral("DialUp"),
                          QStringLiteral("WORK line"));
    frmConnection d;
    QCOMPARE(d.IDL_Connection->currentText(), QStringLiteral("Work Line"));

    Settings::SaveSetting(QStringLiteral("Connection"), QStringLiteral("DialUp"),
                          QStringLiteral("gone"));
    // A second dialog is needed because the changed setting is picked up at construction.
    frmConnection again;
    QCOMPARE(again.IDL_Connection->currentText(), QStringLiteral("Dial ISP"));
}

// The row is stored as "work line" while the phonebook says "Work Line", so the row lookup has to
// ignore case too.
void TestConnectionDialog::entryWithOwnCredentialsFillsTheLogin() {
    addRasRow(QStringLiteral("work line"), 0, QStringLiteral("jane"), QStringLiteral("s3cret"));
    frmConnection d;
    QVERIFY(d.IDX_Login->isChecked());
    // Selecting the entry is what loads its row: UseDefault 0 clears the check box, which enables
    // the login fields, and the password arrives unprotected.
    d.IDL_Connection->setCurrentIndex(1);
    QVERIFY(!d.IDX_Login->isChecked());
    QVERIFY(loginEnabled(d));
    QCOMPARE(d.IDE_Username->text(), QStringLiteral("jane"));
    QCOMPARE(d.IDE_Password->text(), QStringLiteral("s3cret"));

    // Back to an entry without a row: the box is ticked and the other
    // entry's login is gone, so OK cannot store it for this one.
    d.IDL_Connection->setCurrentIndex(0);
    QVERIFY(d.IDX_Login->isChecked());
    QVERIFY(!loginEnabled(d));
    QCOMPARE(d.IDE_Username->text(), QString());
    QCOMPARE(d.IDE_Password->text(), QString());
}

void TestConnectionDialog::unprotectedPasswordIsReported() {
    // The user's key cannot be made: the password cannot be protected.
    QVERIFY(Secrets::KeyFilePath().startsWith(profile_->configFolder()));
    // A folder standing at the key file's path prevents a file of that name from being created.
    QVERIFY(QDir().mkpath(Secrets::KeyFilePath()));
    ErrOn = false;
    frmConnection d;
    d.IDL_Connection->setCurrentIndex(1);
    d.IDX_Login->setChecked(false);
    d.IDE_Username->setText(QStringLiteral("jane"));
    d.IDE_Password->setText(QStringLiteral("s3cret"));
    // Registered before the click because the message is raised and answered inside it.
    dialogs_->expectMsgBox(QStringLiteral("The password for this connection could not be stored."));
    d.IDB_OK_Click();
    QVERIFY(dialogs_->allConsumed());
    // The row is still written, but with a blank password in place of the one that could not be
    // protected.
    const QList<RasRow> rows = rasRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().password, QString()); // never in clear
}

// The rows follow the order of the checks: phonebook entry, user name, password. The first row
// leaves the login blank as well, so getting the phonebook message proves that this check comes
// first.
void TestConnectionDialog::refusals_data() {
    QTest::addColumn<bool>("phonebook");
    QTest::addColumn<bool>("ownLogin");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");

    QTest::newRow("no entry, before the login is looked at")
        << false << true << ""
        << ""
        << "Please select a valid Dial-Up Networking entry, or connect using the network.";
    QTest::newRow("no user name, before the password") << true << true << ""
                                                       << ""
                                                       << "Please enter a valid username.";
    QTest::newRow("no password") << true << true << "jane"
                                 << ""
                                 << "Please enter a valid password.";
}

void TestConnectionDialog::refusals() {
    QFETCH(bool, phonebook);
    QFETCH(bool, ownLogin);
    QFETCH(QString, userName);
    QFETCH(QString, password);
    QFETCH(QString, message);

    // An installed script that fills in nothing leaves the phonebook empty, which the count of 0
    // below confirms.
    if (!phonebook) {
        entries_.clear();
        ScriptedRas::Install([](ScriptedRas&) {});
    }
    frmConnection d;
    QCOMPARE(d.IDL_Connection->count(), phonebook ? 2 : 0);
    // A ticked box stands for the entry's own credentials, hence the negation.
    d.IDX_Login->setChecked(!ownLogin);
    d.IDE_Username->setText(userName);
    d.IDE_Password->setText(password);
    dialogs_->expectMsgBox(message);

    d.IDB_OK_Click();

    QCOMPARE(dialogs_->messages(), QStringList{message});
    QCOMPARE(dialogs_->lastStyle(), int(Dialogs::vbInformation));
    // A QDialog starts with the result Rejected, so this shows that the dialog was not accepted.
    QCOMPARE(d.result(), int(QDialog::Rejected)); // still open
    // Table, settings and state are all untouched, which means the checks run before the first
    // write.
    QVERIFY(rasRows().isEmpty());
    QCOMPARE(setting("Type"), QStringLiteral("<none>"));
    QCOMPARE(setting("DialUp"), QStringLiteral("<none>"));
    QVERIFY(!UseDialUp);
}

// In the first row the fields hold "ignored" although the box is ticked, to show that such text
// does not reach the table.
void TestConnectionDialog::modemWritesRowSettingsAndState_data() {
    QTest::addColumn<bool>("ownLogin");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("password");
    QTest::newRow("the entry's own credentials") << false << "ignored"
                                                 << "ignored";
    QTest::newRow("the program's own credentials") << true << "jane"
                                                   << "s3cret";
}

void TestConnectionDialog::modemWritesRowSettingsAndState() {
    QFETCH(bool, ownLogin);
    QFETCH(QString, userName);
    QFETCH(QString, password);

    frmConnection d;
    d.IDL_Connection->setCurrentIndex(1);
    d.IDX_Login->setChecked(!ownLogin);
    // setText() works on disabled fields too, so both rows can fill them the same way.
    d.IDE_Username->setText(userName);
    d.IDE_Password->setText(password);
    d.IDB_OK_Click();

    QCOMPARE(d.result(), int(QDialog::Accepted));
    const QList<RasRow> rows = rasRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().connection, QStringLiteral("Work Line"));
    QCOMPARE(rows.first().useDefault, ownLogin ? 0 : 1);
    QCOMPARE(rows.first().userName, ownLogin ? userName : QString());
    if (ownLogin) {
        QVERIFY(Secrets::IsProtected(rows.first().password)); // never kept in clear
        // Compared after unprotecting, since the stored text is not the password itself.
        QCOMPARE(Secrets::Unprotect(rows.first().password), password);
    } else {
        QCOMPARE(rows.first().password, QString());
    }
    QCOMPARE(setting("Type"), QStringLiteral("RAS"));
    QCOMPARE(setting("DialUp"), QStringLiteral("Work Line"));
    QVERIFY(UseDialUp);
    QCOMPARE(ConnectionName, QStringLiteral("Work Line"));
}

// The first OK writes "Dial ISP" with UseDefault 1, the second writes the same entry with 0 and a
// login. One row holding the second values shows that the old one was replaced, not joined by
// another.
void TestConnectionDialog::confirmingTheSameEntryTwiceKeepsOneRow() {
    {
        frmConnection d;
        d.IDB_OK_Click();
    }
    frmConnection d;
    d.IDX_Login->setChecked(false);
    d.IDE_Username->setText(QStringLiteral("jane"));
    d.IDE_Password->setText(QStringLiteral("pw"));
    d.IDB_OK_Click();
    const QList<RasRow> rows = rasRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().useDefault, 0);
    QCOMPARE(rows.first().userName, QStringLiteral("jane"));
}

// Choosing the network changes Type and UseDialUp and nothing else. The DialUp setting,
// ConnectionName and the RAS row stay, so a later return to the modem finds the entry and its
// login again.
void TestConnectionDialog::networkWritesOnlyTheType() {
    addRasRow(QStringLiteral("Dial ISP"), 0, QStringLiteral("jane"), QStringLiteral("pw"));
    Settings::SaveSetting(QStringLiteral("Connection"), QStringLiteral("DialUp"),
                          QStringLiteral("Dial ISP"));
    ConnectionName = QStringLiteral("Dial ISP");
    UseDialUp = true;

    frmConnection d;
    d.IDO_Network->setChecked(true);
    QVERIFY(!d.IDL_Connection->isEnabled());
    QVERIFY(!d.IDX_Login->isEnabled());
    QVERIFY(!loginEnabled(d));
    QVERIFY(d.image_network->isVisibleTo(&d));
    QVERIFY(!d.image_ras->isVisibleTo(&d));
    QCOMPARE(d.IDE_Username->text(), QStringLiteral("jane")); // kept, only disabled
    d.IDB_OK_Click();

    QCOMPARE(setting("Type"), QStringLiteral("NETWORK"));
    QCOMPARE(setting("DialUp"), QStringLiteral("Dial ISP"));
    QVERIFY(!UseDialUp);
    QCOMPARE(ConnectionName, QStringLiteral("Dial ISP"));
    QCOMPARE(rasRows().size(), 1);
    QCOMPARE(rasRows().first().userName, QStringLiteral("jane"));

    // Opened again, the network option is chosen and the entry still shown.
    frmConnection again;
    QVERIFY(again.IDO_Network->isChecked());
    QVERIFY(again.image_network->isVisibleTo(&again));
    // This dialog is new, so "jane" can only have come from the row that the network choice left
    // alone.
    again.IDO_Modem->setChecked(true);
    QCOMPARE(again.IDE_Username->text(), QStringLiteral("jane"));
}

// Returning to the modem enables the list and the check box but not the login fields, which wait
// for the check box to change.
void TestConnectionDialog::modemAgainAfterNetworkLeavesLoginDisabled() {
    frmConnection d;
    d.IDX_Login->setChecked(false);
    QVERIFY(loginEnabled(d));
    d.IDO_Network->setChecked(true);
    QVERIFY(!loginEnabled(d));
    d.IDO_Modem->setChecked(true);
    QVERIFY(d.IDL_Connection->isEnabled());
    QVERIFY(d.IDX_Login->isEnabled());
    QVERIFY(!loginEnabled(d)); // until the check box changes
    // The box is already clear, and setChecked(false) on a clear box emits no signal, so it has to
    // be ticked first.
    d.IDX_Login->setChecked(true);
    d.IDX_Login->setChecked(false);
    QVERIFY(loginEnabled(d));
}

// A RAS query that fails is treated like an entry without a row: box ticked, login blank.
void TestConnectionDialog::unreadableRasTableActsAsEntrysOwnCredentials() {
    addRasRow(QStringLiteral("Work Line"), 0, QStringLiteral("jane"), QStringLiteral("pw"));
    frmConnection d;
    // Loads a login first, so that the blank fields after the drop prove it was cleared.
    d.IDL_Connection->setCurrentIndex(1);
    QCOMPARE(d.IDE_Username->text(), QStringLiteral("jane"));
    QSqlQuery drop(Catalogue::Db());
    QVERIFY(drop.exec(QStringLiteral("DROP TABLE RAS")));
    d.IDL_Connection->setCurrentIndex(0);
    QVERIFY(d.IDX_Login->isChecked());
    QCOMPARE(d.IDE_Username->text(), QString());
    QCOMPARE(d.IDE_Password->text(), QString());

    // OK still stores the choice although the row cannot be written.
    d.IDB_OK_Click();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(setting("Type"), QStringLiteral("RAS"));
    QCOMPARE(ConnectionName, QStringLiteral("Dial ISP"));
}

// The one test here that shows the dialog itself, because focus and key handling need an active
// window.
void TestConnectionDialog::keys() {
    frmConnection d;
    d.IDX_Login->setChecked(false);
    d.show();
    d.activateWindow();
    // QApplication::focusWidget() answers only for the active window, so the focus check below
    // would fail without this wait.
    QVERIFY(QTest::qWaitForWindowActive(&d));
    // Leaves Apply disabled, so that the next key press has something to enable.
    d.IDB_Apply_Click();
    QVERIFY(!d.IDB_Apply->isEnabled());

    d.IDE_Username->setFocus();
    QTest::keyClick(d.IDE_Username, Qt::Key_J);
    QVERIFY(d.IDB_Apply->isEnabled()); // any key enables it
    QTest::keyClick(d.IDE_Username, Qt::Key_Return);
    QCOMPARE(d.IDE_Username->text(), QStringLiteral("j"));
    QVERIFY(d.isVisible()); // swallowed: no button pressed
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(d.IDE_Password));

    // Sent to the list rather than to the dialog, to show that Escape closes it from a child
    // widget as well. Nothing has been stored by then.
    QTest::keyClick(d.IDL_Connection, Qt::Key_Escape);
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QVERIFY(!d.isVisible());
    QVERIFY(rasRows().isEmpty());
    QCOMPARE(setting("Type"), QStringLiteral("<none>"));
}

// ShowConnectionDialog hands its dialog to the scripted callback in place of a modal loop. The
// callback acts as the user and returns the result the modal call would have given.
void TestConnectionDialog::shownThroughTheDialogsSeam() {
    dialogs_->expectDialog([](QDialog* dialog) {
        auto* d = qobject_cast<frmConnection*>(dialog);
        d->IDO_Network->setChecked(true);
        d->IDB_OK_Click();
        return d->result();
    });
    ShowConnectionDialog();
    QCOMPARE(setting("Type"), QStringLiteral("NETWORK"));
}

// Creates the application object that the widgets need. The moc include after it is required
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestConnectionDialog)
#include "tst_connectiondialog.moc"
