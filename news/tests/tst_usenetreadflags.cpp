/*
 * Runs the read and unread marking, the merge of newly announced groups and the saved date of the
 * last group check against a small catalogue that is built anew for each test. Qt Test calls
 * init() and cleanup() around every test function and every data row, so no row sees what an
 * earlier one deleted. The marking rows name an operation and the state it should leave, and
 * marks() compares three views of that state: header flags, remaining article rows and files still
 * on disk. The fixture's ids and paths are shared through the members that init() fills.
 */
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>
#include <memory>

#include "AppFolder.h"
#include "Catalogue.h"
#include "Settings.h"
#include "TempProfile.h"
#include "UseNetReadFlags.h"

using namespace UseNetModule;

// Read flags and stored copies against a temporary catalogue and data folder: a group with
// four headers and stored articles (one with two copies, one whose files are gone, one whose
// stored paths lead out of the Usenet folder), and a second group.
class tst_UseNetReadFlags : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void marks_data();
    void marks();
    void groupWithoutStoredArticlesOnlyClearsFlags();
    void mergeAddsMissingGroupsAndEmptiesTheStage();
    void mergeWithNothingNewChangesNothing();
    void newGroupsDate();

private:
    // Returns the new row's id. A statement that fails is only logged, and the id then comes from
    // a query without an insert, so a mistake in the fixture shows up later as a wrong comparison
    // and not here.
    qint32 insertId(const QString& sql, const QVariantList& values = {});
    void makeFile(const QString& path);
    // The group's flags by article number, joined by commas: headers stored as -1, 0, -1, -1 give
    // "1,0,1,1". A failed query gives an empty string, which matches no expected value.
    QString flags(qint32 group);
    // Identifies the remaining articles by their Organization text, which init() fills with short
    // keys such as "a2b". That tells two copies of the same article number apart.
    QStringList articleKeys();
    QStringList existingFiles();

    std::unique_ptr<TempProfile> profile;
    // Row ids set by init(). Both servers exist, but all the groups belong to server; other serves
    // to pass an id that does not match.
    qint32 server = 0, other = 0, group = 0, group2 = 0, group3 = 0;
    QHash<QString, QString> files; // fixture name -> path
};

qint32 tst_UseNetReadFlags::insertId(const QString& sql, const QVariantList& values) {
    QSqlQuery q(Catalogue::Db());
    q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        qWarning() << sql;
    return q.lastInsertId().toInt();
}

void tst_UseNetReadFlags::makeFile(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("stored");
}

QString tst_UseNetReadFlags::flags(qint32 g) {
    QSqlQuery q(Catalogue::Db());
    q.prepare("SELECT Read FROM GroupHeaders WHERE NewsGroupID = ? ORDER BY ArticleNumber");
    q.addBindValue(g);
    QStringList out;
    if (q.exec()) {
        // Any nonzero value counts as read, so the -1 that the fixture stores and a plain 1 look
        // the same here.
        while (q.next())
            out << (q.value(0).toInt() ? "1" : "0");
    }
    return out.join(',');
}

QStringList tst_UseNetReadFlags::articleKeys() {
    QSqlQuery q(Catalogue::Db());
    QStringList out;
    if (q.exec("SELECT Organization FROM Articles ORDER BY \"Index\"")) {
        while (q.next())
            out << q.value(0).toString();
    }
    return out;
}

QStringList tst_UseNetReadFlags::existingFiles() {
    QStringList out;
    // Checks in this fixed order because a QHash has no order of its own. The expected lists in
    // marks_data() must name their files in the same order, or the comparison fails although the
    // right files exist.
    for (const char* name :
         {"1.html", "a.jpg", "2.html", "2b.html", "outside.html", "escape.jpg", "b1.html"}) {
        if (QFile::exists(files.value(name)))
            out << name;
    }
    return out;
}

