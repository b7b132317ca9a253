/*
 * Runs the web search commands against a temporary catalogue, with the URL opener, the file list
 * and the neighbouring windows replaced by fakes. init installs a hook that notes each URL in
 * opened_ and answers with openResult_, so no real browser is needed and a test can make the
 * desktop fail. A test then supplies a selection through setList, runs a command and compares
 * opened_ or the fakes' call log. Hooks, services and the current project are global state, so
 * cleanup puts them back before the next test.
 */
#include <QApplication>
#include <QCursor>
#include <QSqlQuery>
#include <QTest>

#include "AppFolder.h"
#include "Catalogue.h"
#include "NetProject.h"
#include "ScriptedDialogs.h"
#include "TempProfile.h"
#include "WebSearch.h"
#include "WindowServices.h"

using WebSearch::FileListItem;

namespace {

// Writes its calls as text into a list shared with RecordingProjects, so a single comparison also
// checks the order of calls across the two windows.
class RecordingEditor final : public WindowServices::ProjectEditorService {
public:
    // The list is borrowed, so it has to outlive the fake.
    explicit RecordingEditor(QStringList* calls) : calls_(calls) {}
    // arg prints the bool as a number, so true is logged as "Mode 1".
    void SetMode(bool wizard) override { *calls_ << QStringLiteral("Mode %1").arg(wizard); }
    void SetProjectType(int type) override {
        *calls_ << QStringLiteral("ProjectType %1").arg(type);
    }
    void SetTag(const QString& tag) override { *calls_ << QStringLiteral("Tag ") + tag; }
    // These two leave no trace in the log, so the tests neither require nor forbid a call to them.
    void ClearRunNow() override {}
    void ShowProperties() override {}

private:
    QStringList* calls_;
};

class RecordingProjects final : public WindowServices::ProjectsWindowService {
public:
    explicit RecordingProjects(QStringList* calls) : calls_(calls) {}
    void Focus() override {}
    // Stands in for the project editor too: it restores the pointer when it
    // first activates.
    void New_Project(QString& title) override {
        *calls_ << QStringLiteral("New_Project ") + title;
        // overrideCursor() is null while no override is set, so it is tested before shape() is
        // read. The extra "hourglass" entry proves that the wait cursor was already up when the
        // project was added.
        if (QApplication::overrideCursor() &&
            QApplication::overrideCursor()->shape() == Qt::WaitCursor) {
            *calls_ << QStringLiteral("hourglass");
            // Takes one cursor off Qt's override stack. A command that pushed two would still
            // leave one behind.
            QApplication::restoreOverrideCursor();
        }
    }
    void ShowViewer() override {}
    void DeleteSelection() override {}
    void MarkNewsgroupRead(int) override {}
    void MarkNewsgroupUnread(int) override {}
    void ShowFileTypeCategories() override {}

private:
    QStringList* calls_;
};

} // namespace

// A slot ending in _data supplies the rows for the slot of the same name. Qt Test runs init and
// cleanup around each row, so counts in opened_ start from zero every time.
class tst_WebSearch : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void pagesAndPicturesOpenDirectly_data();
    void pagesAndPicturesOpenDirectly();
    void onlyWebAndFileAddressesReachTheDesktop_data();
    void onlyWebAndFileAddressesReachTheDesktop();
    void openPageOpensEverySelectedFileInListOrder();
    void otherStoredFilesAreOpenedOnlyAfterAsking_data();
    void otherStoredFilesAreOpenedOnlyAfterAsking();
    void goToSiteOpensTheRecordedAddress_data();
    void goToSiteOpensTheRecordedAddress();
    void newSearchProjectPreparesTheWizard();
    void registeredCommandsReachTheirTargets();

private:
    void setList(const QList<FileListItem>& items);
    // Owned here: created in init and deleted in cleanup.
    TempProfile* profile_ = nullptr;
    QList<QUrl> opened_;
    // What the hook reports back as the desktop's success or failure.
    bool openResult_ = true;
};

void tst_WebSearch::init() {
    profile_ = new TempProfile;
    QVERIFY(profile_->openFreshCatalogue());
    opened_.clear();
    openResult_ = true;
    // The hook captures this and reads openResult_ when it is called, so a test can still change
    // the result after init has run.
    WebSearch::SetOpenUrlHook([this](const QUrl& url) {
        opened_ << url;
        return openResult_;
    });
}

