/*
 * Runs the news server and group lookups, the adding of announced groups and two rules about
 * stored rows against a catalogue filled anew each time. Qt Test calls init before and cleanup
 * after every test function and every data row, so no test sees what another wrote. init keeps the
 * ids of the inserted rows in members. lookups_data runs before the first init of its test, when
 * those ids are still 0, so it names fixture rows by text and lookups turns the names into ids.
 */
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <memory>

#include "Catalogue.h"
#include "CatalogueRows.h"
#include "Secrets.h"
#include "TempProfile.h"
#include "UseNetLookups.h"

using CatalogueRows::Count;

using namespace UseNetModule;

// The server and group lookups against a small news store: a live server with
// a logon, a deleted one, one stored without any settings, groups with quotes
// in their names, headers and announced new groups.
class tst_UseNetLookups : public QObject {
    Q_OBJECT
private slots:
    // Qt Test recognises this and cleanup by name and wraps them around each test instead of
    // running them as tests.
    void init();
    void cleanup();
    void lookups_data();
    void lookups();
    void addNewNewsGroupAddsOnce();
    void addNewNewsGroupNeedsAnAnnouncedName();
    void headerKeyIsUnique();
    void passwordIsStoredProtected();

private:
    qint32 insertId(const QString& sql, const QVariantList& values = {});

    // Held by pointer so that every init can make a new profile and cleanup can end it at a fixed
    // moment.
    std::unique_ptr<TempProfile> profile;
    // Ids of the fixture rows, set by init. The names are repeated as texts in lookups_data, so
    // renaming one means changing the table in lookups and the data rows too.
    qint32 siteA = 0, deleted = 0, bare = 0, badPort = 0, secure = 0;
    qint32 groupA = 0, quoted = 0, onDeleted = 0;
};

// Runs one insert with its values bound in the order of the question marks and returns the new
// row's id. A failure prints the driver's message and gives 0; init does not stop on it, so the
// warning is the first place to look when many lookups fail together.
qint32 tst_UseNetLookups::insertId(const QString& sql, const QVariantList& values) {
    QSqlQuery q(Catalogue::Db());
    if (!q.prepare(sql)) {
        qWarning() << q.lastError().text();
        return 0;
    }
    // Binding instead of pasting the values into the SQL lets names and passwords with quotes go
    // in unchanged.
    for (const QVariant& v : values) {
        q.addBindValue(v);
    }
    if (!q.exec()) {
        qWarning() << q.lastError().text();
        return 0;
    }
    return q.lastInsertId().toInt();
}

