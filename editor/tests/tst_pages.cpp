/*
 * Drives the tab pages of the project editor the way a user would and checks what reaches the
 * catalogue database. Most tests insert rows for a project, open the editor on it through the
 * shared fixture, act on a page's widgets or handlers, press OK and read the tables back; some
 * build a page or the login form alone. Message boxes and modal dialogs are answered by a
 * ScriptedDialogs object, which has to be told what to expect before the step that raises them.
 * The fixture is rebuilt around each test, so no test may count on rows left by another.
 */
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include "AppFolder.h"
#include "EditorFixture.h"
#include "FilesPage.h"
#include "KeywordsPage.h"
#include "RepeatSpinner.h"
#include "ScriptedDialogs.h"
#include "SearchEnginesPage.h"
#include "Secrets.h"
#include "WebsitesPage.h"
#include "frmLOGIN.h"

class tst_Pages : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init() before and cleanup() after each test function, and does so again for
    // each data row. A slot ending in _data fills the table for the slot of the same name and is
    // not run as a test.
    void init();
    void cleanup();

    void validateWS_data();
    void validateWS();
    void duplicateInOtherCaseDropped();
    void unchangedOrPaddedRowNeverDoubles();
    void removeStoredThenCancelOrOk_data();
    void removeStoredThenCancelOrOk();
    void loginWithoutSiteGoesWithTheNext();
    void passwordStoredProtectedAndMasked();
    void loginConfirmationIsExact();
    void passwordThatCannotBeProtectedIsNotWritten();
    void levelsSpinner();
    void newSiteStartsThreeLevelsDeep();

    void keywordsAddAndUpdate();
    void keywordsNewKeys();
    void keywordRemovedOnOk_data();
    void keywordRemovedOnOk();
    void keywordSavedOnceAcrossTwoSaves();

    void enginesFill_data();
    void enginesFill();
    void sameNamedCategoriesMerged();
    void enginesSave_data();
    void enginesSave();

    void fileTypeToggles();
    void fileNameLists();
    void noFileWhileTreeFills();

private:
    PROJ_PROPERTIES* open(int id) { return fx->open(id, false); }
    // Presses the real OK button and then lets the editor settle, because callers read the
    // database straight afterwards. Callers do not use the editor pointer again after this; a test
    // that needs the editor once more calls open() again.
    void ok(PROJ_PROPERTIES* e) {
        QTest::mouseClick(e->IDB_OK, Qt::LeftButton);
        EditorFixture::settle();
    }
    // Owns the surroundings of the running test: made in init(), destroyed in cleanup().
    std::unique_ptr<EditorFixture> fx;
};

void tst_Pages::init() {
    fx = std::make_unique<EditorFixture>();
    // A failed check in init() makes Qt Test skip the test function, so no test runs on a fixture
    // that did not come up.
    QVERIFY(fx->ok);
}

void tst_Pages::cleanup() {
    fx.reset();
}

// Flattens each stored site to "site|levels|refresh|user", in the order of the ids. A NULL column
// reads as an empty string, so a row that was inserted with no refresh value gives "a.com|3||",
// while one saved by the page gives "a.com|3|0|". Tests use that difference to tell whether a row
// was rewritten.
static QStringList SiteRows(int projectId) {
    QStringList rows;
    QSqlQuery q(Catalogue::Db());
    Catalogue::Exec(q,
                    "SELECT WebSite, Levels, Refresh, UserName FROM Websites WHERE ProjectID = ? "
                    "ORDER BY WebSiteID",
                    {projectId});
    while (q.next()) {
        rows << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                            q.value(3).toString()}
                    .join('|');
    }
    return rows;
}

// ---------------------------------------------------------------- websites

void tst_Pages::validateWS_data() {
    QTest::addColumn<QString>("site");
    QTest::addColumn<bool>("limit");
    QTest::addColumn<QString>("levels");
    QTest::addColumn<QString>("message"); // a piece of it; empty: none
    QTest::addColumn<QString>("stored");  // the stored row; empty: none

    const QString bad = "not entered a valid website";
    const QString range = "the valid range of numbers is 1 to 9999";
    // An entry that is empty or all blanks is passed over silently: no message and no row, unlike
    // a wrong address.
    QTest::newRow("empty") << "" << false << "3"
                           << ""
                           << "";
    QTest::newRow("blanks") << "   " << false << "3"
                            << ""
                            << "";
    QTest::newRow("host") << "host" << false << "3" << bad << "";
    QTest::newRow("message names both forms") << "host" << false << "3"
                                              << "begins with http:// or https://"
                                              << "";
    // With the level limit unticked the stored depth is 255, whatever number stands in the levels
    // box.
    QTest::newRow("https address") << "https://docs.python.org/3/" << false << "3"
                                   << ""
                                   << "https://docs.python.org/3/|255|0|";
    QTest::newRow("http address") << "http://docs.python.org/3/" << false << "3"
                                  << ""
                                  << "http://docs.python.org/3/|255|0|";
    // A scheme alone is not enough: this address starts like the accepted ones but is refused for
    // its host.
    QTest::newRow("https address of no site") << "https://localhost/" << false << "3" << bad << "";
    QTest::newRow("other scheme") << "ftp://ftp.example.com/" << false << "3" << bad << "";
    QTest::newRow("ip") << "10.0.0.1" << false << "3"
                        << ""
                        << "10.0.0.1|255|0|";
    // The 7 is ignored because the limit is unticked, so 255 is stored.
    QTest::newRow("a.com unticked") << "a.com" << false << "7"
                                    << ""
                                    << "a.com|255|0|";
    QTest::newRow("padded") << "  a.com  " << true << "2"
                            << ""
                            << "a.com|2|0|";
    // Zero, an empty box and a letter all get the range message, and the site is not added.
    QTest::newRow("levels 0") << "a.com" << true << "0" << range << "";
    QTest::newRow("levels empty") << "a.com" << true << "" << range << "";
    QTest::newRow("levels x") << "a.com" << true << "x" << range << "";
    QTest::newRow("levels 1") << "a.com" << true << "1"
                              << ""
                              << "a.com|1|0|";
    QTest::newRow("levels 254") << "a.com" << true << "254"
                                << ""
                                << "a.com|254|0|";
    // 255 typed as a limit is stored as the same number as no limit at all.
    QTest::newRow("levels 255") << "a.com" << true << "255"
                                << ""
                                << "a.com|255|0|";
    // The box accepts up to 9999 but the stored depth is capped at 255, so 9999 passes without a
    // message and is saved as 255.
    QTest::newRow("levels 9999") << "a.com" << true << "9999"
                                 << ""
                                 << "a.com|255|0|";
}

