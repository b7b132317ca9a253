/*
 * Drives news retrieval runs against a loopback NNTP server that is told to misbehave, then checks
 * what reached the catalogue, the folders, the notes and the status. A run test builds a
 * NewsRunFixture, adds a group and its posts, sets the bad answers, selects the group and starts
 * the run, in that order, because the run works from what is set up beforehand. Results are read
 * back from the database and the disk rather than from the run's own objects. Two tests do without
 * a server and call one step of the pipeline directly. Fixtures are local to a test function, so a
 * data row starts from a fresh one.
 */
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "NewsRunFixture.h"
#include "ScriptedDialogs.h"

using Behaviour = LoopbackNntpServer::Behaviour;
using Delivery = LoopbackNntpServer::Delivery;

// News runs against posts and servers that real news throws at a reader:
// text that looks encoded, posts with parts that do not come, servers that
// refuse, drop, drip or never end.
class tst_NewsHostile : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once per row
    // added there, so the two must be renamed together.
    void textStaysText_data();
    void textStaysText();
    void postKeptWholeOrNotAtAll_data();
    void postKeptWholeOrNotAtAll();
    void totalsCountOnlyWhatIsKept();
    void failuresAreReported_data();
    void failuresAreReported();
    void waitsEndByThemselves_data();
    void waitsEndByThemselves();
    void refusingServerGivesTheGroupUp();
    void articlesReadAsWritten_data();
    void articlesReadAsWritten();
    void sameNamedAttachmentsAreNeverLost();
    void postEncodedAsItsFirstPartSays();
    void keepOrDropStep_data();
    void keepOrDropStep();
};

namespace {

// The expected status of the "refused overview" row spells this name out, so a change here has to
// be made there too.
const QByteArray kGroup = "alt.binaries.hostile";

// The one article of the group, as the catalogue and the folders have it after a run.
struct Kept {
    // The columns are joined by a bar, so a row without an attachment ends in one.
    QStringList rows;        // "ArticleFileName|AttachmentFileName" of each Articles row
    QByteArray articleText;  // the first row's article file
    QStringList attachments; // names in Usenet/Attachments
    // The flags of the group's headers joined by commas in article order: "1" for a single post,
    // "0,0,0" for three unread parts.
    QString read;            // Read of its header
};

// Collects the outcome from two independent places: the Articles and GroupHeaders tables, and the
// folder itself. A file left behind without a row therefore shows up in attachments although rows
// is empty.
Kept keptOf(NewsRunFixture& f, qint32 group) {
    Kept k;
    k.rows = f.column("SELECT ArticleFileName, AttachmentFileName FROM Articles WHERE "
                      "NewsGroupID = ? ORDER BY \"Index\"",
                      {group});
    // With no row the value is invalid and turns into an empty string, which the next statement
    // takes as "no article file" instead of trying to read one.
    const QString file =
        f.value("SELECT ArticleFileName FROM Articles WHERE NewsGroupID = ? ORDER BY \"Index\"",
                {group})
            .toString();
    k.articleText = file.isEmpty() ? QByteArray() : NewsRunFixture::readAll(file);
    // Sorted by name, so that comparing with a fixed list does not depend on the order the file
    // system gives.
    k.attachments = QDir(f.attachments()).entryList(QDir::Files, QDir::Name);
    k.read = f.column("SELECT Read FROM GroupHeaders WHERE NewsGroupID = ? ORDER BY ArticleNumber",
                      {group})
                 .join(QLatin1Char(','));
    return k;
}

} // namespace