void tst_UseNetLookups::init() {
    profile = std::make_unique<TempProfile>();
    QVERIFY(profile->openFreshCatalogue());
    // The value lists below follow this column order: name, port, logon flag, user name, password,
    // disabled flag.
    const QString servers = QStringLiteral(
        "INSERT INTO NewsServers (NewsServer, Port, RequiresLogon, UserName, Password, Disabled) "
        "VALUES (?, ?, ?, ?, ?, ?)");
    // The password holds both kinds of quote and is stored through Secrets::Protect, so reading it
    // back tests the whole round trip.
    siteA = insertId(servers,
                     {"news.Site-A.test", 119, 1, "reader", Secrets::Protect("pa'ss\"word"), 0});
    // Disabled is 1, which is what deleted means here: the row stays and its lookups must still
    // answer. The logon flag is -1 to show that it need not be 1 to count as set.
    deleted = insertId(servers, {"old.site-b.test", 80, -1, "", "", 1});
    // Only the name is given, so this server shows what the lookups answer for columns nobody
    // filled in.
    bare = insertId(QStringLiteral("INSERT INTO NewsServers (NewsServer) VALUES ('bare.test')"));
    // Three oddities in one row: quotes in the name, a port above the highest valid one, 65535,
    // and a password stored without Secrets::Protect. The user name is null.
    badPort = insertId(servers, {"it's \"odd\".test", 70000, 0, QVariant(), "plain-old", 0});
    // The only server with UseTLS set, and its port does not fit into one byte.
    secure = insertId(QStringLiteral("INSERT INTO NewsServers (NewsServer, Port, UseTLS) VALUES "
                                     "('news.site-d.test', 8563, 1)"));
    const QString groups =
        QStringLiteral("INSERT INTO NewsGroups (NewsServerID, NewsGroup, TotalArticles) "
                       "VALUES (?, ?, ?)");
    // Stored with a capital P, while the tests ask in other spellings.
    groupA = insertId(groups, {siteA, "alt.binaries.Pictures", 10});
    quoted = insertId(groups, {siteA, "alt.it's.\"quoted\"", 3});
    // The same name as groupA apart from letter case, but on another server. A group lookup that
    // left out the server could return the wrong one of the two.
    onDeleted = insertId(groups, {deleted, "alt.binaries.pictures", 7});
    insertId(QStringLiteral("INSERT INTO GroupHeaders (NewsServerID, NewsGroupID, ArticleNumber, "
                            "Subject, ArticleSize) VALUES (?, ?, ?, 's', ?)"),
             {siteA, groupA, 500, 123456});
    // ArticleSize is left out, so article 501 has a header but no known size.
    insertId(QStringLiteral("INSERT INTO GroupHeaders (NewsServerID, NewsGroupID, ArticleNumber, "
                            "Subject) VALUES (?, ?, ?, 'no size')"),
             {siteA, groupA, 501});
    // Announced for siteA but not yet among its groups, so this is the one that AddNewNewsGroup
    // can really add.
    insertId(QStringLiteral("INSERT INTO NewNewsGroups (NewsServerID, NewsGroup, TotalArticles) "
                            "VALUES (?, ?, ?)"),
             {siteA, "comp.New.Group", 42});
    // Announced although siteA already carries it as groupA, to show that adding it again makes no
    // second row. Its count of 99 differs from the 10 stored there.
    insertId(QStringLiteral("INSERT INTO NewNewsGroups (NewsServerID, NewsGroup, TotalArticles) "
                            "VALUES (?, ?, ?)"),
             {siteA, "alt.binaries.pictures", 99});
}

// Qt Test calls this even after a failed test. The catalogue was opened through the profile, so it
// is closed before the profile goes.
void tst_UseNetLookups::cleanup() {
    Catalogue::Close();
    profile.reset();
}