// Types one entry, presses Enter and checks three things in turn: the message, the list and, after
// OK, the database.
void tst_Pages::validateWS() {
    QFETCH(QString, site);
    QFETCH(bool, limit);
    QFETCH(QString, levels);
    QFETCH(QString, message);
    QFETCH(QString, stored);
    const int id = NewProjectRow("Sites");
    PROJ_PROPERTIES* e = open(id);
    QVERIFY(e);
    WebsitesPage* w = e->Websites;
    ScriptedDialogs dialogs;
    // The box has to be announced before Enter is pressed, since it comes up while the key is
    // being handled.
    if (!message.isEmpty()) {
        dialogs.expectMsgBox(message);
    }
    w->IDE_SiteName->setText(site);
    w->IDX_LevelLimit->setChecked(limit);
    w->IDE_Levels->setText(levels);
    QTest::keyClick(w->IDE_SiteName, Qt::Key_Return);
    // Fails if the announced message did not come up, which an empty list alone would not show.
    QVERIFY(dialogs.allConsumed());
    QCOMPARE(w->IDLV_Sites->topLevelItemCount(), stored.isEmpty() ? 0 : 1);
    // Enter gives a fresh entry whatever happened.
    QVERIFY(w->IDE_SiteName->text().isEmpty());
    ok(e);
    QCOMPARE(SiteRows(id), stored.isEmpty() ? QStringList() : QStringList{stored});
}

// Site names are compared without regard to case, and the spelling entered first is the one that
// stays.
void tst_Pages::duplicateInOtherCaseDropped() {
    const int id = NewProjectRow("Sites");
    PROJ_PROPERTIES* e = open(id);
    WebsitesPage* w = e->Websites;
    ScriptedDialogs dialogs; // no message
    w->IDE_SiteName->setText("www.Flowers.com");
    QTest::keyClick(w->IDE_SiteName, Qt::Key_Return);
    w->IDE_SiteName->setText("WWW.FLOWERS.COM");
    // Update drops the duplicate without a message but leaves the typed text in the field, whereas
    // Enter clears the field.
    w->IDB_WSUpdate_Click();
    QCOMPARE(w->IDLV_Sites->topLevelItemCount(), 1);
    QCOMPARE(w->IDE_SiteName->text(), QStringLiteral("WWW.FLOWERS.COM"));
    // Emptied so that the row stored by OK can only come from the list.
    w->IDE_SiteName->clear();
    ok(e);
    QCOMPARE(SiteRows(id), QStringList{"www.Flowers.com|3|0|"});
    QVERIFY(dialogs.log().isEmpty());
}

// Tries three ways of entering a known site again: Update on the loaded row, New on the clicked
// row, and New on a fresh entry that differs in blanks and case. The list has to stay at one row
// after each.
void tst_Pages::unchangedOrPaddedRowNeverDoubles() {
    const int id = NewProjectRow("Sites");
    AddWebsite(id, "a.com");
    PROJ_PROPERTIES* e = open(id);
    WebsitesPage* w = e->Websites;
    // The first row is loaded into the fields.
    QCOMPARE(w->IDE_SiteName->text(), QStringLiteral("a.com"));
    // The field still belongs to the loaded row, so Update rewrites that row with the trimmed name
    // and does not add a second.
    w->IDE_SiteName->setText("  a.com ");
    QTest::mouseClick(w->IDB_WSUpdate, Qt::LeftButton);
    QCOMPARE(w->IDLV_Sites->topLevelItemCount(), 1);
    // Clicking the row and pressing New finds it as a duplicate.
    w->IDLV_Sites_ItemClick(w->IDLV_Sites->topLevelItem(0));
    w->IDB_WSNew_Click();
    QCOMPARE(w->IDLV_Sites->topLevelItemCount(), 1);
    // A new entry with blanks around a known name is the same site.
    w->IDE_SiteName->setText(" A.COM ");
    w->IDB_WSNew_Click();
    QCOMPARE(w->IDLV_Sites->topLevelItemCount(), 1);
    ok(e);
    QCOMPARE(SiteRows(id), QStringList{"a.com|3|0|"});
}

void tst_Pages::removeStoredThenCancelOrOk_data() {
    QTest::addColumn<bool>("confirm");
    QTest::newRow("cancel") << false;
    QTest::newRow("ok") << true;
}

// Removing sites changes only the list at first; the stored rows go when OK is pressed and stay on
// Cancel.
void tst_Pages::removeStoredThenCancelOrOk() {
    QFETCH(bool, confirm);
    const int id = NewProjectRow("Sites");
    AddWebsite(id, "a.com");
    AddWebsite(id, "b.com");
    PROJ_PROPERTIES* e = open(id);
    WebsitesPage* w = e->Websites;
    // The list takes the focus so that the Delete key is tried as a second way to remove, beside
    // the Remove button's handler below.
    w->IDLV_Sites->setFocus();
    QTest::keyClick(w->IDLV_Sites, Qt::Key_Delete);
    QCOMPARE(w->IDLV_Sites->topLevelItemCount(), 1);
    // After a removal the next row is loaded into the fields, so a further Remove acts on b.com
    // without a click.
    QCOMPARE(w->IDE_SiteName->text(), QStringLiteral("b.com"));
    w->IDB_WSRemove_Click();
    QCOMPARE(w->IDLV_Sites->topLevelItemCount(), 0);
    QVERIFY(!w->IDB_WSRemove->isEnabled());
    QVERIFY(w->IDE_SiteName->text().isEmpty());
    if (confirm) {
        ok(e);
        QVERIFY(SiteRows(id).isEmpty());
    } else {
        e->IDB_Cancel_Click();
        EditorFixture::settle();
        // The empty refresh part shows that Cancel did not rewrite the rows either. The extra
        // parentheses keep the commas of the braced list from splitting the macro's arguments.
        QCOMPARE(SiteRows(id), (QStringList{"a.com|3||", "b.com|3||"}));
    }
}

