/*
 * Checks how the Disallow paths are read out of a site's robots file and how a page path is
 * matched against them. Two table-driven tests feed ParseRobotEntries and IsExcluded directly, one
 * data row per run. The last test goes through ProcessRobotFile, which finds the file by a site's
 * label in that site's mirror folder, so it works in a temporary profile and writes the file there
 * first.
 */
#include <QDir>
#include <QFile>
#include <QTest>

#include "HostilePages.h"
#include "RobotsFile.h"
#include "TempProfile.h"
#include "WebPrepUrl.h"

// Qt Test pairs a slot with its _data partner by name and runs it once per row, so the two names
// have to change together.
class tst_Robots : public QObject {
    Q_OBJECT
private slots:
    void entries_data();
    void entries();
    void exclusion_data();
    void exclusion();
    void readsTheSiteMirrorsFile();
};

void tst_Robots::entries_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("record for all robots, in file order")
        << QByteArray("User-agent: *\nDisallow: /cgi-bin/\nDisallow: /tmp/\n")
        << QStringList{"/cgi-bin/", "/tmp/"};
    QTest::newRow("CR LF line ends read like LF")
        << QByteArray("User-agent: *\r\nDisallow: /cgi-bin/\r\nDisallow: /tmp/\r\n")
        << QStringList{"/cgi-bin/", "/tmp/"};
    QTest::newRow("Disallow / excludes the whole site")
        << QByteArray("User-agent: *\nDisallow: /\n") << QStringList{"/"};
    QTest::newRow("empty value gives no entry, no slash taken from the next line")
        << QByteArray("User-agent: *\nDisallow:\nAllow: /x\n") << QStringList{};
    QTest::newRow("named robot before the record for all robots is not taken")
        << QByteArray("User-agent: BadBot\nDisallow: /bad/\n\nUser-agent: *\nDisallow: /all/\n")
        << QStringList{"/all/"};
    QTest::newRow("only the first record for all robots")
        << QByteArray("User-agent: *\nDisallow: /one/\n\nUser-agent: *\nDisallow: /two/\n")
        << QStringList{"/one/"};
    QTest::newRow("reading stops at the next User-agent line")
        << QByteArray("User-agent: *\nDisallow: /a/\nUser-agent: Other\nDisallow: /b/\n")
        << QStringList{"/a/"};
    QTest::newRow("a star anywhere in the User-agent value opens the record")
        << QByteArray("User-agent: Some*Bot\nDisallow: /x/\n") << QStringList{"/x/"};
    QTest::newRow("field names in any letter case")
        << QByteArray("USER-AGENT: *\ndisallow: /lower/\nDiSaLlOw: /mixed/\n")
        << QStringList{"/lower/", "/mixed/"};
    // With the blank, the first line opens no record, so the Disallow line below it belongs to
    // none and is dropped.
    QTest::newRow("a blank before the colon is no field")
        << QByteArray("User-agent : *\nDisallow: /x/\n") << QStringList{};
    QTest::newRow("no record for all robots")
        << QByteArray("User-agent: Bot\nDisallow: /x/\n") << QStringList{};
    QTest::newRow("comments and trailing blanks are no part of the path")
        << QByteArray("User-agent: * # everyone\nDisallow: /private/   # keep out\n")
        << QStringList{"/private/"};
    QTest::newRow("a commented-out field is not read")
        << QByteArray("User-agent: *\n# Disallow: /old/\nDisallow: /new/\n")
        << QStringList{"/new/"};
    QTest::newRow("the last line needs no line end")
        << QByteArray("User-agent: *\nDisallow: /last.html") << QStringList{"/last.html"};
    QTest::newRow("letter case of the path is kept")
        << QByteArray("User-agent: *\nDisallow: /Private/\n") << QStringList{"/Private/"};
    QTest::newRow("duplicates stay")
        << QByteArray("User-agent: *\nDisallow: /d\nDisallow: /d\n") << QStringList{"/d", "/d"};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    QTest::newRow("sharp s shifts nothing")
        << HostilePages::RobotsWithSharpS() << QStringList{"/private/", "/tmp/"};
    // The byte 0xdf has to come out as the one character U+00DF, which is a Latin-1 reading; alone
    // it would be invalid UTF-8. The literal is split after the escape because the following e is
    // a hex digit and would join it.
    QTest::newRow("sharp s in a path is kept")
        << QByteArray("User-agent: *\nDisallow: /stra\xdf"
                      "e/\nDisallow: /x/\n")
        << QStringList{QStringLiteral("/stra\u00dfe/"), "/x/"};
    // The text before the filler takes 14 + 14 + 2 = 30 bytes, so the 524288 filler bytes push the
    // entry for /b/ past the limit.
    QTest::newRow("only the first 512 KiB are read")
        << QByteArray("User-agent: *\nDisallow: /a/\n# " + QByteArray(512 * 1024, 'c') +
                      "\nDisallow: /b/\n")
        << QStringList{"/a/"};
}

