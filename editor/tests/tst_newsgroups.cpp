/*
 * Qt Test cases for the Newsgroups page and for how the project editor saves it. A test writes
 * servers, groups and selections straight into the catalogue with the small helpers, opens the
 * editor through the fixture, works the page by its handlers or by simulated input, and then
 * compares widgets or stored rows. ScriptedDialogs stands in for the user, answering the expected
 * messages and recording what appeared. The page's list holds group names, which OK or Finish must
 * match to groups of the chosen server, and several tests turn on that step. Dial-up use, the test
 * route and the timer scale are global and are reset after use.
 */
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include "AppState.h"
#include "DBCombo.h"
#include "DialOnDemand.h"
#include "EditorFixture.h"
#include "KeywordsPage.h"
#include "LimitsPage.h"
#include "LoopbackNntpServer.h"
#include "NewsControl.h"
#include "NewsgroupsPage.h"
#include "ScriptedDialogs.h"
#include "Wait.h"
#include "WebsitesPage.h"
#include "frmGroupRetrieval.h"

// A dial-up service whose dial always fails.
class FailingDial final : public DialOnDemand::Service {
public:
    // Counts the attempt before refusing it, so a test can tell a dial that failed from one that
    // was never made.
    bool Gate(DialOnDemand::Attendance) override {
        ++gates;
        return false;
    }
    int Connections() override { return 0; }
    void SetConnections(int) override {}
    QString LastError() override { return "no line"; }
    int gates = 0;
};

class tst_Newsgroups : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void sameServerAgainRefillsNothing();
    void serverChosenDuringAFillEndsIt();
    void enterOnDuplicateSaysSo();
    void disabledStoredServerKeepsItsGroups();
    void okWithoutVisitKeepsGroupsAndArticles();
    void firstInvalidGroupNamedNothingChanged();
    void refusalThenOkStoresEachRowOnce();
    void serverChangeDropsOnlyThisProjectsArticles();
    void removeSelectsTheNext();
    void getGroups();
    void optionsSavedAndLoaded();

private:
    // Run's result serves as the new row's key, which the other helpers take as the server id.
    int server(const QString& name, bool disabled = false) {
        return int(Run("INSERT INTO NewsServers (NewsServer, Disabled) VALUES (?, ?)",
                       {name, disabled ? 1 : 0}));
    }
    // With subscribed set, the group shows up in the page's subscribed list as well as in the list
    // of all groups.
    int group(int serverId, const QString& name, bool subscribed = false) {
        return int(
            Run("INSERT INTO NewsGroups (NewsServerID, NewsGroup, Subscribed) VALUES (?, ?, ?)",
                {serverId, name, subscribed ? 1 : 0}));
    }
    // Writes a selection directly, as if an earlier save of the project had left it there.
    void select(int projectId, int serverId, int groupId) {
        Run("INSERT INTO SelectedNewsgroups (ProjectID, NewsServerID, NewsGroupID) VALUES (?, ?, "
            "?)",
            {projectId, serverId, groupId});
    }
    // Gives the stored selection as "server:group" texts in rowid order, so one comparison covers
    // the ids, the number of rows and their order.
    QStringList selected(int projectId) {
        QStringList rows;
        QSqlQuery q(Catalogue::Db());
        Catalogue::Exec(
            q,
            "SELECT NewsServerID, NewsGroupID FROM SelectedNewsgroups WHERE ProjectID = ? "
            "ORDER BY rowid",
            {projectId});
        while (q.next()) {
            rows << q.value(0).toString() + ':' + q.value(1).toString();
        }
        return rows;
    }
    // The click handler is called by hand after the index is set. Setting the index a combo box
    // already has signals no change, so this is how choosing the same server twice still reaches
    // the page.
    void choose(NewsgroupsPage* n, const QString& name) {
        n->IDL_NewsServers->setCurrentIndex(n->IDL_NewsServers->findText(name));
        n->IDL_NewsServers_Click();
    }
    // Clicks the real button and then lets pending events run, since the callers go on to check
    // whether the editor has closed and what it stored.
    void ok(PROJ_PROPERTIES* e) {
        QTest::mouseClick(e->IDB_OK, Qt::LeftButton);
        EditorFixture::settle();
    }

    // An article this project retrieved of that group; its Articles.Index.
    int retrieve(int projectId, int serverId, int groupId) {
        // Two rows are made: the article, and the link that says this project retrieved it. The
        // article's key becomes the link's ArticleIndex, so another project can be linked to the
        // same article.
        const int index = int(Run("INSERT INTO Articles (NewsGroupID, NewsServerID, ArticleNumber) "
                                  "VALUES (?, ?, 1)",
                                  {groupId, serverId}));
        Run("INSERT INTO RetrievedArticles (ProjectID, NewsServerID, NewsgroupID, ArticleIndex) "
            "VALUES (?, ?, ?, ?)",
            {projectId, serverId, groupId, index});
        return index;
    }
    // Counts the project's links, not the articles they point to.
    int retrieved(int projectId) {
        return Value("SELECT COUNT(*) FROM RetrievedArticles WHERE ProjectID = ?", {projectId})
            .toInt();
    }

    std::unique_ptr<EditorFixture> fx;
};

