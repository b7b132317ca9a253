#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <algorithm>
#include <memory>

#include <sys/stat.h>

#include "DirectoryLinks.h"
#include "TempProfile.h"
#include "UnresolvedLinkStore.h"
#include "WebPrepUrl.h"
#include "WebWorkTables.h"

using namespace DirectoryLinks;

namespace {

const QString kSite = QStringLiteral("example");

SavedFile savedFile(const QString& path) {
    struct stat info {};
    SavedFile saved;
    if (::stat(QFile::encodeName(path).constData(), &info) == 0) {
        saved.device = quint64(info.st_dev);
        saved.inode = quint64(info.st_ino);
        saved.size = qint64(info.st_size);
        saved.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    }
    return saved;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The link rows, of every site label, that the test holds true of.
template <typename Test> int linkRows(Test test) {
    const QList<UnresolvedLinkStore::Row> rows = UnresolvedLinkStore::AllRows();
    return int(std::count_if(rows.cbegin(), rows.cend(), test));
}

} // namespace

class TestDirectoryLinks : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void pointFolderLinks_data();
    void pointFolderLinks();
    void pointMovedLinks_data();
    void pointMovedLinks();
    void storedMovedFiles();
    void movedFilesAreLinkedInEverySavedPage();
    void resolvedNameGoesToTheFirstRowOnly();
    void resolvesTheSavedPagesOfAWebsite();
    void pagesThatAreMissingOrOutsideArePassedOver();
    void namesOutsideTheFolderAreNeverWrittenIn();
    void otherSitesRowsChangeNothing();
    void unchangedPageIsNotRewritten();
    void pointingAtSaveEndsAsAtTheEnd_data();
    void pointingAtSaveEndsAsAtTheEnd();

private:
    std::unique_ptr<TempProfile> profile_;
    QString folder_;
};

void TestDirectoryLinks::initTestCase() {
    profile_ = std::make_unique<TempProfile>();
    QString error;
    QVERIFY2(profile_->openFreshCatalogue(&error), qPrintable(error));
    folder_ = WebPrepModule::SiteMirrorFolder(kSite);
}

void TestDirectoryLinks::init() {
    UnresolvedLinkStore::Clear();
    QDir(QFileInfo(folder_).path()).removeRecursively();
    ForgetSavedPages(folder_, kSite);
}

void TestDirectoryLinks::cleanupTestCase() {
    profile_.reset();
}

// How the links of a saved page are pointed at folders' saved pages. The
// page lies in <site>/docs; the site's root was saved as 17.HTML, /docs/ as
// docs/52.HTML and /docs/sub/ as docs/sub/9.HTML; /docs/empty/ has no page.
void TestDirectoryLinks::pointFolderLinks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    const auto row = [](const char* name, const QString& text, const QString& expected) {
        QTest::newRow(name) << text << expected;
    };
    row("double quotes", "<a href=\"sub/\">", "<a href=\"sub/9.HTML\">");
    row("single quotes", "<a href='sub/'>", "<a href='sub/9.HTML'>");
    row("unquoted, then >", "<a href=sub/>", "<a href=sub/9.HTML>");
    row("unquoted, then a space", "<a href=sub/ title=x>", "<a href=sub/9.HTML title=x>");
    row("blanks around =", "<a HREF = \"sub/\">", "<a HREF = \"sub/9.HTML\">");
    row("own folder", "<a href=\"./\">", "<a href=\"./52.HTML\">");
    row("own folder, bare dot", "<a href=\".\">", "<a href=\"./52.HTML\">");
    row("the root from below", "<a href=\"../\">", "<a href=\"../17.HTML\">");
    row("climbing and coming back", "<a href=\"../docs/\">", "<a href=\"../docs/52.HTML\">");
    row("folder without its slash", "<a href=\"sub\">", "<a href=\"sub/9.HTML\">");
    row("fragment kept", "<a href=\"sub/#intro\">", "<a href=\"sub/9.HTML#intro\">");
    row("frame and background", "<frame src=\"sub/\"><td background='../'>",
        "<frame src=\"sub/9.HTML\"><td background='../17.HTML'>");
    row("twice on a page", "<a href=\"sub/\">1</a><a href=\"./sub/\">2</a>",
        "<a href=\"sub/9.HTML\">1</a><a href=\"./sub/9.HTML\">2</a>");
    row("folder without a saved page", "<a href=\"empty/\">", "<a href=\"empty/\">");
    row("a file in a folder", "<a href=\"sub/a.html\">", "<a href=\"sub/a.html\">");
    row("a longer folder name", "<a href=\"subway/\">", "<a href=\"subway/\">");
    row("query", "<a href=\"sub/?x=1\">", "<a href=\"sub/?x=1\">");
    row("absolute link", "<a href=\"http://www.example.com/docs/\">",
        "<a href=\"http://www.example.com/docs/\">");
    row("empty value", "<a href=\"\">", "<a href=\"\">");
    row("other attribute", "<a title=\"sub/\" data-href=\"sub/\">",
        "<a title=\"sub/\" data-href=\"sub/\">");
    row("plain text", "<p>See sub/ here, or href sub/</p>", "<p>See sub/ here, or href sub/</p>");
    row("an equals sign in a value", "<a href=\"x.html?a=b\" src=\"sub/\">",
        "<a href=\"x.html?a=b\" src=\"sub/9.HTML\">");
}