void tst_Robots::entries() {
    QFETCH(QByteArray, text);
    QFETCH(QStringList, expected);
    QCOMPARE(RobotsFile::ParseRobotEntries(text), expected);
}

void tst_Robots::exclusion_data() {
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("excluded");

    const QStringList privatePage{"/private.html"};
    QTest::newRow("the path itself") << privatePage << "/private.html" << true;
    // Matching is by prefix: /private.html is the start of /private.html.bak, so that page is
    // excluded as well.
    QTest::newRow("a path the entry begins") << privatePage << "/private.html.bak" << true;
    QTest::newRow("another page") << privatePage << "/other.html" << false;
    QTest::newRow("folder entry covers its pages")
        << QStringList{"/private/"} << "/private/page.html" << true;
    QTest::newRow("folder entry and the folder") << QStringList{"/private/"} << "/private/" << true;
    QTest::newRow("letter case counts") << QStringList{"/Private/"} << "/private/" << false;
    QTest::newRow("root entry excludes everything") << QStringList{"/"} << "/index.html" << true;
    QTest::newRow("no entries") << QStringList{} << "/index.html" << false;
}

void tst_Robots::exclusion() {
    QFETCH(QStringList, entries);
    QFETCH(QString, path);
    QFETCH(bool, excluded);
    QCOMPARE(RobotsFile::IsExcluded(path, entries), excluded);
    // The host-and-path form of a queued file is tested by its path on the site.
    QCOMPARE(RobotsFile::IsExcluded(WebPrepModule::GetURLPath("www.site.test" + path), entries),
             excluded);
}

void tst_Robots::readsTheSiteMirrorsFile() {
    TempProfile profile;
    QVERIFY(profile.isValid());
    // Nothing has been written for this label yet: a missing file gives an empty list.
    QCOMPARE(RobotsFile::ProcessRobotFile("site"), QStringList{});

    const QString folder = WebPrepModule::SiteMirrorFolder("site");
    QVERIFY(QDir().mkpath(folder));
    QFile file(folder + "/robots.txt");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("User-agent: *\r\nDisallow: /private/\r\n");
    // Closing flushes the buffered text, which has to be on disk before ProcessRobotFile looks for
    // it.
    file.close();
    QCOMPARE(RobotsFile::ProcessRobotFile("site"), QStringList{"/private/"});
    // Another site's label reads its own folder, and an empty label reads nothing.
    QCOMPARE(RobotsFile::ProcessRobotFile("other"), QStringList{});
    // A file larger than 512 KiB, one huge line in it, is read up to that size.
    QVERIFY(file.open(QIODevice::WriteOnly));
    // WriteOnly truncates, so the /private/ entry of the first text is gone. The two lines before
    // the huge one take 14 + 18 = 32 bytes and lie inside the 524288 that are read; the 614400
    // asked for after them put /beyond/ outside.
    file.write("User-agent: *\nDisallow: /first/\n" + HostilePages::HugeLine(600 * 1024) +
               "\nDisallow: /beyond/\n");
    file.close();
    QCOMPARE(RobotsFile::ProcessRobotFile("site"), QStringList{"/first/"});
    QCOMPARE(RobotsFile::ProcessRobotFile(""), QStringList{});
}

// These tests need no windows, so the guiless main creates just a QCoreApplication. The moc file
// is included because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_Robots)
#include "tst_robots.moc"