// Rows whose body holds "begin" in ordinary prose, in a quotation, before a real block and in a
// damaged block. Where body and text are the same variable, nothing may be taken out of the post.
void tst_NewsHostile::textStaysText_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("text");       // the article text kept
    QTest::addColumn<QString>("attachment");    // "" when none
    QTest::addColumn<QString>("note");          // in the run notes; "" when none is wanted
    const QByteArray pic = Payload(900, 7);
    const QByteArray uu = UUEncode(pic, "pic.jpg");
    // In these lines the word, in differing letter case, is followed by a number as in a uuencode
    // header, but no encoded data comes after it.
    for (const char* line : {"We begin 10 minutes late today.", "Beginning 2026 we will meet weekly",
                             "Let us BEGIN 1 2 3 go"}) {
        const QByteArray body = QByteArray(line) + "\r\nSee you.\r\n";
        // The line is passed as an argument and not as the format, so a percent sign in a line
        // added later does no harm.
        QTest::addRow("%s", line) << body << body << QString() << QString();
    }
    // The "> " in front of the lines means that none of them begins with "begin", so the block
    // belongs to the quotation.
    const QByteArray quoted = "You wrote:\r\n> begin 644 pic.jpg\r\n> M86)C\r\n> `\r\n> end\r\n"
                              "Nice picture!\r\n";
    QTest::newRow("quoted uuencode") << quoted << quoted << QString() << QString();
    // Both the sentence and the real header have the shape of "begin", number, words. The
    // attachment must take its name from the second, and the sentence must survive in the text.
    QTest::newRow("sentence before a real block")
        << "We begin 5 days of testing tomorrow\r\n" + uu
        << QByteArray("We begin 5 days of testing tomorrow\r\n") << "pic.jpg" << QString();
    QTest::newRow("text after the end line")
        << "Before the picture\r\n" + uu + "After the picture\r\n"
        << QByteArray("Before the picture\r\nAfter the picture\r\n") << "pic.jpg" << QString();
    // The first character of a uuencoded line gives its length: '#' is 35, less 32 makes 3 bytes,
    // which need 4 characters. Here 60 follow, so the line contradicts itself; the block stays in
    // the text and the note names bad.jpg.
    const QByteArray bad = "Look:\r\nbegin 644 bad.jpg\r\n#" + QByteArray(60, 'A') + "\r\n#" +
                           QByteArray(60, 'B') + "\r\n`\r\nend\r\n";
    QTest::newRow("every line of a bad length") << bad << bad << QString() << "bad.jpg";
}

// A text is stored whole unless a real uuencoded block was decoded out of
// it; nobody is asked anything, and the header is read either way.
void tst_NewsHostile::textStaysText() {
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, text);
    QFETCH(QString, attachment);
    QFETCH(QString, note);
    NewsRunFixture f;
    QVERIFY(f.ok);
    const qint32 g = f.addGroup(*f.a, f.siteA, kGroup);
    f.post(*f.a, kGroup, 1, "Meeting times", body);
    f.selectGroup("news.site-a.test", QString::fromLatin1(kGroup));
    // Only pictures are wanted: an attachment given a wrong name would be thrown away.
    f.project.FileTypes = QStringList{QStringLiteral("jpg")};
    {
        // In place before the run starts, so that a message box would be recorded in messages()
        // and fail the check below.
        ScriptedDialogs dialogs;
        QVERIFY(f.run());
        QVERIFY2(dialogs.messages().isEmpty(), qPrintable(dialogs.messages().join("; ")));
    }
    QCOMPARE(f.lastStatus, QStringLiteral("Completed successfully"));
    const Kept k = keptOf(f, g);
    QCOMPARE(k.rows.size(), 1);
    QCOMPARE(k.articleText, text);
    // Text that merely looked encoded must not leave the header unread, or a later run would take
    // the post up again.
    QCOMPARE(k.read, QStringLiteral("1"));
    if (attachment.isEmpty()) {
        QVERIFY2(k.attachments.isEmpty(), qPrintable(k.attachments.join(", ")));
        QVERIFY(k.rows.first().endsWith(QLatin1Char('|')));
    } else {
        QCOMPARE(k.attachments, QStringList{attachment});
        // The payload is made again from the same arguments as pic in the data function; change
        // both together.
        QCOMPARE(NewsRunFixture::readAll(f.attachments() + "/" + attachment), Payload(900, 7));
    }
    // Notes are checked just for rows that ask for one; an unexpected note in another row does not
    // fail the test.
    if (!note.isEmpty()) {
        QVERIFY2(f.lastNotes.join("\n").contains(note), qPrintable(f.lastNotes.join("\n")));
    }
}

// The modes differ in what the client sees: a proper refusal on a working connection, a connection
// lost after some of the part has arrived, or one lost with nothing delivered.
void tst_NewsHostile::postKeptWholeOrNotAtAll_data() {
    QTest::addColumn<int>("mode"); // how part 2 fails
    QTest::newRow("expired part (430)") << 0;
    QTest::newRow("connection dropped inside the part") << 1;
    QTest::newRow("connection reset at the part") << 2;
}

