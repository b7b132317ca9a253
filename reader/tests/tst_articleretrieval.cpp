// The news reader's retrieval against the loopback news server: the order of
// a post's parts, what a stopped post or a refused article leaves, the group
// kept while a retrieval runs, and a MIME post's base64 part.
#include <QDir>
#include <QLabel>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <memory>

#include "AppFolder.h"
#include "AppState.h"
#include "ArticleDisplay.h"
#include "ArticlePipeline.h"
#include "BrowserHost.h"
#include "Catalogue.h"
#include "CatalogueRows.h"
#include "CountingLine.h"
#include "DBCombo.h"
#include "DialOnDemand.h"
#include "LoopbackNntpServer.h"
#include "MList.h"
#include "NewsControl.h"
#include "NewsServerFixture.h"
#include "ScriptedDialogs.h"
#include "TempProfile.h"
#include "Wait.h"
#include "frmNewsReader.h"
#include "mMail.h"

using CatalogueRows::Run;

using Behaviour = LoopbackNntpServer::Behaviour;
using Delivery = LoopbackNntpServer::Delivery;

namespace {

const QString kEsc = QString(QChar(27));
// Row text colours read back through color(). Red is expected on each part of a retrieved post; a
// refused article may have neither red nor blue.
const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);

// Stands in for the browser window around the reader. Child windows are simply shown, popup menus
// are ignored, and every action lookup gives null.
class FakeHost final : public IBrowserHost {
public:
    QAction* Item(const QString&) override { return nullptr; }
    void PopupMenu(const QString&, const QString&) override {}
    void ShowChildWindow(QWidget* w) override { w->show(); }
};

// Builds a whole article with CRLF line ends. extraHeaders must be empty or end in CRLF itself,
// because the blank line that closes the header block is added straight after it.
QByteArray Article(qint64 number, const QByteArray& subject, const QByteArray& extraHeaders,
                   const QByteArray& body) {
    return "From: poster@site-a.test\r\nSubject: " + subject +
           "\r\nNewsgroups: alt.test\r\nMessage-ID: <" + QByteArray::number(number) +
           "@site-a.test>\r\nDate: Sat, 26 Dec 2026 18:00:00 +0000\r\nOrganization: Site A\r\n" +
           extraHeaders + "\r\n" + body;
}

// A file that can't be opened gives an empty array, the same as an empty file, so a comparison
// proves the file exists only when the expected bytes are not empty.
QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The fixture supplies the loopback server, the catalogue and the ids of the server and group
// rows. A test first stores articles with addArticle, then calls openGroup, selects rows and runs
// GetArticles. It then checks three places: the commands the server received, the catalogue tables
// and the files on disk.
class tst_ArticleRetrieval : public QObject, protected NewsServerFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void partOrder_data();
    void partOrder();
    void posts_data();
    void posts();
    void stoppedOrRefused_data();
    void stoppedOrRefused();
    void attachments_data();
    void attachments();
    void yEncPost_data();
    void yEncPost();

private:
    QList<QByteArray> articleCommands() const;
    // A stored header and the server's article of that number.
    void addArticle(qint64 number, const QByteArray& subject, const QByteArray& extraHeaders = {},
                    const QByteArray& body = {});
    // The reader, online, with alt.test open and its stored headers listed.
    std::unique_ptr<frmNewsReader> openGroup(bool online = true);
    void select(frmNewsReader& reader, const QList<qint64>& numbers);
    QColor color(frmNewsReader& reader, qint64 number);
    QStringList usenetFiles() const;

    // Registered by address in init and taken back in cleanup, as is the dial-up line below, so
    // both must live as long as the test object.
    FakeHost host;
    CountingLine dialUp;
    // Highest article number added in the current test; openGroup announces it as the group's last
    // article.
    qint64 lastNumber = 0;
};

// Keeps the ARTICLE commands in the order the server received them and drops the rest of the
// conversation, so a test can compare the exact fetch order.
QList<QByteArray> tst_ArticleRetrieval::articleCommands() const {
    QList<QByteArray> out;
    for (const QByteArray& c : server->commands())
        if (c.startsWith("ARTICLE"))
            out << c;
    return out;
}

// Runs before every data row, so each row starts with its own server, an empty attachments folder
// path and the article count back at zero.
void tst_ArticleRetrieval::init() {
    openServer("INSERT INTO NewsServers (NewsServer, Port, RequiresLogon) "
               "VALUES ('news.site-a.test', 119, 0)");
    QDir().mkpath(AppFolder() + "/Usenet/Attachments");
    LoadFileTypes();
    SetBrowserHost(&host);
    DialOnDemand::RegisterService(&dialUp);
    // A global setting, so it is set here rather than left to whatever value it had before.
    UseDialUp = false;
    lastNumber = 0;
}