// One row per question: the lookup, its arguments (ids named by the fixture
// row they stand for) and the answer.
void tst_UseNetLookups::lookups_data() {
    // op picks the function that lookups calls. name is the server or group name asked for, or the
    // article number for the size question. server and group are fixture names, and expected is a
    // fixture name or the plain answer.
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("server id by name") << "serverId"
                                       << "news.Site-A.test"
                                       << ""
                                       << "" << QVariant("siteA");
    // Letter case must not matter, while the stored spelling differs from the one asked.
    QTest::newRow("server id, other letter case") << "serverId"
                                                  << "NEWS.site-a.TEST"
                                                  << ""
                                                  << "" << QVariant("siteA");
    QTest::newRow("deleted server still found") << "serverId"
                                                << "old.site-b.test"
                                                << ""
                                                << "" << QVariant("deleted");
    QTest::newRow("unknown server is 0") << "serverId"
                                         << "news.site-c.test"
                                         << ""
                                         << "" << QVariant(0);
    // Either kind of quote would end a text in SQL put together by hand, so this row fails if the
    // name is not passed properly.
    QTest::newRow("quotes in a server name") << "serverId"
                                             << "it's \"odd\".test"
                                             << ""
                                             << "" << QVariant("badPort");
    // Has to give groupA and not onDeleted, whose name matches just as well when case is ignored.
    QTest::newRow("group id by name and server") << "groupId"
                                                 << "alt.binaries.pictures"
                                                 << "siteA"
                                                 << "" << QVariant("groupA");
    QTest::newRow("same group name on another server") << "groupId"
                                                       << "ALT.BINARIES.PICTURES"
                                                       << "deleted"
                                                       << "" << QVariant("onDeleted");
    QTest::newRow("quotes in a group name") << "groupId"
                                            << "alt.it's.\"quoted\""
                                            << "siteA"
                                            << "" << QVariant("quoted");
    QTest::newRow("group on a server that lacks it") << "groupId"
                                                     << "alt.it's.\"quoted\""
                                                     << "deleted"
                                                     << "" << QVariant(0);
    // none stands for id 0, which belongs to no row, so the answer is 0 even though the group name
    // exists elsewhere.
    QTest::newRow("group of server 0") << "groupId"
                                       << "alt.binaries.pictures"
                                       << "none"
                                       << "" << QVariant(0);
    // The name comes back in its stored spelling, with the capitals kept.
    QTest::newRow("server name") << "serverName"
                                 << ""
                                 << "siteA"
                                 << "" << QVariant("news.Site-A.test");
    QTest::newRow("deleted server's name") << "serverName"
                                           << ""
                                           << "deleted"
                                           << "" << QVariant("old.site-b.test");
    QTest::newRow("name of id 0") << "serverName"
                                  << ""
                                  << "none"
                                  << "" << QVariant("");
    QTest::newRow("group name") << "groupName"
                                << ""
                                << ""
                                << "groupA" << QVariant("alt.binaries.Pictures");
    QTest::newRow("name of an unknown group") << "groupName"
                                              << ""
                                              << ""
                                              << "none" << QVariant("");
    QTest::newRow("user name") << "userName"
                               << ""
                               << "siteA"
                               << "" << QVariant("reader");
    QTest::newRow("no user name stored") << "userName"
                                         << ""
                                         << "bare"
                                         << "" << QVariant("");
    QTest::newRow("password back in plain text") << "password"
                                                 << ""
                                                 << "siteA"
                                                 << "" << QVariant("pa'ss\"word");
    // A stored value that is not in protected form is handed back as it is, so older entries keep
    // working.
    QTest::newRow("password stored before protection") << "password"
                                                       << ""
                                                       << "badPort"
                                                       << "" << QVariant("plain-old");
    QTest::newRow("no password stored") << "password"
                                        << ""
                                        << "bare"
                                        << "" << QVariant("");
    QTest::newRow("port") << "port"
                          << ""
                          << "siteA"
                          << "" << QVariant(119);
    QTest::newRow("deleted server's port") << "port"
                                           << ""
                                           << "deleted"
                                           << "" << QVariant(80);
    QTest::newRow("port of an unknown id") << "port"
                                           << ""
                                           << "none"
                                           << "" << QVariant(0);
    QTest::newRow("no port stored") << "port"
                                    << ""
                                    << "bare"
                                    << "" << QVariant(0);
    // 70000 is stored but lies above 65535, so the answer is 0. Cut down to 16 bits it would come
    // out as 4464, a port that looks real.
    QTest::newRow("port that is no port") << "port"
                                          << ""
                                          << "badPort"
                                          << "" << QVariant(0);
    // 8563 cut to one byte would be 115, so this row shows that the port is kept in something
    // wider.
    QTest::newRow("port above 255") << "port"
                                    << ""
                                    << "secure"
                                    << "" << QVariant(8563);
    QTest::newRow("secure server") << "tls"
                                   << ""
                                   << "secure"
                                   << "" << QVariant(true);
    QTest::newRow("plain server") << "tls"
                                  << ""
                                  << "siteA"
                                  << "" << QVariant(false);
    QTest::newRow("TLS of an unknown id") << "tls"
                                          << ""
                                          << "none"
                                          << "" << QVariant(false);
    QTest::newRow("requires logon") << "logon"
                                    << ""
                                    << "siteA"
                                    << "" << QVariant(true);
    // This server's flag is -1, so the lookup has to test for non-zero and not compare with 1.
    QTest::newRow("any non-zero flag is yes") << "logon"
                                              << ""
                                              << "deleted"
                                              << "" << QVariant(true);
    QTest::newRow("flag never set") << "logon"
                                    << ""
                                    << "bare"
                                    << "" << QVariant(false);
    QTest::newRow("flag of an unknown id") << "logon"
                                           << ""
                                           << "none"
                                           << "" << QVariant(false);
    QTest::newRow("article size") << "size"
                                  << "500"
                                  << "siteA"
                                  << "groupA" << QVariant(123456);
    // The header exists but its size column was not filled, and the answer is the same 0 as for an
    // article without a header.
    QTest::newRow("article without a size") << "size"
                                            << "501"
                                            << "siteA"
                                            << "groupA" << QVariant(0);
    QTest::newRow("article with no header") << "size"
                                            << "502"
                                            << "siteA"
                                            << "groupA" << QVariant(0);
    // Article 500 of groupA is stored under siteA only, so the server has to be part of the search
    // as well as the group.
    QTest::newRow("size asked of the wrong server") << "size"
                                                    << "500"
                                                    << "deleted"
                                                    << "groupA" << QVariant(0);
    // Read as a floating-point number, 5e2 is 500 and would find the stored article. The answer 0
    // requires that such a text is refused and not converted.
    QTest::newRow("number that is no number") << "size"
                                              << "5e2"
                                              << "siteA"
                                              << "groupA" << QVariant(0);
    // A sign is not accepted either. Dropping it would turn the text into 500 and wrongly give
    // 123456.
    QTest::newRow("number with a sign") << "size"
                                        << "-500"
                                        << "siteA"
                                        << "groupA" << QVariant(0);
}