// A part of a post that does not come leaves no file, no row and its
// headers unread, and the notes name the post and the part; the next run,
// with every part there, keeps the post byte for byte.
void tst_NewsHostile::postKeptWholeOrNotAtAll() {
    QFETCH(int, mode);
    NewsRunFixture f;
    QVERIFY(f.ok);
    const qint32 g = f.addGroup(*f.a, f.siteA, kGroup);
    const QByteArray zip = Payload(12000, 11);
    const QByteArray uu = UUEncode(zip, "Archive.zip");
    // Looks for the first line end at or after a third of the text and steps over its two
    // characters, so a part holds whole lines. If the third fell at 4000 and the line ended at
    // 4030, the cut would be at 4032. The "begin" line is then in part 1 and the "end" line in
    // part 3.
    const qsizetype cut1 = uu.indexOf("\r\n", uu.size() / 3) + 2;
    const qsizetype cut2 = uu.indexOf("\r\n", 2 * uu.size() / 3) + 2;
    f.post(*f.a, kGroup, 1, "Archive.zip (1/3)", uu.left(cut1));
    f.post(*f.a, kGroup, 2, "Archive.zip (2/3)", uu.mid(cut1, cut2 - cut1));
    f.post(*f.a, kGroup, 3, "Archive.zip (3/3)", uu.mid(cut2));
    Behaviour b;
    // The failure is used up by the first request for the part. The second run below relies on
    // this, as the behaviour is not reset before it.
    b.once = true;
    if (mode == 0) {
        b.raw = "430 no such article\r\n";
    } else {
        b.delivery = mode == 1 ? Delivery::CloseMidway : Delivery::Close;
    }
    // The key names the command with its number, so parts 1 and 3 arrive normally and the run
    // holds good data that it has to throw away.
    f.a->setBehaviour("ARTICLE 2", b);
    f.selectGroup("news.site-a.test", QString::fromLatin1(kGroup));
    {
        ScriptedDialogs dialogs;
        QVERIFY(f.run());
        QVERIFY2(dialogs.messages().isEmpty(), qPrintable(dialogs.messages().join("; ")));
    }
    Kept k = keptOf(f, g);
    QVERIFY(k.rows.isEmpty());
    QVERIFY2(k.attachments.isEmpty(), qPrintable(k.attachments.join(", ")));
    // entryList does not go into subfolders: this looks at the Usenet folder itself, while
    // k.attachments covers the one below it.
    QCOMPARE(QDir(f.profile->dataFolder() + "/Usenet").entryList(QDir::Files), QStringList());
    // The headers are stored but unread for the two good parts as well. If those were marked read,
    // the next run could not put the post together.
    QCOMPARE(k.read, QStringLiteral("0,0,0"));
    const QString notes = f.lastNotes.join("\n");
    QVERIFY2(notes.contains("Archive.zip") && notes.contains("part 2 of 3"), qPrintable(notes));
    QCOMPARE(f.value("SELECT NewsNumberFilesRetrieved FROM Projects WHERE ProjectID = ?",
                     {f.projectId})
                 .toInt(),
             0);

    // The second run works on the same catalogue, with the headers already stored and unread, and
    // now gets part 2 from the server.
    f.selectGroup("news.site-a.test", QString::fromLatin1(kGroup));
    {
        ScriptedDialogs dialogs;
        QVERIFY(f.run());
    }
    k = keptOf(f, g);
    QCOMPARE(k.rows.size(), 1);
    QCOMPARE(k.attachments, QStringList{"Archive.zip"});
    // Comparing the bytes, and not just the name, would show a part missing, doubled or joined in
    // the wrong order.
    QCOMPARE(NewsRunFixture::readAll(f.attachments() + "/Archive.zip"), zip);
    QCOMPARE(k.read, QStringLiteral("1,1,1"));
}