void TestDirectoryLinks::pointFolderLinks() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const FolderPages pages{{folder_, folder_ + "/17.HTML"},
                            {folder_ + "/docs", folder_ + "/docs/52.HTML"},
                            {folder_ + "/docs/sub", folder_ + "/docs/sub/9.HTML"}};
    const int changed = PointFolderLinks(text, folder_ + "/docs", pages);
    QCOMPARE(text, expected);
    QCOMPARE(changed, int(expected.count(QStringLiteral(".HTML"))));
}

// Links to names the server moved, read from a page in <site>/docs: the
// request /docs/download?id=3 was answered with files/report.pdf, /docs/a.gif
// with docs/b.gif, /old.html with new.html, the site's root with home.html
// and /docs/q with a name holding "?"; /docs/sub/ has a saved page.
void TestDirectoryLinks::pointMovedLinks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("changed");

    const auto row = [](const char* name, const QString& text, const QString& expected,
                        int changed) { QTest::newRow(name) << text << expected << changed; };
    row("query in the old name", "<a href=\"download?id=3\">", "<a href=\"../files/report.pdf\">",
        1);
    row("same folder", "<img src=\"a.gif\">", "<img src=\"b.gif\">", 1);
    row("climbing, fragment kept", "<a href=\"../old.html#part\">", "<a href=\"../new.html#part\">",
        1);
    row("the site's root", "<a href=\"../\">", "<a href=\"../home.html\">", 1);
    row("own folder spelt out", "<a href=\"../docs/a.gif\">", "<a href=\"b.gif\">", 1);
    row("single quotes and none", "<a href='a.gif'> <img src=a.gif>",
        "<a href='b.gif'> <img src=b.gif>", 2);
    row("a stored name holding ?", "<a href=\"q\">", "<a href=\"what%3F.html\">", 1);
    row("another query is another request", "<a href=\"download?id=4\">",
        "<a href=\"download?id=4\">", 0);
    row("the old name without its query", "<a href=\"download\">", "<a href=\"download\">", 0);
    row("absolute link", "<img src=\"http://www.example.com/docs/a.gif\">",
        "<img src=\"http://www.example.com/docs/a.gif\">", 0);
    row("plain text", "<p>a.gif</p>", "<p>a.gif</p>", 0);
    row("beside a folder link", "<a href=\"sub/\"><img src=\"a.gif\"></a>",
        "<a href=\"sub/9.HTML\"><img src=\"b.gif\"></a>", 2);
}

