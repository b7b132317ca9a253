/*
 * Drives the news servers window through its controls and handlers, then reads the NewsServers
 * table to see what was really stored. Every test starts on a fresh catalogue, so ids count up
 * from 1 and can be written into the expected rows. addServer fills the table without the window,
 * and rows() turns it into text for comparison. Message boxes are scripted: a test queues the text
 * it expects before the action that shows it, then checks that the queue was used up.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTest>
#include <memory>

#include "Catalogue.h"
#include "ScriptedDialogs.h"
#include "Secrets.h"
#include "TempProfile.h"
#include "frmNewsServers.h"

// The news servers window against a temporary catalogue, driven through its controls.
class tst_NewsServers : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void port_data();
    void port();
    void firstServerShownAtOpen();
    void nameInOtherCaseUpdatesItsRow();
    void deletedServerComesBackWithItsId();
    void closeSavesAndABadPortLeavesTheRow();
    void deletingTheLastServer();
    void passwordStoredProtectedAndShownMasked();
    void loginFieldsFollowTheCheckBox();
    void secureConnectionProposesItsPortAndIsStored();
    void enterInThePortBoxSavesWhatWasTyped();

private:
    qint32 addServer(const QString& name, int port, bool logon = false, const QString& user = {},
                     const QString& password = {}, bool disabled = false);
    QStringList rows();

    std::unique_ptr<TempProfile> profile;
};

// Inserts the row directly, so a test can set up states the window would not save, such as a
// server already deleted. True is stored as -1. A password is protected first, as the window
// expects to find it, while an empty one stays empty. UseTLS is left to its default.
qint32 tst_NewsServers::addServer(const QString& name, int port, bool logon, const QString& user,
                                  const QString& password, bool disabled) {
    QSqlQuery q(Catalogue::Db());
    q.prepare("INSERT INTO NewsServers (NewsServer, Port, RequiresLogon, UserName, Password, "
              "Disabled) VALUES (?, ?, ?, ?, ?, ?)");
    // Binding is by position, so this list has to keep the order of the columns in the INSERT.
    for (const QVariant& v : QVariantList{
             name, port, logon ? -1 : 0, user,
             password.isEmpty() ? QString() : Secrets::Protect(password), disabled ? -1 : 0})
        q.addBindValue(v);
    q.exec();
    return q.lastInsertId().toInt();
}

// id name port logon user disabled, by id.
QStringList tst_NewsServers::rows() {
    // Empty or false values become "-", so a row keeps its number of fields. Deleted servers are
    // listed too, which means that positions follow the ids and not the window's list. Password
    // and UseTLS are not shown; tests about them query the table themselves.
    QSqlQuery q(Catalogue::Db());
    QStringList out;
    if (q.exec("SELECT NewsServerID, NewsServer, Port, RequiresLogon, UserName, Disabled FROM "
               "NewsServers ORDER BY NewsServerID")) {
        while (q.next()) {
            out << QStringList{q.value(0).toString(),
                               q.value(1).toString(),
                               q.value(2).toString(),
                               q.value(3).toInt() ? "logon" : "-",
                               q.value(4).toString().isEmpty() ? "-" : q.value(4).toString(),
                               q.value(5).toInt() ? "deleted" : "-"}
                       .join(' ');
        }
    }
    return out;
}

void tst_NewsServers::init() {
    profile = std::make_unique<TempProfile>();
    QVERIFY(profile->openFreshCatalogue());
}

void tst_NewsServers::cleanup() {
    // The catalogue lives in the temporary profile, so it is closed before the profile goes.
    Catalogue::Close();
    profile.reset();
}

// The limits are tested from both sides: 1 and 65535 pass, 0 and 65536 do not. 255 and 256 show
// that a port is not held in one byte, and 99999999999 is more than a 32-bit integer can hold.
void tst_NewsServers::port_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("0") << "0" << false;
    QTest::newRow("1") << "1" << true;
    QTest::newRow("255") << "255" << true;
    QTest::newRow("256") << "256" << true;
    QTest::newRow("563") << "563" << true;
    QTest::newRow("65535") << "65535" << true;
    QTest::newRow("65536") << "65536" << false;
    QTest::newRow("99999999999") << "99999999999" << false;
    QTest::newRow("-1") << "-1" << false;
    QTest::newRow("abc") << "abc" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_NewsServers::port() {
    QFETCH(QString, port);
    QFETCH(bool, accepted);
    ScriptedDialogs dialogs;
    // The box is queued only for a refused port. An accepted one has to save without a word, and a
    // refused one must leave the table empty.
    if (!accepted)
        dialogs.expectMsgBox("Please select a valid port from 1 to 65535.\nUsually, the port will "
                             "be 119, or 563 for a secure connection.");
    frmNewsServers w;
    w.show();
    w.txt_server->setText("news.site-a.test");
    w.txt_port->setText(port);
    QCOMPARE(w.button_update_Click(), accepted);
    QVERIFY(dialogs.allConsumed());
    QCOMPARE(rows(),
             accepted ? QStringList{"1 news.site-a.test " + port + " - - -"} : QStringList());
    if (!accepted)
        QCOMPARE(dialogs.lastStyle() & Dialogs::vbInformation, int(Dialogs::vbInformation));
}

// The deleted server in the middle is missing from the list but not from the table. The third
// server is therefore item 1 in the window and entry 2 in rows().
void tst_NewsServers::firstServerShownAtOpen() {
    addServer("news.site-a.test", 119);
    addServer("old.site-b.test", 80, false, {}, {}, true);
    addServer("news.site-c.test", 7, true, "reader", "pw");
    frmNewsServers w;
    w.show();
    QCOMPARE(w.IDL_Connection->count(), 2);
    QCOMPARE(w.IDL_Connection->itemText(1), QStringLiteral("news.site-c.test"));
    QCOMPARE(w.txt_server->text(), QStringLiteral("news.site-a.test"));
    // Selecting a server shows its stored port and login.
    w.IDL_Connection->setCurrentIndex(1);
    QCOMPARE(w.txt_port->text(), QStringLiteral("7"));
    QVERIFY(w.IDX_Login->isChecked());
    QCOMPARE(w.IDE_Username->text(), QStringLiteral("reader"));
    // Close keeps that port.
    ScriptedDialogs dialogs;
    // Despite its name, this handler saves before it closes, so port 7 would be lost here if the
    // window put in a default.
    w.IDB_Cancel_Click();
    QCOMPARE(rows().value(2), QStringLiteral("3 news.site-c.test 7 logon reader -"));
}

// The name decides which row is written, and its case does not count. The first update therefore
// keeps the id and stores the new spelling and port, while a different name adds a row and does
// not rename the old one.
void tst_NewsServers::nameInOtherCaseUpdatesItsRow() {
    const qint32 id = addServer("news.site-a.test", 119);
    frmNewsServers w;
    w.show();
    w.txt_server->setText("NEWS.Site-A.test");
    w.txt_port->setText("120");
    QVERIFY(w.button_update_Click());
    QCOMPARE(rows(), QStringList{QString::number(id) + " NEWS.Site-A.test 120 - - -"});
    // A changed name is another server; the old one stays, and the first is shown.
    w.txt_server->setText("news.site-b.test");
    QVERIFY(w.button_update_Click());
    QCOMPARE(rows().size(), 2);
    QCOMPARE(w.txt_server->text(), QStringLiteral("NEWS.Site-A.test"));
    // A name of blanks is a name like any other.
    w.txt_server->setText("   ");
    QVERIFY(w.button_update_Click());
    // Five blanks follow the id: one separator, the three of the name, and another separator. Port
    // 120 is the first server's, still in the box from when that server was shown again.
    QCOMPARE(rows().value(2), QStringLiteral("3     120 - - -"));
}

// The id has to survive, because NewsGroups rows refer to a server by NewsServerID. The old logon
// does not: the box is unticked in the window, so the row comes back without logon and user name.
void tst_NewsServers::deletedServerComesBackWithItsId() {
    const qint32 id = addServer("news.site-a.test", 119, true, "reader", "pw", true);
    frmNewsServers w;
    w.show();
    QCOMPARE(w.IDL_Connection->count(), 0);
    w.txt_server->setText("News.Site-A.Test");
    w.txt_port->setText("119");
    QVERIFY(w.button_update_Click());
    QCOMPARE(rows(), QStringList{QString::number(id) + " News.Site-A.Test 119 - - -"});
    QCOMPARE(w.IDL_Connection->count(), 1);
}

void tst_NewsServers::closeSavesAndABadPortLeavesTheRow() {
    addServer("news.site-a.test", 119);
    {
        frmNewsServers w;
        w.show();
        w.txt_port->setText("65536");
        ScriptedDialogs dialogs;
        dialogs.expectMsgBox("Please select a valid port from 1 to 65535.");
        // A port that cannot be saved does not keep the window open. The message is shown, the
        // window closes as accepted, and the row still has 119.
        w.IDB_Cancel_Click();
        QVERIFY(dialogs.allConsumed());
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(rows(), QStringList{"1 news.site-a.test 119 - - -"});
    }
    {
        frmNewsServers w;
        w.show();
        w.txt_port->setText("25");
        // Esc anywhere closes through Close, and saves.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // The key goes to the port box, not to the window, to show that Esc works while a field
        // has the focus.
        QApplication::sendEvent(w.txt_port, &esc);
        QVERIFY(!w.isVisible());
        QCOMPARE(rows(), QStringList{"1 news.site-a.test 25 - - -"});
    }
    {
        // A new entry with the login cleared is saved without user name and password, on
        // the port still shown.
        frmNewsServers w;
        w.show();
        // New clears the server name but not the port, so the 25 saved by the block before carries
        // over to the new entry.
        w.button_new_Click();
        QCOMPARE(w.txt_port->text(), QStringLiteral("25"));
        w.txt_server->setText("news.site-b.test");
        w.IDB_Cancel_Click();
        QCOMPARE(rows().value(1), QStringLiteral("2 news.site-b.test 25 - - -"));
    }
}

// Deleting sets Disabled and keeps the row, which is what lets deletedServerComesBackWithItsId
// find the old id again.
void tst_NewsServers::deletingTheLastServer() {
    addServer("news.site-a.test", 119);
    frmNewsServers w;
    w.show();
    ScriptedDialogs dialogs;
    dialogs.expectMsgBox("Are you sure you want to delete the news server \"news.site-a.test\"?",
                         Dialogs::vbYes);
    w.button_delete_Click();
    QVERIFY(dialogs.allConsumed());
    QCOMPARE(dialogs.lastStyle(),
             Dialogs::vbYesNo | Dialogs::vbQuestion | Dialogs::vbDefaultButton1);
    QCOMPARE(rows(), QStringList{"1 news.site-a.test 119 - - deleted"});
    QCOMPARE(w.IDL_Connection->count(), 0);
    QCOMPARE(w.txt_server->text(), QString());
    // Close then saves nothing, and Delete with nothing selected asks nothing.
    w.button_delete_Click();
    // With no server left the fields are empty. Close must take that as nothing to save, without
    // complaining about the port or adding a row.
    w.IDB_Cancel_Click();
    QCOMPARE(rows(), QStringList{"1 news.site-a.test 119 - - deleted"});
}

// The user name is checked before the password, so the two messages come one at a time, and each
// refusal returns false.
void tst_NewsServers::passwordStoredProtectedAndShownMasked() {
    frmNewsServers w;
    w.show();
    w.txt_server->setText("news.site-a.test");
    w.IDX_Login->setChecked(true);
    ScriptedDialogs dialogs;
    dialogs.expectMsgBox("Please enter a valid user name.");
    QVERIFY(!w.button_update_Click());
    w.IDE_Username->setText("reader");
    dialogs.expectMsgBox("Please enter a valid password.");
    QVERIFY(!w.button_update_Click());
    w.IDE_Password->setText("s3cret pass");
    QVERIFY(w.button_update_Click());
    QVERIFY(dialogs.allConsumed());
    QSqlQuery q(Catalogue::Db());
    QVERIFY(q.exec("SELECT Password FROM NewsServers"));
    QVERIFY(q.next());
    const QString stored = q.value(0).toString();
    // The stored text carries a version mark and none of the typed password, yet Unprotect gives
    // the password back whole.
    QVERIFY(stored.startsWith("v1:"));
    QVERIFY(!stored.contains("s3cret"));
    QCOMPARE(Secrets::Unprotect(stored), QStringLiteral("s3cret pass"));
    frmNewsServers again;
    again.show();
    QCOMPARE(again.IDE_Password->text(), QStringLiteral("s3cret pass"));
    QCOMPARE(again.IDE_Password->echoMode(), QLineEdit::Password);
    // One mask character for each of the eleven typed, so the field holds the real password and
    // hides it only on screen.
    QCOMPARE(again.IDE_Password->displayText().size(), 11);
    QVERIFY(!again.IDE_Password->displayText().contains("s3cret"));
}

void tst_NewsServers::loginFieldsFollowTheCheckBox() {
    frmNewsServers w;
    w.show();
    QVERIFY(!w.IDE_Username->isEnabled());
    QVERIFY(!w.IDE_Password->isEnabled());
    w.IDX_Login->setChecked(true);
    QVERIFY(w.IDE_Username->isEnabled());
    QVERIFY(w.IDE_Password->isEnabled());
    w.IDE_Username->setText("kept");
    w.IDX_Login->setChecked(false);
    QVERIFY(!w.IDE_Username->isEnabled());
    // Unticking only disables the fields. The text stays, so ticking the box again brings it back,
    // but a save with the box unticked does not store it.
    QCOMPARE(w.IDE_Username->text(), QStringLiteral("kept"));
}

void tst_NewsServers::secureConnectionProposesItsPortAndIsStored() {
    addServer("news.site-a.test", 119);
    addServer("news.site-b.test", 8119);
    {
        frmNewsServers w;
        w.show();
        // The clicks below are real mouse events, so the window has to be on screen before they
        // are sent.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(!w.IDX_TLS->isChecked());
        QTest::mouseClick(w.IDX_TLS, Qt::LeftButton, {}, w.IDX_TLS->rect().center());
        QVERIFY(w.IDX_TLS->isChecked());
        // The port follows the tick box only between the two standard values: 119 becomes 563
        // here, while 8119 below is left alone.
        QCOMPARE(w.txt_port->text(), QStringLiteral("563"));
        QVERIFY(w.button_update_Click());
        // A port of the user's own stays when the box is ticked.
        w.IDL_Connection->setCurrentIndex(1);
        QCOMPARE(w.txt_port->text(), QStringLiteral("8119"));
        QTest::mouseClick(w.IDX_TLS, Qt::LeftButton, {}, w.IDX_TLS->rect().center());
        QCOMPARE(w.txt_port->text(), QStringLiteral("8119"));
        QVERIFY(w.button_update_Click());
    }
    // rows() leaves out UseTLS, so the table is read directly. The flag is stored as 1.
    QSqlQuery q(Catalogue::Db());
    QVERIFY(q.exec("SELECT NewsServer, Port, UseTLS FROM NewsServers ORDER BY NewsServerID"));
    QStringList stored;
    while (q.next())
        stored << q.value(0).toString() + ' ' + q.value(1).toString() + ' ' + q.value(2).toString();
    QCOMPARE(stored, QStringList({"news.site-a.test 563 1", "news.site-b.test 8119 1"}));

    // Shown again, a secure server proposes nothing; unticked, 563 goes back to 119.
    frmNewsServers w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.IDX_TLS->isChecked());
    QCOMPARE(w.txt_port->text(), QStringLiteral("563"));
    QTest::mouseClick(w.IDX_TLS, Qt::LeftButton, {}, w.IDX_TLS->rect().center());
    QVERIFY(!w.IDX_TLS->isChecked());
    QCOMPARE(w.txt_port->text(), QStringLiteral("119"));
    ScriptedDialogs dialogs;
    // Close has to save the unticked box and the port it changed, both of which are read back
    // below.
    w.IDB_Cancel_Click();
    QVERIFY(q.exec("SELECT Port, UseTLS FROM NewsServers WHERE NewsServer = 'news.site-a.test'"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 119);
    QCOMPARE(q.value(1).toInt(), 0);
}

// A person types a server, presses Enter (which moves on to the port), ticks the secure
// connection and presses Enter in the port box: what they typed is saved, not cleared by
// "New".
void tst_NewsServers::enterInThePortBoxSavesWhatWasTyped() {
    ScriptedDialogs dialogs;
    frmNewsServers w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::mouseClick(w.txt_server, Qt::LeftButton);
    QTest::keyClicks(w.txt_server, "news.site-a.test");
    QTest::keyClick(w.txt_server, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), w.txt_port);
    QTest::mouseClick(w.IDX_TLS, Qt::LeftButton);
    QTest::mouseClick(w.txt_port, Qt::LeftButton);
    // Sent to whichever widget has the focus, as a real key press would be, so the test also fails
    // if the click did not reach the port box.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(dialogs.allConsumed());
    // 563 was never typed; it comes from ticking the box. The single row shows that Enter saved
    // the entry once.
    QCOMPARE(rows(), QStringList{"1 news.site-a.test 563 - - -"});
    QCOMPARE(w.txt_server->text(), QStringLiteral("news.site-a.test"));
}

QTEST_MAIN(tst_NewsServers)
#include "tst_newsservers.moc"