void tst_WebSearch::cleanup() {
    WebSearch::SetOpenUrlHook({});
    WebSearch::SetFileListSource({});
    WebSearch::SetBrowserWindow({});
    // The fake windows are locals of the test functions and are gone by now, so the service table
    // must drop its pointers to them.
    WindowServices::Reset();
    // Zero is the state without a search view. A value left over from
    // goToSiteOpensTheRecordedAddress would otherwise carry into the next test.
    CurrentProject().SearchEngineView = 0;
    delete profile_;
    profile_ = nullptr;
}

// Each item holds a path and a flag that marks it as selected. The lambda keeps its own copy of
// the list, so the source stays valid after the caller's temporary is gone.
void tst_WebSearch::setList(const QList<FileListItem>& items) {
    WebSearch::SetFileListSource([items] { return items; });
}

// The last extension decides, in any letter case: INDEX.HTML passes, while photo.jpg.exe counts as
// exe and fails. The files are not created, so the answer has to come from the name.
void tst_WebSearch::pagesAndPicturesOpenDirectly_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("direct");
    QTest::newRow("htm") << "/data/WebPages/site/index.htm" << true;
    QTest::newRow("HTML upper case") << "/data/WebPages/site/INDEX.HTML" << true;
    QTest::newRow("shtml") << "/data/a.shtml" << true;
    QTest::newRow("asp") << "/data/a.asp" << true;
    QTest::newRow("jpeg") << "/data/a.JPEG" << true;
    QTest::newRow("png") << "/data/a.png" << true;
    QTest::newRow("gif") << "/data/a.gif" << true;
    QTest::newRow("program") << "/data/setup.exe" << false;
    QTest::newRow("shell script") << "/data/run.sh" << false;
    QTest::newRow("desktop entry") << "/data/a.desktop" << false;
    QTest::newRow("page name hiding a launcher") << "/data/index.htm.desktop" << false;
    QTest::newRow("picture name hiding a program") << "/data/photo.jpg.exe" << false;
    QTest::newRow("document") << "/data/paper.pdf" << false;
    QTest::newRow("drawing that may hold script") << "/data/a.svg" << false;
    QTest::newRow("no extension") << "/data/WebPages/site/index" << false;
}

void tst_WebSearch::pagesAndPicturesOpenDirectly() {
    QFETCH(QString, path);
    QFETCH(bool, direct);
    QCOMPARE(WebSearch::IsPageOrPicture(path), direct);
}

void tst_WebSearch::onlyWebAndFileAddressesReachTheDesktop_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("http") << "http://www.example.test/news/" << true;
    QTest::newRow("https") << "https://www.example.test/" << true;
    // QUrl lowers the scheme while parsing, so this arrives as https.
    QTest::newRow("scheme in capitals") << "HTTPS://www.example.test/" << true;
    QTest::newRow("file") << "file:///tmp/page.htm" << true;
    QTest::newRow("script") << "javascript:alert(1)" << false;
    QTest::newRow("ftp") << "ftp://ftp.example.test/file" << false;
    QTest::newRow("mail") << "mailto:someone@example.test" << false;
    QTest::newRow("network share") << "smb://server/share" << false;
    QTest::newRow("inline data") << "data:text/html,<b>x</b>" << false;
    QTest::newRow("a program's own scheme") << "steam://run/1" << false;
    // Three slashes leave the host empty, so a permitted scheme is not enough for a web address.
    // The file row has no host either and still passes.
    QTest::newRow("web address without a host") << "http:///path" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_WebSearch::onlyWebAndFileAddressesReachTheDesktop() {
    QFETCH(QString, address);
    QFETCH(bool, allowed);
    const QUrl url(address, QUrl::TolerantMode);
    QCOMPARE(WebSearch::IsAllowedAddress(url), allowed);
    ScriptedDialogs script; // a page asks nothing
    // openResult_ is true here, so a false result can come only from the refusal itself.
    QCOMPARE(WebSearch::OpenAddress(url), allowed);
    // A refused address must not reach the hook at all, and a permitted one reaches it exactly
    // once.
    QCOMPARE(opened_.size(), allowed ? 1 : 0);
}

