/*
 * Checks that the web, search-engine and news records start empty and that their loaders fill them
 * correctly from a catalogue database. A typical test inserts rows, often through the shared
 * filler, calls one or more loaders with the project id, and compares the record field by field.
 * Before each test a fresh catalogue is opened and afterwards it is dropped, so rows and dropped
 * tables never carry over. What does carry over is process-wide state: the current selection and
 * the error flag. The same rows are often read by several loaders, since they treat missing
 * projects, limits and keywords differently.
 */
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <memory>

#include "CSearchEngineProject.h"
#include "Catalogue.h"
#include "CatalogueRows.h"
#include "ErrorReport.h"
#include "NetProject.h"
#include "NewsGroupProject.h"
#include "ScriptedDialogs.h"
#include "Secrets.h"
#include "TempProfile.h"
#include "UseNetLookups.h"

using CatalogueRows::Exec;
using CatalogueRows::InsertId;

// The project records and the loaders that build them from the catalogue.
class tst_ProjectLoaders : public QObject {
    Q_OBJECT
private slots:
    // Has to stay the first slot. QtTest runs slots in declaration order, and this one expects the
    // process-wide selection in its initial state, then leaves ProjectID at -1 for the rest of the
    // run.
    void currentProjectBeforeFirstSelection();
    void freshRecords();
    // QtTest recognises init() and cleanup() by name and calls them around each test function, and
    // around each row of a data-driven one, rather than running them as tests.
    void init();
    void cleanup();
    void webProjectComplete();
    // Paired by name: QtTest calls limits_data() first to fill the table, then limits() once per
    // row. Renaming one without the other breaks the pair.
    void limits_data();
    void limits();
    void unknownProjectId();
    void projectWithoutWebsitesOrNewsgroups();
    void failingQueryLeavesOthersLoaded();
    void searchProjectComplete();
    void maxSearchResults_data();
    void maxSearchResults();
    void newsProjectComplete();
    void newsLoaderStaysSilent();
    void lookups();

private:
    // Web sites, file types, names, keywords, engines and newsgroups of one project.
    void fillProject(qint32 projectId);

    // Lives from init() to cleanup(), so each test and each data row works on a catalogue of its
    // own.
    std::unique_ptr<TempProfile> profile;
};

void tst_ProjectLoaders::currentProjectBeforeFirstSelection() {
    // Created on first use with every field at its initial value, and never
    // replaced.
    NetProject& selection = CurrentProject();
    // These comparisons hold only while nothing in the process has made a selection yet.
    QCOMPARE(selection.ProjectID, 0);
    QCOMPARE(selection.SourceType, 0);
    QCOMPARE(selection.SourceID, 0);
    QCOMPARE(selection.CatID, 0);
    QCOMPARE(selection.NewsServerID, 0);
    QCOMPARE(selection.FolderType, 0);
    QCOMPARE(selection.SearchEngineView, 0);
    QVERIFY(selection.Title.isEmpty());
    selection.ProjectID = -1;
    // Compares addresses, not contents: a second call that built a new object would fail here even
    // if its fields were equal.
    QCOMPARE(&CurrentProject(), &selection);
    QCOMPARE(CurrentProject().ProjectID, -1);
}