// The globals give up their pointers to this object's members before the server is closed.
void tst_ArticleRetrieval::cleanup() {
    SetBrowserHost(nullptr);
    DialOnDemand::RegisterService(nullptr);
    closeServer();
}

// Writes both sides of one article: the header row the reader lists and the article the server
// will send. The message id is the same on both sides. An empty body becomes "body of N", so
// number 7 gets "body of 7".
void tst_ArticleRetrieval::addArticle(qint64 number, const QByteArray& subject,
                                      const QByteArray& extraHeaders, const QByteArray& body) {
    Run("INSERT INTO GroupHeaders (NewsServerID, NewsGroupID, ArticleNumber, Subject, "
        "\"From\", MessageID, Reply, Lines) VALUES (?, ?, ?, ?, 'poster@site-a.test', ?, '', 3)",
        {serverId, groupId, number, QString::fromLatin1(subject),
         QString("<%1@site-a.test>").arg(number)});
    server->addArticle("alt.test", number,
                       Article(number, subject, extraHeaders,
                               body.isEmpty() ? "body of " + QByteArray::number(number) + "\r\n"
                                              : body));
    // Numbers often arrive in falling order, as 49, 48, 47 do for a post, so the highest is kept
    // rather than the latest.
    lastNumber = qMax(lastNumber, number);
}

// Call it after all addArticle calls, since the group's range on the server is fixed here from
// lastNumber. The group is opened the way a user would: its name is put in the list and then
// double-clicked.
std::unique_ptr<frmNewsReader> tst_ArticleRetrieval::openGroup(bool online) {
    server->addGroup("alt.test", 1, lastNumber);
    auto reader = std::make_unique<frmNewsReader>();
    reader->Form_Load();
    reader->show();
    reader->Form_Activate();
    // The online state is set directly before the group is opened; no connect command is clicked.
    reader->Connection()->IsOnline = online;
    reader->list_groups->setText("alt.test");
    reader->list_groups_DblClick();
    return reader;
}

// Adds each number's row to the selection and leaves rows already selected as they are.
void tst_ArticleRetrieval::select(frmNewsReader& reader, const QList<qint64>& numbers) {
    for (qint64 n : numbers) {
        // Row 0 is a valid row, so -1 marks a number that is not listed, and the failure message
        // then names that number.
        const int row = reader.ArticleRows().value(QString::number(n), -1);
        QVERIFY2(row >= 0, qPrintable(QString::number(n)));
        reader.list_articles->setSelected(row, true);
    }
}

QColor tst_ArticleRetrieval::color(frmNewsReader& reader, qint64 number) {
    return reader.list_articles->RowForeColor(reader.ArticleRows().value(QString::number(number)));
}

QStringList tst_ArticleRetrieval::usenetFiles() const {
    return QDir(AppFolder() + "/Usenet").entryList({"*.html"}, QDir::Files);
}

// Both rows would come out differently if parts were sorted as text: "10" sorts before "9", and
// "1000" before "101". In the first, parts 10, 9 and 1 are articles 110, 109 and 101, and must
// come back as 101, 109, 110.
void tst_ArticleRetrieval::partOrder_data() {
    QTest::addColumn<QList<int>>("partNumbers");
    QTest::addColumn<QList<qint32>>("articles");
    // Article number 100 + part number; the parts as the search found them.
    QTest::newRow("9 and 10") << QList<int>{10, 9, 1} << QList<qint32>{101, 109, 110};
    QTest::newRow("101 and 1000") << QList<int>{1000, 101, 0} << QList<qint32>{100, 201, 1100};
}

// Checks the sorting step alone; no article is fetched from the server.
void tst_ArticleRetrieval::partOrder() {
    QFETCH(QList<int>, partNumbers);
    QFETCH(QList<qint32>, articles);
    UseNetModule::FoundArticleParts found;
    for (int p : partNumbers)
        found.Parts.append({qint16(p), 100 + p});
    QCOMPARE(UseNetModule::ArticlePipeline::OrderParts(found), articles);
}