// The run's totals count the attachments kept, not those the file filters
// threw away after decoding.
void tst_NewsHostile::totalsCountOnlyWhatIsKept() {
    NewsRunFixture f;
    QVERIFY(f.ok);
    const qint32 g = f.addGroup(*f.a, f.siteA, kGroup);
    f.post(*f.a, kGroup, 1, "A picture", "Look\r\n" + UUEncode(Payload(500, 1), "a.jpg"));
    f.post(*f.a, kGroup, 2, "An animation", "Look\r\n" + UUEncode(Payload(700, 2), "b.gif"));
    f.selectGroup("news.site-a.test", QString::fromLatin1(kGroup));
    f.project.FileTypes = QStringList{QStringLiteral("jpg")};
    ScriptedDialogs dialogs;
    QVERIFY(f.run());
    QCOMPARE(keptOf(f, g).attachments, QStringList{"a.jpg"});
    // The 500 is the decoded size of a.jpg. Counting the dropped b.gif too would give 2 files and
    // 1200 bytes, and counting the encoded text would give more than 500.
    QCOMPARE(f.column("SELECT NewsNumberFilesRetrieved, NewsNumberBytesRetrieved FROM Projects "
                      "WHERE ProjectID = ?",
                      {f.projectId}),
             QStringList{"1|500"});
}

// One row for each stage at which a server can let the run down: connecting, opening the group,
// the overview, the articles. The last row has no server fault at all, just a damaged post.
void tst_NewsHostile::failuresAreReported_data() {
    QTest::addColumn<QByteArray>("key");     // the command answered badly
    QTest::addColumn<int>("delivery");       // how (Normal: the raw answer)
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("status");     // the Status begins with it
    QTest::addColumn<QString>("noted");      // a note holds it
    // The delivery travels through the table as an int and is cast back in the test.
    const int normal = int(Delivery::Normal), close = int(Delivery::Close);
    QTest::newRow("refused overview") << QByteArray("XOVER") << normal
                                      << QByteArray("503 overview not available\r\n")
                                      << "Not completed: alt.binaries.hostile: " << "503";
    QTest::newRow("every article refused")
        << QByteArray("ARTICLE") << normal << QByteArray("502 access denied\r\n")
        << "Not completed: The article 1 could not be fetched: 502" << "502";
    // The raw answer is left empty here because the connection is closed instead of answered.
    QTest::newRow("every article reset")
        << QByteArray("ARTICLE") << close << QByteArray() << "Not completed: " << "closed";
    QTest::newRow("reset everywhere") << QByteArray("MODE") << close << QByteArray()
                                      << "Not completed: Could not connect to host." << "";
    QTest::newRow("group not carried") << QByteArray("GROUP") << normal
                                       << QByteArray("411 no such newsgroup\r\n")
                                       << "Not completed: Could not open the group."
                                       << "Could not open the group.";
    // No key, so the server behaves. A block that breaks off is a matter for the notes and does
    // not turn the run into a failed one.
    QTest::newRow("cut uuencoded block")
        << QByteArray() << normal << QByteArray() << "Completed successfully" << "Decoder error: 5";
}

// A scheduled run against a server that refuses or resets ends by itself,
// shows nobody a box, and its Status says what went wrong.
void tst_NewsHostile::failuresAreReported() {
    QFETCH(QByteArray, key);
    QFETCH(int, delivery);
    QFETCH(QByteArray, raw);
    QFETCH(QString, status);
    QFETCH(QString, noted);
    NewsRunFixture f;
    QVERIFY(f.ok);
    const qint32 g = f.addGroup(*f.a, f.siteA, kGroup);
    for (int n = 1; n <= 3; ++n) {
        f.post(*f.a, kGroup, n, "Text " + QByteArray::number(n), "Body\r\n");
    }
    // Cuts the block just before its terminating "`" line, so the data lines are complete but
    // nothing closes them. The post is put on the server for each row, although just the last row
    // looks for its note.
    QByteArray cut = UUEncode(Payload(90, 9), "cut.bin");
    cut.truncate(cut.indexOf("`\r\nend"));
    f.post(*f.a, kGroup, 4, "Cut short", "Text\r\n" + cut);
    // Without a key the server keeps its normal answers.
    if (!key.isEmpty()) {
        Behaviour b;
        b.delivery = Delivery(delivery);
        b.raw = raw;
        f.a->setBehaviour(key, b);
    }
    f.selectGroup("news.site-a.test", QString::fromLatin1(kGroup));
    {
        ScriptedDialogs dialogs;
        // The callback receives the run object, which is how the test marks the run as unattended,
        // the scheduled case.
        QVERIFY(f.run([](NewsRetrievalRun& run) { run.Unattended = true; }));
        QVERIFY2(dialogs.messages().isEmpty(), qPrintable(dialogs.messages().join("; ")));
    }
    QVERIFY2(f.lastStatus.startsWith(status), qPrintable(f.lastStatus));
    QVERIFY2(f.lastNotes.join("\n").contains(noted), qPrintable(f.lastNotes.join("\n")));
    // The row with the cut block ends as completed and is left out, since a completed run may well
    // have stored articles.
    if (!status.startsWith("Completed")) {
        QCOMPARE(f.value("SELECT COUNT(*) FROM Articles WHERE NewsGroupID = ?", {g}).toInt(), 0);
    }
}