// A login entered while no site is in the field adds no row. It is held and goes with the site
// entered next.
void tst_Pages::loginWithoutSiteGoesWithTheNext() {
    const int id = NewProjectRow("Sites");
    PROJ_PROPERTIES* e = open(id);
    WebsitesPage* w = e->Websites;
    ScriptedDialogs dialogs;
    // The function runs in place of the user once the dialog is up: it fills the boxes, presses OK
    // and hands back the dialog's result.
    dialogs.expectDialog([](QDialog* d) {
        auto* login = qobject_cast<frmLOGIN*>(d);
        login->IDE_Username->setText("  ann ");
        login->IDE_Password1->setText("s3cret ");
        login->IDE_Password2->setText("s3cret ");
        login->IDB_OK_Click();
        return login->result();
    });
    w->IDB_WebsitePassword_Click();
    QVERIFY(dialogs.allConsumed());
    QCOMPARE(w->IDLV_Sites->topLevelItemCount(), 0);
    // The index of the chosen button is the number stored, hence the 2 in the row expected below.
    w->IDO_Refresh[2]->setChecked(true);
    w->IDE_SiteName->setText("members.example.org");
    QTest::keyClick(w->IDE_SiteName, Qt::Key_Return);
    ok(e);
    // The user name is trimmed from "  ann " to "ann". The password keeps its trailing blank, as
    // the check of the unprotected value shows, since a blank can be part of a password.
    QCOMPARE(SiteRows(id), QStringList{"members.example.org|3|2|ann"});
    const QString stored =
        Value("SELECT Password FROM Websites WHERE ProjectID = ?", {id}).toString();
    // The prefix marks a protected value; the plain text would not start with it.
    QVERIFY(stored.startsWith("v1:"));
    QCOMPARE(Secrets::Unprotect(stored), QStringLiteral("s3cret "));
}

void tst_Pages::passwordStoredProtectedAndMasked() {
    const int id = NewProjectRow("Sites");
    const int site = AddWebsite(id, "a.com");
    // The password is put in already protected, the form in which the page expects to read it.
    Run("UPDATE Websites SET UserName = 'bob', Password = ? WHERE WebSiteID = ?",
        {Secrets::Protect("pw1"), site});
    PROJ_PROPERTIES* e = open(id);
    WebsitesPage* w = e->Websites;
    QCOMPARE(w->IDC_Username, QStringLiteral("bob"));
    // The page holds the password unprotected in memory, while the column holds the protected
    // form.
    QCOMPARE(w->IDC_Password, QStringLiteral("pw1"));
    ScriptedDialogs dialogs;
    // The result is carried out in a flag because QVERIFY returns without a value and so cannot
    // stand in a function that has to return the dialog's result. The flag is captured by
    // reference and is still alive when the dialog runs.
    bool masked = false;
    dialogs.expectDialog([&](QDialog* d) {
        auto* login = qobject_cast<frmLOGIN*>(d);
        masked = login->IDE_Password1->echoMode() == QLineEdit::Password &&
                 login->IDE_Password2->echoMode() == QLineEdit::Password &&
                 login->IDE_Password1->text() == "pw1" && login->IDE_Password2->text() == "pw1";
        login->IDE_Password1->setText("pw2");
        login->IDE_Password2->setText("pw2");
        login->IDB_OK_Click();
        return login->result();
    });
    w->IDB_WebsitePassword_Click();
    QVERIFY(masked);
    // Nothing of the password shows anywhere on the page.
    for (QWidget* widget : e->findChildren<QWidget*>()) {
        // Both the old password pw1 and the new pw2 contain "pw", so one search of each tool tip
        // covers the two.
        QVERIFY(!widget->toolTip().contains("pw"));
    }
    ok(e);
    const QString stored =
        Value("SELECT Password FROM Websites WHERE WebSiteID = ?", {site}).toString();
    QVERIFY(stored.startsWith("v1:"));
    QCOMPARE(Secrets::Unprotect(stored), QStringLiteral("pw2"));
    QCOMPARE(SiteRows(id), QStringList{"a.com|3|0|bob"});

    // A stored password that cannot be read back is kept while the login
    // is left alone.
    Run("UPDATE Websites SET Password = 'v1:AAAA' WHERE WebSiteID = ?", {site});
    e = open(id);
    // The page shows the unreadable password as empty. Saving must not take that for a password
    // the user has cleared, or the stored value would be lost.
    QVERIFY(e->Websites->IDC_Password.isEmpty());
    ok(e);
    QCOMPARE(Value("SELECT Password FROM Websites WHERE WebSiteID = ?", {site}).toString(),
             QStringLiteral("v1:AAAA"));
}

void tst_Pages::loginConfirmationIsExact() {
    QString user = "u";
    QString password = "old";
    // The form works on the caller's two strings through pointers and writes to them only when a
    // save succeeds.
    frmLOGIN login(&user, &password);
    ScriptedDialogs dialogs;
    dialogs.expectMsgBox("Passwords do not match.");
    login.IDE_Password1->setText("Secret");
    login.IDE_Password2->setText("secret");
    // The two entries differ only in the case of one letter, which is enough for a mismatch.
    // SaveLogin() then returns 1 and the caller's password stays "old".
    QCOMPARE(login.SaveLogin(), 1);
    QVERIFY(dialogs.allConsumed());
    QCOMPARE(password, QStringLiteral("old"));
    login.IDE_Password2->setText("Secret");
    login.IDB_Apply_Click();
    QCOMPARE(password, QStringLiteral("Secret"));
    // Apply saves without closing the form and then disables itself, as nothing is left to save.
    QVERIFY(!login.IDB_Apply->isEnabled());
    // Enter walks the boxes to OK and saves nothing by itself.
    login.show();
    login.activateWindow();
    // Keyboard focus exists only in an active window, so the focus checks below have to wait for
    // this.
    QVERIFY(QTest::qWaitForWindowActive(&login));
    login.IDE_Username->setFocus();
    QTest::keyClick(login.IDE_Username, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), login.IDE_Password1);
    QTest::keyClick(login.IDE_Password1, Qt::Key_Return);
    QTest::keyClick(login.IDE_Password2, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), login.IDB_OK);
    // The last Enter only moved the focus to OK; had it pressed the button, the form would have
    // closed.
    QVERIFY(login.isVisible());
}