// Five items give three URLs: b.htm is not selected and the empty path is skipped. No file is
// created here, so a selected path is passed on without having to exist.
void tst_WebSearch::openPageOpensEverySelectedFileInListOrder() {
    const QString folder = AppFolder() + "/WebPages/site";
    setList({{folder + "/a.htm", true},
             {folder + "/b.htm", false},
             {QString(), true},
             {folder + "/gone since.htm", true},
             {folder + "/c.png", true}});
    // The desktop failing on one file does not stop the others.
    openResult_ = false;
    ScriptedDialogs script;
    WebSearch::OpenPageInDefaultBrowser();
    // An empty log shows that a failed opening raises no message either.
    QVERIFY(script.log().isEmpty());
    QCOMPARE(opened_, (QList<QUrl>{QUrl::fromLocalFile(folder + "/a.htm"),
                                   QUrl::fromLocalFile(folder + "/gone since.htm"),
                                   QUrl::fromLocalFile(folder + "/c.png")}));
}

void tst_WebSearch::otherStoredFilesAreOpenedOnlyAfterAsking_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("opened");
    // The cast matches the int column, because QFETCH needs exactly the type the column was
    // declared with.
    QTest::newRow("yes") << int(Dialogs::vbYes) << true;
    QTest::newRow("no") << int(Dialogs::vbNo) << false;
}

void tst_WebSearch::otherStoredFilesAreOpenedOnlyAfterAsking() {
    QFETCH(int, answer);
    QFETCH(bool, opened);
    const QString path = AppFolder() + "/WebPages/site/setup.exe";
    // The page is opened without a question, so the expected count is 2 after Yes and 1 after No.
    setList({{AppFolder() + "/WebPages/site/a.htm", true}, {path, true}});
    ScriptedDialogs script;
    script.expectMsgBox("\"setup.exe\" is not a web page or a picture.", answer);
    WebSearch::OpenPageInDefaultBrowser();
    QVERIFY(script.allConsumed());
    // The second button is No, so pressing Enter straight away leaves the file closed.
    QCOMPARE(script.lastStyle(),
             Dialogs::vbYesNo | Dialogs::vbQuestion | Dialogs::vbDefaultButton2);
    QCOMPARE(opened_.size(), opened ? 2 : 1);
    // last() needs a non-empty list. The size check above guarantees that, since a failed QCOMPARE
    // leaves the function.
    QCOMPARE(opened_.last() == QUrl::fromLocalFile(path), opened);
}

// View 1 looks a selected path up as FileName and view 2 as SummaryFileName. An empty expected
// address means that nothing may be opened.
void tst_WebSearch::goToSiteOpensTheRecordedAddress_data() {
    QTest::addColumn<int>("view");
    QTest::addColumn<QList<FileListItem>>("items");
    QTest::addColumn<QString>("opened");
    const QString r = "/data/SearchResults/";
    // r1 and r3 are both selected and r3's address is opened, so the last selected item wins.
    QTest::newRow("result page, the one further down")
        << 1
        << QList<FileListItem>{{r + "r1.htm", true}, {r + "r2.htm", false}, {r + "r3.htm", true}}
        << "https://three.example.test/";
    QTest::newRow("summary page through its own path")
        << 2 << QList<FileListItem>{{r + "s2.htm", true}} << "http://two.example.test/a?b=1";
    // r2.htm is recorded, but as FileName, and view 2 does not fall back to that column.
    QTest::newRow("a result path in a summary view finds nothing")
        << 2 << QList<FileListItem>{{r + "r2.htm", true}} << "";
    QTest::newRow("nothing selected") << 1 << QList<FileListItem>{{r + "r1.htm", false}} << "";
    // The last selected item wins even with an empty key, so r1's address is not used instead.
    QTest::newRow("an item with an empty key selected last")
        << 1 << QList<FileListItem>{{r + "r1.htm", true}, {QString(), true}} << "";
    // The key holds both an apostrophe and double quotes, so the lookup succeeds only if it
    // reaches the query unchanged.
    QTest::newRow("a key holding a quotation mark")
        << 1 << QList<FileListItem>{{r + "it's \"q\".htm", true}} << "http://quote.example.test/";
    QTest::newRow("no search view") << 0 << QList<FileListItem>{{r + "r1.htm", true}} << "";
    QTest::newRow("a recorded script address is not opened")
        << 1 << QList<FileListItem>{{r + "bad.htm", true}} << "";
}

