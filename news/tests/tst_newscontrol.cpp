/*
 * Drives a NewsControl against an in-process news server and a freshly opened catalogue, then
 * compares three records: the events the control signalled, the commands the server logged and the
 * rows stored. Each test builds on the state that init() sets up, attaches a recorder before
 * connecting so that no event is missed, connects, usually selects a group, and only then sends
 * the request under test. Waits run on recorded events, so a test that expects the same event
 * twice clears the list in between. Command counts include the MODE READER sent on connecting and
 * the one command sent for selecting a group.
 */
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <memory>

#include "Catalogue.h"
#include "LoopbackNntpServer.h"
#include "NewsControl.h"
#include "TempProfile.h"
#include "Wait.h"

using Behaviour = LoopbackNntpServer::Behaviour;
using Delivery = LoopbackNntpServer::Delivery;

namespace {

// Upper bound for one wait, in milliseconds. A wait ends as soon as its condition holds, so the
// size of this number costs time only when a test fails.
constexpr int kWaitMs = 15000;

// Every signal of the control, in order, as text ("Error: ..." with its message).
class Recorder : public QObject {
public:
    // The recorder is the context object of each connection, so Qt drops them when it is
    // destroyed. It may therefore go before the control does, as hangingUpSaysQuit() does, without
    // a late signal reaching a dead object.
    explicit Recorder(NewsControl* c) {
        connect(c, &NewsControl::Connected, this, [this] { add("Connected"); });
        connect(c, &NewsControl::Disconnected, this, [this] { add("Disconnected"); });
        connect(c, &NewsControl::Authenticated, this, [this] { add("Authenticated"); });
        connect(c, &NewsControl::GroupSelected, this, [this] { add("GroupSelected"); });
        // Reads are counted but kept out of the event list: how many there are depends on how the
        // network splits the data, and the tests compare exact lists.
        connect(c, &NewsControl::IncomingData, this, [this] { ++incoming; });
        connect(c, &NewsControl::XOVERStatus, this,
                [this](int p) { add("XOVERStatus " + QString::number(p)); });
        connect(c, &NewsControl::XOVERFinished, this, [this] { add("XOVERFinished"); });
        // A value rather than an event, so that exact event lists need not mention it.
        connect(c, &NewsControl::LinesReceived, this, [this](int n) { lines = n; });
        connect(c, &NewsControl::ArticleRetrieved, this, [this] { add("ArticleRetrieved"); });
        // The event is the bare word and the text goes to a list of its own, which lets a test
        // compare the order of events without fixing the wording of messages. Clearing events does
        // not clear errors.
        connect(c, &NewsControl::Error, this, [this](const QString& m) {
            add("Error");
            errors << m;
        });
        connect(c, &NewsControl::GroupsReceived, this, [this](int n) { groups = n; });
        connect(c, &NewsControl::FinishedRetrievingGroups, this,
                [this] { add("FinishedRetrievingGroups"); });
        connect(c, &NewsControl::FinishedParsingGroups, this,
                [this] { add("FinishedParsingGroups"); });
    }
    void add(const QString& e) { events << e; }
    // Looks through all that was recorded since events was last cleared, not just at what is new.
    bool has(const QString& e) const { return events.contains(e); }
    // Events other than progress, in order.
    QStringList main() const {
        // Progress is left out because the number of XOVERStatus events varies with the size of
        // the reads; what remains has a fixed order and can be compared as a whole.
        QStringList out;
        for (const QString& e : events) {
            if (!e.startsWith("XOVERStatus"))
                out << e;
        }
        return out;
    }
    // Returns at once if the event is already in the list, and false when the time runs out first.
    // To wait for a second event of the same name, clear events before the request.
    bool waitFor(const QString& e, int ms = kWaitMs) {
        return Wait::Until([&] { return has(e); }, ms) == Wait::Outcome::Done;
    }
    QStringList events;
    QStringList errors;
    int incoming = 0;
    // -1 means that the signal never came, which keeps it apart from a reported count of 0.
    int lines = -1;
    int groups = -1;
};

// The fields of an overview line after the article number, which the caller supplies: subject,
// sender, date, message id, references, size and line count. For 501 the size is 1501 and the line
// count 10 + 501 % 7 = 14. There are two references, so that a test can tell which of them is
// stored as the reply.
QByteArray OverviewFields(qint64 n) {
    return "Part " + QByteArray::number(n) +
           " of a post\tposter@site-a.test\tSat, 26 Dec 2026 "
           "18:00:00 +0000\t<" +
           QByteArray::number(n) + "@site-a.test>\t<root@site-a.test> <p" +
           QByteArray::number(n - 1) + "@site-a.test>\t" + QByteArray::number(1000 + n) + '\t' +
           QByteArray::number(10 + n % 7);
}

} // namespace

// The news client control against the loopback news server: connection, logon, group
// selection, overview headers stored in the catalogue, articles, group lists, and the
// rules for events when connections end.
class tst_NewsControl : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void greetings_data();
    void greetings();
    void unreachableServerEndsInDisconnected();
    void logon_data();
    void logon();
    void group_data();
    void group();
    void overview_data();
    void overview();
    void overviewProgressStopsAt100();
    void overviewWithoutCatalogueRowsStoresNothing();
    void article_data();
    void article();
    void failedFetchLeavesNoOldArticle();
    void lateAnswerIsDropped();
    void listKeepsIdsAndAddsMissingNames();
    void newGroups();
    void dropsAndAbortEndInDisconnected_data();
    void dropsAndAbortEndInDisconnected();
    void disconnectInsideXoverStatus();
    void hangingUpSaysQuit_data();
    void hangingUpSaysQuit();
    void quitWaitsBrieflyForTheAnswer_data();
    void quitWaitsBrieflyForTheAnswer();
    void lineBreaksInArgumentsAreRefused_data();
    void lineBreaksInArgumentsAreRefused();

private:
    // These helpers are not slots, so Qt Test does not run them as tests.
    bool connectControl(NewsControl& c, Recorder& r);
    bool selectGroup(NewsControl& c, Recorder& r, const QString& name = "alt.binaries.test");
    QList<qint32> storedNumbers();
    int count(const QString& sql, const QVariantList& values = {});
    qint32 insertId(const QString& sql, const QVariantList& values = {});

    // Both are built anew by init() and dropped by cleanup(), so no row of test data sees rows or
    // logged commands of an earlier one.
    std::unique_ptr<TempProfile> profile;
    std::unique_ptr<LoopbackNntpServer> server;
    // Keys of the two catalogue rows that init() inserts; storedNumbers() and the tests' own
    // inserts refer to them.
    qint32 serverId = 0;
    qint32 groupId = 0;
};