// Default-constructed records, without a loader. The loader tests rely on these values, because a
// null column or a missing row has to leave them in place.
void tst_ProjectLoaders::freshRecords() {
    const NetProject web;
    QCOMPARE(web.WebSites.Count(), 0);
    // Item() counts from 1 and gives a null pointer for a position that is not filled, so callers
    // can test the result instead of the count.
    QVERIFY(!web.WebSites.Item(1));
    QVERIFY(web.FileTypes.isEmpty());
    QVERIFY(web.FilesToDownload.isEmpty());
    // A fresh record has no query list at all, which differs from an empty one: a loaded record
    // has a list even when no query was found, as unknownProjectId() checks.
    QVERIFY(!web.SearchQueries.has_value());
    QCOMPARE(web.Limit_DownloadedFiles, 0);
    QCOMPARE(web.Limit_HTMLFiles, 0);
    QCOMPARE(web.Limit_MaxFileSize, 0);
    QCOMPARE(web.Limit_CombinedFileSize, 0);

    ProjectWebSite site;
    // 30 December 1899 is day zero of the OLE Automation date type. A site whose date column is
    // null loads with this same value, so the date is never invalid, while the time stays a null
    // QTime.
    QCOMPARE(site.LastUpdatedDate, QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    QVERIFY(site.LastUpdatedTime.isNull());

    ProjectWebSites sites;
    // One site object is added twice with different names. Item(1) must still read "first" after
    // the second change, so the list has to keep its own copy.
    site.WebSite = "first";
    sites.Add(site);
    site.WebSite = "second";
    sites.Add(site);
    QCOMPARE(sites.Count(), 2);
    QCOMPARE(sites.Item(1)->WebSite, QStringLiteral("first"));
    // Removing closes the gap: "second" moves from position 2 to position 1, so positions must not
    // be kept across a removal.
    sites.Remove(1);
    QCOMPARE(sites.Item(1)->WebSite, QStringLiteral("second"));
    sites.Remove(5); // nothing there: ignored
    QCOMPARE(sites.Count(), 1);

    const CSearchEngineProject search;
    QCOMPARE(search.SearchEngines.Count(), 0);
    QCOMPARE(search.SearchQueries.Count(), 0);
    QCOMPARE(CSearchEngine().IgnoredDomains.size(), 0);

    const NewsGroupProject news;
    QCOMPARE(news.NewsGroups.Count(), 0);
    QVERIFY(!news.NewsGroups.Item(1));
    QCOMPARE(news.Searches.Count(), 0);
}

// Opens a new catalogue for the coming test. When the check fails, QtTest records the error text
// and does not run the test body, so no test works on a half-opened catalogue.
void tst_ProjectLoaders::init() {
    profile = std::make_unique<TempProfile>();
    QString error;
    QVERIFY2(profile->openFreshCatalogue(&error), qPrintable(error));
    ErrOn = false;
}

// Destroys the profile before the next init() builds another. The error flag is global and is
// cleared on both sides, so a test that leaves it on cannot affect its neighbours.
void tst_ProjectLoaders::cleanup() {
    profile.reset();
    ErrOn = false;
}

// Adds 2 web sites, 3 file types, 2 files to download, 1 file to exclude and 3 keywords; the tests
// compare against exactly these counts. It needs no Projects row, which unknownProjectId() uses. A
// failing QVERIFY returns from this helper only, so the calling test is marked as failed but
// carries on.
void tst_ProjectLoaders::fillProject(qint32 id) {
    // Websites: one with everything null that may be, one with everything set.
    QVERIFY(Exec("INSERT INTO Websites (ProjectID, WebSite, Levels) VALUES (?, ?, ?)",
                 {id, "www.first.example", 2}));
    // The password is stored in protected form, and 255 levels must come back equal to AllLevels.
    // Date and time go into separate columns as text.
    QVERIFY(Exec("INSERT INTO Websites (ProjectID, WebSite, Levels, UserName, Password, "
                 "LastUpdatedDate, LastUpdatedTime) VALUES (?, ?, ?, ?, ?, ?, ?)",
                 {id, "http://second.example/start.html", 255, "reader", Secrets::Protect("s3cret"),
                  "2001-02-03", "04:05:06"}));
    // File types picked from categories 2, 1 and 2, in that order.
    QVERIFY(Exec("INSERT INTO SelectedFileTypes (ProjectID, FileTypeID) "
                 "SELECT ?, FileTypeID FROM FileType WHERE FileType = 'gif'",
                 {id}));
    // The id is looked up by name, so the tests do not depend on how FileType is numbered. A
    // SELECT without a match inserts nothing and is no SQL error, so a missing type would show up
    // only later, in the comparisons of the loaded list.
    QVERIFY(Exec("INSERT INTO SelectedFileTypes (ProjectID, FileTypeID) "
                 "SELECT ?, FileTypeID FROM FileType WHERE FileType = 'html'",
                 {id}));
    QVERIFY(Exec("INSERT INTO SelectedFileTypes (ProjectID, FileTypeID) "
                 "SELECT ?, FileTypeID FROM FileType WHERE FileType = 'png'",
                 {id}));
    // The second row has no file name. The loaders must keep it as an empty entry, giving a list
    // of two.
    QVERIFY(Exec("INSERT INTO FilesToDownload (ProjectID, FileName) VALUES (?, ?), (?, NULL)",
                 {id, "logo.gif", id}));
    QVERIFY(
        Exec("INSERT INTO FilesToExclude (ProjectID, FileName) VALUES (?, ?)", {id, "virus.exe"}));
    // Case is quoted because it is an SQL keyword. The three rows cover a plain phrase with the
    // switch on, a text full of characters that need encoding with a null switch, and a null
    // keyword.
    QVERIFY(Exec("INSERT INTO Keywords (ProjectID, Keyword, \"Case\") VALUES (?, ?, ?), "
                 "(?, ?, NULL), (?, NULL, 0)",
                 {id, "red apple", 1, id, "\"Grüße\" (AND x) 50%", id}));
}

// Loads a project in which every list is filled and compares the whole web record, including the
// order of the lists.
void tst_ProjectLoaders::webProjectComplete() {
    // All four limits are switched on, each with a different value, so that a limit read from the
    // wrong column would show. The title is bound as a parameter and has to keep both kinds of
    // quotes.
    const qint32 id = InsertId("INSERT INTO Projects (Title, Limit_Files, Limit_Files_Checked, "
                               "Limit_HTML, Limit_HTML_Checked, Limit_FileSize, "
                               "Limit_FileSize_Checked, Limit_TotalFiles, "
                               "Limit_TotalFiles_Checked) VALUES (?, 10, 1, 20, 1, 500, 1, 3, 1)",
                               {"It's a \"title\""});
    fillProject(id);
    const NetProject p = LoadNetProject(Catalogue::Db(), id);

    QCOMPARE(p.ProjectID, id);
    QCOMPARE(p.Title, QStringLiteral("It's a \"title\""));
    QCOMPARE(p.Limit_DownloadedFiles, 10);
    QCOMPARE(p.Limit_HTMLFiles, 20);
    QCOMPARE(p.Limit_MaxFileSize, 500);
    QCOMPARE(p.Limit_CombinedFileSize, 3); // MB, not scaled to bytes

    QCOMPARE(p.WebSites.Count(), 2);
    const ProjectWebSite* first = p.WebSites.Item(1);
    QCOMPARE(first->WebSite, QStringLiteral("www.first.example"));
    QCOMPARE(first->Levels, 2);
    QVERIFY(first->WebsiteID > 0);
    // The first site was inserted without user name, password, date or time. Null text columns
    // load as empty strings, and the null date gives the same day zero as a fresh record.
    QVERIFY(first->Username.isEmpty());
    QVERIFY(first->Password.isEmpty());
    QCOMPARE(first->LastUpdatedDate, QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    QVERIFY(first->LastUpdatedTime.isNull());
    const ProjectWebSite* second = p.WebSites.Item(2);
    QCOMPARE(second->Levels, AllLevels);
    QCOMPARE(second->Username, QStringLiteral("reader"));
    QCOMPARE(second->Password, QStringLiteral("s3cret")); // stored protected, handed over plain
    // The field is a QDateTime but only its date part is compared; the time of day is loaded into
    // a field of its own.
    QCOMPARE(second->LastUpdatedDate.date(), QDate(2001, 2, 3));
    QCOMPARE(second->LastUpdatedTime, QTime(4, 5, 6));
    // Ids grow with each insert, so this confirms that the sites are listed in the order they were
    // added.
    QVERIFY(second->WebsiteID > first->WebsiteID);

    // Category 1 (WebPages) first, then the two images in the order picked.
    QCOMPARE(p.FileTypes, (QStringList{"html", "gif", "png"}));
    QCOMPARE(p.FilesToDownload, (QStringList{"logo.gif", ""}));

    // Checked before the next line dereferences it, because reading an empty optional is undefined
    // behaviour.
    QVERIFY(p.SearchQueries.has_value());
    const SearchQueries& queries = *p.SearchQueries;
    QCOMPARE(queries.Count(), 3);
    QCOMPARE(queries.Item(1)->Query, QStringLiteral("red apple")); // as typed
    QVERIFY(queries.Item(1)->MatchCase);
    QVERIFY(queries.Item(1)->QueryID > 0);
    QCOMPARE(queries.Item(2)->Query, QStringLiteral("\"Grüße\" (AND x) 50%"));
    QVERIFY(!queries.Item(2)->MatchCase); // Case null
    // The null keyword still takes up a position. QString treats null and empty as equal, so
    // either form passes.
    QCOMPARE(queries.Item(3)->Query, QString());
}

// The rule behind the rows is that a limit loads as its value when its switch is non-zero, and as
// 0 when the switch is 0 or null or the value is null.
void tst_ProjectLoaders::limits_data() {
    QTest::addColumn<QVariantList>("row");  // the four (switch, value) pairs in column order
    QTest::addColumn<QList<qint64>>("web"); // files, HTML, file size, total size
    // A default-constructed QVariant is bound as SQL NULL.
    const QVariant null;
    // Only the file size is switched on. The stored 1s behind the other three switches must be
    // hidden, which gives 0, 0, 500, 0.
    QTest::newRow("new project defaults")
        << QVariantList{0, 1, 0, 1, 1, 500, 0, 1} << QList<qint64>{0, 0, 500, 0};
    QTest::newRow("every switch on")
        << QVariantList{1, 7, 1, 8, 1, 9, 1, 2} << QList<qint64>{7, 8, 9, 2};
    QTest::newRow("switch on, value null")
        << QVariantList{1, null, 1, null, 1, null, 1, null} << QList<qint64>{0, 0, 0, 0};
    // A null switch counts as off, even though a value is stored behind it.
    QTest::newRow("switch null") << QVariantList{null, 7, null, 8, null, 9, null, 2}
                                 << QList<qint64>{0, 0, 0, 0};
    // The switch is tested against zero, not against 1: -1 and 2 let 7 and 8 through, while 0
    // hides the 9.
    QTest::newRow("any non-zero switch is on")
        << QVariantList{-1, 7, 2, 8, 0, 9, 1, 3} << QList<qint64>{7, 8, 0, 3};
    // These values show any narrowing to 32 bits: 4,294,967,296 is 2^32 and would turn into 0, and
    // 3,000,000,000 would turn negative in a signed field. The HTML limit is switched off and
    // stays 0.
    QTest::newRow("beyond 32 bits")
        << QVariantList{1, 5'000'000'000LL, 0, 1, 1, 4'294'967'296LL, 1, 3'000'000'000LL}
        << QList<qint64>{5'000'000'000LL, 0, 4'294'967'296LL, 3'000'000'000LL};
}

// Runs one row through all three loaders, so that they cannot drift apart in how they read
// switches and values.
void tst_ProjectLoaders::limits() {
    QFETCH(QVariantList, row);
    QFETCH(QList<qint64>, web);
    // The columns are listed as switch then value for each limit, matching the order of the pairs
    // in the data rows. Changing one order means changing the other.
    const qint32 id = InsertId(
        "INSERT INTO Projects (Title, Limit_Files_Checked, Limit_Files, Limit_HTML_Checked, "
        "Limit_HTML, Limit_FileSize_Checked, Limit_FileSize, Limit_TotalFiles_Checked, "
        "Limit_TotalFiles) VALUES ('limits', ?, ?, ?, ?, ?, ?, ?, ?)",
        row);
    // The news loader finds a project only through its selected newsgroups. Without this row the
    // news record would be empty and its limits would all be 0.
    QVERIFY(Exec("INSERT INTO SelectedNewsgroups (ProjectID, NewsServerID, NewsGroupID) "
                 "VALUES (?, 1, 1)",
                 {id}));

    const NetProject p = LoadNetProject(Catalogue::Db(), id);
    // The extra parentheses keep the preprocessor from taking the commas inside the braces as
    // macro arguments.
    QCOMPARE((QList<qint64>{p.Limit_DownloadedFiles, p.Limit_HTMLFiles, p.Limit_MaxFileSize,
                            p.Limit_CombinedFileSize}),
             web);
    const NewsGroupProject n = NewsGroupProjectModule::LoadNewsGroupProject(id);
    QCOMPARE((QList<qint64>{n.Limit_DownloadedFiles, n.Limit_HTMLFiles, n.Limit_MaxFileSize,
                            n.Limit_CombinedFileSize}),
             web);
    // The search record carries only the HTML and total-size limits.
    const CSearchEngineProject s = LoadSearchEngineProject(id);
    QCOMPARE(s.Limit_HTML, web.at(1));
    QCOMPARE(s.Limit_CombinedFileSize, web.at(3));
}

// Shows which parts of each record depend on the Projects row. The web and search loaders read
// their lists by project id alone and still fill them, while the project's own fields keep their
// defaults.
void tst_ProjectLoaders::unknownProjectId() {
    const qint32 id = 4242; // no Projects row, but rows elsewhere carry it
    fillProject(id);
    QVERIFY(Exec("INSERT INTO SearchEngines (SearchEngineID, Name, Address) VALUES (7, 'E', 'e')"));
    QVERIFY(
        Exec("INSERT INTO SelectedSearchEngines (ProjectID, SearchEngineID) VALUES (?, 7)", {id}));
    QVERIFY(Exec("INSERT INTO SelectedNewsgroups (ProjectID, NewsServerID, NewsGroupID) "
                 "VALUES (?, 1, 1)",
                 {id}));

    const NetProject p = LoadNetProject(Catalogue::Db(), id);
    QCOMPARE(p.ProjectID, 0);
    QVERIFY(p.Title.isEmpty());
    QCOMPARE(p.Limit_MaxFileSize, 0);
    QVERIFY(p.SearchQueries.has_value());
    // The web loader gives an empty query list although three keywords carry this id; the search
    // loader below finds all three for the same rows.
    QCOMPARE(p.SearchQueries->Count(), 0);
    QCOMPARE(p.WebSites.Count(), 2);
    QCOMPARE(p.FileTypes.size(), 3);
    QCOMPARE(p.FilesToDownload.size(), 2);

    const CSearchEngineProject s = LoadSearchEngineProject(id);
    QCOMPARE(s.ProjectID, 0);
    QCOMPARE(s.SearchEngines.Count(), 1);
    QCOMPARE(s.SearchQueries.Count(), 3);

    // Read only through the join with Projects: nothing at all.
    const NewsGroupProject n = NewsGroupProjectModule::LoadNewsGroupProject(id);
    QCOMPARE(n.ProjectID, 0);
    QCOMPARE(n.NewsGroups.Count(), 0);
}

// The web and news loaders react differently to a missing main list: without sites the web record
// still gets everything else, while without newsgroups the news record stays entirely empty.
void tst_ProjectLoaders::projectWithoutWebsitesOrNewsgroups() {
    const qint32 id = InsertId("INSERT INTO Projects (Title) VALUES ('lists only')");
    fillProject(id);
    // No WHERE clause is needed, as the catalogue belongs to this test alone.
    QVERIFY(Exec("DELETE FROM Websites"));

    const NetProject p = LoadNetProject(Catalogue::Db(), id);
    QCOMPARE(p.WebSites.Count(), 0);
    QCOMPARE(p.FileTypes.size(), 3);
    QCOMPARE(p.FilesToDownload.size(), 2);
    QCOMPARE(p.SearchQueries->Count(), 3);

    // No selected newsgroup: an empty news record, whatever else the project has.
    const NewsGroupProject n = NewsGroupProjectModule::LoadNewsGroupProject(id);
    QCOMPARE(n.ProjectID, 0);
    QVERIFY(n.Title.isEmpty());
    QCOMPARE(n.NewsGroups.Count(), 0);
    QCOMPARE(n.Searches.Count(), 0);
    QVERIFY(n.FileTypes.isEmpty());
    QVERIFY(n.FilesToDownload.isEmpty());
    QVERIFY(n.FilesToExclude.isEmpty());
}

// Each list is read by its own query, so one that fails leaves its list empty and does not stop
// the others.
void tst_ProjectLoaders::failingQueryLeavesOthersLoaded() {
    const qint32 id = InsertId("INSERT INTO Projects (Title) VALUES ('damaged')");
    fillProject(id);
    // Makes the file query fail outright instead of finding no rows. The next test gets a new
    // catalogue that has the table again.
    QVERIFY(Exec("DROP TABLE FilesToDownload"));
    const NetProject p = LoadNetProject(Catalogue::Db(), id);
    QCOMPARE(p.ProjectID, id);
    QVERIFY(p.FilesToDownload.isEmpty());
    QCOMPARE(p.WebSites.Count(), 2);
    QCOMPARE(p.FileTypes.size(), 3);
    QCOMPARE(p.SearchQueries->Count(), 3);
}

// Checks the engines with their ignored domains, and the queries, which this loader encodes for
// use in an address where the web loader leaves them as typed.
void tst_ProjectLoaders::searchProjectComplete() {
    // The file-size limit is stored and switched on, but the search record has no field for it.
    // The HTML and total-size limits checked below must stay 0.
    const qint32 id = InsertId("INSERT INTO Projects (Title, RetrieveGraphics, MaxSearchResults, "
                               "Limit_FileSize, Limit_FileSize_Checked) "
                               "VALUES ('search', 1, 25, 500, 1)");
    fillProject(id);
    // Alpha has all its columns set, Beta has nulls for prefix, suffix and link switch, and engine
    // 9 is not selected, so it must not appear in the result.
    QVERIFY(Exec("INSERT INTO SearchEngines (SearchEngineID, CategoryID, Name, Address, Prefix, "
                 "Suffix, AllowLocalLinks) VALUES (3, 1, 'Alpha', 'alpha.example', "
                 "'find?q=', '&n=10', 1), (5, 1, 'Beta', 'beta.example', NULL, NULL, NULL), "
                 "(9, 2, 'Unused', 'unused.example', '', '', 0)"));
    // The domains of the engines are interleaved, and one belongs to the unselected engine. Each
    // loaded engine may hold only its own, in the order inserted: "ads" and "tracker" for 5,
    // "mirror" for 3.
    QVERIFY(Exec("INSERT INTO IgnoredDomains (SearchEngine, DomainName) VALUES "
                 "(5, 'ads'), (3, 'mirror'), (5, 'tracker'), (9, 'never')"));
    // Picked Beta first, then Alpha.
    QVERIFY(Exec("INSERT INTO SelectedSearchEngines (ProjectID, SearchEngineID) "
                 "VALUES (?, 5), (?, 3)",
                 {id, id}));

    const CSearchEngineProject s = LoadSearchEngineProject(id);
    QCOMPARE(s.ProjectID, id);
    QVERIFY(s.RetrieveGraphics);
    QCOMPARE(s.MaxSearchResults, 25);
    QCOMPARE(s.Limit_HTML, 0);
    QCOMPARE(s.Limit_CombinedFileSize, 0);

    QCOMPARE(s.SearchEngines.Count(), 2);
    // Engines follow the order of selection, so Beta with id 5 comes before Alpha with id 3.
    const CSearchEngine* beta = s.SearchEngines.Item(1);
    QCOMPARE(beta->SearchEngineID, 5);
    QCOMPARE(beta->Name, QStringLiteral("Beta"));
    QVERIFY(beta->Prefix.isEmpty());
    QVERIFY(beta->Suffix.isEmpty());
    QVERIFY(!beta->AllowLocalLinks);
    QCOMPARE(beta->IgnoredDomains, (QStringList{"ads", "tracker"}));
    const CSearchEngine* alpha = s.SearchEngines.Item(2);
    QCOMPARE(alpha->Address, QStringLiteral("alpha.example"));
    QCOMPARE(alpha->Prefix, QStringLiteral("find?q="));
    QCOMPARE(alpha->Suffix, QStringLiteral("&n=10"));
    QVERIFY(alpha->AllowLocalLinks);
    QCOMPARE(alpha->IgnoredDomains, QStringList{"mirror"});

    // Queries in the form that goes into a request address.
    QCOMPARE(s.SearchQueries.Count(), 3);
    // A space becomes a plus sign here, while webProjectComplete() expects "red apple" for the
    // same keyword.
    QCOMPARE(s.SearchQueries.Item(1)->Query, QStringLiteral("red+apple"));
    QVERIFY(s.SearchQueries.Item(1)->MatchCase);
    QVERIFY(s.SearchQueries.Item(1)->QueryID > 0);
    // The leading quote becomes %22, the last space a plus and the percent sign %25. Only the two
    // ends are compared, so the encoding of the umlaut and the parentheses is left open.
    QVERIFY(s.SearchQueries.Item(2)->Query.startsWith("%22Gr"));
    QVERIFY(s.SearchQueries.Item(2)->Query.endsWith("+50%25"));
    QCOMPARE(s.SearchQueries.Item(3)->Query, QString());
}

// The loaded value has to lie between 0 and 255. Null and anything outside that range load as 0.
void tst_ProjectLoaders::maxSearchResults_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("loaded");
    QTest::newRow("null until saved") << QVariant() << 0;
    QTest::newRow("in range") << QVariant(255) << 255;
    QTest::newRow("too large for a byte") << QVariant(256) << 0;
    // Cutting -1 down to a byte would give 255, so expecting 0 proves that the value is rejected
    // and not wrapped. The 256 row could not show this, because it would wrap to 0 as well.
    QTest::newRow("negative") << QVariant(-1) << 0;
}

void tst_ProjectLoaders::maxSearchResults() {
    QFETCH(QVariant, stored);
    QFETCH(int, loaded);
    const qint32 id =
        InsertId("INSERT INTO Projects (Title, MaxSearchResults) VALUES ('m', ?)", {stored});
    // The cast gives QCOMPARE two operands of the same type, which it requires.
    QCOMPARE(int(LoadSearchEngineProject(id).MaxSearchResults), loaded);
}

// Checks the switches, file lists, searches and newsgroups of a news record. The groups are the
// delicate part: order, repeats and unresolved ids all have to survive loading.
void tst_ProjectLoaders::newsProjectComplete() {
    // The switches mix ones and zeros, so reading the article switch in place of the subject or
    // sender switch would be noticed.
    const qint32 id =
        InsertId("INSERT INTO Projects (Title, Search_Subject_Checked, Search_Article_Checked, "
                 "Search_From_Checked, DiscardBodies, DiscardAttachments, DiscardNoAttachments) "
                 "VALUES ('news', 1, 0, 1, 0, 1, 1)");
    fillProject(id);
    const qint32 server = InsertId("INSERT INTO NewsServers (NewsServer) VALUES ('news.example')");
    const qint32 other = InsertId("INSERT INTO NewsServers (NewsServer) VALUES ('other.example')");
    const qint32 g1 = InsertId("INSERT INTO NewsGroups (NewsServerID, NewsGroup) VALUES (?, ?)",
                               {server, "alt.one"});
    const qint32 g2 = InsertId("INSERT INTO NewsGroups (NewsServerID, NewsGroup) VALUES (?, ?)",
                               {server, "alt.two"});
    const qint32 g3 = InsertId("INSERT INTO NewsGroups (NewsServerID, NewsGroup) VALUES (?, ?)",
                               {other, "comp.three"});
    // Three groups on one server, one of them twice, one on another server and
    // one group id that names no row.
    for (const auto& [s, g] : QList<QPair<qint32, qint32>>{
             {server, g2}, {server, g1}, {other, g3}, {server, g2}, {server, 999}}) {
        // Rows are inserted in the order listed, and the loaded groups are expected in that same
        // order.
        QVERIFY(Exec("INSERT INTO SelectedNewsgroups (ProjectID, NewsServerID, NewsGroupID) "
                     "VALUES (?, ?, ?)",
                     {id, s, g}));
    }

    const NewsGroupProject n = NewsGroupProjectModule::LoadNewsGroupProject(id);
    QCOMPARE(n.ProjectID, id);
    QCOMPARE(n.Title, QStringLiteral("news"));
    QVERIFY(n.SearchSubject);
    QVERIFY(!n.SeachArticleBody);
    QVERIFY(n.SearchFrom);
    QVERIFY(!n.DiscardBody);
    QVERIFY(n.DiscardAttachment);
    QVERIFY(n.DiscardArticlesWithNoAttachment);
    QCOMPARE(n.FileTypes, (QStringList{"html", "gif", "png"}));
    QCOMPARE(n.FilesToDownload, (QStringList{"logo.gif", ""}));
    QCOMPARE(n.FilesToExclude, QStringList{"virus.exe"});

    QCOMPARE(n.Searches.Count(), 3);
    QCOMPARE(n.Searches.Item(1)->Query, QStringLiteral("red apple"));
    QCOMPARE(n.Searches.Item(1)->QueryID, 0); // not carried in news runs
    QVERIFY(n.Searches.Item(1)->MatchCase);
    // News searches keep the text as typed, like the web record and unlike the search record.
    QCOMPARE(n.Searches.Item(2)->Query, QStringLiteral("\"Grüße\" (AND x) 50%"));
    QVERIFY(!n.Searches.Item(2)->MatchCase);

    QStringList groups;
    for (const NewsGroup& g : n.NewsGroups) {
        // Joining server and group into one string lets a single list comparison cover names,
        // pairing and order.
        groups << g.NewsServer + "/" + g.NewsGroup;
    }
    // The repeated group appears twice, since duplicates are not merged. Id 999 names no group but
    // keeps its place, with the server name and an empty group name.
    QCOMPARE(groups,
             (QStringList{"news.example/alt.two", "news.example/alt.one",
                          "other.example/comp.three", "news.example/alt.two", "news.example/"}));
}

void tst_ProjectLoaders::newsLoaderStaysSilent() {
    const qint32 id = InsertId("INSERT INTO Projects (Title) VALUES ('silent')");
    fillProject(id);
    const qint32 server = InsertId("INSERT INTO NewsServers (NewsServer) VALUES ('s')");
    const qint32 group = InsertId("INSERT INTO NewsGroups (NewsServerID, NewsGroup) "
                                  "VALUES (?, 'g')",
                                  {server});
    QVERIFY(Exec("INSERT INTO SelectedNewsgroups (ProjectID, NewsServerID, NewsGroupID) "
                 "VALUES (?, ?, ?)",
                 {id, server, group}));
    // Two different reads are broken: the list of excluded files, and the lookup of the server
    // name for a selected group.
    QVERIFY(Exec("DROP TABLE FilesToExclude"));
    QVERIFY(Exec("DROP TABLE NewsServers"));

    // Even with trapped errors shown, the news loader shows nothing: any
    // message box would fail this test.
    ScriptedDialogs dialogs;
    ErrOn = true;
    const NewsGroupProject n = NewsGroupProjectModule::LoadNewsGroupProject(id);
    // Switched off before the first check, because a failing QVERIFY leaves the function at once.
    ErrOn = false;
    QVERIFY(dialogs.log().isEmpty());
    QCOMPARE(n.ProjectID, id);
    QVERIFY(n.FilesToExclude.isEmpty());
    QCOMPARE(n.FilesToDownload.size(), 2);
    // The group survives the failed server lookup: its own name is loaded and only the server name
    // is blank.
    QCOMPARE(n.NewsGroups.Count(), 1);
    QCOMPARE(n.NewsGroups.Item(1)->NewsGroup, QStringLiteral("g"));
    QVERIFY(n.NewsGroups.Item(1)->NewsServer.isEmpty());
}

// Each lookup returns an empty string both for a row whose name is null and for an id without a
// row, so callers cannot tell these two cases apart.
void tst_ProjectLoaders::lookups() {
    const qint32 server = InsertId("INSERT INTO NewsServers (NewsServer) VALUES ('News.Example')");
    const qint32 blank = InsertId("INSERT INTO NewsServers (NewsServer) VALUES (NULL)");
    const qint32 group = InsertId("INSERT INTO NewsGroups (NewsServerID, NewsGroup) "
                                  "VALUES (?, 'alt.test')",
                                  {server});
    const qint32 keyword =
        InsertId("INSERT INTO Keywords (ProjectID, Keyword) VALUES (1, ?)", {"it's \"quoted\""});
    QCOMPARE(UseNetModule::GetNewsServerName(server), QStringLiteral("News.Example"));
    QCOMPARE(UseNetModule::GetNewsServerName(blank), QString());
    QCOMPARE(UseNetModule::GetNewsServerName(12345), QString());
    QCOMPARE(UseNetModule::GetNewsGroupName(group), QStringLiteral("alt.test"));
    QCOMPARE(UseNetModule::GetNewsGroupName(0), QString());
    QCOMPARE(NewsGroupProjectModule::GetKeywordText(keyword), QStringLiteral("it's \"quoted\""));
    // The keyword above is the newest row in its table, so the next id is still unused.
    QCOMPARE(NewsGroupProjectModule::GetKeywordText(keyword + 1), QString());
}

// The guiless main creates only a QCoreApplication, which is enough as no test here opens a
// window. The moc include after it is needed because the Q_OBJECT class is defined in a source
// file.
QTEST_GUILESS_MAIN(tst_ProjectLoaders)
#include "tst_projectloaders.moc"
