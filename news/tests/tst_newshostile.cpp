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
    void textStaysText_data();
    void textStaysText();
};

namespace {

const QByteArray kGroup = "alt.binaries.hostile";

// The one article of the group, as the catalogue and the folders have it after a run.
struct Kept {
    QStringList rows;        // "ArticleFileName|AttachmentFileName" of each Articles row
    QByteArray articleText;  // the first row's article file
    QStringList attachments; // names in Usenet/Attachments
    QString read;            // Read of its header
};

Kept keptOf(NewsRunFixture& f, qint32 group) {
    Kept k;
    k.rows = f.column("SELECT ArticleFileName, AttachmentFileName FROM Articles WHERE "
                      "NewsGroupID = ? ORDER BY \"Index\"",
                      {group});
    const QString file =
        f.value("SELECT ArticleFileName FROM Articles WHERE NewsGroupID = ? ORDER BY \"Index\"",
                {group})
            .toString();
    k.articleText = file.isEmpty() ? QByteArray() : NewsRunFixture::readAll(file);
    k.attachments = QDir(f.attachments()).entryList(QDir::Files, QDir::Name);
    k.read = f.column("SELECT Read FROM GroupHeaders WHERE NewsGroupID = ? ORDER BY ArticleNumber",
                      {group})
                 .join(QLatin1Char(','));
    return k;
}

} // namespace

void tst_NewsHostile::textStaysText_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("text");       // the article text kept
    QTest::addColumn<QString>("attachment");    // "" when none
    QTest::addColumn<QString>("note");          // in the run notes; "" when none is wanted
    const QByteArray pic = Payload(900, 7);
    const QByteArray uu = UUEncode(pic, "pic.jpg");
    for (const char* line : {"We begin 10 minutes late today.", "Beginning 2026 we will meet weekly",
                             "Let us BEGIN 1 2 3 go"}) {
        const QByteArray body = QByteArray(line) + "\r\nSee you.\r\n";
        QTest::addRow("%s", line) << body << body << QString() << QString();
    }
    const QByteArray quoted = "You wrote:\r\n> begin 644 pic.jpg\r\n> M86)C\r\n> `\r\n> end\r\n"
                              "Nice picture!\r\n";
    QTest::newRow("quoted uuencode") << quoted << quoted << QString() << QString();
    QTest::newRow("sentence before a real block")
        << "We begin 5 days of testing tomorrow\r\n" + uu
        << QByteArray("We begin 5 days of testing tomorrow\r\n") << "pic.jpg" << QString();
    QTest::newRow("text after the end line")
        << "Before the picture\r\n" + uu + "After the picture\r\n"
        << QByteArray("Before the picture\r\nAfter the picture\r\n") << "pic.jpg" << QString();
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
        ScriptedDialogs dialogs;
        QVERIFY(f.run());
        QVERIFY2(dialogs.messages().isEmpty(), qPrintable(dialogs.messages().join("; ")));
    }
    QCOMPARE(f.lastStatus, QStringLiteral("Completed successfully"));
    const Kept k = keptOf(f, g);
    QCOMPARE(k.rows.size(), 1);
    QCOMPARE(k.articleText, text);
    QCOMPARE(k.read, QStringLiteral("1"));
    if (attachment.isEmpty()) {
        QVERIFY2(k.attachments.isEmpty(), qPrintable(k.attachments.join(", ")));
        QVERIFY(k.rows.first().endsWith(QLatin1Char('|')));
    } else {
        QCOMPARE(k.attachments, QStringList{attachment});
        QCOMPARE(NewsRunFixture::readAll(f.attachments() + "/" + attachment), Payload(900, 7));
    }
    if (!note.isEmpty()) {
        QVERIFY2(f.lastNotes.join("\n").contains(note), qPrintable(f.lastNotes.join("\n")));
    }
}

QTEST_MAIN(tst_NewsHostile)
#include "tst_newshostile.moc"