// With ten parts the articles run from 49 for part 1 down to 40 for part 10, so fetching by
// article number would give exactly the reverse of the right order. The second case selects part
// 2, article 48, and expects part 0, article 50, to be fetched first.
void tst_ArticleRetrieval::posts_data() {
    QTest::addColumn<int>("count");            // parts of the post
    QTest::addColumn<bool>("partZero");        // a part 0 is on the server too
    QTest::addColumn<QList<int>>("selected");  // the parts selected
    QTest::addColumn<int>("rowPart");          // the part whose number the row carries
    // Part k has the article number 50 - k, so that part order and number
    // order differ.
    QTest::newRow("part 9 and 10 in numeric order") << 10 << false << QList<int>{10} << 10;
    QTest::newRow("part 0 first") << 3 << true << QList<int>{2} << 2;
}

// Selecting a single part must fetch the whole post, join the bodies in part order into one file
// and store one row in Articles.
void tst_ArticleRetrieval::posts() {
    QFETCH(int, count);
    QFETCH(bool, partZero);
    QFETCH(QList<int>, selected);
    QFETCH(int, rowPart);
    for (int k = partZero ? 0 : 1; k <= count; ++k)
        addArticle(50 - k, QByteArray("holiday pictures (") + QByteArray::number(k) + "/" +
                               QByteArray::number(count) + ")",
                   {}, "part " + QByteArray::number(k) + "\r\n");
    // Not part of the post and not selected, so it must still be unread at the end.
    addArticle(60, "unrelated");
    auto reader = openGroup();
    QList<qint64> numbers;
    for (int k : selected)
        numbers << 50 - k;
    select(*reader, numbers);
    reader->GetArticles();

    QList<QByteArray> expected;
    QByteArray text;
    // Builds the expected commands and the expected file text in the same pass, so both follow
    // part order. The text holds only the bodies, without any article headers.
    for (int k = partZero ? 0 : 1; k <= count; ++k) {
        expected << "ARTICLE " + QByteArray::number(50 - k);
        text += "part " + QByteArray::number(k) + "\r\n";
    }
    QCOMPARE(articleCommands(), expected);
    QCOMPARE(Run("SELECT COUNT(*) FROM Articles"), 1);
    // The stored row carries the number of the selected part, not of the first one: 40 in the
    // ten-part case, 48 in the other.
    QCOMPARE(Run("SELECT ArticleNumber FROM Articles"), 50 - rowPart);
    QSqlQuery q(Catalogue::Db());
    q.exec("SELECT ArticleFileName FROM Articles");
    QVERIFY(q.next());
    QCOMPARE(FileBytes(q.value(0).toString()), text);
    // Every part is marked as read, including those that were never selected.
    for (int k = partZero ? 0 : 1; k <= count; ++k) {
        QCOMPARE(color(*reader, 50 - k), kRed);
        QVERIFY(Run("SELECT Read <> 0 FROM GroupHeaders WHERE ArticleNumber = ?", {50 - k}) == 1);
    }
    QCOMPARE(Run("SELECT Read FROM GroupHeaders WHERE ArticleNumber = 60"), 0);
    QVERIFY(reader->RetrieveQueue().isEmpty());
}

void tst_ArticleRetrieval::stoppedOrRefused_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("stop during an article") << "stop single";
    QTest::newRow("stop during a post") << "stop post";
    QTest::newRow("article refused") << "423";
}

