/*
 * Checks how a subject such as "Pic.jpg (1/3)" is split into part number, part count and base
 * subject, and how a post is gathered from the headers stored for its group. The marker tests work
 * on strings alone; the others open a fresh catalogue in a temporary profile, put rows into
 * GroupHeaders and call the lookup functions on them. The base subject ties the two halves
 * together: FindArticleParts is given it, trailing blank included, to recognise the parts of one
 * post. The catalogue is closed before the temporary profile goes out of scope.
 */
#include <QSqlQuery>
#include <QTest>

#include <memory>

#include "Catalogue.h"
#include "TempProfile.h"
#include "UseNetParts.h"

using namespace UseNetModule;

// Part markers in subjects, and the search for a post's parts among a
// group's stored headers.
class tst_PartMarkers : public QObject {
    Q_OBJECT
private slots:
    void markers_data();
    void markers();
    void search_data();
    void search();
    void searchReportsEachPartSought();
    void searchStopsWhenAsked();
    void searchOfTheLargestPost();
    void articleHeader();
    void headerSummaries_data();
    void headerSummaries();

private:
    void storeHeaders(qint32 groupId, const QStringList& subjects, qint32 firstNumber = 1);
};

void tst_PartMarkers::markers_data() {
    QTest::addColumn<QString>("subject");
    QTest::addColumn<bool>("multiPart");
    QTest::addColumn<int>("partNumber");
    QTest::addColumn<int>("partCount");
    QTest::addColumn<QString>("base");

    // A marker at the end leaves the text before it as the base, trailing blank kept. A marker at
    // the front leaves the text after it, without the blank between them.
    QTest::newRow("round brackets at the end") << "Pic.jpg (1/3)" << true << 1 << 3 << "Pic.jpg ";
    QTest::newRow("square brackets, leading zero")
        << "Pic.jpg [02/10]" << true << 2 << 10 << "Pic.jpg ";
    QTest::newRow("marker first") << "(2/5) Pic.jpg" << true << 2 << 5 << "Pic.jpg";
    QTest::newRow("marker alone") << "(1/3)" << true << 1 << 3 << "";
    // Hostile subjects: brackets without end, each a candidate the scan rejects.
    const QString nested = QString(QStringLiteral("(1")).repeated(40000);
    // The subject is 80000 characters long. A scan that ran on to the end from each bracket would
    // take about 1.6 billion steps, so this row also shows whether a rejected bracket is given up
    // early.
    QTest::newRow("forty thousand open brackets") << nested << false << 0 << 0 << "";
    QTest::newRow("open brackets, then a marker")
        << nested + QStringLiteral(" (3/7)") << true << 3 << 7 << nested + QLatin1Char(' ');
    QTest::newRow("brackets and blanks before one slash")
        << QString(QStringLiteral("( ")).repeated(40000) + QStringLiteral("/2)") << false << 0
        << 0 << "";
    // Number and count are read here, yet a post of one part is not a multi-part post. The two
    // rows below show that this holds for the pair 1/1 and not for each count of 1.
    QTest::newRow("one of one") << "(1/1) Pic.jpg" << false << 1 << 1 << "Pic.jpg";
    QTest::newRow("zero of one") << "file (0/1)" << true << 0 << 1 << "file ";
    QTest::newRow("two of one") << "file (2/1)" << true << 2 << 1 << "file ";
    QTest::newRow("blanks inside") << "Pic.jpg ( 1 / 3 )" << true << 1 << 3 << "Pic.jpg ";
    // Number and count are read separately. The 1 is followed by a slash and is taken, while the
    // count has no closing bracket and comes back as 0, so the subject is not multi-part and has
    // no base.
    QTest::newRow("no closing bracket") << "Pic.jpg (1/3" << false << 1 << 0 << "";
    QTest::newRow("brackets of another kind") << "Pic.jpg (1/3]" << false << 1 << 0 << "";
    QTest::newRow("other bracket first")
        << "Pic (large).jpg (1/3)" << true << 1 << 3 << "Pic (large).jpg ";
    QTest::newRow("words before the marker") << "x (a) (1/2)" << true << 1 << 2 << "x (a) ";
    // Here the two values come from different brackets: the number 1 from the first, whose count
    // is not a number, and the count 3 from the second. The base runs up to the second bracket,
    // the first complete marker.
    QTest::newRow("non-number count before the marker")
        << "x (1/x) (2/3)" << true << 1 << 3 << "x (1/x) ";
    QTest::newRow("only a non-number count") << "only (1/x)" << false << 1 << 0 << "";
    // The largest value of 16 bits with a sign is 32767. A larger one is given as 0 instead of
    // wrapping (40000 would turn into -25536), the other half of the marker is still read, and the
    // base is still cut at the marker.
    QTest::newRow("count beyond 16 bits") << "big (1/40000)" << false << 1 << 0 << "big ";
    QTest::newRow("number beyond 16 bits") << "big (40000/3)" << false << 0 << 3 << "big ";
    QTest::newRow("huge digits") << "big (1/99999999999999999999)" << false << 1 << 0 << "big ";
    // Without the word yEnc the first complete marker counts, whichever kind of bracket it has.
    QTest::newRow("earlier square bracket wins") << "a [1/2] (3/4)" << true << 1 << 2 << "a ";
    QTest::newRow("sign is no number") << "a (-1/3)" << false << 0 << 0 << "";
    QTest::newRow("empty number") << "a ( /3)" << false << 0 << 0 << "";
    QTest::newRow("no marker") << "Holiday pictures" << false << 0 << 0 << "";
    QTest::newRow("empty subject") << "" << false << 0 << 0 << "";
    // The usual yEnc forms: the marker after the word yEnc is the part, not a file counter.
    QTest::newRow("yEnc single file")
        << "\"name.rar\" yEnc (1/12)" << true << 1 << 12 << "\"name.rar\" yEnc ";
    // If the first marker counted here, each part of this file would read as 3 of 9. The file
    // counter stays in the base, which keeps the files of one set apart when their parts are
    // searched for.
    QTest::newRow("yEnc with a file counter first")
        << "[3/9] - \"name.part03.rar\" yEnc (5/100)" << true << 5 << 100
        << "[3/9] - \"name.part03.rar\" yEnc ";
    QTest::newRow("yEnc with a round file counter")
        << "(3/9) \"name.rar\" yEnc (05/100)" << true << 5 << 100 << "(3/9) \"name.rar\" yEnc ";
    QTest::newRow("yEnc with a size after the marker")
        << "[3/9] \"a.rar\" yEnc (2/4) 1.2 MB" << true << 2 << 4 << "[3/9] \"a.rar\" yEnc ";
    QTest::newRow("yEnc with brackets after the marker")
        << "[3/9] \"a.rar\" yEnc (2/4) (repost)" << true << 2 << 4 << "[3/9] \"a.rar\" yEnc ";
    QTest::newRow("yEnc marker in another case")
        << "[1/2] \"a.bin\" YENC (7/8)" << true << 7 << 8 << "[1/2] \"a.bin\" YENC ";
    QTest::newRow("yEnc one of one") << "\"a.rar\" yEnc (1/1)" << false << 1 << 1 << "\"a.rar\" yEnc ";
    // With no marker after yEnc the ordinary rule applies again, and the marker in front is taken
    // as the part.
    QTest::newRow("yEnc without a marker after it")
        << "[1/2] a yEnc" << true << 1 << 2 << "a yEnc";
    // The word has to stand by itself. Taken as yEnc, this subject would give 2 of 4 instead of 1
    // of 3.
    QTest::newRow("yenc inside a word is no yEnc subject")
        << "yencoder [1/3] (2/4)" << true << 1 << 3 << "yencoder ";
    QTest::newRow("yEnc, then open brackets")
        << "\"a\" yEnc " + QString(QStringLiteral("(1")).repeated(40000) << false << 0 << 0 << "";
    QTest::newRow("yEnc, then brackets and one slash")
        << "\"a\" yEnc " + QString(QStringLiteral("(x)")).repeated(40000) + QStringLiteral("/)")
        << false << 0 << 0 << "";
    QTest::newRow("UTF-8 subject") << "Grüße – Ärger (03/04)" << true << 3 << 4 << "Grüße – Ärger ";
}