// When a password cannot be protected, the rest of the site is still saved, the user is told for
// which site it failed, and the plain text is written nowhere. The case is tried on a stored site
// and on a new one.
void tst_Pages::passwordThatCannotBeProtectedIsNotWritten() {
    const int id = NewProjectRow("Sites");
    const int site = AddWebsite(id, "old.example.com");
    Run("UPDATE Websites SET Password = 'v1:kept' WHERE WebSiteID = ?", {site});
    // No key can be read or made: a folder stands where the key file goes.
    QFile::remove(Secrets::KeyFilePath());
    QVERIFY(QDir().mkpath(Secrets::KeyFilePath()));
    PROJ_PROPERTIES* e = open(id);
    WebsitesPage* w = e->Websites;
    // Builds the answer for one login dialog. The inner function copies the password because it
    // runs later, when the argument of this call no longer exists.
    auto login = [](const QString& password) {
        return [password](QDialog* d) {
            auto* l = qobject_cast<frmLOGIN*>(d);
            l->IDE_Username->setText("ann");
            l->IDE_Password1->setText(password);
            l->IDE_Password2->setText(password);
            l->IDB_OK_Click();
            return l->result();
        };
    };
    ScriptedDialogs dialogs;
    dialogs.expectDialog(login("new secret"));
    w->IDB_WebsitePassword_Click(); // into the stored row shown in the fields
    dialogs.expectDialog(login("other secret"));
    // Another name in the field turns the entry into a new site, so this login belongs to
    // new.example.com. The end result is two rows, not a renamed one.
    w->IDE_SiteName->setText("new.example.com");
    w->IDB_WebsitePassword_Click();
    // OK raises one box for each site that failed, in the order of the rows. Each names its site.
    dialogs.expectMsgBox("The password of old.example.com could not be stored protected");
    dialogs.expectMsgBox("The password of new.example.com could not be stored protected");
    ok(e);
    QVERIFY(dialogs.allConsumed());
    // The word occurs in both passwords, so finding it in a message would mean that one of them
    // had leaked into the text.
    for (const QString& m : dialogs.messages()) {
        QVERIFY(!m.contains("secret"));
    }
    // The old protected value survives a failed change, although the user name of the same row
    // does change to ann.
    QCOMPARE(Value("SELECT Password FROM Websites WHERE WebSiteID = ?", {site}).toString(),
             QStringLiteral("v1:kept"));
    QCOMPARE(Value("SELECT Password FROM Websites WHERE WebSite = 'new.example.com'").toString(),
             QString());
    QCOMPARE(SiteRows(id), (QStringList{"old.example.com|3|0|ann", "new.example.com|3|0|ann"}));
    // The folder is taken away again so that a key file can be written at this path.
    QDir(Secrets::KeyFilePath()).removeRecursively();
}

// Checks that the spinner follows the tick box and that its steps stop at both ends, 1 and 9999.
void tst_Pages::levelsSpinner() {
    const int id = NewProjectRow("Sites");
    PROJ_PROPERTIES* e = open(id);
    WebsitesPage* w = e->Websites;
    QVERIFY(w->ID_UpDown_Levels->isEnabled());
    w->IDX_LevelLimit->setChecked(false);
    QVERIFY(!w->ID_UpDown_Levels->isEnabled());
    w->IDX_LevelLimit->setChecked(true);
    QVERIFY(w->ID_UpDown_Levels->isEnabled());
    QCOMPARE(w->ID_UpDown_Levels->Timer()->objectName(), QStringLiteral("Timer1_Levels"));
    w->IDE_Levels->setText("9998");
    // The last argument is the height at which the mouse is pressed: 0, the top edge, steps up,
    // and the full height, used further down, steps down. The press itself makes the first step,
    // from 9998 to 9999.
    w->ID_UpDown_Levels->MouseDown(1, 0, 2, 0);
    QCOMPARE(w->IDE_Levels->text(), QStringLiteral("9999"));
    // One repeat of the held button, called directly so that the test need not wait for the timer.
    // The value is already at the upper end and stays there.
    w->ID_UpDown_Levels->Timer_Timer();
    QCOMPARE(w->IDE_Levels->text(), QStringLiteral("9999"));
    w->ID_UpDown_Levels->MouseUp();
    w->IDE_Levels->setText("2");
    w->ID_UpDown_Levels->MouseDown(1, 0, 2, w->ID_UpDown_Levels->height());
    QCOMPARE(w->IDE_Levels->text(), QStringLiteral("1"));
    // The same at the lower end: the press went from 2 to 1, and the repeat must not reach 0.
    w->ID_UpDown_Levels->Timer_Timer();
    QCOMPARE(w->IDE_Levels->text(), QStringLiteral("1"));
    w->ID_UpDown_Levels->MouseUp();
    // A timer still running after the release would go on changing the number.
    QVERIFY(!w->ID_UpDown_Levels->Timer()->isActive());
}

// ---------------------------------------------------------------- keywords

static QStringList KeywordRows(int projectId) {
    QStringList rows;
    QSqlQuery q(Catalogue::Db());
    // Case is a reserved word in SQL, so the column name has to be quoted.
    Catalogue::Exec(q,
                    "SELECT Keyword, \"Case\" FROM Keywords WHERE ProjectID = ? ORDER BY KeywordID",
                    {projectId});
    while (q.next()) {
        rows << q.value(0).toString() + '|' + q.value(1).toString();
    }
    return rows;
}