void tst_Newsgroups::init() {
    fx = std::make_unique<EditorFixture>();
    QVERIFY(fx->ok);
}

void tst_Newsgroups::cleanup() {
    // Global state: a check that fails halfway through a test returns early, and this keeps the
    // setting from reaching the next one.
    UseDialUp = false;
    fx.reset();
}

void tst_Newsgroups::sameServerAgainRefillsNothing() {
    const int a = server("news.a.example");
    const int b = server("news.b.example");
    group(a, "alt.one", true);
    group(a, "alt.two");
    group(b, "comp.three", true);
    const int id = NewProjectRow("News");
    PROJ_PROPERTIES* e = fx->open(id, false);
    NewsgroupsPage* n = e->Newsgroups;
    // A project without stored groups opens with no server chosen, and so with empty lists.
    QCOMPARE(n->IDL_NewsServers->currentIndex(), -1);
    QCOMPARE(n->IDL_Subscribed->count(), 0);
    choose(n, "news.a.example");
    QCOMPARE(n->IDL_Subscribed->count(), 1);
    QCOMPARE(n->IDL_Allgroups->ListCount(), 2);
    // A row no fill would produce. If choosing the same server refilled the list, it would be lost
    // and the count would be 1 instead of 2; the other server's fill does remove it.
    n->IDL_Subscribed->addItem("marker");
    choose(n, "news.a.example");
    QCOMPARE(n->IDL_Subscribed->count(), 2);
    choose(n, "news.b.example");
    QCOMPARE(n->IDL_Subscribed->count(), 1);
    QCOMPARE(n->IDL_Subscribed->item(0)->text(), QStringLiteral("comp.three"));
    QCOMPARE(n->IDL_Allgroups->ListCount(), 1);
}

void tst_Newsgroups::serverChosenDuringAFillEndsIt() {
    const int a = server("news.a.example");
    const int b = server("news.b.example");
    // Many rows, so that the fill is long enough to be interrupted.
    for (int i = 0; i < 150; ++i) {
        group(a, QStringLiteral("alt.group%1").arg(i, 3, 10, QLatin1Char('0')), true);
    }
    group(b, "comp.only", true);
    const int id = NewProjectRow("News");
    PROJ_PROPERTIES* e = fx->open(id, false);
    NewsgroupsPage* n = e->Newsgroups;
    // The user picks the other server while the first list is being filled.
    QTimer::singleShot(0, n, [&] { choose(n, "news.b.example"); });
    choose(n, "news.a.example");
    QCOMPARE(n->LastChosenServer, QStringLiteral("news.b.example"));
    QCOMPARE(n->IDL_Subscribed->count(), 1);
    QCOMPARE(n->IDL_Subscribed->item(0)->text(), QStringLiteral("comp.only"));
    QCOMPARE(n->IDL_Allgroups->ListCount(), 1);
    // Undisturbed, every subscribed group is listed.
    choose(n, "news.a.example");
    // Choosing the first server once more starts from the beginning and has to give all 150, not
    // the part left over from the interrupted fill.
    QCOMPARE(n->IDL_Subscribed->count(), 150);
}