// Three ways of not finishing, each stopped by a different limit, which is why each row expects a
// wording of its own.
void tst_NewsHostile::waitsEndByThemselves_data() {
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<int>("delivery");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("noted");
    QTest::newRow("endless article") << QByteArray("ARTICLE 1") << int(Delivery::Endless)
                                     << "Not completed: The article 1 is larger than"
                                     << "abandoned";
    QTest::newRow("dripping article") << QByteArray("ARTICLE 1") << int(Delivery::Slow)
                                      << "Not completed: The article 1 did not come in time."
                                      << "did not come in time";
    QTest::newRow("overview without its closing dot")
        << QByteArray("XOVER") << int(Delivery::NoFinalDot)
        << "Not completed: Timed out while retrieving XOVER data."
        << "Timed out while retrieving XOVER data.";
}

// An article without end, one that drips and an overview that never ends
// each end their wait (size cap, low-speed rule, inactivity time-out), and
// nothing of them is kept.
void tst_NewsHostile::waitsEndByThemselves() {
    QFETCH(QByteArray, key);
    QFETCH(int, delivery);
    QFETCH(QString, status);
    QFETCH(QString, noted);
    NewsRunFixture f;
    QVERIFY(f.ok);
    const qint32 g = f.addGroup(*f.a, f.siteA, kGroup);
    // The line is 25 bytes long, so the body has 10,000. At the 20 bytes a second set below it
    // would need 500 seconds, so the dripping row cannot pass by simply finishing, and it stays
    // far below the 200 KB limit that the endless row runs into.
    f.post(*f.a, kGroup, 1, "Long story", QByteArray("A line of a long story.\r\n").repeated(400));
    Behaviour b;
    b.delivery = Delivery(delivery);
    b.slowBytes = 1;
    b.slowIntervalMs = 50; // 20 bytes a second: alive, never finished in time
    f.a->setBehaviour(key, b);
    f.selectGroup("news.site-a.test", QString::fromLatin1(kGroup));
    // An article over 200 KB is given up (the overview says it is small).
    f.project.Limit_MaxFileSize = 200;
    {
        ScriptedDialogs dialogs;
        QVERIFY(f.run([](NewsRetrievalRun& run) { run.Unattended = true; }));
        QVERIFY2(dialogs.messages().isEmpty(), qPrintable(dialogs.messages().join("; ")));
    }
    QVERIFY2(f.lastStatus.startsWith(status), qPrintable(f.lastStatus));
    QVERIFY2(f.lastNotes.join("\n").contains(noted), qPrintable(f.lastNotes.join("\n")));
    QCOMPARE(f.value("SELECT COUNT(*) FROM Articles WHERE NewsGroupID = ?", {g}).toInt(), 0);
    // What had arrived before the wait was ended must not remain as a partial file.
    QCOMPARE(QDir(f.profile->dataFolder() + "/Usenet").entryList(QDir::Files), QStringList());
    // On a string list, contains compares whole entries. The check is worded as "no 1" because the
    // overview row may have stored no header at all, and an empty list passes.
    QVERIFY(!f.column("SELECT Read FROM GroupHeaders WHERE NewsGroupID = ?", {g}).contains("1"));
}