// A project without websites offers a depth of three levels, ticked, in a
// white box; a site entered there is stored three levels deep.
void tst_Pages::newSiteStartsThreeLevelsDeep() {
    const int id = NewProjectRow("Sites");
    PROJ_PROPERTIES* e = open(id);
    WebsitesPage* w = e->Websites;
    QVERIFY(w->IDX_LevelLimit->isChecked());
    QCOMPARE(w->IDE_Levels->text(), QStringLiteral("3"));
    QVERIFY(w->IDE_Levels->isEnabled());
    QVERIFY(w->ID_UpDown_Levels->isEnabled());
    // Compares the box with the default background of an active field, since a box can be enabled
    // and still be painted as if it were not.
    QCOMPARE(w->IDE_Levels->palette().color(QPalette::Active, QPalette::Base),
             QPalette().color(QPalette::Active, QPalette::Base));
    e->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(e));
    // The page has to be the visible tab first, because a widget on a hidden page cannot take the
    // focus.
    e->SSTab1->setCurrentWidget(w);
    w->IDE_SiteName->setFocus();
    // The focus may arrive only after some events, so this retries for a while before it fails.
    QTRY_COMPARE(QApplication::focusWidget(), w->IDE_SiteName);
    // The keys go to whichever widget has the focus, not to a named one, so typing that ended up
    // elsewhere would show.
    QTest::keyClicks(QApplication::focusWidget(), "www.flowers.com");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(w->IDLV_Sites->topLevelItemCount(), 1);
    QCOMPARE(w->IDLV_Sites->topLevelItem(0)->text(1), QStringLiteral("3"));
    ok(e);
    QCOMPARE(SiteRows(id), QStringList{"www.flowers.com|3|0|"});
}

// Follows the entry box through its two states. With no row clicked, Enter adds a query and
// empties the box; after a click on a row, Enter or New rewrites that row, so the count stays at 2
// through both edits.
void tst_Pages::keywordsAddAndUpdate() {
    const int id = NewProjectRow("Words");
    PROJ_PROPERTIES* e = open(id);
    KeywordsPage* k = e->Keywords;
    k->IDE_Keyword->setText("  roses AND tulips ");
    k->IDX_Case->setChecked(true);
    QTest::keyClick(k->IDE_Keyword, Qt::Key_Return);
    QCOMPARE(k->IDLV_Queries->topLevelItemCount(), 1);
    QVERIFY(k->IDE_Keyword->text().isEmpty());
    QTest::keyClick(k->IDE_Keyword, Qt::Key_Return); // empty: nothing
    k->IDE_Keyword->setText("   ");
    QTest::keyClick(k->IDE_Keyword, Qt::Key_Return);
    QCOMPARE(k->IDLV_Queries->topLevelItemCount(), 1);
    k->IDX_Case->setChecked(false);
    k->IDE_Keyword->setText("daisies");
    QTest::keyClick(k->IDE_Keyword, Qt::Key_Return);
    // Click the first row, change it: Enter now rewrites it, trimmed.
    k->IDLV_Queries->setCurrentItem(k->IDLV_Queries->topLevelItem(0));
    // Making a row current in code sends no click signal, so the handler that loads the row into
    // the box is called by hand.
    k->IDLV_Queries_ItemClick(k->IDLV_Queries->topLevelItem(0));
    QVERIFY(k->IDX_Case->isChecked());
    QVERIFY(k->IDB_KWRemove->isEnabled());
    k->IDE_Keyword->setText("  lilies ");
    QTest::keyClick(k->IDE_Keyword, Qt::Key_Return);
    QCOMPARE(k->IDLV_Queries->topLevelItemCount(), 2);
    // New after an edit rewrites the clicked row first.
    k->IDLV_Queries->setCurrentItem(k->IDLV_Queries->topLevelItem(1));
    k->IDLV_Queries_ItemClick(k->IDLV_Queries->topLevelItem(1));
    k->IDE_Keyword->setText("asters");
    k->IDB_KWNew_Click();
    QVERIFY(k->IDE_Keyword->text().isEmpty());
    QCOMPARE(k->IDLV_Queries->topLevelItemCount(), 2);
    // A query typed but not added is saved by OK.
    k->IDE_Keyword->setText(" violets");
    ok(e);
    // lilies keeps the Case tick of the row it replaced. The text taken over by OK keeps its
    // leading blank, whereas text added with Enter is trimmed.
    QCOMPARE(KeywordRows(id), (QStringList{"lilies|1", "asters|0", " violets|0"}));
}

// Each row carries a key: "New" and a number for a query not yet saved, "Keyword" and the id for a
// stored one. A new key must not repeat one in the list, and only stored rows need to be
// remembered when they are removed.
void tst_Pages::keywordsNewKeys() {
    KeywordsPage k;
    auto add = [&](const QString& key) {
        auto* row = new QTreeWidgetItem(k.IDLV_Queries);
        row->setData(0, KeywordsPage::KeyRole, key);
        row->setText(0, key);
        row->setText(1, "No");
    };
    add("New1");
    add("Keyword12");
    add("New3");
    // While this flag is set, Update appends a row instead of rewriting the current one.
    k.NewQueryEntry = true;
    k.IDE_Keyword->setText("x");
    k.IDB_KWUpdate_Click();
    QTreeWidgetItem* last = k.IDLV_Queries->topLevelItem(3);
    // New1 and New3 are taken and the next key is New4; the gap at 2 is not filled, and the 12 of
    // the stored row plays no part.
    QCOMPARE(last->data(0, KeywordsPage::KeyRole).toString(), QStringLiteral("New4"));
    k.IDLV_Queries->setCurrentItem(last);
    k.IDB_KWRemove_Click();
    // Set again so that the next Update appends, whatever row the removal has made current.
    k.NewQueryEntry = true;
    k.IDE_Keyword->setText("y");
    k.IDB_KWUpdate_Click();
    QCOMPARE(k.IDLV_Queries->topLevelItem(3)->data(0, KeywordsPage::KeyRole).toString(),
             QStringLiteral("New4"));
    // The stored row's removal is remembered by its id.
    k.IDLV_Queries->setCurrentItem(k.IDLV_Queries->topLevelItem(1));
    k.IDB_KWRemove_Click();
    // Only the number of "Keyword12" is kept. The removal of New4 left no entry, since no stored
    // row stands behind it.
    QCOMPARE(k.RemovedQueryIDs, QStringList{"12"});
    // Emptying the list resets the box.
    while (k.IDLV_Queries->topLevelItemCount() > 0) {
        // No row is selected here, so the loop ends only because each removal leaves another row
        // current.
        k.IDB_KWRemove_Click();
    }
    QVERIFY(!k.IDB_KWRemove->isEnabled());
    QVERIFY(k.NewQueryEntry);
    QVERIFY(k.IDE_Keyword->text().isEmpty());
    QVERIFY(!k.IDX_Case->isChecked());
    k.IDB_KWRemove_Click(); // empty list: nothing
}