void tst_Newsgroups::enterOnDuplicateSaysSo() {
    const int a = server("news.a.example");
    group(a, "alt.one");
    group(a, "ALT.ONE");
    const int id = NewProjectRow("News");
    PROJ_PROPERTIES* e = fx->open(id, false);
    NewsgroupsPage* n = e->Newsgroups;
    choose(n, "news.a.example");
    n->IDL_Allgroups->setText("alt.one");
    // Nothing is expected yet: the first Enter has to add the group without a message. The
    // expectation is set just before the second Enter.
    ScriptedDialogs dialogs;
    QTest::keyClick(n->IDL_Allgroups, Qt::Key_Return);
    QCOMPARE(n->IDL_SelectedGroups->count(), 1);
    dialogs.expectMsgBox("This newsgroup has already been added.");
    QTest::keyClick(n->IDL_Allgroups, Qt::Key_Return);
    QVERIFY(dialogs.allConsumed());
    n->IDL_Allgroups_DblClick(); // silent
    QCOMPARE(n->IDL_SelectedGroups->count(), 1);
    // One entry in the log is the message from Enter, which shows that the double click on the
    // same duplicate said nothing.
    QCOMPARE(dialogs.log().size(), 1);
    // Another case is another name.
    n->IDL_Allgroups->setText("ALT.ONE");
    n->IDB_NGAdd_Click();
    QCOMPARE(n->IDL_SelectedGroups->count(), 2);
}

void tst_Newsgroups::disabledStoredServerKeepsItsGroups() {
    // Disabled, so the combo box offers just the other server, although the project's stored group
    // belongs to this one.
    const int gone = server("old.example", true);
    server("news.a.example");
    const int g = group(gone, "alt.kept");
    const int id = NewProjectRow("News");
    select(id, gone, g);
    retrieve(id, gone, g);
    PROJ_PROPERTIES* e = fx->open(id, false);
    NewsgroupsPage* n = e->Newsgroups;
    QCOMPARE(n->IDL_NewsServers->count(), 1);
    QCOMPARE(n->IDL_SelectedGroups->count(), 1);
    QCOMPARE(n->IDL_SelectedGroups->item(0)->text(), QStringLiteral("alt.kept"));
    QCOMPARE(n->IDL_SelectedGroups->item(0)->data(NewsgroupsPage::ServerIndexRole).toInt(), 0);
    // No server was chosen, so saving must leave the group under its old server and keep the
    // retrieved article. Moving it to the one server on offer would change both.
    ok(e);
    QVERIFY(!PROJ_PROPERTIES::Loaded());
    QCOMPARE(selected(id), QStringList{QStringLiteral("%1:%2").arg(gone).arg(g)});
    QCOMPARE(retrieved(id), 1);
}

void tst_Newsgroups::okWithoutVisitKeepsGroupsAndArticles() {
    const int a = server("news.a.example");
    // The groups belong to the second server, so a save that fell back to the first one in the
    // list would show up in the ids.
    const int b = server("news.b.example");
    const int g1 = group(b, "alt.one");
    const int g2 = group(b, "alt.two");
    Q_UNUSED(a);
    const int id = NewProjectRow("News");
    select(id, b, g1);
    select(id, b, g2);
    retrieve(id, b, g1);
    retrieve(id, b, g2);
    // With no message expected, the empty log at the end confirms that saving raised none.
    ScriptedDialogs dialogs; // no message
    PROJ_PROPERTIES* e = fx->open(id, false);
    ok(e);
    QCOMPARE(selected(id), (QStringList{QStringLiteral("%1:%2").arg(b).arg(g1),
                                        QStringLiteral("%1:%2").arg(b).arg(g2)}));
    QCOMPARE(retrieved(id), 2);
    QVERIFY(dialogs.log().isEmpty());
}

void tst_Newsgroups::firstInvalidGroupNamedNothingChanged() {
    const int a = server("news.a.example");
    const int b = server("news.b.example");
    const int g = group(a, "alt.one");
    group(a, "zz.typed");
    group(a, "bb.typed");
    // This name exists on both servers, so the stored group stays valid after the switch and the
    // two typed names are the ones that fail.
    group(b, "alt.one");
    const int id = NewProjectRow("News");
    select(id, a, g);
    PROJ_PROPERTIES* e = fx->open(id, false);
    NewsgroupsPage* n = e->Newsgroups;
    choose(n, "news.a.example");
    for (const char* name : {"zz.typed", "bb.typed"}) {
        n->IDL_Allgroups->setText(name);
        n->IDB_NGAdd_Click();
    }
    // The other server has none of the two.
    choose(n, "news.b.example");
    e->Limits->limit(LimitsPage::Files).box->setText("42");
    ScriptedDialogs dialogs;
    // bb.typed is named although zz.typed was added before it, so the order of adding does not
    // decide which one is reported.
    dialogs.expectMsgBox("bb.typed is not a valid newsgroup.\nPlease remove the newsgroup from the "
                         "project.");
    ok(e);
    QVERIFY(dialogs.allConsumed());
    // A refusal leaves the editor open. The stored selection below is also untouched, so the old
    // rows may not be deleted before all the names have been checked.
    QCOMPARE(PROJ_PROPERTIES::Loaded(), e);
    QCOMPARE(selected(id), QStringList{QStringLiteral("%1:%2").arg(a).arg(g)});
    // What came before the groups is saved.
    QCOMPARE(Value("SELECT Limit_Files FROM Projects WHERE ProjectID = ?", {id}).toInt(), 42);
    // Closing now keeps the project: it was saved.
    e->IDB_Cancel_Click();
    EditorFixture::settle();
    QVERIFY(fx->deleted().isEmpty());
}