void tst_UseNetReadFlags::init() {
    profile = std::make_unique<TempProfile>();
    QVERIFY(profile->openFreshCatalogue());
    // Drops settings held from an earlier test, so newGroupsDate() starts from the default date.
    Settings::ResetStore();
    server = insertId("INSERT INTO NewsServers (NewsServer) VALUES ('news.site-a.test')");
    other = insertId("INSERT INTO NewsServers (NewsServer) VALUES ('news.site-b.test')");
    group = insertId("INSERT INTO NewsGroups (NewsServerID, NewsGroup) VALUES (?, 'alt.test')",
                     {server});
    group2 = insertId("INSERT INTO NewsGroups (NewsServerID, NewsGroup) VALUES (?, 'alt.two')",
                      {server});
    group3 = insertId("INSERT INTO NewsGroups (NewsServerID, NewsGroup) VALUES (?, 'alt.three')",
                      {server});
    const QString headers =
        "INSERT INTO GroupHeaders (NewsServerID, NewsGroupID, ArticleNumber, Read) "
        "VALUES (?, ?, ?, ?)";
    // The flags of alt.test start as "1,0,1,1". Article 2 is the only unread one, so marking it
    // read and marking another unread both give a visible change.
    insertId(headers, {server, group, 1, -1});
    insertId(headers, {server, group, 2, 0});
    insertId(headers, {server, group, 3, -1});
    insertId(headers, {server, group, 4, -1});
    insertId(headers, {server, group2, 1, -1});
    // This group gets a header but no stored article.
    insertId(headers, {server, group3, 1, -1});
    const QString usenet = AppFolder() + "/Usenet";
    // 3.html and gone.jpg are left out on purpose: article a3 refers to them, but they are never
    // created.
    files = {{"1.html", usenet + "/1.html"},
             {"a.jpg", usenet + "/Attachments/a.jpg"},
             {"2.html", usenet + "/2.html"},
             {"2b.html", usenet + "/2b.html"},
             {"outside.html", AppFolder() + "/outside.html"},
             {"escape.jpg", AppFolder() + "/escape.jpg"},
             {"b1.html", usenet + "/b1.html"}};
    for (const QString& path : std::as_const(files))
        makeFile(path);
    const QString articles =
        "INSERT INTO Articles (NewsGroupID, NewsServerID, ArticleNumber, "
        "Organization, ArticleFileName, AttachmentFileName) VALUES (?, ?, ?, ?, ?, ?)";
    insertId(articles, {group, server, 1, "a1", files["1.html"], files["a.jpg"]});
    // The two copies of article 2 have no attachment in two different ways, an empty string here
    // and a NULL in the next row.
    insertId(articles, {group, server, 2, "a2", files["2.html"], ""});
    insertId(articles, {group, server, 2, "a2b", files["2b.html"], QVariant()});
    insertId(articles,
             {group, server, 3, "a3", usenet + "/3.html", usenet + "/Attachments/gone.jpg"});
    // The attachment path begins with the Usenet folder as text, yet its ".." leads to escape.jpg
    // one level above. A check that only compared the start of the path would delete that file.
    insertId(articles, {group, server, 4, "a4", files["outside.html"], usenet + "/../escape.jpg"});
    insertId(articles, {group2, server, 1, "b1", files["b1.html"], ""});
}

void tst_UseNetReadFlags::cleanup() {
    // The catalogue is closed before the profile it was opened from is destroyed.
    Catalogue::Close();
    profile.reset();
    Settings::ResetStore();
}