// Binds the values to the question marks in order, and returns the new row's key, or 0 if the
// statement fails. init() relies on that 0 to notice a failed insert.
qint32 tst_NewsControl::insertId(const QString& sql, const QVariantList& values) {
    QSqlQuery q(Catalogue::Db());
    q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        return 0;
    return q.lastInsertId().toInt();
}

// Reads the first column of the first row as a number. A failed statement or an empty result gives
// -1, so a broken query cannot pass for a count of 0.
int tst_NewsControl::count(const QString& sql, const QVariantList& values) {
    QSqlQuery q(Catalogue::Db());
    q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    return q.exec() && q.next() ? q.value(0).toInt() : -1;
}

// Sorted by article number, whatever order the rows were inserted in, so that the result can be
// compared with an ascending list. Only headers of the server and group from init() are included.
QList<qint32> tst_NewsControl::storedNumbers() {
    QSqlQuery q(Catalogue::Db());
    q.prepare("SELECT ArticleNumber FROM GroupHeaders WHERE NewsServerID = ? AND NewsGroupID = ? "
              "ORDER BY ArticleNumber");
    q.addBindValue(serverId);
    q.addBindValue(groupId);
    QList<qint32> out;
    if (q.exec()) {
        while (q.next())
            out << q.value(0).toInt();
    }
    return out;
}

// Qt Test calls this before every test function, and before each row of a test that has data. If a
// check fails here, the test itself is skipped.
void tst_NewsControl::init() {
    profile = std::make_unique<TempProfile>();
    QVERIFY(profile->openFreshCatalogue());
    // The name is stored in mixed case while the tests connect to "news.site-a.test", so headers
    // and groups get stored only if the control finds its server row regardless of letter case.
    serverId =
        insertId("INSERT INTO NewsServers (NewsServer, Port) VALUES ('News.Site-A.test', 119)");
    groupId =
        insertId("INSERT INTO NewsGroups (NewsServerID, NewsGroup) VALUES (?, 'alt.binaries.test')",
                 {serverId});
    QVERIFY(serverId > 0 && groupId > 0);
    server = std::make_unique<LoopbackNntpServer>();
    // The group claims articles 1 to 600 but holds none yet; each test adds the ones it needs. The
    // bounds come back as FirstArticle() and LastArticle(), and 600 is the end of an open overview
    // range.
    server->addGroup("alt.binaries.test", 1, 600);
    QVERIFY(server->start());
    // The control keeps using the name and port 119 that the catalogue row has, while its
    // connection goes to the port the loopback server got.
    NewsControl::RouteForTests("news.site-a.test", 119, server->port());
    NewsControl::RouteForTests("news.site-a.test", 7, server->port());
}

// Runs after each row, also when a check failed and left the test function early.
void tst_NewsControl::cleanup() {
    // quitWaitsBrieflyForTheAnswer() changes the scale, and a failed check there returns before
    // its own reset.
    TimerHook::SetScale(1);
    NewsControl::RouteForTests({}, 0, 0);
    server.reset();
    // The catalogue was opened through the profile, so it is closed before the profile goes.
    Catalogue::Close();
    profile.reset();
}

// Host and port have to be set before Connect(). Since the wait looks at the recorded list, a
// caller that connects a second time with the same recorder must clear the events first, or the
// old "Connected" would satisfy it.
bool tst_NewsControl::connectControl(NewsControl& c, Recorder& r) {
    c.setHost("news.site-a.test");
    c.setPort(119);
    c.Connect();
    return r.waitFor("Connected");
}

// The wait ends on either outcome, so a refused group does not use up the full 15 seconds. An
// "Error" left over from an earlier step would end it too early, so clear the events before
// selecting again after a failure.
bool tst_NewsControl::selectGroup(NewsControl& c, Recorder& r, const QString& name) {
    c.setGroup(name);
    return Wait::Until([&] { return r.has("GroupSelected") || r.has("Error"); }, kWaitMs) ==
               Wait::Outcome::Done &&
           r.has("GroupSelected");
}

// Codes that start with 2 open the session; 4xx and 5xx greetings turn the client away.
void tst_NewsControl::greetings_data() {
    QTest::addColumn<QByteArray>("greeting");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("200 posting allowed") << QByteArray("200 news.site-a.test ready") << true;
    QTest::newRow("201 no posting") << QByteArray("201 news.site-a.test ready, no posting") << true;
    QTest::newRow("400 service unavailable") << QByteArray("400 too busy, try later") << false;
    QTest::newRow("502 access denied") << QByteArray("502 you may not read here") << false;
}

void tst_NewsControl::greetings() {
    QFETCH(QByteArray, greeting);
    QFETCH(bool, accepted);
    server->setGreeting(greeting);
    NewsControl c;
    Recorder r(&c);
    c.setHost("news.site-a.test");
    c.setPort(119);
    c.Connect();
    if (accepted) {
        QVERIFY(r.waitFor("Connected"));
        // MODE READER is already in the server's log when Connected arrives, and nothing else has
        // been sent by then.
        QCOMPARE(server->commands(), QList<QByteArray>({"MODE READER"}));
        QCOMPARE(r.events, QStringList({"Connected"}));
        QVERIFY(r.incoming > 0);
    } else {
        // A refused greeting gives the reason first and the end of the connection second.
        // Connected must not appear at all.
        QVERIFY(r.waitFor("Disconnected"));
        QCOMPARE(r.events, QStringList({"Error", "Disconnected"}));
        // The message has to carry the server's reply code, here "400" or "502", the first three
        // characters of the greeting.
        QVERIFY(r.errors.value(0).contains(QString::fromLatin1(greeting.left(3))));
        // After a refusal not even MODE READER goes out.
        QVERIFY(server->commands().isEmpty());
    }
}