void tst_PartMarkers::markers() {
    QFETCH(QString, subject);
    QFETCH(bool, multiPart);
    QFETCH(int, partNumber);
    QFETCH(int, partCount);
    QFETCH(QString, base);
    QCOMPARE(IsMultiPartSubject(subject), multiPart);
    QCOMPARE(int(GetPartNumber(subject)), partNumber);
    QCOMPARE(int(GetPartCount(subject)), partCount);
    QCOMPARE(GetBaseSubject(subject), base);
}

// A post of as many parts as a marker can count: every part is found, and the
// post is whole (a part counter of 16 bits must not wrap round).
void tst_PartMarkers::searchOfTheLargestPost() {
    TempProfile profile;
    QVERIFY(profile.openFreshCatalogue());
    QStringList subjects;
    // Stored from the last part to the first, so part k gets article number 32768 - k and part
    // 32767 is article 1. The loop counter is an int because a qint16 could not step past 32767.
    for (int k = 32767; k >= 1; --k) {
        subjects << QStringLiteral("big.bin (%1/32767)").arg(k);
    }
    {
        // One transaction for all the rows spares a commit for each of the 32767 inserts. The
        // block ends it before the search begins.
        Catalogue::Transaction transaction;
        storeHeaders(1, subjects);
        transaction.commit();
    }
    const FoundArticleParts found = FindArticleParts(QStringLiteral("big.bin "), 1, 32767);
    QCOMPARE(found.Parts.size(), 32767);
    QCOMPARE(found.Parts.last().PartNumber, qint16(32767));
    QCOMPARE(found.Parts.last().ArticleNumber, 1);
    QVERIFY(found.HasAllParts(32767));
    Catalogue::Close();
}