void tst_Pages::keywordRemovedOnOk_data() {
    QTest::addColumn<bool>("confirm");
    QTest::newRow("ok") << true;
    QTest::newRow("cancel") << false;
}

// Removing a stored query also removes what its searches left behind: result rows, counts and
// result files. All of it has to wait for OK, and files outside SearchResults must survive in both
// cases.
void tst_Pages::keywordRemovedOnOk() {
    QFETCH(bool, confirm);
    const int id = NewProjectRow("Words");
    const int kept = AddKeyword(id, "kept");
    const int gone = AddKeyword(id, "gone");
    const QString results = QDir(AppFolder()).filePath("SearchResults");
    QDir().mkpath(results);
    const QString page = results + "/111.html";
    const QString summary = results + "/222.html";
    const QString outside = AppFolder() + "/Wendrin-notes.html";
    for (const QString& f : {page, summary, outside}) {
        QFile file(f);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    Run("INSERT INTO SearchEngineResults (ProjectID, QueryID, FileName, SummaryFileName) "
        "VALUES (?, ?, ?, ?)",
        {id, gone, page, summary});
    // This path starts with the SearchResults folder but leads out of it through "..", to the file
    // that must stay. A check that compared only the start of the unresolved text would let it be
    // deleted.
    Run("INSERT INTO SearchEngineResults (ProjectID, QueryID, FileName, SummaryFileName) "
        "VALUES (?, ?, ?, '')",
        {id, gone, results + "/../Wendrin-notes.html"});
    Run("INSERT INTO SearchEnginesFound (SearchEnginesFound, SearchEngineID, QueryID) "
        "VALUES (1, 1, ?)",
        {gone});
    // A count for the other query, there to show that the clean-up goes by query and not by search
    // engine: both rows name engine 1.
    Run("INSERT INTO SearchEnginesFound (SearchEnginesFound, SearchEngineID, QueryID) "
        "VALUES (2, 1, ?)",
        {kept});
    PROJ_PROPERTIES* e = open(id);
    KeywordsPage* k = e->Keywords;
    // The second row is the query "gone".
    k->IDLV_Queries->setCurrentItem(k->IDLV_Queries->topLevelItem(1));
    k->IDLV_Queries->setFocus();
    QTest::keyClick(k->IDLV_Queries, Qt::Key_Delete);
    QCOMPARE(k->IDLV_Queries->topLevelItemCount(), 1);
    if (confirm) {
        ok(e);
    } else {
        e->IDB_Cancel_Click();
        EditorFixture::settle();
    }
    QCOMPARE(KeywordRows(id), (confirm ? QStringList{"kept|0"} : QStringList{"kept|0", "gone|0"}));
    QCOMPARE(QFile::exists(page), !confirm);
    QCOMPARE(QFile::exists(summary), !confirm);
    QVERIFY2(QFile::exists(outside), "a file outside SearchResults stays");
    // Two result rows were inserted for this query, so 2 is the untouched state after Cancel.
    QCOMPARE(Value("SELECT COUNT(*) FROM SearchEngineResults WHERE QueryID = ?", {gone}).toInt(),
             confirm ? 0 : 2);
    QCOMPARE(Value("SELECT COUNT(*) FROM SearchEnginesFound WHERE QueryID = ?", {gone}).toInt(),
             confirm ? 0 : 1);
    QCOMPARE(Value("SELECT COUNT(*) FROM SearchEnginesFound WHERE QueryID = ?", {kept}).toInt(), 1);
}

// Saves the same page twice. The second save must neither insert the new query again nor repeat
// the removal, so the first has to leave the page in step with the database.
void tst_Pages::keywordSavedOnceAcrossTwoSaves() {
    const int id = NewProjectRow("Words");
    const int stored = AddKeyword(id, "old");
    KeywordsPage k;
    k.Populate_Queries(id);
    k.NewQueryEntry = true;
    k.IDE_Keyword->setText("new one");
    k.IDB_KWUpdate_Click();
    k.IDLV_Queries->setCurrentItem(k.IDLV_Queries->topLevelItem(0));
    k.IDB_KWRemove_Click();
    QStringList files;
    k.Save_Queries(id, &files);
    k.Save_Queries(id, &files);
    QCOMPARE(KeywordRows(id), QStringList{"new one|0"});
    // The list of removals has to be emptied once it has been carried out.
    QVERIFY(k.RemovedQueryIDs.isEmpty());
    QVERIFY(Value("SELECT COUNT(*) FROM Keywords WHERE KeywordID = ?", {stored}).toInt() == 0);
}

// ---------------------------------------------------------------- engines

static int AddCategory(const QString& name) {
    // Run() gives back the id of the inserted row, which the tests then use as the category.
    return int(Run("INSERT INTO SearchEngineCategories (Category) VALUES (?)", {name}));
}

static int AddSearchEngine(int categoryId, const QString& name) {
    return int(
        Run("INSERT INTO SearchEngines (CategoryID, Name) VALUES (?, ?)", {categoryId, name}));
}

void tst_Pages::enginesFill_data() {
    // The columns are variants so that a row can also stand for NULL: an empty QVariant is bound
    // as NULL.
    QTest::addColumn<QVariant>("maxResults");
    QTest::addColumn<QVariant>("graphics");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("ticked");
    QTest::newRow("null") << QVariant() << QVariant() << "15" << false;
    // A stored 0 counts as not set, like NULL, and the page shows 15 instead.
    QTest::newRow("zero") << QVariant(0) << QVariant(1) << "15" << true;
    QTest::newRow("20") << QVariant(20) << QVariant(0) << "20" << false;
}

void tst_Pages::enginesFill() {
    QFETCH(QVariant, maxResults);
    QFETCH(QVariant, graphics);
    QFETCH(QString, shown);
    QFETCH(bool, ticked);
    const int id = NewProjectRow("Search");
    Run("UPDATE Projects SET MaxSearchResults = ?, RetrieveGraphics = ? WHERE ProjectID = ?",
        {maxResults, graphics, id});
    SearchEnginesPage page;
    page.Populate_Search_Engines(id);
    QCOMPARE(page.txt_numpages->text(), shown);
    QCOMPARE(page.chk_graphics->isChecked(), ticked);
}

// Categories whose names differ only in case become one node with the engines of both. Of the five
// rows set up here the tree shows one category and two engines.
void tst_Pages::sameNamedCategoriesMerged() {
    // The tables are emptied first so that the exact counts below hold.
    Run("DELETE FROM SearchEngines");
    Run("DELETE FROM SearchEngineCategories");
    const int first = AddCategory("General");
    // A category without engines must not appear in the tree.
    const int empty = AddCategory("Empty");
    const int second = AddCategory("general");
    const int a = AddSearchEngine(first, "Alpha");
    const int b = AddSearchEngine(second, "Beta");
    // Category 9999 does not exist, so this engine has no node to hang under and is left out.
    AddSearchEngine(9999, "Orphan");
    Q_UNUSED(empty);
    const int id = NewProjectRow("Search");
    AddEngine(id, b);
    SearchEnginesPage page;
    page.Populate_Search_Engines(id);
    QCOMPARE(page.tree_SearchEngines->topLevelItemCount(), 1);
    QTreeWidgetItem* category = page.tree_SearchEngines->topLevelItem(0);
    // The merged node takes the spelling of the first category, not "general" of the second.
    QCOMPARE(category->text(0), QStringLiteral("General"));
    QCOMPARE(category->childCount(), 2);
    QVERIFY(!page.EngineNode(a)->data(0, SearchEnginesPage::ChosenRole).toBool());
    QVERIFY(page.EngineNode(b)->data(0, SearchEnginesPage::ChosenRole).toBool());
    // A category click is inert; an engine click toggles.
    page.tree_SearchEngines_NodeClick(category);
    QVERIFY(!category->data(0, SearchEnginesPage::ChosenRole).toBool());
    // Alpha goes from off to on and Beta from on to off, so the saved choice has to be Alpha
    // alone.
    page.tree_SearchEngines_NodeClick(page.EngineNode(a));
    page.tree_SearchEngines_NodeClick(page.EngineNode(b));
    QStringList messages;
    page.Save_Selected_Engines(id, &messages);
    // The ids come back joined by commas, so equality with a single id also proves that no other
    // row is there.
    QCOMPARE(Value("SELECT GROUP_CONCAT(SearchEngineID) FROM SelectedSearchEngines WHERE "
                   "ProjectID = ?",
                   {id})
                 .toString(),
             QString::number(a));
}

void tst_Pages::enginesSave_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("warned");
    // Only a number above 255 brings the warning, and it is then cut to 255; 255 itself passes
    // quietly.
    QTest::newRow("300") << "300" << 255 << true;
    QTest::newRow("255") << "255" << 255 << false;
    // The leading digits count and the rest is dropped. Text with no leading number, like zero,
    // falls back to 15.
    QTest::newRow("20abc") << "20abc" << 20 << false;
    QTest::newRow("blanks 7") << "  7" << 7 << false;
    QTest::newRow("empty") << "" << 15 << false;
    QTest::newRow("zero") << "0" << 15 << false;
    QTest::newRow("letters") << "many" << 15 << false;
}