// Article 7 is the second thing selected in all three cases. After a refusal the run must go on
// and fetch it; after a stop it must not be asked for.
void tst_ArticleRetrieval::stoppedOrRefused() {
    QFETCH(QString, kind);
    const bool post = kind == "stop post";
    if (post) {
        for (int k = 1; k <= 3; ++k)
            addArticle(k, QByteArray("film (") + QByteArray::number(k) + "/3)");
    } else {
        addArticle(1, "single");
    }
    addArticle(7, "zzz other");
    auto reader = openGroup();
    // For a post the trouble starts at part 2, when part 1 has already arrived, so the test also
    // shows that a part fetched before the stop leaves nothing behind.
    const QByteArray held = post ? "ARTICLE 2" : "ARTICLE 1";
    if (kind == "423") {
        Behaviour refuse;
        refuse.raw = "423 No article with that number\r\n";
        server->setBehaviour(held, refuse);
    } else {
        Behaviour hold;
        hold.delivery = Delivery::Hold;
        server->setBehaviour(held, hold);
        // The reader is the context object of both the connection and the timer, so neither can
        // call into it once it is destroyed. The held command is captured by value.
        connect(server.get(), &LoopbackNntpServer::commandReceived, reader.get(),
                [&reader, held](const QByteArray& line) {
                    if (line == held) {
                        // GetArticles returns only when the run is over, so the clicks have to
                        // come from the event loop while it is still running. The delay also lets
                        // the server finish handling the command that set this off.
                        QTimer::singleShot(50, reader.get(), [&reader] {
                            // Changing group or server waits for the run to end.
                            reader->mnu_news_open_Click();
                            reader->button_stop_Click();
                        });
                    }
                });
    }
    select(*reader, post ? QList<qint64>{1, 7} : QList<qint64>{1, 7});
    reader->GetArticles();

    // The single row left after a refusal is article 7, as the next check rules out any lower
    // number.
    QCOMPARE(Run("SELECT COUNT(*) FROM Articles"), kind == "423" ? 1 : 0);
    QCOMPARE(Run("SELECT COUNT(*) FROM Articles WHERE ArticleNumber < 7"), 0);
    QCOMPARE(Run("SELECT COUNT(*) FROM GroupHeaders WHERE Read <> 0 AND ArticleNumber < 7"), 0);
    // The article files must agree with the rows: one for article 7 after a refusal, and none, not
    // even a partial one, after a stop.
    QCOMPARE(usenetFiles().size(), kind == "423" ? 1 : 0);
    // The open command was clicked in the middle of the run, yet the connection must still be on
    // the group it started with.
    QCOMPARE(reader->Connection()->NewsGroup, QString("alt.test"));
    QVERIFY(!reader->Connection()->Busy);
    if (kind == "423") {
        // Refused: not read, not queued, and the next row was fetched.
        QVERIFY(color(*reader, 1) != kRed && color(*reader, 1) != kBlue);
        QVERIFY(!reader->RetrieveQueue().contains(1));
        QVERIFY(Run("SELECT Read <> 0 FROM GroupHeaders WHERE ArticleNumber = 7") == 1);
    } else {
        QCOMPARE(Run("SELECT Read FROM GroupHeaders WHERE ArticleNumber = 7"), 0);
        QVERIFY(!articleCommands().contains("ARTICLE 7"));
        if (post) {
            // Part 3 is never requested, because the stop came while part 2 was outstanding.
            QCOMPARE(articleCommands(), (QList<QByteArray>{"ARTICLE 1", "ARTICLE 2"}));
            QVERIFY(!reader->Connection()->StopRequested);
            QVERIFY(color(*reader, 1) != kRed);
        }
    }
}

void tst_ArticleRetrieval::attachments_data() {
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("existing"); // a file already in Attachments
    QTest::addColumn<QString>("expected"); // the attachment's file name
    QTest::addColumn<QByteArray>("text");  // the article file afterwards
    // The length is given because the data contains a zero byte, at which a plain C string would
    // end. The CR, LF and 0xFF bytes would also show up any handling of the data as text.
    const QByteArray data("\x89PNG\r\n\x1a\n binary \x00\xff payload", 26);
    QTest::newRow("base64 MIME part")
        << QByteArray("MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"XYZ\"\r\n")
        << "--XYZ\r\nContent-Type: text/plain\r\n\r\nhello\r\n--XYZ\r\nContent-Type: "
           "application/octet-stream; name=\"p.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
               data.toBase64() + "\r\n--XYZ--\r\n"
        << QString() << "p.bin" << QByteArray();
}

// An empty existing or text column switches off the checks that depend on it.
void tst_ArticleRetrieval::attachments() {
    QFETCH(QByteArray, headers);
    QFETCH(QByteArray, body);
    QFETCH(QString, existing);
    QFETCH(QString, expected);
    QFETCH(QByteArray, text);
    const QString folder = AppFolder() + "/Usenet/Attachments";
    // Puts an older file in the folder first; its content is compared again at the end to show it
    // was not overwritten.
    if (!existing.isEmpty()) {
        QFile f(folder + "/" + existing);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("older file");
    }
    addArticle(5, "with attachment", headers, body);
    auto reader = openGroup();
    select(*reader, {5});
    reader->GetArticles();
    QSqlQuery q(Catalogue::Db());
    QVERIFY(q.exec("SELECT AttachmentFileName, Extension, ArticleFileName, \"Index\" FROM Articles"));
    QVERIFY(q.next());
    const QString attachment = q.value(0).toString();
    QCOMPARE(attachment, folder + "/" + expected);
    QCOMPARE(FileBytes(attachment), QByteArray("\x89PNG\r\n\x1a\n binary \x00\xff payload", 26));
    // The extension is stored without its dot.
    QCOMPARE(q.value(1).toString(), QString("bin"));
    if (!text.isEmpty())
        QCOMPARE(FileBytes(q.value(2).toString()), text);
    if (!existing.isEmpty())
        QCOMPARE(FileBytes(folder + "/" + existing), QByteArray("older file"));
    QCOMPARE(QDir(AppFolder()).entryList({"x.bin"}, QDir::Files), QStringList());
    // Shown at once, with the attachment on its button.
    QCOMPARE(reader->Display->ArticleCounter(), q.value(3).toInt());
    QCOMPARE(reader->Display->AttachmentPath(), attachment);
}