void tst_UseNetReadFlags::marks_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("otherServer");
    QTest::addColumn<QString>("expectedFlags"); // of alt.test, by article number
    QTest::addColumn<QStringList>("expectedRows");
    QTest::addColumn<QStringList>("expectedFiles");

    // The state when nothing is deleted. Rows that should change no stored copy expect exactly
    // these lists.
    const QStringList allRows{"a1", "a2", "a2b", "a3", "a4", "b1"};
    const QStringList allFiles{"1.html",       "a.jpg",      "2.html", "2b.html",
                               "outside.html", "escape.jpg", "b1.html"};
    QTest::newRow("group read") << "groupRead"
                                << "" << false << "1,1,1,1" << allRows << allFiles;
    // All five article rows of the group go, a4 included, although its two files stay because they
    // lie outside the Usenet folder.
    QTest::newRow("group unread: flags cleared, copies deleted, outside paths kept")
        << "groupUnread"
        << "" << false << "0,0,0,0" << QStringList{"b1"}
        << QStringList{"outside.html", "escape.jpg", "b1.html"};
    QTest::newRow("article read") << "articleRead"
                                  << "2" << false << "1,1,1,1" << allRows << allFiles;
    QTest::newRow("article read, no such header")
        << "articleRead"
        << "9" << false << "1,0,1,1" << allRows << allFiles;
    QTest::newRow("article read, not a number")
        << "articleRead"
        << "2x" << false << "1,0,1,1" << allRows << allFiles;
    // The header exists, but under the first server. The flag must stay 0, so the update has to
    // match the server as well as the group and the number.
    QTest::newRow("article read, header of another server")
        << "articleRead"
        << "2" << true << "1,0,1,1" << allRows << allFiles;
    QTest::newRow("article unread with attachment")
        << "articleUnread"
        << "1" << false << "0,0,1,1" << QStringList{"a2", "a2b", "a3", "a4", "b1"}
        << QStringList{"2.html", "2b.html", "outside.html", "escape.jpg", "b1.html"};
    // One call removes one copy: a2 and 2.html go, a2b and 2b.html stay. The flag was 0 already,
    // so only the rows and files show the effect.
    QTest::newRow("article unread: the first copy goes, the second stays")
        << "articleUnread"
        << "2" << false << "1,0,1,1" << QStringList{"a1", "a2b", "a3", "a4", "b1"}
        << QStringList{"1.html", "a.jpg", "2b.html", "outside.html", "escape.jpg", "b1.html"};
    // Missing files must not keep the row from being deleted or the flag from being cleared.
    QTest::newRow("article unread whose files are gone")
        << "articleUnread"
        << "3" << false << "1,0,0,1" << QStringList{"a1", "a2", "a2b", "a4", "b1"} << allFiles;
    QTest::newRow("article unread with paths outside Usenet")
        << "articleUnread"
        << "4" << false << "1,0,1,0" << QStringList{"a1", "a2", "a2b", "a3", "b1"} << allFiles;
    // The flag stays 1 because no header matches this server, but a1 and its two files still go:
    // the stored copy is found without regard to the server id.
    QTest::newRow("article unread through another server's id")
        << "articleUnread"
        << "1" << true << "1,0,1,1" << QStringList{"a2", "a2b", "a3", "a4", "b1"}
        << QStringList{"2.html", "2b.html", "outside.html", "escape.jpg", "b1.html"};
    // Text that would match every row if it were pasted into the SQL. It must be refused as a
    // number and change nothing.
    QTest::newRow("article unread, not a number")
        << "articleUnread"
        << "1 OR 1=1" << false << "1,0,1,1" << allRows << allFiles;
}

void tst_UseNetReadFlags::marks() {
    QFETCH(QString, op);
    QFETCH(QString, number);
    QFETCH(bool, otherServer);
    QFETCH(QString, expectedFlags);
    QFETCH(QStringList, expectedRows);
    QFETCH(QStringList, expectedFiles);
    // Matters to the article operations only; the group calls take no server.
    const qint32 s = otherServer ? other : server;
    if (op == "groupRead")
        MarkGroupRead(group);
    else if (op == "groupUnread")
        MarkGroupUnread(group);
    else if (op == "articleRead")
        MarkArticleRead(s, group, number);
    else
        MarkArticleUnread(s, group, number);
    QCOMPARE(flags(group), expectedFlags);
    QCOMPARE(articleKeys(), expectedRows);
    QCOMPARE(existingFiles(), expectedFiles);
    // The other group is never touched.
    QCOMPARE(flags(group2), QStringLiteral("1"));
}