// Stores the subjects under server 1 with consecutive article numbers from firstNumber on. A
// failing QVERIFY marks the test as failed but leaves only this helper, so the calling test goes
// on.
void tst_PartMarkers::storeHeaders(qint32 groupId, const QStringList& subjects,
                                   qint32 firstNumber) {
    qint32 number = firstNumber;
    for (const QString& subject : subjects) {
        QSqlQuery q;
        QVERIFY(Catalogue::Exec(q,
                                QStringLiteral("INSERT INTO GroupHeaders (NewsServerID, "
                                               "NewsGroupID, ArticleNumber, Subject) "
                                               "VALUES (1, ?, ?, ?)"),
                                {groupId, number++, subject}));
    }
}

// Each row: the subjects stored in group 1 (numbered from 100 in the order
// given), the base subject and part count searched for, and the result as
// "part:number" pairs, or "filler:<count>".
void tst_PartMarkers::search_data() {
    QTest::addColumn<QStringList>("subjects");
    QTest::addColumn<QString>("base");
    QTest::addColumn<int>("partCount");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("complete");

    // Results come in part order, not in stored order: 3/3 was stored first and has number 100,
    // yet stands last.
    QTest::newRow("parts 1 to 3") << QStringList{"Pic.jpg (3/3)", "Pic.jpg (1/3)", "Pic.jpg (2/3)"}
                                  << "Pic.jpg " << 3 << QStringList{"1:101", "2:102", "3:100"}
                                  << true;
    // A part 0, often a description, is reported in front of the others but is not needed for the
    // post to be complete, as the row above shows.
    QTest::newRow("parts 0 to 3") << QStringList{"Pic.jpg (1/3)", "Pic.jpg (2/3)", "Pic.jpg (3/3)",
                                                 "Pic.jpg (0/3)"}
                                  << "Pic.jpg " << 3
                                  << QStringList{"0:103", "1:100", "2:101", "3:102"} << true;
    // The search ends at the first gap, so part 3 is not reported although it is stored. The third
    // subject has no marker; it is there to bring the candidates up to the part count, without
    // which the result would be a filler count.
    QTest::newRow("part 2 missing")
        << QStringList{"Pic.jpg (1/3)", "Pic.jpg (3/3)", "Pic.jpg other"} << "Pic.jpg " << 3
        << QStringList{"1:100"} << false;
    QTest::newRow("part 0 found, last part missing")
        << QStringList{"Pic.jpg (0/2)", "Pic.jpg (1/2)", "Pic.jpg notes"} << "Pic.jpg " << 2
        << QStringList{"0:100", "1:101"} << false;
    // Two subjects start with the base but three parts are wanted, so no part is looked for and
    // the number of candidates comes back instead.
    QTest::newRow("fewer candidates than parts")
        << QStringList{"Pic.jpg (1/3)", "Pic.jpg (2/3)", "Other (3/3)"} << "Pic.jpg " << 3
        << QStringList{"filler:2"} << false;
    QTest::newRow("no candidate") << QStringList{"Other (1/2)"} << "Pic.jpg " << 2
                                  << QStringList{"filler:0"} << false;
    QTest::newRow("yEnc parts out of order beside another file")
        << QStringList{"[1/2] - \"a.rar\" yEnc (2/2)", "[2/2] - \"b.rar\" yEnc (1/1)",
                       "[1/2] - \"a.rar\" yEnc (1/2)"}
        << "[1/2] - \"a.rar\" yEnc " << 2 << QStringList{"1:102", "2:100"} << true;
    // In subject order "aa" comes before "zz", so part 2 is article 102 although 101 was stored
    // earlier.
    QTest::newRow("part stored twice: first subject in order wins")
        << QStringList{"Pic.jpg (1/2)", "Pic.jpg (2/2) zz", "Pic.jpg (2/2) aa"} << "Pic.jpg " << 2
        << QStringList{"1:100", "2:102"} << true;
    // The subject in capitals still counts as a candidate, otherwise the result would be filler:1,
    // but it is not accepted as part 2.
    QTest::newRow("letter case differs: not a part")
        << QStringList{"Pic.jpg (1/2)", "PIC.JPG (2/2)"} << "Pic.jpg " << 2 << QStringList{"1:100"}
        << false;
    // In an SQL LIKE pattern % and _ would match other text, and the second subject would become a
    // candidate. One candidate for two parts shows that they are compared as they stand.
    QTest::newRow("percent and underscore are literal")
        << QStringList{"100% off_ (1/2)", "100X offY (2/2)"} << "100% off_ " << 2
        << QStringList{"filler:1"} << false;
    // The subjects differ only after the hash, and "Pic #2 (1/2)" must not be taken for part 1 of
    // the first picture.
    QTest::newRow("narrowed before a hash")
        << QStringList{"Pic #1 (1/2)", "Pic #1 (2/2)", "Pic #2 (1/2)"} << "Pic #1 " << 2
        << QStringList{"1:100", "2:101"} << true;
}