// In the bad cases the damage goes to part 2 of three, or to the only part of a single-part post.
void tst_ArticleRetrieval::yEncPost_data() {
    QTest::addColumn<bool>("badPart"); // part 2's data no longer matches its pcrc32
    QTest::addColumn<int>("parts");    // 1: a single-part post
    QTest::newRow("parts out of order") << false << 3;
    QTest::newRow("one part with a bad CRC") << true << 3;
    QTest::newRow("single part") << false << 1;
    QTest::newRow("single part with a bad CRC") << true << 1;
}

// A yEnc post of three parts whose article numbers run against part order:
// decoded byte for byte, or, when a part fails its check, nothing kept and
// every part unread.
void tst_ArticleRetrieval::yEncPost() {
    QFETCH(bool, badPart);
    QFETCH(int, parts);
    // Since 13 is odd, the pattern runs through all 256 byte values in every 256 bytes, so the
    // values yEnc has to escape are covered too.
    QByteArray data(20000, '\0');
    for (int i = 0; i < data.size(); ++i) {
        data[i] = char((i * 13 + 7) & 0xFF);
    }
    for (int k = 1; k <= parts; ++k) {
        // yEnc offsets count from 1 and include the end. The three parts cover 1 to 7000, 7001 to
        // 14000 and 14001 to 20000; qMin cuts the last one to 6000 bytes.
        const qint64 begin = (k - 1) * 7000 + 1;
        QByteArray part =
            parts == 1 ? mMail::YEncEncode(data, QStringLiteral("Photos.rar"))
                       : mMail::YEncEncode(data, QStringLiteral("Photos.rar"), k, parts, begin,
                                           qMin<qint64>(k * 7000, data.size()));
        if (badPart && k == qMin(2, parts)) {
            // Finds the end of the last header line before the data, =ypart in a multipart post
            // and =ybegin in a single one. Adding 10 skips the CRLF and eight encoded characters,
            // so the change lands in the data and the header stays readable.
            const qsizetype at =
                part.indexOf("\r\n", part.indexOf(parts == 1 ? "=ybegin" : "=ypart")) + 10;
            // Always changes the character, even if it was an 'a' already, and keeps the length,
            // so only the content is wrong.
            part[at] = part.at(at) == 'a' ? 'b' : 'a';
        }
        // Parts 1, 2 and 3 become articles 39, 38 and 37. The part number is the (k/parts) at the
        // end of the subject; the [1/1] in front is the same for all parts.
        addArticle(40 - k,
                   "[1/1] - \"Photos.rar\" yEnc (" + QByteArray::number(k) + "/" +
                       QByteArray::number(parts) + ")",
                   {}, part);
    }
    auto reader = openGroup();
    // Article 39 is part 1 whether the post has one part or three.
    select(*reader, {39});
    {
        ScriptedDialogs dialogs;
        reader->GetArticles();
    }
    const QString folder = AppFolder() + "/Usenet/Attachments";
    // One bad part discards the whole post: no row, no attachment, no article file, and even the
    // parts that arrived intact stay unread.
    if (badPart) {
        QCOMPARE(Run("SELECT COUNT(*) FROM Articles"), 0);
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList());
        QCOMPARE(usenetFiles(), QStringList());
        QCOMPARE(Run("SELECT COUNT(*) FROM GroupHeaders WHERE Read <> 0"), 0);
        return;
    }
    QCOMPARE(Run("SELECT COUNT(*) FROM Articles"), 1);
    QCOMPARE(FileBytes(folder + "/Photos.rar"), data);
    // Only part 1 was selected, but all parts count as read once the file is complete.
    QCOMPARE(Run("SELECT COUNT(*) FROM GroupHeaders WHERE Read <> 0"), parts);
}

// The class is declared in this source file, so the moc output included below is what supplies its
// meta-object code.
QTEST_MAIN(tst_ArticleRetrieval)
#include "tst_articleretrieval.moc"