void TestDirectoryLinks::pointMovedLinks() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(int, changed);
    const FolderPages pages{{folder_ + "/docs/sub", folder_ + "/docs/sub/9.HTML"}};
    const MovedFiles moved{{folder_ + "/docs/download?id=3", folder_ + "/files/report.pdf"},
                           {folder_ + "/docs/a.gif", folder_ + "/docs/b.gif"},
                           {folder_ + "/old.html", folder_ + "/new.html"},
                           {folder_, folder_ + "/home.html"},
                           {folder_ + "/docs/q", folder_ + "/docs/what?.html"}};
    QCOMPARE(PointFolderLinks(text, folder_ + "/docs", pages, moved), changed);
    QCOMPARE(text, expected);
}

// Which redirects lead to a stored file: a chain to its end, a folder to its
// saved page; a target never stored, one outside the folder, a loop and a
// folder that has a saved page under its own name do not.
void TestDirectoryLinks::storedMovedFiles() {
    for (const char* name : {"/b.gif", "/c3.gif", "/releases/5.HTML", "/faq/7.HTML"}) {
        QVERIFY(writeFile(folder_ + name, "x"));
    }
    QVERIFY(writeFile(QFileInfo(folder_).path() + "/outside.gif", "x"));
    const FolderPages pages{{folder_ + "/releases", folder_ + "/releases/5.HTML"},
                            {folder_ + "/faq", folder_ + "/faq/7.HTML"}};
    const Redirects redirects{
        {"/a.gif", "/b.gif"},          {"/c1.gif", "/c2.gif"},    {"/c2.gif", "/c3.gif"},
        {"/gone.gif", "/missing.gif"}, {"/latest", "/releases/"}, {"/faq", "/faq/"},
        {"/loop1", "/loop2"},          {"/loop2", "/loop1"},      {"/out.gif", "/../outside.gif"},
        {"/caf%C3%A9", "/b.gif"}};
    const MovedFiles expected{{folder_ + "/a.gif", folder_ + "/b.gif"},
                              {folder_ + "/c1.gif", folder_ + "/c3.gif"},
                              {folder_ + "/c2.gif", folder_ + "/c3.gif"},
                              {folder_ + "/latest", folder_ + "/releases/5.HTML"},
                              {folder_ + QStringLiteral("/caf\u00E9"), folder_ + "/b.gif"}};
    QCOMPARE(StoredMovedFiles(folder_, redirects, pages), expected);
}

// A moved file may be linked from any saved page, also one without rows of
// its own; without moved files only the pages with rows are read.
void TestDirectoryLinks::movedFilesAreLinkedInEverySavedPage() {
    const QString start = folder_ + "/17.HTML";
    const QString plain = folder_ + "/docs/plain.html";
    QVERIFY(writeFile(start, "<img src=\"a.gif\">"));
    QVERIFY(writeFile(plain, "<img src=\"../a.gif\"> <a href=\"../a.gif#x\">a</a>"));
    QVERIFY(writeFile(folder_ + "/b.gif", "GIF89a"));
    QVERIFY(WebWorkTables::AddUnresolvedLink(kSite, "/", "/", QString()));
    RecordResolvedFileName(kSite, "/", start);

    QList<int> progress;
    ResolveLinks(folder_, kSite, [&](int percent) { progress.append(percent); }, {},
                 {start, plain});
    QCOMPARE(readFile(plain), QByteArray("<img src=\"../a.gif\"> <a href=\"../a.gif#x\">a</a>"));
    QCOMPARE(progress, (QList<int>{100, 0}));

    progress.clear();
    ResolveLinks(folder_, kSite, [&](int percent) { progress.append(percent); },
                 {{"/a.gif", "/b.gif"}}, {start, plain});
    // The start page is read once, though named twice.
    QCOMPARE(readFile(start), QByteArray("<img src=\"b.gif\">"));
    QCOMPARE(readFile(plain), QByteArray("<img src=\"../b.gif\"> <a href=\"../b.gif#x\">a</a>"));
    QCOMPARE(progress, (QList<int>{33, 66, 100, 0}));
}