// A server that lists headers and refuses every article costs a hundred
// requests, not one per header; the run goes on with the next group.
void tst_NewsHostile::refusingServerGivesTheGroupUp() {
    NewsRunFixture f;
    QVERIFY(f.ok);
    f.addGroup(*f.a, f.siteA, kGroup);
    // More articles than the hundred refusals the run puts up with, so that giving up and trying
    // them all yield different counts.
    for (int n = 1; n <= 250; ++n) {
        f.post(*f.a, kGroup, n, "Text " + QByteArray::number(n), "Body\r\n");
    }
    const qint32 other = f.addGroup(*f.a, f.siteA, "alt.texts");
    // Numbered 900 to lie outside the 1 to 250 that are refused below.
    f.post(*f.a, "alt.texts", 900, "Fine", "Fine\r\n");
    Behaviour refused;
    refused.raw = "502 access denied\r\n";
    // The refusals are set number by number. The bare key "ARTICLE" would refuse the article of
    // the second group as well, and the test could not show that the run goes on.
    for (int n = 1; n <= 250; ++n) {
        f.a->setBehaviour("ARTICLE " + QByteArray::number(n), refused);
    }
    f.selectGroup("news.site-a.test", QString::fromLatin1(kGroup));
    f.selectGroup("news.site-a.test", "alt.texts");
    ScriptedDialogs dialogs;
    QVERIFY(f.run([](NewsRetrievalRun& run) { run.Unattended = true; }));
    // 100 refused requests in the first group and one for article 900 in the second. Without the
    // limit it would be 251.
    QCOMPARE(NewsRunFixture::commands(*f.a, "ARTICLE").size(), 101);
    QVERIFY2(f.lastNotes.join("\n").contains("given up"), qPrintable(f.lastNotes.join("\n")));
    QCOMPARE(f.value("SELECT COUNT(*) FROM Articles WHERE NewsGroupID = ?", {other}).toInt(), 1);
    // Unlike a run in which no article could be fetched, one that gives up a group but gets
    // through the next still counts as completed; the notes tell of the group given up.
    QCOMPARE(f.lastStatus, QStringLiteral("Completed successfully"));
}

void tst_NewsHostile::articlesReadAsWritten_data() {
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("text");       // the article file
    QTest::addColumn<QString>("attachment");    // "" when none
    const QByteArray gif = Payload(600, 5);
    // The multipart rows expect a line end before the text, which the plain articles further down
    // do not have.
    QTest::newRow("lower-case MIME header names")
        << QByteArray("mime-version: 1.0\r\ncontent-type: multipart/mixed; boundary=\"=_b\"\r\n")
        << "--=_b\r\ncontent-type: text/plain\r\n\r\nSee it.\r\n--=_b\r\ncontent-type: image/gif; "
           "name=\"a.gif\"\r\ncontent-transfer-encoding: base64\r\n\r\n" +
               Base64Lines(gif) + "--=_b--\r\n"
        << QByteArray("\r\nSee it.\r\n") << "a.gif";
    // FC and DF are ü and ß in Latin-1 and become C3 BC and C3 9F in the UTF-8 article file. The
    // "=" at the end of a line is a soft break, so "lo" and "ng" join to "long". The expected
    // literal is split before the "e" because the hex escape would otherwise take it in as another
    // digit.
    QTest::newRow("quoted-printable Latin-1 text part")
        << QByteArray("MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"=_b\"\r\n")
        << QByteArray("--=_b\r\nContent-Type: text/plain; charset=iso-8859-1\r\n"
                      "Content-Transfer-Encoding: quoted-printable\r\n\r\nGr=FC=DFe, a lo=\r\nng "
                      "line\r\n--=_b--\r\n")
        << QByteArray("\r\nGr\xc3\xbc\xc3\x9f" "e, a long line\r\n") << "";
    // C3 A9 is a valid UTF-8 sequence for é, so the bytes are kept as they are.
    QTest::newRow("quoted-printable article, no charset, UTF-8")
        << QByteArray("Content-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n")
        << QByteArray("=C3=A9t=C3=A9\r\n") << QByteArray("\xc3\xa9t\xc3\xa9\r\n") << "";
    // E9 would open a three-byte UTF-8 sequence, but a "t" follows, so the text cannot be UTF-8.
    // It is read as Latin-1 instead and gives the same é, hence the same result as the row above.
    QTest::newRow("quoted-printable article, no charset, not UTF-8")
        << QByteArray("Content-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n")
        << QByteArray("=E9t=E9\r\n") << QByteArray("\xc3\xa9t\xc3\xa9\r\n") << "";
    // The name stands in the "begin" line as raw UTF-8 bytes; read as Latin-1, its ü and ß would
    // turn into two characters each.
    QTest::newRow("UTF-8 attachment name")
        << QByteArray() << "Here\r\n" + UUEncode(gif, "Gr\xc3\xbc\xc3\x9f" "e.gif")
        << QByteArray("Here\r\n") << QStringLiteral("Grüße.gif");
}