void tst_PartMarkers::search() {
    QFETCH(QStringList, subjects);
    QFETCH(QString, base);
    QFETCH(int, partCount);
    QFETCH(QStringList, expected);
    QFETCH(bool, complete);

    TempProfile profile;
    QVERIFY(profile.openFreshCatalogue());
    storeHeaders(1, subjects, 100);
    // The same post in another group is never a candidate.
    storeHeaders(2, subjects, 500);

    const FoundArticleParts found = FindArticleParts(base, 1, qint16(partCount));
    QStringList got;
    // An empty result looks the same whether there was no candidate or nothing was found, so
    // filler:0 is written only when the row expects a filler. Parts are added below in either
    // case, so a filler row also proves that there were none.
    if (found.FillerEntries > 0 || (found.Parts.isEmpty() && expected.value(0).startsWith("f"))) {
        got << QStringLiteral("filler:%1").arg(found.FillerEntries);
    }
    for (const ArticlePart& part : found.Parts) {
        got << QStringLiteral("%1:%2").arg(part.PartNumber).arg(part.ArticleNumber);
    }
    QCOMPARE(got, expected);
    QCOMPARE(found.HasAllParts(qint16(partCount)), complete);
    Catalogue::Close();
}

void tst_PartMarkers::searchReportsEachPartSought() {
    TempProfile profile;
    QVERIFY(profile.openFreshCatalogue());
    storeHeaders(1, {"Pic.jpg (2/3)", "Pic.jpg (1/3)", "Pic.jpg (3/3)"});
    QStringList texts;
    QList<int> progress;
    // The first callback gets the status text, the second the progress in percent.
    const FoundArticleParts found = FindArticleParts(
        QStringLiteral("Pic.jpg "), 1, 3, [&](const QString& t) { texts << t; },
        [&](int p) { progress << p; });
    QCOMPARE(found.Parts.size(), 3);
    QCOMPARE(texts, (QStringList{"Searching for part 1 of 3", "Searching for part 2 of 3",
                                 "Searching for part 3 of 3"}));
    QVERIFY(!progress.isEmpty());
    // The check for an empty list has to come first, since max_element would return the end
    // iterator, which must not be read.
    QVERIFY(*std::max_element(progress.begin(), progress.end()) <= 100);
    // One part of three, rounded down: 100 / 3 is 33.
    QCOMPARE(progress.first(), 33);

    // Too few candidates: neither the status nor the progress is touched.
    texts.clear();
    progress.clear();
    // Three headers are stored and four parts wanted, so the search returns before it looks for
    // part 1.
    FindArticleParts(
        QStringLiteral("Pic.jpg "), 1, 4, [&](const QString& t) { texts << t; },
        [&](int p) { progress << p; });
    QVERIFY(texts.isEmpty());
    QVERIFY(progress.isEmpty());
    Catalogue::Close();
}