void tst_UseNetLookups::lookups() {
    QFETCH(QString, op);
    QFETCH(QString, name);
    QFETCH(QString, server);
    QFETCH(QString, group);
    QFETCH(QVariant, expected);
    // Built inside the test because init has filled in the ids by now.
    const QHash<QString, qint32> ids = {
        {"siteA", siteA},     {"deleted", deleted},     {"bare", bare},
        {"badPort", badPort}, {"secure", secure},       {"groupA", groupA},
        {"quoted", quoted},   {"onDeleted", onDeleted}, {"none", 0}};
    // A name missing from the table gives 0, the same as none. Expected answers go through the
    // table too, so a plain answer must not be spelled like a fixture name.
    const qint32 serverId = ids.value(server);
    const qint32 groupId = ids.value(group);
    // An expected id is named like the arguments.
    const QVariant want =
        ids.contains(expected.toString()) ? QVariant(ids.value(expected.toString())) : expected;
    // Stays invalid, with an empty text, if op matches no branch; a new op in the data needs its
    // branch here.
    QVariant got;
    if (op == "serverId")
        got = GetNewsServerID(name);
    else if (op == "groupId")
        got = GetNewsGroupID(name, serverId);
    else if (op == "serverName")
        got = GetNewsServerName(serverId);
    else if (op == "groupName")
        got = GetNewsGroupName(groupId);
    else if (op == "userName")
        got = GetServerUserName(serverId);
    else if (op == "password")
        got = GetServerPassword(serverId);
    else if (op == "port")
        got = int(GetServerPort(serverId));
    else if (op == "tls")
        got = ServerUsesTLS(serverId);
    else if (op == "logon")
        got = ServerRequiresLogon(serverId);
    else if (op == "size")
        got = GetArticleSize(serverId, groupId, name);
    // Compared as text, so the integer types need not match. A flag still cannot pass for a
    // number, since false reads as "false" and not as "0".
    QCOMPARE(got.toString(), want.toString());
}