void tst_WebSearch::goToSiteOpensTheRecordedAddress() {
    QFETCH(int, view);
    QFETCH(QList<FileListItem>, items);
    QFETCH(QString, opened);
    const QString r = "/data/SearchResults/";
    const struct {
        QString file, summary, url;
    } results[] = {
        {r + "r1.htm", r + "s1.htm", "http://one.example.test/"},
        {r + "r2.htm", r + "s2.htm", "http://two.example.test/a?b=1"},
        {r + "r3.htm", r + "s3.htm", "https://three.example.test/"},
        {r + "it's \"q\".htm", r + "sq.htm", "http://quote.example.test/"},
        {r + "bad.htm", r + "sbad.htm", "javascript:alert(document.cookie)"},
    };
    for (const auto& row : results) {
        QSqlQuery q;
        // Values are bound to the placeholders, so quotes in a path need no escaping.
        QVERIFY(Catalogue::Exec(q,
                                "INSERT INTO SearchEngineResults (ProjectID, QueryID, URL, "
                                "FileName, SummaryFileName, Title) VALUES (1, 1, ?, ?, ?, 'T')",
                                {row.url, row.file, row.summary}));
    }
    CurrentProject().SearchEngineView = view;
    setList(items);
    ScriptedDialogs script;
    WebSearch::GoToSiteOnWeb();
    // A lookup that finds nothing, or an address that is refused, ends silently.
    QVERIFY(script.log().isEmpty());
    if (opened.isEmpty()) {
        QVERIFY(opened_.isEmpty());
    } else {
        QCOMPARE(opened_, QList<QUrl>{QUrl(opened)});
    }
    QVERIFY(Catalogue::TableExists("SearchEngineResults"));
}

void tst_WebSearch::newSearchProjectPreparesTheWizard() {
    QStringList calls;
    RecordingEditor editor(&calls);
    RecordingProjects projects(&calls);
    WindowServices::Services().projectEditor = &editor;
    WindowServices::Services().projects = &projects;
    WebSearch::button_search_Click();
    // The editor has to be set up before New_Project, and the shared list shows that order.
    QCOMPARE(calls, (QStringList{"Mode 1", "ProjectType 3", "Tag SEARCH",
                                 "New_Project Search Project", "hourglass"}));
    // The fake took the wait cursor down, so the command must not leave another one behind.
    QVERIFY(!QApplication::overrideCursor());
    // Without an editor the project is still added.
    calls.clear();
    // A null service is skipped rather than treated as an error, so the log begins at New_Project.
    WindowServices::Services().projectEditor = nullptr;
    WebSearch::button_search_Click();
    QCOMPARE(calls, (QStringList{"New_Project Search Project", "hourglass"}));
}

void tst_WebSearch::registeredCommandsReachTheirTargets() {
    WebSearch::RegisterWebSearchService();
    WindowServices::WebSearchService* service = WindowServices::Services().webSearch;
    QVERIFY(service);
    int browserFocused = 0;
    // The lambda refers to a local counter, so it must not run after this test returns. cleanup
    // removes it.
    WebSearch::SetBrowserWindow([&] { ++browserFocused; });
    service->Browser();
    QCOMPARE(browserFocused, 1);
    // Set after registration, which shows that the command asks for the list when it runs.
    setList({{AppFolder() + "/a.htm", true}});
    service->OpenPageInDefaultBrowser();
    QCOMPARE(opened_.size(), 1);
    QStringList calls;
    RecordingProjects projects(&calls);
    WindowServices::Services().projects = &projects;
    service->button_search_Click();
    // No editor is registered in this test, so its three entries are absent.
    QCOMPARE(calls, (QStringList{"New_Project Search Project", "hourglass"}));
}

// The moc output is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
QTEST_MAIN(tst_WebSearch)
#include "tst_websearch.moc"