void TestDirectoryLinks::resolvedNameGoesToTheFirstRowOnly() {
    QVERIFY(WebWorkTables::AddUnresolvedLink(kSite, "/a.html", "/docs/", ""));
    QVERIFY(WebWorkTables::AddUnresolvedLink(kSite, "/b.html", "/docs/", ""));
    QVERIFY(WebWorkTables::AddUnresolvedLink("other", "/c.html", "/docs/", ""));
    QVERIFY(!GetResolvedFileName(kSite, "/nothing/").has_value());
    QCOMPARE(GetResolvedFileName(kSite, "/docs/").value_or("?"), QString());

    RecordResolvedFileName(kSite, "/docs/", folder_ + "/docs/52.HTML");
    QCOMPARE(GetResolvedFileName(kSite, "/docs/").value_or("?"), folder_ + "/docs/52.HTML");
    QCOMPARE(linkRows([](const auto& row) { return !row.resolvedFileName.isEmpty(); }), 1);
    QCOMPARE(linkRows([](const auto& row) {
                 return row.originalFileName == u"/a.html" && !row.resolvedFileName.isEmpty();
             }),
             1);
    // Site labels compare without regard to letter case.
    QCOMPARE(GetResolvedFileName("EXAMPLE", "/docs/").value_or("?"), folder_ + "/docs/52.HTML");

    // A folder reached through a redirect has no row of its own yet: one is
    // added for its page.
    RecordResolvedFileName(kSite, "/faq/", folder_ + "/faq/7.HTML");
    QCOMPARE(GetResolvedFileName(kSite, "/faq/").value_or("?"), folder_ + "/faq/7.HTML");
    QCOMPARE(linkRows([](const auto& row) { return row.originalFileName == u"/faq/"; }), 1);
}

// The website of the worked example: the start page / saved as 17.HTML links
// to /docs/, saved as docs/52.HTML; a page one level down links to it too.
void TestDirectoryLinks::resolvesTheSavedPagesOfAWebsite() {
    const QString start = folder_ + "/17.HTML";
    const QString docs = folder_ + "/docs/52.HTML";
    const QString guide = folder_ + "/docs/guide.html";
    QVERIFY(writeFile(start, "<a href=\"\">home</a> <a href=\"docs/\">Docs</a> <a "
                             "href=\"docs/\">again</a>"));
    QVERIFY(writeFile(docs, "<a href=\"../\">up</a> <a href=\"guide.html\">guide</a>"));
    QVERIFY(writeFile(guide, "<a href=\"../docs/\">index</a>"));

    QVERIFY(WebWorkTables::AddUnresolvedLink(kSite, "/", "/", QString()));
    RecordResolvedFileName(kSite, "/", start);
    QVERIFY(WebWorkTables::AddUnresolvedLinkOnce(kSite, "/", "/docs/"));
    RecordResolvedFileName(kSite, "/docs/", docs);
    QVERIFY(WebWorkTables::AddUnresolvedLinkOnce(kSite, "/docs/", "/"));
    QVERIFY(WebWorkTables::AddUnresolvedLinkOnce(kSite, "/docs/guide.html", "/docs/"));

    QList<int> progress;
    ResolveLinks(folder_, kSite, [&](int percent) { progress.append(percent); });

    QCOMPARE(readFile(start), QByteArray("<a href=\"\">home</a> <a href=\"docs/52.HTML\">Docs</a> "
                                         "<a href=\"docs/52.HTML\">again</a>"));
    // The link to the site's root leads to the root's saved page.
    QCOMPARE(readFile(docs),
             QByteArray("<a href=\"../17.HTML\">up</a> <a href=\"guide.html\">guide</a>"));
    // Only the first row of /docs/ holds the name; this page gets it all the same.
    QCOMPARE(readFile(guide), QByteArray("<a href=\"../docs/52.HTML\">index</a>"));
    QCOMPARE(progress, (QList<int>{33, 66, 100, 0}));
}