void tst_PartMarkers::searchStopsWhenAsked() {
    TempProfile profile;
    QVERIFY(profile.openFreshCatalogue());
    storeHeaders(1, {"Pic.jpg (1/3)", "Pic.jpg (2/3)", "Pic.jpg (3/3)"});
    // Stopped before the call: nothing is found.
    QVERIFY(FindArticleParts(QStringLiteral("Pic.jpg "), 1, 3, {}, {}, [] {
                return true;
            }).Parts.isEmpty());
    // Stopped once part 1 was found (the first header in subject order): what
    // was found so far comes back.
    int asked = 0;
    // The first question is answered with no and the second with yes, so exactly one part is found
    // before the search stops.
    const FoundArticleParts found =
        FindArticleParts(QStringLiteral("Pic.jpg "), 1, 3, {}, {}, [&] { return ++asked > 1; });
    QCOMPARE(found.Parts.size(), 1);
    QCOMPARE(found.Parts.first().PartNumber, qint16(1));
    QVERIFY(!found.HasAllParts(3));
    Catalogue::Close();
}

void tst_PartMarkers::articleHeader() {
    TempProfile profile;
    QVERIFY(profile.openFreshCatalogue());
    QSqlQuery q;
    // From is an SQL keyword, so the column name has to stand in double quotes. Each column gets a
    // value of its own, which would show two fields mixed up.
    QVERIFY(Catalogue::Exec(
        q, QStringLiteral("INSERT INTO GroupHeaders (NewsServerID, NewsGroupID, ArticleNumber, "
                          "Subject, \"From\", \"Date\", MessageID, Reply, ArticleSize, Lines) "
                          "VALUES (1, 2, 7, 's', 'f@x.test', 'Sat, 26 Dec 2026 10:00:00 +0000', "
                          "'<m@x>', '<r@x>', 1234, 20)")));
    const ArticleHeader h = GetArticleHeader(1, 2, 7);
    QCOMPARE(h.ArticleNumber, 7);
    QCOMPARE(h.Subject, QStringLiteral("s"));
    QCOMPARE(h.From, QStringLiteral("f@x.test"));
    QCOMPARE(h.Date, QStringLiteral("Sat, 26 Dec 2026 10:00:00 +0000"));
    QCOMPARE(h.MessageID, QStringLiteral("<m@x>"));
    QCOMPARE(h.Reply, QStringLiteral("<r@x>"));
    QCOMPARE(h.ArticleSize, 1234);
    QCOMPARE(h.Lines, 20);
    // Article 8 is not in group 2, and article 7 is not in group 3. A header that is not found
    // comes back with number 0 and empty fields, so callers can tell by the number.
    for (const ArticleHeader& none : {GetArticleHeader(1, 2, 8), GetArticleHeader(1, 3, 7)}) {
        QCOMPARE(none.ArticleNumber, 0);
        QVERIFY(none.Subject.isEmpty());
        QCOMPARE(none.ArticleSize, 0);
    }
    Catalogue::Close();
}