void tst_UseNetReadFlags::groupWithoutStoredArticlesOnlyClearsFlags() {
    MarkGroupUnread(group3);
    QCOMPARE(flags(group3), QStringLiteral("0"));
    QCOMPARE(articleKeys().size(), 6);
    QCOMPARE(existingFiles().size(), 7);
    // A group id of 0 must delete no articles either.
    MarkGroupUnread(0);
    QCOMPARE(articleKeys().size(), 6);
}

void tst_UseNetReadFlags::mergeAddsMissingGroupsAndEmptiesTheStage() {
    const QString stage =
        "INSERT INTO NewNewsGroups (NewsServerID, NewsGroup, TotalArticles) VALUES (?, ?, ?)";
    // Must not add a second alt.test, and its count of 5 must not be written to the known group.
    insertId(stage, {server, "ALT.Test", 5}); // known, in another letter case
    insertId(stage, {server, "comp.new", 7});
    insertId(stage, {server, "Comp.New", 8}); // announced twice
    insertId(stage, {server, "it's \"new\"", 1});
    insertId(stage, {other, "other.server.group", 2});
    MergeNewNewsGroups(server);
    QSqlQuery q(Catalogue::Db());
    QVERIFY(
        q.exec(QStringLiteral("SELECT NewsGroup, TotalArticles, Subscribed FROM NewsGroups WHERE "
                              "NewsServerID = %1 ORDER BY NewsGroupID")
                   .arg(server)));
    QStringList groups;
    while (q.next())
        groups << q.value(0).toString() + ' ' + q.value(1).toString() + ' ' + q.value(2).toString();
    // The old groups have no article count, hence the two spaces in "alt.test  0". Of the two
    // spellings of comp.new the first wins with its count of 7, and the name with both kinds of
    // quotes arrives unchanged. New groups start unsubscribed.
    QCOMPARE(groups, QStringList({"alt.test  0", "alt.two  0", "alt.three  0", "comp.new 7 0",
                                  "it's \"new\" 1 0"}));
    QVERIFY(q.exec(
        QStringLiteral("SELECT COUNT(*) FROM NewNewsGroups WHERE NewsServerID = %1").arg(server)));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 0);
    // Another server's announcements wait for its own merge.
    QVERIFY(q.exec("SELECT COUNT(*) FROM NewNewsGroups"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    // A merge must leave no override cursor behind, whether it added groups or, as in the next
    // test, had none to add.
    QVERIFY(!QGuiApplication::overrideCursor());
}

void tst_UseNetReadFlags::mergeWithNothingNewChangesNothing() {
    MergeNewNewsGroups(server);
    QVERIFY(!QGuiApplication::overrideCursor());
    QSqlQuery q(Catalogue::Db());
    QVERIFY(q.exec("SELECT COUNT(*) FROM NewsGroups"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 3);
}

void tst_UseNetReadFlags::newGroupsDate() {
    // The default when nothing was saved yet.
    QCOMPARE(GetLastNewGroupsDate(), QStringLiteral("010101 120000"));
    // Single digits must be padded: 6 December 2026, 9:07:05 becomes "261206 090705", two digits
    // each for year, month, day, hour, minute and second.
    SaveLastNewGroupsDate(QDateTime(QDate(2026, 12, 6), QTime(9, 7, 5)));
    QCOMPARE(GetLastNewGroupsDate(), QStringLiteral("261206 090705"));
    QCOMPARE(Settings::GetSetting("News", "LastUpdated"), QStringLiteral("261206 090705"));
    SaveLastNewGroupsDate(QDateTime(QDate(2009, 1, 31), QTime(23, 59, 59)));
    QCOMPARE(GetLastNewGroupsDate(), QStringLiteral("090131 235959"));
    // Now, unless told.
    SaveLastNewGroupsDate();
    QVERIFY(QRegularExpression("^[0-9]{6} [0-9]{6}$").match(GetLastNewGroupsDate()).hasMatch());
    QCOMPARE(GetLastNewGroupsDate().left(6), QDateTime::currentDateTime().toString("yyMMdd"));
}

QTEST_MAIN(tst_UseNetReadFlags)
#include "tst_usenetreadflags.moc"