void TestDirectoryLinks::pagesThatAreMissingOrOutsideArePassedOver() {
    const QString outside = QFileInfo(folder_).path() + "/escape.html";
    QVERIFY(writeFile(outside, "<a href=\"docs/\">x</a>"));
    QVERIFY(writeFile(folder_ + "/docs/52.HTML", "index"));
    QVERIFY(WebWorkTables::AddUnresolvedLinkOnce(kSite, "/gone.html", "/docs/"));
    QVERIFY(WebWorkTables::AddUnresolvedLinkOnce(kSite, "/../escape.html", "/docs/"));
    QVERIFY(WebWorkTables::AddUnresolvedLinkOnce(kSite, "/unresolved/", "/docs/"));
    RecordResolvedFileName(kSite, "/docs/", folder_ + "/docs/52.HTML");

    ResolveLinks(folder_, kSite);

    // A page discarded after its links were recorded does not come back.
    QVERIFY(!QFileInfo::exists(folder_ + "/gone.html"));
    QCOMPARE(readFile(outside), QByteArray("<a href=\"docs/\">x</a>"));
    QCOMPARE(QDir(folder_).entryList(QDir::Files), QStringList());
}

void TestDirectoryLinks::namesOutsideTheFolderAreNeverWrittenIn() {
    const QString page = folder_ + "/a.html";
    QVERIFY(writeFile(page, "<a href=\"docs/\">d</a> <a href=\"ex2/\">e</a>"));
    QVERIFY(WebWorkTables::AddUnresolvedLinkOnce(kSite, "/a.html", "/docs/"));
    QVERIFY(WebWorkTables::AddUnresolvedLinkOnce(kSite, "/a.html", "/ex2/"));
    // A resolved name that lies outside the site's folder, and one in a
    // sibling folder whose name begins with the site's.
    RecordResolvedFileName(kSite, "/docs/", QDir::tempPath() + "/1.HTML");
    RecordResolvedFileName(kSite, "/ex2/", folder_ + "2/ex2/9.HTML");

    ResolveLinks(folder_, kSite);

    QCOMPARE(readFile(page), QByteArray("<a href=\"docs/\">d</a> <a href=\"ex2/\">e</a>"));
}

void TestDirectoryLinks::otherSitesRowsChangeNothing() {
    // Rows left by an interrupted run of another site whose page has the same
    // path: the page is read and left as it was.
    const QString page = folder_ + "/a.html";
    QVERIFY(writeFile(page, "<a href=\"docs/\">d</a>"));
    QVERIFY(WebWorkTables::AddUnresolvedLinkOnce("other", "/a.html", "/docs/"));
    RecordResolvedFileName("other", "/docs/", folder_ + "/docs/1.HTML");
    const QDateTime before = QFileInfo(page).lastModified();

    ResolveLinks(folder_, kSite);

    QCOMPARE(readFile(page), QByteArray("<a href=\"docs/\">d</a>"));
    QCOMPARE(QFileInfo(page).lastModified(), before);
}

void TestDirectoryLinks::unchangedPageIsNotRewritten() {
    // A directory whose page was never saved keeps the link as it was.
    const QString page = folder_ + "/a.html";
    const QByteArray bytes("caf\xe9 <a href=\"deep/\">d</a>");
    QVERIFY(writeFile(page, bytes));
    QVERIFY(WebWorkTables::AddUnresolvedLinkOnce(kSite, "/a.html", "/deep/"));
    ResolveLinks(folder_, kSite);
    QCOMPARE(readFile(page), bytes);

    // Bytes above 127 come back as they were when the page is rewritten.
    QVERIFY(writeFile(folder_ + "/deep/3.HTML", "x"));
    RecordResolvedFileName(kSite, "/deep/", folder_ + "/deep/3.HTML");
    ResolveLinks(folder_, kSite);
    QCOMPARE(readFile(page), QByteArray("caf\xe9 <a href=\"deep/3.HTML\">d</a>"));
}