// Asks twice for one announced group in two spellings, neither of them the announced one, and
// expects a single new row.
void tst_UseNetLookups::addNewNewsGroupAddsOnce() {
    AddNewNewsGroup(siteA, "COMP.new.group");
    AddNewNewsGroup(siteA, "comp.new.group");
    // The stored name is comp.New.Group, so finding it by the lower-case text relies on the column
    // comparing without regard to case.
    QCOMPARE(Count("SELECT COUNT(*) FROM NewsGroups WHERE NewsServerID = ? AND NewsGroup = ?",
                   {siteA, "comp.new.group"}),
             1);
    QSqlQuery q(Catalogue::Db());
    QVERIFY(q.exec("SELECT NewsGroup, TotalArticles, Subscribed FROM NewsGroups WHERE "
                   "NewsGroup = 'comp.new.group'"));
    QVERIFY(q.next());
    // The name and count come from the announcement, not from what was asked.
    QCOMPARE(q.value(0).toString(), QStringLiteral("comp.New.Group"));
    QCOMPARE(q.value(1).toInt(), 42);
    // Adding a group does not subscribe to it.
    QCOMPARE(q.value(2).toInt(), 0);
    QVERIFY(GetNewsGroupID("comp.new.group", siteA) > 0);
    // The announcement stays.
    QCOMPARE(Count("SELECT COUNT(*) FROM NewNewsGroups WHERE NewsServerID = ?", {siteA}), 2);
    // A group the server already carries keeps its one row and its id.
    AddNewNewsGroup(siteA, "alt.binaries.pictures");
    // Before this call siteA had the group from init as alt.binaries.Pictures, so a second row
    // would make the count 2.
    QCOMPARE(Count("SELECT COUNT(*) FROM NewsGroups WHERE NewsServerID = ? AND NewsGroup = ?",
                   {siteA, "alt.binaries.pictures"}),
             1);
    // The id must survive, because the headers inserted by init refer to the group by it.
    QCOMPARE(GetNewsGroupID("alt.binaries.pictures", siteA), groupA);
}

void tst_UseNetLookups::addNewNewsGroupNeedsAnAnnouncedName() {
    // Taken over the whole table, so a row added under any server would show.
    const int before = Count("SELECT COUNT(*) FROM NewsGroups");
    // Carried by the deleted server, but never announced for it.
    AddNewNewsGroup(deleted, "comp.new.group");
    // No announcement has this name, and the call after it uses a server id that has no
    // announcements at all.
    AddNewNewsGroup(siteA, "alt.never.announced");
    AddNewNewsGroup(0, "comp.new.group");
    QCOMPARE(Count("SELECT COUNT(*) FROM NewsGroups"), before);
}

// The key is made of server, group and article number together. init has already stored article
// 500 for siteA and groupA, so repeating all three has to be refused by the database itself.
void tst_UseNetLookups::headerKeyIsUnique() {
    QSqlQuery q(Catalogue::Db());
    QVERIFY(q.prepare("INSERT INTO GroupHeaders (NewsServerID, NewsGroupID, ArticleNumber) "
                      "VALUES (?, ?, ?)"));
    q.addBindValue(siteA);
    q.addBindValue(groupA);
    q.addBindValue(500);
    QVERIFY(!q.exec());
    // The same number in another group is another header.
    q.bindValue(1, quoted);
    // Only position 1 was bound anew; siteA and 500 are still bound from before. The insert now
    // succeeds because the group differs.
    QVERIFY(q.exec());
}

// Reads the column directly, since GetServerPassword gives back plain text and could not show how
// the value is stored.
void tst_UseNetLookups::passwordIsStoredProtected() {
    QSqlQuery q(Catalogue::Db());
    QVERIFY(q.exec(
        QStringLiteral("SELECT Password FROM NewsServers WHERE NewsServerID = %1").arg(siteA)));
    QVERIFY(q.next());
    QVERIFY(Secrets::IsProtected(q.value(0).toString()));
    // Looks only for the part before the double quote, so it would also notice a password stored
    // with that quote escaped.
    QVERIFY(!q.value(0).toString().contains("pa'ss"));
}

// The tests show no windows, so a plain core application is enough and no display is needed.
QTEST_GUILESS_MAIN(tst_UseNetLookups)
#include "tst_usenetlookups.moc"