void tst_NewsControl::unreachableServerEndsInDisconnected() {
    NewsControl c;
    Recorder r(&c);
    // A free port nobody listens on.
    const quint16 closed = server->port();
    // The port number had to be read while the server still existed. Dropping the server stops the
    // listening, so a connection to that port is refused.
    server.reset();
    NewsControl::RouteForTests("news.site-a.test", 119, closed);
    c.setHost("news.site-a.test");
    c.setPort(119);
    c.Connect();
    QVERIFY(r.waitFor("Disconnected"));
    QCOMPARE(r.events, QStringList({"Error", "Disconnected"}));
    // A port of 0 (a server entry whose port lookup failed) fails the same way.
    r.events.clear();
    c.setPort(0);
    c.Connect();
    // The list was cleared after the first attempt; without that, this wait would find the first
    // "Disconnected" and return before the second attempt had ended.
    QVERIFY(r.waitFor("Disconnected"));
    QCOMPARE(r.events, QStringList({"Error", "Disconnected"}));
}

// The accepted password has a blank and a non-ASCII letter, so it passes only if the whole of it
// is sent, and as UTF-8. The wrong one contains "Secret", which the check on error messages looks
// for.
void tst_NewsControl::logon_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("accepted") << "reader"
                              << "s3cr\xc3\xa9t pass" << true;
    QTest::newRow("wrong password") << "reader"
                                    << "Wr0ngSecret" << false;
    QTest::newRow("wrong user") << "someone"
                                << "s3cr\xc3\xa9t pass" << false;
}

void tst_NewsControl::logon() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    server->requireLogon("reader", QString::fromUtf8("s3cr\xc3\xa9t pass").toUtf8());
    NewsControl c;
    Recorder r(&c);
    QVERIFY(connectControl(c, r));
    c.setUserName(user);
    c.setPassword(password);
    c.Authenticate();
    // Waits for either result, so that a refused logon ends the wait as quickly as an accepted
    // one.
    QVERIFY(Wait::Until([&] { return r.has("Authenticated") || r.has("Error"); }, kWaitMs) ==
            Wait::Outcome::Done);
    QCOMPARE(r.has("Authenticated"), accepted);
    const QList<QByteArray> log = server->commands();
    // Entry 0 of the log is MODE READER, so the user name is entry 1 and the password entry 2.
    QCOMPARE(log.value(1), "AUTHINFO USER " + user.toUtf8());
    // The password command is checked only for the user the server knows.
    if (user == "reader")
        QCOMPARE(log.value(2), "AUTHINFO PASS " + password.toUtf8());
    // Error messages may be shown or logged, so no part of the failed logon's password may turn up
    // in them, in any letter case for the word "Secret".
    for (const QString& e : std::as_const(r.errors))
        QVERIFY2(!e.contains(password) && !e.contains("Secret", Qt::CaseInsensitive),
                 qPrintable(e));
    // 481 is the reply code for a rejected logon; it must reach the user in the message.
    if (!accepted)
        QVERIFY(r.errors.value(0).contains("481"));
}

void tst_NewsControl::group_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("carried");
    QTest::newRow("carried") << "alt.binaries.test" << true;
    QTest::newRow("carried, other letter case") << "ALT.Binaries.Test" << true;
    QTest::newRow("not carried") << "alt.not.here" << false;
}

// Group() gives back the name as it was set, in the caller's letter case and even when the server
// refused it. The article bounds tell the difference: 1 and 600 for a carried group, 0 and 0 for a
// refused one.
void tst_NewsControl::group() {
    QFETCH(QString, name);
    QFETCH(bool, carried);
    NewsControl c;
    Recorder r(&c);
    QVERIFY(connectControl(c, r));
    QCOMPARE(selectGroup(c, r, name), carried);
    QCOMPARE(c.Group(), name);
    QCOMPARE(c.FirstArticle(), carried ? 1 : 0);
    QCOMPARE(c.LastArticle(), carried ? 600 : 0);
    // A refused group is an error but not the end of the connection: no Disconnected follows.
    if (!carried)
        QCOMPARE(r.events, QStringList({"Connected", "Error"}));
}

void tst_NewsControl::overview_data() {
    QTest::addColumn<QList<qint32>>("storedBefore");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QByteArray>("extra");       // one more overview line, as it is
    QTest::addColumn<int>("delivery");           // of the XOVER answer
    QTest::addColumn<QList<qint32>>("expected"); // stored afterwards
    QTest::addColumn<bool>("error");

    // The articles that overview() puts on the server: 11 of them, in a group that claims 600.
    // Most of any range asked for is therefore empty, as in a group with expired articles.
    QList<qint32> all;
    for (qint32 n = 495; n <= 505; ++n)
        all << n;
    QList<qint32> from500;
    for (qint32 n = 500; n <= 505; ++n)
        from500 << n;
    // 0 stands for an open bound on either side: first 0 becomes 1 and last 0 becomes the group's
    // last article, so the command is "XOVER 1-600".
    QTest::newRow("from 0") << QList<qint32>() << 0 << 0 << QByteArray() << int(Delivery::Normal)
                            << all << false;
    // The range starts at a header that is already stored. The server sends 500 again, and its old
    // row must survive while 501 to 505 are added.
    QTest::newRow("from 500 with 500 stored") << QList<qint32>({500}) << 500 << 0 << QByteArray()
                                              << int(Delivery::Normal) << from500 << false;
    // An answer without lines is a success that stores nothing.
    QTest::newRow("range with no article") << QList<qint32>() << 300 << 400 << QByteArray()
                                           << int(Delivery::Normal) << QList<qint32>() << false;
    // 700 lies beyond the group's last article, 600, so there is nothing to request, and the row
    // stored before is left alone.
    QTest::newRow("range past the group's last")
        << QList<qint32>({505}) << 700 << 0 << QByteArray() << int(Delivery::Normal)
        << QList<qint32>({505}) << false;
    // 506 has a subject and no other field, 507 has empty fields and more tabs than the format has
    // columns, and the last line has no number. The first two are still stored, the last is
    // skipped, and the regular 11 headers are unaffected.
    QTest::newRow("missing fields and extra tabs")
        << QList<qint32>() << 0 << 0
        << QByteArray(
               "506\tshort line\r\n507\t\t\t\t\t\t\t\t\t\textra\ttabs\r\nnot-a-number\tx\r\n")
        << int(Delivery::Normal) << (QList<qint32>(all) << 506 << 507) << false;
    QTest::newRow("slow answer") << QList<qint32>() << 0 << 0 << QByteArray() << int(Delivery::Slow)
                                 << all << false;
    // How much arrives before the drop is not fixed, so the empty list here is only a placeholder;
    // overview() replaces it.
    QTest::newRow("drop mid-transfer") << QList<qint32>() << 0 << 0 << QByteArray()
                                       << int(Delivery::CloseMidway) << QList<qint32>() << true;
}