// Header names in any letter case, text parts decoded by their transfer
// encoding and charset, attachment names read as UTF-8.
void tst_NewsHostile::articlesReadAsWritten() {
    QFETCH(QByteArray, headers);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, text);
    QFETCH(QString, attachment);
    NewsRunFixture f;
    QVERIFY(f.ok);
    const qint32 g = f.addGroup(*f.a, f.siteA, kGroup);
    f.post(*f.a, kGroup, 1, "An article", body, headers);
    f.selectGroup("news.site-a.test", QString::fromLatin1(kGroup));
    ScriptedDialogs dialogs;
    QVERIFY(f.run());
    const Kept k = keptOf(f, g);
    QCOMPARE(k.rows.size(), 1);
    QCOMPARE(k.articleText, text);
    if (attachment.isEmpty()) {
        QVERIFY(k.attachments.isEmpty());
    } else {
        QCOMPARE(k.attachments, QStringList{attachment});
        // Must match the arguments of gif in the data function, which the rows with an attachment
        // share.
        QCOMPARE(NewsRunFixture::readAll(f.attachments() + "/" + attachment), Payload(600, 5));
    }
}

// Ten thousand attachments of one name each get a name of their own; none
// replaces another and none is given up.
void tst_NewsHostile::sameNamedAttachmentsAreNeverLost() {
    // No server or run is needed: a profile with a fresh catalogue gives CreateAttachmentFile its
    // folder.
    TempProfile profile;
    QVERIFY(profile.openFreshCatalogue());
    QSet<QString> names;
    // Goes past 9999, where numbering held to four digits would run out of names.
    for (int i = 0; i < 10050; ++i) {
        const QString path = UseNetModule::ArticlePipeline::CreateAttachmentFile("same.jpg");
        QVERIFY2(!path.isEmpty(), qPrintable(QString::number(i)));
        names.insert(path);
    }
    // A set drops duplicates, so the full count proves that no path was handed out twice.
    QCOMPARE(names.size(), 10050);
    // A name taken by a file from elsewhere is passed over.
    QFile other(profile.dataFolder() + "/Usenet/Attachments/x (2).jpg");
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("kept");
    other.close();
    // The first call takes x.jpg itself and "x (2).jpg" is the file planted above, so the next
    // call has to arrive at "x (3).jpg".
    QVERIFY(!UseNetModule::ArticlePipeline::CreateAttachmentFile("x.jpg").isEmpty());
    QCOMPARE(UseNetModule::ArticlePipeline::CreateAttachmentFile("x.jpg"),
             profile.dataFolder() + "/Usenet/Attachments/x (3).jpg");
    // Shows that the planted file was not opened for writing and emptied along the way.
    QCOMPARE(NewsRunFixture::readAll(other.fileName()), QByteArray("kept"));
    // This test opened the catalogue itself, so it closes it while the profile's folder still
    // exists.
    Catalogue::Close();
}

// A post whose whole body is base64 carries its encoding on its first part;
// its last part says nothing about it.
void tst_NewsHostile::postEncodedAsItsFirstPartSays() {
    NewsRunFixture f;
    QVERIFY(f.ok);
    const qint32 g = f.addGroup(*f.a, f.siteA, kGroup);
    const QByteArray gif = Payload(3000, 8);
    const QByteArray b64 = Base64Lines(gif);
    // Cuts after a complete line past the middle, so neither part begins inside a base64 line.
    const qsizetype cut = b64.indexOf("\r\n", b64.size() / 2) + 2;
    f.post(*f.a, kGroup, 1, "w.gif (1/2)", b64.left(cut),
           "Content-Type: image/gif; name=\"w.gif\"\r\nContent-Transfer-Encoding: base64\r\n");
    // Posted without headers of its own: the decoder has to carry the encoding over from part 1,
    // or this half would pass for plain text.
    f.post(*f.a, kGroup, 2, "w.gif (2/2)", b64.mid(cut));
    f.selectGroup("news.site-a.test", QString::fromLatin1(kGroup));
    ScriptedDialogs dialogs;
    QVERIFY(f.run());
    QCOMPARE(keptOf(f, g).attachments, QStringList{"w.gif"});
    QCOMPARE(NewsRunFixture::readAll(f.attachments() + "/w.gif"), gif);
}