// A page whose folder links were pointed as it was saved ends as it would have
// had they all been pointed at the website's end, and is read again only when
// its pointing no longer holds. The page lies in docs/ and links to the folders
// below; folder pages are recorded before it is saved ("before") or after
// ("after"); "reached" says whether the page recorded a directory link (the
// end's pass reaches it); "replaced" is what another writer puts in its place
// after the save; "removed" a folder page deleted before the end.
void TestDirectoryLinks::pointingAtSaveEndsAsAtTheEnd_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<bool>("reached");
    QTest::addColumn<QByteArray>("replaced");
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("readAgain");

    const QString links = "<a href=\"../\">up</a> <a href='sub#x'>sub</a> <a href=\"a.html\">a</a>";
    const QStringList rootAndSub{"/", "17.HTML", "/docs/sub/", "docs/sub/9.HTML"};
    QTest::newRow("every folder known when saved")
        << links << rootAndSub << QStringList() << true << QByteArray() << QString()
        << "<a href=\"../17.HTML\">up</a> <a href='sub/9.HTML#x'>sub</a> <a href=\"a.html\">a</a>"
        << false;
    QTest::newRow("a folder saved later")
        << links << QStringList{"/", "17.HTML"} << QStringList{"/docs/sub/", "docs/sub/9.HTML"}
        << true << QByteArray() << QString()
        << "<a href=\"../17.HTML\">up</a> <a href='sub/9.HTML#x'>sub</a> <a href=\"a.html\">a</a>"
        << true;
    QTest::newRow("a folder saved again under another name")
        << links << rootAndSub << QStringList{"/docs/sub/", "docs/sub/10.HTML"} << true
        << QByteArray() << QString()
        << "<a href=\"../17.HTML\">up</a> <a href='sub/10.HTML#x'>sub</a> <a href=\"a.html\">a</a>"
        << true;
    QTest::newRow("a folder page removed")
        << links << rootAndSub << QStringList() << true << QByteArray() << "docs/sub/9.HTML"
        << "<a href=\"../17.HTML\">up</a> <a href='sub#x'>sub</a> <a href=\"a.html\">a</a>" << true;
    QTest::newRow("no link to a folder")
        << "<a href=\"a.html\">a</a> <img src=\"sub/b.gif\">" << rootAndSub << QStringList() << true
        << QByteArray() << QString() << "<a href=\"a.html\">a</a> <img src=\"sub/b.gif\">" << false;
    QTest::newRow("a page the end does not reach") << links << rootAndSub << QStringList() << false
                                                   << QByteArray() << QString() << links << true;
    QTest::newRow("a page replaced after its save")
        << links << rootAndSub << QStringList() << true << QByteArray("<a href=\"sub/\">new</a>")
        << QString() << "<a href=\"sub/9.HTML\">new</a>" << true;
}

void TestDirectoryLinks::pointingAtSaveEndsAsAtTheEnd() {
    QFETCH(QString, text);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(bool, reached);
    QFETCH(QByteArray, replaced);
    QFETCH(QString, removed);
    QFETCH(QString, expected);
    QFETCH(bool, readAgain);

    const auto record = [&](const QStringList& folders) {
        for (qsizetype i = 0; i + 1 < folders.size(); i += 2) {
            const QString file = folder_ + u'/' + folders.at(i + 1);
            QVERIFY(writeFile(file, "folder page"));
            RecordResolvedFileName(kSite, folders.at(i), file);
        }
    };
    const QString page = folder_ + "/docs/guide.html";
    record(before);
    EarlyPointing pointing = PointLinksBeforeSaving(text, folder_ + "/docs", folder_, kSite);
    QVERIFY(writeFile(page, text.toLatin1()));
    NoteSavedPage(page, std::move(pointing), savedFile(page));
    record(after);
    if (!replaced.isEmpty()) {
        QFile::remove(page);
        QVERIFY(writeFile(page, replaced));
    }
    if (!removed.isEmpty()) {
        QVERIFY(QFile::remove(folder_ + u'/' + removed));
    }
    if (reached) {
        QVERIFY(WebWorkTables::AddUnresolvedLinkOnce(kSite, "/docs/guide.html", "/docs/sub/"));
    }
    const SavedFile atEnd = savedFile(page);

    ResolveLinks(folder_, kSite);

    QCOMPARE(QString::fromLatin1(readFile(page)), expected);
    const SavedFile now = savedFile(page);
    QCOMPARE(now.inode != atEnd.inode, readAgain && expected.toLatin1() != replaced);
    // What was kept of the page went with the pass: a second one reads it as any other page.
    ResolveLinks(folder_, kSite);
    QCOMPARE(QString::fromLatin1(readFile(page)), expected);
}

QTEST_GUILESS_MAIN(TestDirectoryLinks)
#include "tst_directorylinks.moc"