// Finishing is refused once and then succeeds. The added site and keyword and the removed site
// must end up applied exactly once, however far the refused attempt had got with them.
void tst_Newsgroups::refusalThenOkStoresEachRowOnce() {
    const int a = server("news.a.example");
    const int b = server("news.b.example");
    group(a, "alt.one");
    group(b, "alt.missing");
    const int id = NewProjectRow("New Project");
    const int oldSite = AddWebsite(id, "old.example.com");
    AddKeyword(id, "old words");
    PROJ_PROPERTIES* e = fx->open(id, true);
    e->Websites->IDE_SiteName->setText("www.flowers.com");
    e->Websites->IDB_WSNew_Click();
    e->Websites->IDLV_Sites->setCurrentItem(e->Websites->IDLV_Sites->topLevelItem(0));
    e->Websites->IDB_WSRemove_Click();
    e->Keywords->IDE_Keyword->setText("roses");
    e->Keywords->IDB_KWNew_Click();
    NewsgroupsPage* n = e->Newsgroups;
    // alt.missing is added while its own server is chosen; switching to the other server
    // afterwards is what makes it invalid at Finish.
    choose(n, "news.b.example");
    n->IDL_Allgroups->setText("alt.missing");
    n->IDB_NGAdd_Click();
    choose(n, "news.a.example");
    ScriptedDialogs dialogs;
    dialogs.expectMsgBox("alt.missing is not a valid newsgroup.");
    e->IDB_Finish_Click();
    QVERIFY(dialogs.allConsumed());
    QVERIFY(PROJ_PROPERTIES::Loaded());
    // Takes out the refused name and adds one the chosen server has, so the second Finish can go
    // through.
    n->IDL_SelectedGroups->item(0)->setSelected(true);
    n->IDB_NGRemove_Click();
    n->IDL_Allgroups->setText("alt.one");
    n->IDB_NGAdd_Click();
    e->IDB_Finish_Click();
    EditorFixture::settle();
    QVERIFY(!PROJ_PROPERTIES::Loaded());
    QVERIFY(fx->deleted().isEmpty());
    QCOMPARE(Value("SELECT GROUP_CONCAT(WebSite, '|') FROM Websites WHERE ProjectID = ?", {id})
                 .toString(),
             QStringLiteral("www.flowers.com"));
    // Looked up by its key: the removed site has to be gone, and the second attempt must not bring
    // it back.
    QCOMPARE(Value("SELECT COUNT(*) FROM Websites WHERE WebSiteID = ?", {oldSite}).toInt(), 0);
    QCOMPARE(Value("SELECT GROUP_CONCAT(Keyword, '|') FROM Keywords WHERE ProjectID = ? "
                   "ORDER BY KeywordID",
                   {id})
                 .toString(),
             QStringLiteral("old words|roses"));
    QCOMPARE(selected(id).size(), 1);
}