// Two results are told apart: articleKept says whether the article's file survives, keep whether
// the step wants the post stored at all.
void tst_NewsHostile::keepOrDropStep_data() {
    QTest::addColumn<QStringList>("fileTypes");
    QTest::addColumn<int>("discard"); // 0 none, 1 body, 2 attachment, 3 articles without one
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<bool>("articleKept");
    QTest::addColumn<bool>("keep");
    const QStringList both{"a.jpg", "b.gif"};
    QTest::newRow("no filter") << QStringList() << 0 << both << true << true;
    // The type is given in capitals and the file is a.jpg, so the filter must ignore letter case.
    QTest::newRow("pictures of one type") << QStringList{"JPG"} << 0 << QStringList{"a.jpg"}
                                          << true << true;
    // When the filter leaves no attachment, the post as a whole is not wanted, although this step
    // does not remove its article file.
    QTest::newRow("no type wanted") << QStringList{"zip"} << 0 << QStringList() << true << false;
    QTest::newRow("discard the body") << QStringList() << 1 << both << false << true;
    // Ends with no attachment just like the row before last, yet keep is true: here the
    // attachments were dropped by choice and the text is what is wanted.
    QTest::newRow("discard the attachments") << QStringList() << 2 << QStringList() << true
                                             << true;
    QTest::newRow("discard articles without an attachment, none left")
        << QStringList{"zip"} << 3 << QStringList() << false << false;
}

// The keep-or-drop step alone: the file filters and discard options on one
// article's files, the files dropped removed.
void tst_NewsHostile::keepOrDropStep() {
    QFETCH(QStringList, fileTypes);
    QFETCH(int, discard);
    QFETCH(QStringList, kept);
    QFETCH(bool, articleKept);
    QFETCH(bool, keep);
    QTemporaryDir dir;
    // Makes a real one-byte file and returns its full path, so the checks at the end can tell
    // whether it was deleted from the disk.
    const auto make = [&](const QString& name) {
        QFile file(dir.filePath(name));
        (void)file.open(QIODevice::WriteOnly);
        file.write("x");
        return file.fileName();
    };
    NewsRetrievalRun run;
    run.Project.FileTypes = fileTypes;
    run.Project.DiscardBody = discard == 1;
    run.Project.DiscardAttachment = discard == 2;
    run.Project.DiscardArticlesWithNoAttachment = discard == 3;
    // Stands in for what the earlier steps of a header would have filled in. KeepOrDrop reads the
    // files from t.work and leaves its answer in t.kept and t.keep.
    NewsRetrievalRun::HeaderTick t;
    t.work.ArticleFile = make("1.html");
    // Paths and names are parallel lists, so both are appended in the same turn to keep their
    // indexes matched.
    for (const QString& name : {QStringLiteral("a.jpg"), QStringLiteral("b.gif")}) {
        t.work.AttachmentFiles << make(name);
        t.work.AttachmentNames << name;
    }
    // The step hands on to the next one in each of the rows, even when nothing is kept; the
    // verdict is in t.keep, not in the return value.
    QVERIFY(run.KeepOrDrop(t) == NewsRetrievalRun::Step::Next);
    QStringList keptNames;
    for (const QString& path : std::as_const(t.kept)) {
        keptNames << QFileInfo(path).fileName();
    }
    QCOMPARE(keptNames, kept);
    // The path and the disk are checked separately: a dropped article must have its path cleared
    // too, or later code could go on using a file that is gone.
    QCOMPARE(!t.work.ArticleFile.isEmpty(), articleKept);
    QCOMPARE(QFileInfo::exists(dir.filePath("1.html")), articleKept);
    QCOMPARE(t.keep, keep);
    // Checks both directions on the disk: a kept attachment is still there and a dropped one is
    // gone.
    for (const QString& name : {QStringLiteral("a.jpg"), QStringLiteral("b.gif")}) {
        QCOMPARE(QFileInfo::exists(dir.filePath(name)), kept.contains(name));
    }
}

// Supplies main. The moc include has to follow in this file because the Q_OBJECT class is defined
// here and not in a header.
QTEST_MAIN(tst_NewsHostile)
#include "tst_newshostile.moc"