void tst_Pages::enginesSave() {
    QFETCH(QString, typed);
    QFETCH(int, stored);
    QFETCH(bool, warned);
    const int id = NewProjectRow("Search");
    PROJ_PROPERTIES* e = open(id);
    SearchEnginesPage* s = e->Engines;
    QVERIFY(s->tree_SearchEngines->topLevelItemCount() > 0);
    QTreeWidgetItem* engine = s->tree_SearchEngines->topLevelItem(0)->child(0);
    s->tree_SearchEngines_NodeClick(engine);
    // The engine's id follows the first nine characters of the key, and the last check cuts it out
    // with mid(9).
    const QString key = engine->data(0, SearchEnginesPage::KeyRole).toString();
    s->txt_numpages->setText(typed);
    s->chk_graphics->setChecked(true);
    ScriptedDialogs dialogs;
    if (warned) {
        dialogs.expectMsgBox("You only return a maximum of 255 pages per search engine.");
    }
    ok(e);
    QVERIFY(dialogs.allConsumed());
    // The log covers every dialog, so without a warning it has to be empty.
    QCOMPARE(dialogs.log().size(), warned ? 1 : 0);
    QSqlQuery q(Catalogue::Db());
    QVERIFY(Catalogue::Exec(q,
                            "SELECT MaxSearchResults, RetrieveGraphics, SummaryOutput FROM "
                            "Projects WHERE ProjectID = ?",
                            {id}));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), stored);
    QCOMPARE(q.value(1).toInt(), 1);
    QCOMPARE(q.value(2).toInt(), 1);
    QCOMPARE(Value("SELECT GROUP_CONCAT(SearchEngineID) FROM SelectedSearchEngines WHERE "
                   "ProjectID = ?",
                   {id})
                 .toString(),
             key.mid(9));
}

// ---------------------------------------------------------------- files