void tst_Newsgroups::serverChangeDropsOnlyThisProjectsArticles() {
    const int a = server("news.a.example");
    const int b = server("news.b.example");
    const int ga = group(a, "alt.one");
    group(b, "alt.one");
    const int id = NewProjectRow("News");
    const int other = NewProjectRow("Other");
    select(id, a, ga);
    select(other, a, ga);
    // Three articles cover the cases: one linked to this project alone, one linked to both, and
    // one linked to the other project alone. That leaves the other project with two links.
    const int mine = retrieve(id, a, ga);
    const int shared = retrieve(id, a, ga);
    Run("INSERT INTO RetrievedArticles (ProjectID, NewsServerID, NewsgroupID, ArticleIndex) "
        "VALUES (?, ?, ?, ?)",
        {other, a, ga, shared});
    const int theirs = retrieve(other, a, ga);
    PROJ_PROPERTIES* e = fx->open(id, false);
    // The second server has a group of the same name, so the selection stays valid and moves there
    // on OK.
    choose(e->Newsgroups, "news.b.example");
    ok(e);
    QCOMPARE(retrieved(id), 0);
    QCOMPARE(retrieved(other), 2);
    // Index is an SQL keyword, so the column name needs quotes.
    auto article = [](int index) {
        return Value("SELECT COUNT(*) FROM Articles WHERE \"Index\" = ?", {index}).toInt();
    };
    // All of this project's links are gone, but an article row goes with them only when no other
    // project is linked to it: the first is deleted, the shared one stays.
    QCOMPARE(article(mine), 0);
    QCOMPARE(article(shared), 1);
    QCOMPARE(article(theirs), 1);
    QCOMPARE(selected(other), QStringList{QStringLiteral("%1:%2").arg(a).arg(ga)});
    QCOMPARE(selected(id).size(), 1);
    // The colon belongs to the prefix; without it, server 1 would also match a row of server 12.
    QVERIFY(selected(id).first().startsWith(QString::number(b) + ':'));
}

void tst_Newsgroups::removeSelectsTheNext() {
    // The page stands alone here: removing works on the list itself and needs no editor or project
    // row.
    NewsgroupsPage n;
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        n.IDL_SelectedGroups->addItem(name);
    }
    n.IDB_NGRemove_Click(); // nothing selected: the first is selected
    QCOMPARE(n.IDL_SelectedGroups->count(), 5);
    QCOMPARE(n.IDL_SelectedGroups->selectedItems().size(), 1);
    QCOMPARE(n.IDL_SelectedGroups->selectedItems().first()->text(), QStringLiteral("a"));
    // The call above selected "a"; left selected, it would be removed together with the next
    // three.
    n.IDL_SelectedGroups->clearSelection();
    for (int i : {1, 2, 3}) {
        n.IDL_SelectedGroups->item(i)->setSelected(true);
    }
    // Removing b, c and d leaves a and e. The selection goes to e, which has moved up into the
    // place of the first removed row.
    n.IDB_NGRemove_Click();
    QCOMPARE(n.IDL_SelectedGroups->count(), 2);
    QCOMPARE(n.IDL_SelectedGroups->selectedItems().first()->text(), QStringLiteral("e"));
    n.IDL_SelectedGroups->clearSelection();
    n.IDL_SelectedGroups->item(1)->setSelected(true);
    // Here the last row goes, so nothing moves up into its place and the selection falls back to
    // the row before it.
    n.IDB_NGRemove_Click();
    QCOMPARE(n.IDL_SelectedGroups->selectedItems().first()->text(), QStringLiteral("a"));
    n.IDB_NGRemoveAll_Click();
    QCOMPARE(n.IDL_SelectedGroups->count(), 0);
}