void tst_PartMarkers::headerSummaries_data() {
    QTest::addColumn<QList<qint32>>("numbers");
    QTest::newRow("every stored one") << QList<qint32>{3, 5, 6, 9};
    // Numbers 1 and 10 are not in the catalogue at all, while 4 is stored with a NULL subject.
    // Both cases have to come out as they do for a single lookup.
    QTest::newRow("some not stored") << QList<qint32>{1, 3, 4, 5, 10};
    QTest::newRow("one") << QList<qint32>{9};
    // The answer has one entry for each number asked, not for each row found, so 5 has to appear
    // twice.
    QTest::newRow("a number twice") << QList<qint32>{5, 5, 6};
    QTest::newRow("none stored") << QList<qint32>{10, 11};
    QTest::newRow("none asked") << QList<qint32>{};
}

// The headers read for a run of rows at once are those read one at a time, in the order
// asked, whatever else the other groups and servers hold under the same numbers.
void tst_PartMarkers::headerSummaries() {
    QFETCH(QList<qint32>, numbers);
    TempProfile profile;
    QVERIFY(profile.openFreshCatalogue());
    const auto add = [](qint32 server, qint32 group, qint32 number, const QString& subject) {
        QSqlQuery q;
        return Catalogue::Exec(
            q,
            QStringLiteral("INSERT INTO GroupHeaders (NewsServerID, NewsGroupID, ArticleNumber, "
                           "Subject, \"From\", \"Date\", MessageID, ArticleSize, Lines) "
                           "VALUES (?, ?, ?, ?, ?, 'Sat, 26 Dec 2026', ?, ?, ?)"),
            {server, group, number, subject, QStringLiteral("p%1@x.test").arg(number),
             QStringLiteral("<%1@x>").arg(number), 1000 + number, number});
    };
    for (const qint32 n : {3, 5, 6, 9}) {
        QVERIFY(add(1, 2, n, QStringLiteral("Gr\u00fc\u00dfe %1").arg(n)));
        QVERIFY(add(1, 3, n, QStringLiteral("other group %1").arg(n)));
        QVERIFY(add(4, 2, n, QStringLiteral("other server %1").arg(n)));
    }
    // The update below makes the subject a real NULL, whatever was stored for the null QString. No
    // other row has article number 4, so it touches this one alone.
    QVERIFY(add(1, 2, 4, QString()));
    QSqlQuery clear;
    QVERIFY(Catalogue::Exec(clear, QStringLiteral("UPDATE GroupHeaders SET Subject = NULL "
                                                  "WHERE ArticleNumber = 4")));
    const QList<ArticleHeader> got = GetHeaderSummaries(1, 2, numbers);
    // A number that is not stored still takes its place in the list; without that, the comparison
    // by index below would shift.
    QCOMPARE(got.size(), numbers.size());
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        const ArticleHeader one = GetArticleHeader(1, 2, numbers.at(i));
        QCOMPARE(got.at(i).ArticleNumber, one.ArticleNumber);
        QCOMPARE(got.at(i).Subject, one.Subject);
        // QString treats null and empty as equal, so the comparison above cannot tell a NULL
        // subject from an empty one.
        QCOMPARE(got.at(i).Subject.isNull(), one.Subject.isNull());
        QCOMPARE(got.at(i).From, one.From);
        QCOMPARE(got.at(i).ArticleSize, one.ArticleSize);
        QCOMPARE(got.at(i).Lines, one.Lines);
    }
    Catalogue::Close();
}

// These tests show no window, so an application object without a GUI is enough and they run
// without a display.
QTEST_GUILESS_MAIN(tst_PartMarkers)
#include "tst_partmarkers.moc"