void tst_Pages::fileTypeToggles() {
    // Two types share an extension but for case and have to be told apart by their ids. A third
    // belongs to a category that does not exist.
    const int catA = int(Run("INSERT INTO FileTypeCategories (Category) VALUES ('Mine')"));
    const int one = int(Run("INSERT INTO FileType (FileType, CatID) VALUES ('zz', ?)", {catA}));
    const int two = int(Run("INSERT INTO FileType (FileType, CatID) VALUES ('ZZ', ?)", {catA}));
    const int lost = int(Run("INSERT INTO FileType (FileType, CatID) VALUES ('qq', 777)"));
    const int id = NewProjectRow("Files");
    // Clears the project's selection so that the two rows inserted next are all of it.
    Run("DELETE FROM SelectedFileTypes WHERE ProjectID = ?", {id});
    Run("INSERT INTO SelectedFileTypes (ProjectID, FileTypeID) VALUES (?, ?)", {id, two});
    Run("INSERT INTO SelectedFileTypes (ProjectID, FileTypeID) VALUES (?, ?)", {id, lost});
    PROJ_PROPERTIES* e = open(id);
    FilesPage* f = e->Files;
    // With no category 777 there is no node for this type, even though the project has it
    // selected.
    QVERIFY(!f->TypeNode(lost));
    QTreeWidgetItem* root = f->IDTVW_FileTypes->topLevelItem(0);
    QCOMPARE(root->text(0), QStringLiteral("File Categories"));
    QVERIFY(root->isExpanded());
    // Looks the node up afresh at each call. It reads through the result unchecked, so it may be
    // used only for types that have a node.
    auto chosen = [&](int typeId) {
        return f->TypeNode(typeId)->data(0, FilesPage::ChosenRole).toBool();
    };
    QVERIFY(!chosen(one));
    QVERIFY(chosen(two));
    // Root and category clicks change nothing.
    f->IDTVW_FileTypes_NodeClick(root);
    f->IDTVW_FileTypes_NodeClick(f->TypeNode(one)->parent());
    QVERIFY(!chosen(one));
    QVERIFY(chosen(two));
    // Two types of one extension are switched apart.
    const QRect rect = f->IDTVW_FileTypes->visualItemRect(f->TypeNode(one));
    e->SSTab1->setCurrentIndex(PROJ_PROPERTIES::PageFiles);
    // A row out of view has no clickable place in the viewport, so the list is scrolled first and
    // the row's rectangle read after that.
    f->IDTVW_FileTypes->scrollToItem(f->TypeNode(one));
    QTest::mouseClick(f->IDTVW_FileTypes->viewport(), Qt::LeftButton, {},
                      f->IDTVW_FileTypes->visualItemRect(f->TypeNode(one)).center());
    Q_UNUSED(rect);
    QVERIFY(chosen(one));
    QVERIFY(chosen(two));
    f->IDTVW_FileTypes_NodeClick(f->TypeNode(two));
    QVERIFY(chosen(one));
    QVERIFY(!chosen(two));
    ok(e);
    QStringList expected;
    QSqlQuery q(Catalogue::Db());
    QVERIFY(
        Catalogue::Exec(q, "SELECT FileTypeID FROM SelectedFileTypes WHERE ProjectID = ?", {id}));
    QList<int> ids;
    while (q.next()) {
        ids << q.value(0).toInt();
    }
    // Only the type switched on by the click is left: "two" was switched off, and the selection of
    // the type without a node is not carried over by the save.
    QCOMPARE(ids, QList<int>{one});
}

static QStringList FileRows(const QString& table, int projectId) {
    QStringList rows;
    QSqlQuery q(Catalogue::Db());
    // A table name cannot be bound as a parameter, so it is joined into the text; callers pass
    // fixed names. The order by rowid shows the sequence in which the rows were written.
    Catalogue::Exec(q, "SELECT FileName FROM " + table + " WHERE ProjectID = ? ORDER BY rowid",
                    {projectId});
    while (q.next()) {
        rows << q.value(0).toString();
    }
    return rows;
}

void tst_Pages::fileNameLists() {
    const int id = NewProjectRow("Files");
    Run("INSERT INTO FilesToExclude (ProjectID, FileName) VALUES (?, 'b.zip')", {id});
    Run("INSERT INTO FilesToExclude (ProjectID, FileName) VALUES (?, 'a.zip')", {id});
    PROJ_PROPERTIES* e = open(id);
    FilesPage* f = e->Files;
    // The names were inserted as b, a and come back sorted.
    QCOMPARE(f->Exclude->Entries(), (QStringList{"a.zip", "b.zip"}));
    // Each Remove button is enabled only while its own list has entries.
    QVERIFY(!f->IDB_FileRemove->isEnabled());
    QVERIFY(f->IDB_XFileRemove->isEnabled());
    f->IDB_XFileRemove->click(); // nothing selected: harmless
    QCOMPARE(f->Exclude->Entries().size(), 2);

    QTest::keyClick(f->IDE_Filename, Qt::Key_Return); // empty: nothing
    QCOMPARE(f->IDL_Files->count(), 0);
    f->IDE_Filename->setText("  setup.exe ");
    QTest::keyClick(f->IDE_Filename, Qt::Key_Return);
    QCOMPARE(f->Include->Entries(), QStringList{"setup.exe"});
    QVERIFY(f->IDB_FileRemove->isEnabled());
    // A second Enter rewrites the entry just added.
    f->IDE_Filename->setText("readme.txt");
    QTest::keyClick(f->IDE_Filename, Qt::Key_Return);
    QCOMPARE(f->Include->Entries(), QStringList{"readme.txt"});
    // New starts a fresh entry; the same name twice is kept twice.
    f->IDB_FileNew->click();
    f->IDE_Filename->setText("readme.txt");
    // New adds the text in the box before it clears it, without comparing it with the entries
    // already there.
    f->IDB_FileNew->click();
    QCOMPARE(f->Include->Entries(), (QStringList{"readme.txt", "readme.txt"}));
    // Pending text goes in with OK.
    f->IDE_XFilename->setText(" c.zip");
    ok(e);
    QCOMPARE(FileRows("FilesToDownload", id), (QStringList{"readme.txt", "readme.txt"}));
    // The rows went in as b, a and now stand as a, b, so the save has written them in the order of
    // the list. The pending name is trimmed here.
    QCOMPARE(FileRows("FilesToExclude", id), (QStringList{"a.zip", "b.zip", "c.zip"}));
}

void tst_Pages::noFileWhileTreeFills() {
    Run("INSERT INTO FileType (FileType, CatID) VALUES ('wx', 1)");
    // Taken before the page exists. Only names are compared, so this catches files that appear or
    // vanish, not changed contents.
    const QStringList before = QDir(AppFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const int id = NewProjectRow("Files");
    FilesPage page;
    page.Populate_File_Types(id);
    QCOMPARE(QDir(AppFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

// Supplies main() with a QApplication, which widgets need. The moc output is included because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(tst_Pages)
#include "tst_pages.moc"