void tst_Newsgroups::getGroups() {
    // Shortens the timers, so that the retrieval below does not wait its full delays.
    TimerHook::SetScale(0.04);
    LoopbackNntpServer news;
    // Lines as an NNTP server lists its groups: name, highest and lowest article number, posting
    // flag. All three must be listed at the end, the "n" group included.
    news.setListLines({"alt.fetched 600 1 y", "comp.lang.c 900 100 y", "de.test 5 1 n"});
    QVERIFY(news.start());
    // Sends connections meant for this name on port 119 to the local server's port, so no name
    // lookup or outside network is involved.
    NewsControl::RouteForTests("news.site-a.test", 119, news.port());
    const int a = server("news.site-a.test");
    Q_UNUSED(a);
    const int id = NewProjectRow("News");
    PROJ_PROPERTIES* e = fx->open(id, false);
    NewsgroupsPage* n = e->Newsgroups;
    {
        // Each stage has its own scope and its own script, so an unanswered expectation is caught
        // where it belongs and cannot be used up by a later stage.
        ScriptedDialogs dialogs;
        dialogs.expectMsgBox("Please select a News Server.");
        n->button_getgroups_Click();
        QVERIFY(dialogs.allConsumed());
    }
    choose(n, "news.site-a.test");
    // Nothing is stored for this server yet, so the three groups found at the end must come from
    // the retrieval.
    QCOMPARE(n->IDL_Allgroups->ListCount(), 0);
    {
        ScriptedDialogs dialogs;
        dialogs.expectMsgBox("Are you sure you want to continue?", Dialogs::vbNo);
        n->button_getgroups_Click();
        QVERIFY(dialogs.allConsumed());
        // The style also carries bits for things such as the icon; the mask leaves just the
        // buttons.
        QCOMPARE(dialogs.lastStyle() & Dialogs::kButtonMask, int(Dialogs::vbYesNo));
    }
    {
        FailingDial dial;
        DialOnDemand::RegisterService(&dial);
        UseDialUp = true;
        ScriptedDialogs dialogs;
        dialogs.expectMsgBox("Are you sure you want to continue?", Dialogs::vbYes);
        n->button_getgroups_Click();
        // The registered pointer refers to a local object, so it is withdrawn before the scope
        // ends and destroys it.
        DialOnDemand::RegisterService(nullptr);
        UseDialUp = false;
        // One attempt: after a failed dial the page gives up instead of trying again.
        QCOMPARE(dial.gates, 1);
        QVERIFY(dialogs.allConsumed());
    }
    // No server chosen, the answer No and a failed dial each have to stop the page before it
    // connects.
    QCOMPARE(news.connectionCount(), 0);
    {
        ScriptedDialogs dialogs;
        dialogs.expectMsgBox("Are you sure you want to continue?", Dialogs::vbYes);
        QString fetchedFor;
        // Runs in place of the modal loop: it opens the dialog, handles events until it hides
        // itself or 20 seconds pass, and returns its result to the page. For a dialog of another
        // class the cast gives null and the name stays empty, which fails the comparison below.
        dialogs.expectDialog([&](QDialog* d) {
            auto* w = qobject_cast<frmGroupRetrieval*>(d);
            fetchedFor = w ? w->NewsServer() : QString();
            d->open();
            Wait::Until([d] { return !d->isVisible(); }, 20000);
            return d->result();
        });
        n->button_getgroups_Click();
        QVERIFY(dialogs.allConsumed());
        QCOMPARE(fetchedFor, QStringLiteral("news.site-a.test"));
    }
    QCOMPARE(news.connectionCount(), 1);
    QCOMPARE(n->IDL_Allgroups->ListCount(), 3);
    QCOMPARE(n->IDL_Allgroups->List(0), QStringLiteral("alt.fetched"));
    // The route and the scale are static, so both are undone for the next test.
    NewsControl::RouteForTests({}, 0, 0);
    TimerHook::SetScale(1);
}

void tst_Newsgroups::optionsSavedAndLoaded() {
    const int id = NewProjectRow("News");
    // Covers the three stored states: 1 loads as on, Null as off, and Search_Article_Checked keeps
    // what a new project has, which is off.
    Run("UPDATE Projects SET Search_Subject_Checked = 1, Search_From_Checked = NULL, "
        "DiscardBodies = NULL, DiscardNoAttachments = 1 WHERE ProjectID = ?",
        {id});
    PROJ_PROPERTIES* e = fx->open(id, false);
    NewsgroupsPage* n = e->Newsgroups;
    QVERIFY(n->IDX_Subject->isChecked());
    QVERIFY(!n->IDX_From->isChecked());
    QVERIFY(!n->IDX_Article->isChecked());
    QVERIFY(!n->chk_discardbodies->isChecked());
    QVERIFY(n->chk_discardnoattachments->isChecked());
    n->IDX_Subject->setChecked(false);
    n->IDX_Article->setChecked(true);
    n->chk_discardattachments->setChecked(true);
    ok(e);
    QSqlQuery q(Catalogue::Db());
    QVERIFY(Catalogue::Exec(q,
                            "SELECT Search_Subject_Checked, Search_Article_Checked, "
                            "Search_From_Checked, DiscardBodies, DiscardAttachments, "
                            "DiscardNoAttachments FROM Projects WHERE ProjectID = ?",
                            {id}));
    QVERIFY(q.next());
    // In the order of the SELECT: subject was switched off, article on, from and bodies stayed
    // off, attachments went on, and the last one keeps the 1 it was loaded with.
    QCOMPARE((QList<int>{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(),
                         q.value(3).toInt(), q.value(4).toInt(), q.value(5).toInt()}),
             (QList<int>{0, 1, 0, 0, 1, 1}));
}

QTEST_MAIN(tst_Newsgroups)
#include "tst_newsgroups.moc"