void tst_NewsControl::overview() {
    QFETCH(QList<qint32>, storedBefore);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QByteArray, extra);
    QFETCH(int, delivery);
    QFETCH(QList<qint32>, expected);
    QFETCH(bool, error);
    for (qint64 n = 495; n <= 505; ++n)
        server->addOverview("alt.binaries.test", n, OverviewFields(n));
    if (!extra.isEmpty()) {
        // Exact bytes for the answer: the usual lines and the odd ones.
        QByteArray raw = "224 overview follows\r\n";
        // A raw answer is the whole reply, so each line needs its article number in front, which
        // addOverview() takes as a separate argument.
        for (qint64 n = 495; n <= 505; ++n)
            raw += QByteArray::number(n) + '\t' + OverviewFields(n) + "\r\n";
        // The extra text ends in a line break of its own, so the closing dot stands alone on its
        // line, as the end of a multi-line answer must.
        raw += extra + ".\r\n";
        Behaviour b;
        b.raw = raw;
        server->setBehaviour("XOVER", b);
    } else if (delivery != int(Delivery::Normal)) {
        Behaviour b;
        b.delivery = Delivery(delivery);
        // An overview line here is 139 bytes long with its line break, so pieces of 200 bytes
        // break off inside lines, and the control has to keep an unfinished line until the rest of
        // it comes.
        b.slowBytes = 200;
        b.slowIntervalMs = 5;
        server->setBehaviour("XOVER", b);
    }
    // The subject and the -1 in Read mark these rows: if the control replaced or updated one, the
    // count further down would no longer find it.
    for (qint32 n : storedBefore) {
        insertId(
            "INSERT INTO GroupHeaders (NewsServerID, NewsGroupID, ArticleNumber, Subject, Read) "
            "VALUES (?, ?, ?, 'stored before', -1)",
            {serverId, groupId, n});
    }
    NewsControl c;
    Recorder r(&c);
    QVERIFY(connectControl(c, r));
    QVERIFY(selectGroup(c, r));
    c.XOVER(first, last);
    QVERIFY(r.waitFor("XOVERFinished"));
    if (delivery == int(Delivery::CloseMidway)) {
        // What had arrived before the drop is kept; the rest never came.
        expected = storedNumbers();
        // Fewer than all 11 headers may be there, but the number is otherwise left open, since it
        // depends on where the transfer broke off.
        QVERIFY(expected.size() < 11);
        // XOVERFinished comes before Disconnected, so the second wait is needed to see the end of
        // the connection.
        QVERIFY(r.waitFor("Disconnected"));
    }
    QCOMPARE(storedNumbers(), expected);
    QCOMPARE(r.has("Error"), error);
    // Exactly one, whether the request succeeded, had nothing to ask for or was cut off: a caller
    // that waits for the end of the request depends on it.
    QCOMPARE(r.events.count("XOVERFinished"), 1);
    // A header stored before keeps its row as it was.
    for (qint32 n : storedBefore) {
        QCOMPARE(count("SELECT COUNT(*) FROM GroupHeaders WHERE ArticleNumber = ? AND "
                       "Subject = 'stored before' AND Read = -1",
                       {n}),
                 1);
    }
    const QList<QByteArray> log = server->commands();
    // Shows the bounds as sent: 0 and 0 give "XOVER 1-600", 500 and 0 give "XOVER 500-600", 300
    // and 400 are passed on unchanged. Asking from 500 while 500 is stored does not move the start
    // to 501.
    if (first <= 600 && !storedBefore.contains(505)) {
        QCOMPARE(log.last(), "XOVER " + QByteArray::number(qMax(first, 1)) + '-' +
                                 QByteArray::number(last ? last : 600));
    } else {
        // Nothing new to ask for: no command goes out.
        QVERIFY(!log.last().startsWith("XOVER"));
    }
    // One header is compared field by field, and only if this run stored it; a row that was there
    // before has no such fields.
    if (expected.contains(501) && !storedBefore.contains(501)) {
        QSqlQuery q(Catalogue::Db());
        QVERIFY(
            q.exec("SELECT Subject, \"From\", \"Date\", MessageID, Reply, ArticleSize, Lines, Read "
                   "FROM GroupHeaders WHERE ArticleNumber = 501"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("Part 501 of a post"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("poster@site-a.test"));
        QCOMPARE(q.value(2).toString(), QStringLiteral("Sat, 26 Dec 2026 18:00:00 +0000"));
        QCOMPARE(q.value(3).toString(), QStringLiteral("<501@site-a.test>"));
        // Of the two references the last one is kept, the article this one directly answers;
        // "<root@site-a.test>" is dropped.
        QCOMPARE(q.value(4).toString(), QStringLiteral("<p500@site-a.test>"));
        QCOMPARE(q.value(5).toInt(), 1501);
        QCOMPARE(q.value(6).toInt(), 10 + 501 % 7);
        // A newly stored header starts out with Read at 0.
        QCOMPARE(q.value(7).toInt(), 0);
    }
    if (expected.contains(506)) {
        QSqlQuery q(Catalogue::Db());
        QVERIFY(q.exec("SELECT Subject, Reply, ArticleSize IS NULL FROM GroupHeaders WHERE "
                       "ArticleNumber = 506"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("short line"));
        QCOMPARE(q.value(1).toString(), QString());
        // A size the server did not send is stored as NULL, not as 0, so an unknown size stays
        // distinct from an empty article.
        QVERIFY(q.value(2).toBool());
    }
}

// All 600 articles exist here, about 83,000 bytes of overview lines, sent in pieces of 4000 so
// that the control reads many times and has progress to report.
void tst_NewsControl::overviewProgressStopsAt100() {
    for (qint64 n = 1; n <= 600; ++n)
        server->addOverview("alt.binaries.test", n, OverviewFields(n));
    Behaviour b;
    b.delivery = Delivery::Slow;
    b.slowBytes = 4000;
    b.slowIntervalMs = 2;
    server->setBehaviour("XOVER", b);
    NewsControl c;
    Recorder r(&c);
    QVERIFY(connectControl(c, r));
    QVERIFY(selectGroup(c, r));
    c.XOVER(0, 0);
    QVERIFY(r.waitFor("XOVERFinished"));
    QList<int> percents;
    for (const QString& e : std::as_const(r.events)) {
        // "XOVERStatus " is 12 characters long, so "XOVERStatus 37" gives 37.
        if (e.startsWith("XOVERStatus "))
            percents << e.mid(12).toInt();
    }
    QVERIFY(percents.size() >= 2);
    // Sorted and ending at 100 together mean that progress never goes back and never passes 100.
    QVERIFY(std::is_sorted(percents.begin(), percents.end()));
    QCOMPARE(percents.last(), 100);
    // The events per read: never more progress events than reads.
    QVERIFY(percents.size() <= r.incoming);
    // The last progress report must come before the finish, so that a progress display is not
    // started again after the request has ended.
    QCOMPARE(r.events.last(), QStringLiteral("XOVERFinished"));
    QCOMPARE(storedNumbers().size(), 600);
}

void tst_NewsControl::overviewWithoutCatalogueRowsStoresNothing() {
    for (qint64 n = 495; n <= 505; ++n)
        server->addOverview("alt.binaries.test", n, OverviewFields(n));
    QSqlQuery q(Catalogue::Db());
    // The server still carries the group, but the catalogue has no row to attach its headers to.
    // Selecting it works all the same; the failure shows up with the overview request.
    QVERIFY(q.exec("DELETE FROM NewsGroups"));
    NewsControl c;
    Recorder r(&c);
    QVERIFY(connectControl(c, r));
    QVERIFY(selectGroup(c, r));
    c.XOVER(0, 0);
    QVERIFY(r.waitFor("XOVERFinished"));
    // XOVERFinished follows the error, so a waiting caller is released, and the connection stays
    // up.
    QCOMPARE(r.main(), QStringList({"Connected", "GroupSelected", "Error", "XOVERFinished"}));
    QCOMPARE(count("SELECT COUNT(*) FROM GroupHeaders"), 0);
}

// The expected time is the Date header converted to UTC: 19:30 at +0100 becomes 18:30Z. Header and
// body are split at the blank line, which belongs to neither.
void tst_NewsControl::article_data() {
    QTest::addColumn<QByteArray>("article");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QString>("time");

    // The article is given as its author wrote it. On the wire a line that starts with a dot gets
    // another one in front, ".leading dot" being sent as "..leading dot", and the control has to
    // take away exactly that one: "..two dots" must keep both of its own.
    QTest::newRow("dot-stuffed lines")
        << QByteArray(
               "Subject: dots\r\nDate: Sat, 26 Dec 2026 19:30:00 +0100\r\n\r\n.leading dot\r\n"
               "..two dots\r\n.\tdot and tab\r\nlast\r\n")
        << "Subject: dots\r\nDate: Sat, 26 Dec 2026 19:30:00 +0100\r\n"
        << ".leading dot\r\n..two dots\r\n.\tdot and tab\r\nlast\r\n"
        << ""
        << "2026-12-26T18:30:00Z";
    // HeaderText() keeps the fold as it came, while ContentType() joins the two lines by dropping
    // the line break and keeping the tab. The comment "(UTC)" after the zone must not spoil the
    // date.
    QTest::newRow("folded header")
        << QByteArray("Subject: pic\r\nContent-Type: multipart/mixed;\r\n\tboundary=\"=_b1\"\r\n"
                      "Content-Transfer-Encoding: 7bit\r\nOrganization: Site A\r\n"
                      "Date: 26 Dec 2026 18:00:00 GMT (UTC)\r\n\r\nbody\r\n")
        << "Subject: pic\r\nContent-Type: multipart/mixed;\r\n\tboundary=\"=_b1\"\r\n"
           "Content-Transfer-Encoding: 7bit\r\nOrganization: Site A\r\n"
           "Date: 26 Dec 2026 18:00:00 GMT (UTC)\r\n"
        << "body\r\n"
        << "multipart/mixed;\tboundary=\"=_b1\""
        << "2026-12-26T18:00:00Z";
    // Each byte from 0x80 to 0xFF becomes the character with the same number, so the body can be
    // turned back into the original bytes. Reading it as UTF-8 would lose them. The unreadable
    // date in this row gives an empty time, not an error.
    QByteArray high;
    for (int b = 0x80; b <= 0xff; ++b)
        high += char(b);
    QString highText;
    for (int b = 0x80; b <= 0xff; ++b)
        highText += QChar(b);
    QTest::newRow("bytes 0x80 to 0xFF")
        << QByteArray("Subject: bytes\r\nDate: not a date\r\n\r\n" + high + "\r\nend\r\n")
        << "Subject: bytes\r\nDate: not a date\r\n"
        << highText + "\r\nend\r\n"
        << ""
        << "";
}

void tst_NewsControl::article() {
    QFETCH(QByteArray, article);
    QFETCH(QString, header);
    QFETCH(QString, body);
    QFETCH(QString, contentType);
    QFETCH(QString, time);
    server->addArticle("alt.binaries.test", 42, article);
    NewsControl c;
    Recorder r(&c);
    QVERIFY(connectControl(c, r));
    QVERIFY(selectGroup(c, r));
    c.RetrieveArticle("42");
    QVERIFY(r.waitFor("ArticleRetrieved"));
    QCOMPARE(c.HeaderText(), header);
    QCOMPARE(c.BodyText(), body);
    QCOMPARE(c.ContentType(), contentType);
    QCOMPARE(c.ArticleTime(), time);
    // Body lines only, without header lines or the blank line: 4 for the dot-stuffed article.
    QCOMPARE(r.lines, int(body.count("\r\n")));
    // Only the folded-header article has a content type, and it is also the one that carries these
    // two headers.
    if (!contentType.isEmpty()) {
        QCOMPARE(c.ContentTransferEncoding(), QStringLiteral("7bit"));
        QCOMPARE(c.Organization(), QStringLiteral("Site A"));
    }
}

void tst_NewsControl::failedFetchLeavesNoOldArticle() {
    server->addArticle("alt.binaries.test", 1,
                       "Subject: one\r\nContent-Type: text/plain\r\n\r\nfirst\r\n");
    NewsControl c;
    Recorder r(&c);
    QVERIFY(connectControl(c, r));
    QVERIFY(selectGroup(c, r));
    c.RetrieveArticle("1");
    QVERIFY(r.waitFor("ArticleRetrieved"));
    QCOMPARE(c.BodyText(), QStringLiteral("first\r\n"));
    // Article 2 lies inside the group's bounds but was never added, so the server answers 423.
    c.RetrieveArticle("2");
    QVERIFY(r.waitFor("Error"));
    QVERIFY(r.errors.value(0).contains("423"));
    // The text of article 1 has to be gone after the failure; otherwise a caller that ignores the
    // error would show it as article 2.
    QCOMPARE(c.HeaderText(), QString());
    QCOMPARE(c.BodyText(), QString());
    QCOMPARE(c.ContentType(), QString());
    QCOMPARE(r.main(), QStringList({"Connected", "GroupSelected", "ArticleRetrieved", "Error"}));
}

void tst_NewsControl::lateAnswerIsDropped() {
    server->addArticle("alt.binaries.test", 1, "Subject: one\r\n\r\nthe first article\r\n");
    server->addArticle("alt.binaries.test", 2, "Subject: two\r\n\r\nthe second article\r\n");
    // Only the first answer to "ARTICLE 1" is held back, and the server keeps it until
    // releaseHeld().
    Behaviour hold;
    hold.delivery = Delivery::Hold;
    hold.once = true;
    server->setBehaviour("ARTICLE 1", hold);
    NewsControl c;
    Recorder r(&c);
    QVERIFY(connectControl(c, r));
    QVERIFY(selectGroup(c, r));
    c.RetrieveArticle("1");
    // MODE READER, the group selection and ARTICLE 1: the third command shows that the request is
    // really on its way before the caller gives up on it.
    QVERIFY(server->waitForCommands(3));
    // The caller gives up on article 1 (its wait timed out) and asks for article 2; then the
    // answer to 1 arrives after all.
    c.RetrieveArticle("2");
    // The server answers in order, so the held article 1 arrives first and must be read to its end
    // and thrown away; only then does the answer to article 2 begin.
    server->releaseHeld();
    QVERIFY(r.waitFor("ArticleRetrieved"));
    QCOMPARE(c.BodyText(), QStringLiteral("the second article\r\n"));
    QCOMPARE(c.HeaderText(), QStringLiteral("Subject: two\r\n"));
    // Gives a second, wrong ArticleRetrieved time to appear before the events are compared.
    Wait::Pause(50);
    QCOMPARE(r.main(), QStringList({"Connected", "GroupSelected", "ArticleRetrieved"}));
    QCOMPARE(server->commands().mid(2), QList<QByteArray>({"ARTICLE 1", "ARTICLE 2"}));
}

void tst_NewsControl::listKeepsIdsAndAddsMissingNames() {
    // A row the list also names, with a count of 5 that differs from the server's figures, so that
    // an overwritten row would show.
    const qint32 keep = insertId("INSERT INTO NewsGroups (NewsServerID, NewsGroup, TotalArticles) "
                                 "VALUES (?, 'comp.lang.c', 5)",
                                 {serverId});
    // A list line has the last article before the first. The literal is split after \xbc because
    // "b" and "e" are hex digits and would otherwise be read as part of the escape.
    server->setListLines({"alt.binaries.test 600 1 y", "COMP.LANG.C 900 100 y",
                          "de.alt.\xc3\xbc"
                          "ber 20 11 n",
                          "alt.empty 0 1 y", "Alt.Empty 3 1 y"});
    NewsControl c;
    Recorder r(&c);
    QVERIFY(connectControl(c, r));
    c.ListGroups();
    QVERIFY(r.waitFor("FinishedParsingGroups"));
    QCOMPARE(r.main(),
             QStringList({"Connected", "FinishedRetrievingGroups", "FinishedParsingGroups"}));
    // Counts the lines received, also those for groups that are already known or named twice.
    QCOMPARE(r.groups, 5);
    QCOMPARE(server->commands().last(), QByteArray("LIST"));
    QSqlQuery q(Catalogue::Db());
    QVERIFY(q.exec("SELECT NewsGroupID, NewsGroup, TotalArticles, Subscribed FROM NewsGroups "
                   "ORDER BY NewsGroupID"));
    QStringList rows;
    while (q.next()) {
        rows << q.value(1).toString() + ' ' + q.value(2).toString() + ' ' + q.value(3).toString();
        if (q.value(1).toString() == "alt.binaries.test")
            QCOMPARE(q.value(0).toInt(), groupId);
        if (q.value(1).toString() == "comp.lang.c")
            QCOMPARE(q.value(0).toInt(), keep);
    }
    // Known groups keep their row: comp.lang.c stays at 5, although 900 and 100 would give 801,
    // and the missing total of alt.binaries.test shows as two blanks. New ones get last - first +
    // 1, so 20 and 11 give 10, and 0 and 1 give 0. Of two names that differ only in letter case,
    // the first wins.
    QCOMPARE(rows, QStringList({"alt.binaries.test  0", "comp.lang.c 5 0",
                                QString::fromUtf8("de.alt.\xc3\xbc"
                                                  "ber 10 0"),
                                "alt.empty 0 0"}));
    // Again: nothing new.
    r.events.clear();
    c.ListGroups();
    QVERIFY(r.waitFor("FinishedParsingGroups"));
    // The two rows from before plus the two that the first list added.
    QCOMPARE(count("SELECT COUNT(*) FROM NewsGroups"), 4);
}

void tst_NewsControl::newGroups() {
    server->setNewGroupsLines({"alt.new.one 10 1 y", "alt.new.two 0 1 m"});
    // Already stored in capitals, so the server's "alt.new.one" must not add a second row for it.
    insertId("INSERT INTO NewNewsGroups (NewsServerID, NewsGroup, TotalArticles) VALUES (?, "
             "'ALT.NEW.ONE', 10)",
             {serverId});
    NewsControl c;
    Recorder r(&c);
    QVERIFY(connectControl(c, r));
    c.NewGroups("261226 180000");
    QVERIFY(r.waitFor("FinishedParsingGroups"));
    QCOMPARE(server->commands().last(), QByteArray("NEWGROUPS 261226 180000"));
    // New groups go into a table of their own; the main group table keeps just the row from
    // init().
    QCOMPARE(count("SELECT COUNT(*) FROM NewNewsGroups WHERE NewsServerID = ?", {serverId}), 2);
    QCOMPARE(count("SELECT TotalArticles FROM NewNewsGroups WHERE NewsGroup = 'alt.new.two'"), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM NewsGroups"), 1);
    // A date of another form is refused without a command.
    const int commands = server->commands().size();
    r.events.clear();
    c.NewGroups("2026-12-26");
    QVERIFY(r.waitFor("FinishedParsingGroups"));
    // The request still ends with FinishedParsingGroups, so a caller that waits for it does not
    // hang on a refused date.
    QCOMPARE(r.events, QStringList({"Error", "FinishedParsingGroups"}));
    QCOMPARE(server->commands().size(), commands);
}

// Whoever ends the connection, the order is the same: the error, then the finishing signal of the
// pending request if it has one, then Disconnected. Article and logon requests have no finishing
// signal of their own.
void tst_NewsControl::dropsAndAbortEndInDisconnected_data() {
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("expected");
    for (const QString how : {"server closes", "Abort", "Disconnect"}) {
        const QString h = how;
        QTest::addRow("article, %s", qPrintable(h))
            << "article" << h << QStringList({"Error", "Disconnected"});
        QTest::addRow("overview, %s", qPrintable(h))
            << "overview" << h << QStringList({"Error", "XOVERFinished", "Disconnected"});
        QTest::addRow("group list, %s", qPrintable(h))
            << "list" << h << QStringList({"Error", "FinishedParsingGroups", "Disconnected"});
        QTest::addRow("logon, %s", qPrintable(h))
            << "logon" << h << QStringList({"Error", "Disconnected"});
    }
}

void tst_NewsControl::dropsAndAbortEndInDisconnected() {
    QFETCH(QString, request);
    QFETCH(QString, how);
    QFETCH(QStringList, expected);
    for (qint64 n = 1; n <= 600; ++n)
        server->addOverview("alt.binaries.test", n, OverviewFields(n));
    server->addArticle("alt.binaries.test", 1, "Subject: one\r\n\r\nbody\r\n");
    server->requireLogon("reader", "pw");
    Behaviour b;
    // When the control is the one to hang up, the server must stay silent, so that the request is
    // still pending at that moment.
    b.delivery = how == "server closes" ? Delivery::Close : Delivery::Silent;
    for (const char* verb : {"ARTICLE", "XOVER", "LIST", "AUTHINFO"})
        server->setBehaviour(verb, b);
    NewsControl c;
    Recorder r(&c);
    QVERIFY(connectControl(c, r));
    QVERIFY(selectGroup(c, r));
    r.events.clear();
    const int before = server->commands().size();
    if (request == "article") {
        c.RetrieveArticle("1");
    } else if (request == "overview") {
        c.XOVER(0, 0);
    } else if (request == "list") {
        c.ListGroups();
    } else {
        c.setUserName("reader");
        c.setPassword("pw");
        c.Authenticate();
    }
    // The request has to have reached the server before the connection is ended; otherwise the
    // test might cut off a command that was still waiting to be sent.
    QVERIFY(server->waitForCommands(before + 1));
    if (how == "Abort") {
        c.Abort();
        QCOMPARE(r.events, expected); // before Abort returned
    } else if (how == "Disconnect") {
        c.Disconnect();
        // The list is compared without a wait: Disconnect() and Abort() must have sent all of
        // these signals by the time they return.
        QCOMPARE(r.events, expected);
    } else {
        QVERIFY(r.waitFor("Disconnected"));
    }
    // Nothing of the old connection comes later.
    Wait::Pause(100);
    QCOMPARE(r.events, expected);
    // And the control connects again.
    r.events.clear();
    server->setBehaviour("ARTICLE", Behaviour());
    // The events were cleared first, because selectGroup() would take the earlier "Error" for the
    // answer to its own request. Only ARTICLE has its normal behaviour back, which is enough for
    // the fetch that follows.
    QVERIFY(connectControl(c, r));
    QVERIFY(selectGroup(c, r));
    c.RetrieveArticle("1");
    QVERIFY(r.waitFor("ArticleRetrieved"));
}

void tst_NewsControl::disconnectInsideXoverStatus() {
    for (qint64 n = 1; n <= 600; ++n)
        server->addOverview("alt.binaries.test", n, OverviewFields(n));
    Behaviour b;
    b.delivery = Delivery::Slow;
    b.slowBytes = 3000;
    b.slowIntervalMs = 5;
    server->setBehaviour("XOVER", b);
    NewsControl c;
    Recorder r(&c);
    QVERIFY(connectControl(c, r));
    QVERIFY(selectGroup(c, r));
    int statusCalls = 0;
    QStringList seenInside;
    // This handler runs after the recorder's, which was connected first, so the list it copies
    // already holds the current status event.
    connect(&c, &NewsControl::XOVERStatus, &c, [&](int) {
        if (++statusCalls != 1)
            return;
        // As a window's handler does: events are processed, then it hangs up.
        Wait::Pause(20);
        // Hangs up while the control is still inside its own signal, so the control has to cope
        // with its connection being gone when the handler returns.
        c.Disconnect();
        seenInside = r.events;
    });
    c.XOVER(0, 0);
    QVERIFY(r.waitFor("Disconnected"));
    Wait::Pause(100);
    // More pieces arrive during the 20 ms pause, one every 5 ms, so a count of 1 shows two things:
    // no status is signalled from within a status handler, and none comes after the hang-up.
    QCOMPARE(statusCalls, 1);
    QVERIFY(seenInside.endsWith("Disconnected"));
    QCOMPARE(r.main(),
             QStringList({"Connected", "GroupSelected", "Error", "XOVERFinished", "Disconnected"}));
    const int stored = storedNumbers().size();
    // Headers that arrived before the hang-up stay in the catalogue, and the rest of the 600 are
    // not fetched.
    QVERIFY(stored > 0 && stored < 600);
}

// However the control lets go of a connection - Disconnect with the control kept or
// destroyed at once, as a window does when it closes, or the control destroyed while
// connected - the server is told QUIT, and Disconnected comes before Disconnect returns.
void tst_NewsControl::hangingUpSaysQuit_data() {
    QTest::addColumn<bool>("disconnect");
    QTest::addColumn<bool>("destroy");
    QTest::newRow("Disconnect") << true << false;
    QTest::newRow("Disconnect, control destroyed at once") << true << true;
    QTest::newRow("control destroyed while connected") << false << true;
}

void tst_NewsControl::hangingUpSaysQuit() {
    QFETCH(bool, disconnect);
    QFETCH(bool, destroy);
    // Held by pointers so that the test can choose the moment of destruction.
    auto c = std::make_unique<NewsControl>();
    auto r = std::make_unique<Recorder>(c.get());
    QVERIFY(connectControl(*c, *r));
    QVERIFY(selectGroup(*c, *r));
    QCOMPARE(server->openConnectionCount(), 1);
    if (disconnect) {
        c->Disconnect();
        // Signalled before Disconnect() returned: a window that destroys the control straight
        // afterwards has still been told.
        QCOMPARE(r->events.last(), QString("Disconnected"));
    }
    if (destroy) {
        // After this reset r is null, which the check at the end uses to tell whether there is
        // still a recorder to ask.
        r.reset();
        c.reset();
    }
    // QUIT is the third command, after MODE READER and the group selection. It must go out even if
    // the control no longer exists.
    QVERIFY(server->waitForCommands(3, kWaitMs));
    QCOMPARE(server->commands().last(), QByteArray("QUIT"));
    QVERIFY(Wait::Until([&] { return server->openConnectionCount() == 0; }, kWaitMs) ==
            Wait::Outcome::Done);
    if (r) {
        // With no request pending, hanging up is not an error, unlike in
        // dropsAndAbortEndInDisconnected().
        QCOMPARE(r->main(), QStringList({"Connected", "GroupSelected", "Disconnected"}));
    }
}

// After QUIT the connection stays open a short while for the server's 205, and no
// longer: a server that never answers is hung up on all the same.
void tst_NewsControl::quitWaitsBrieflyForTheAnswer_data() {
    QTest::addColumn<bool>("answered");
    QTest::newRow("205 comes late") << true;
    QTest::newRow("no answer") << false;
}

void tst_NewsControl::quitWaitsBrieflyForTheAnswer() {
    QFETCH(bool, answered);
    Behaviour b;
    // Hold keeps the answer back until releaseHeld(); Silent gives none, so only the control's own
    // time limit can end the connection.
    b.delivery = answered ? Delivery::Hold : Delivery::Silent;
    server->setBehaviour("QUIT", b);
    NewsControl c;
    Recorder r(&c);
    QVERIFY(connectControl(c, r));
    // A late answer is waited for long enough that a loaded machine cannot run out the
    // wait; a missing one runs it out at once.
    TimerHook::SetScale(answered ? 10 : 0.01);
    c.Disconnect();
    // The caller hears Disconnected at once, although the connection itself is still open and
    // waiting for the server's answer.
    QCOMPARE(r.events.last(), QString("Disconnected"));
    QVERIFY(server->waitForCommands(2, kWaitMs));
    QCOMPARE(server->commands().last(), QByteArray("QUIT"));
    if (answered) {
        // Long enough to notice a connection that is closed right after QUIT without waiting; with
        // the scale at 10 the time limit must not run out within it.
        Wait::Pause(200);
        QCOMPARE(server->openConnectionCount(), 1); // waiting for the answer
        server->releaseHeld();
    }
    QVERIFY(Wait::Until([&] { return server->openConnectionCount() == 0; }, kWaitMs) ==
            Wait::Outcome::Done);
    TimerHook::SetScale(1);
    QCOMPARE(r.main(), QStringList({"Connected", "Disconnected"}));
}

// A line break inside an argument would end the command early and turn the rest into a second one:
// "alt.test\rQUIT" would hang up. Requests with a finishing signal must still send it after the
// error.
void tst_NewsControl::lineBreaksInArgumentsAreRefused_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("CR in a group name") << "group"
                                        << "alt.test\rQUIT" << QStringList({"Error"});
    QTest::newRow("LF in a group name") << "group"
                                        << "alt.test\nLIST" << QStringList({"Error"});
    QTest::newRow("blank in a group name") << "group"
                                           << "alt.test LIST" << QStringList({"Error"});
    QTest::newRow("CR in a user name") << "user"
                                       << "reader\rQUIT" << QStringList({"Error"});
    // Put together from pieces because a plain literal would end at the NUL.
    QTest::newRow("NUL in a password")
        << "password" << QString("pw") + QChar(0) + "x" << QStringList({"Error"});
    QTest::newRow("LF in an article number") << "article"
                                             << "1\nQUIT" << QStringList({"Error"});
    QTest::newRow("article number with a sign") << "article"
                                                << "-1" << QStringList({"Error"});
    // NNTP's ARTICLE command also takes a message id, but RetrieveArticle() accepts article
    // numbers only.
    QTest::newRow("message id for a number") << "article"
                                             << "<1@site-a.test>" << QStringList({"Error"});
    QTest::newRow("CR in a date") << "date"
                                  << "261226\r180000"
                                  << QStringList({"Error", "FinishedParsingGroups"});
    QTest::newRow("negative range") << "range"
                                    << "-5" << QStringList({"Error", "XOVERFinished"});
}

void tst_NewsControl::lineBreaksInArgumentsAreRefused() {
    QFETCH(QString, what);
    QFETCH(QString, value);
    QFETCH(QStringList, expected);
    NewsControl c;
    Recorder r(&c);
    QVERIFY(connectControl(c, r));
    QVERIFY(selectGroup(c, r));
    r.events.clear();
    const int before = server->commands().size();
    if (what == "group") {
        c.setGroup(value);
    } else if (what == "user" || what == "password") {
        // Only the value under test is bad; the other one is valid, so the refusal can be due to
        // nothing else.
        c.setUserName(what == "user" ? value : "reader");
        c.setPassword(what == "password" ? value : "pw");
        c.Authenticate();
    } else if (what == "article") {
        c.RetrieveArticle(value);
    } else if (what == "date") {
        c.NewGroups(value);
    } else {
        c.XOVER(value.toInt(), 0);
    }
    // Waits for the last expected event; the pause after it leaves time for any surplus one to
    // show up in the comparison.
    QVERIFY(r.waitFor(expected.last()));
    Wait::Pause(50);
    QCOMPARE(r.events, expected);
    // Nothing at all was sent. For the bad password this means that the user name did not go out
    // either, so both are checked before the logon starts.
    QCOMPARE(server->commands().size(), before);
    for (const QString& e : std::as_const(r.errors))
        QVERIFY2(!e.contains("pw"), qPrintable(e));
}

// Runs the tests with an event loop but without a GUI. The moc output is included below because
// the class with Q_OBJECT is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(tst_NewsControl)
#include "tst_newscontrol.moc"
