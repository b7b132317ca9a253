/*
 * Pins down the text helpers used for web requests and news articles, mostly through tables of
 * input and expected result. The largest part concerns FindUUEncodedName, which looks for the
 * begin line of a uuencoded attachment, returns a cleaned file name and hands back the line's
 * position through a reference argument. The other helpers turn query text, dates and header
 * values from one form into another, and their rows concentrate on limits and unreadable input.
 * One test changes the default locale of the whole process and has to restore it before it
 * compares anything.
 */
#include <QLocale>
#include <QTest>

#include "WebPrepEncoding.h"

using namespace WebPrepModule;

class tst_Encoding : public QObject {
    Q_OBJECT
private slots:
    void encodeQueryText_data();
    void encodeQueryText();
    void formatHTTPDate_data();
    void formatHTTPDate();
    void formatHTTPDateIgnoresLocale();
    void contentLength_data();
    void contentLength();
    void uuencodedName_data();
    void uuencodedName();
    void uuencodedNameIsBounded();
    void uuencodedNameShortened_data();
    void uuencodedNameShortened();
    void articleDate_data();
    void articleDate();
    void leapYear_data();
    void leapYear();
};

// Letters, digits and the plus sign pass through, a blank becomes "+", and other characters become
// a percent sign with two capital hex digits for each of their UTF-8 bytes.
void tst_Encoding::encodeQueryText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("space") << "red apple"
                           << "red+apple";
    QTest::newRow("plus stays") << "a+b"
                                << "a+b";
    QTest::newRow("percent") << "50%"
                             << "50%25";
    QTest::newRow("ampersand") << "x&y"
                               << "x%26y";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("exclamation") << "hi!"
                                 << "hi%21";
    // Without the leading zero the result would be "a%Ab", where "%Ab" reads as one escape for the
    // byte AB and swallows the letter.
    QTest::newRow("line feed has two digits") << "a\nb"
                                              << "a%0Ab";
    QTest::newRow("tab") << "\t"
                         << "%09";
    QTest::newRow("quote and equals") << "\"k=v\""
                                      << "%22k%3Dv%22";
    QTest::newRow("unreserved marks are escaped too") << "a-b_c.d~"
                                                      << "a%2Db%5Fc%2Ed%7E";
    QTest::newRow("letter beyond ASCII") << QString::fromUtf8("caf\xc3\xa9") << "caf%C3%A9";
    // The euro sign takes three bytes in UTF-8, E2 82 AC, and so three escapes.
    QTest::newRow("three-byte character") << QString::fromUtf8("\xe2\x82\xac") << "%E2%82%AC";
}

void tst_Encoding::encodeQueryText() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(EncodeQueryText(text), expected);
}

// Only the date is formatted; the time is appended as given, with no check, as the row with "x"
// shows. Callers therefore add "GMT" themselves if they want it. An invalid date empties the whole
// result, time included.
void tst_Encoding::formatHTTPDate_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("expected");
    QTest::newRow("thursday") << QDate(1998, 3, 5) << "14:03:09"
                              << "Thu, 05 Mar 1998 14:03:09";
    QTest::newRow("wednesday") << QDate(1998, 3, 4) << "00:00:00"
                               << "Wed, 04 Mar 1998 00:00:00";
    QTest::newRow("empty time keeps the space") << QDate(1999, 12, 1) << ""
                                                << "Wed, 01 Dec 1999 ";
    QTest::newRow("sunday") << QDate(2023, 1, 1) << "x"
                            << "Sun, 01 Jan 2023 x";
    QTest::newRow("two-digit day") << QDate(2000, 2, 29) << "12:00:00 GMT"
                                   << "Tue, 29 Feb 2000 12:00:00 GMT";
    QTest::newRow("invalid") << QDate() << "12:00:00"
                             << "";
}

void tst_Encoding::formatHTTPDate() {
    QFETCH(QDate, date);
    QFETCH(QString, time);
    QFETCH(QString, expected);
    QCOMPARE(FormatHTTPDate(date, time), expected);
    // The date-time form ignores its own time of day.
    QCOMPARE(FormatHTTPDate(QDateTime(date, QTime(23, 59, 59)), time), expected);
}

void tst_Encoding::formatHTTPDateIgnoresLocale() {
    // A QLocale built without arguments is a copy of the current default, which makes this the
    // value to go back to.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString text = FormatHTTPDate(QDate(1998, 3, 5), QStringLiteral("14:03:09"));
    // Restored before the comparison, because a failing QCOMPARE leaves the function at once and
    // the tests after it would run under the German locale.
    QLocale::setDefault(previous);
    QCOMPARE(text, QStringLiteral("Thu, 05 Mar 1998 14:03:09"));
}

// A missing, unreadable or too large value gives 0, so a caller cannot tell these cases from a
// length that really is 0. The header line must end in a line feed to be read at all.
void tst_Encoding::contentLength_data() {
    QTest::addColumn<QString>("header");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("crlf") << "HTTP/1.0 200 OK\r\nContent-Length: 1234\r\nServer: x\r\n\r\n" << qint64(1234);
    QTest::newRow("lf only") << "Content-Length: 77\n" << qint64(77);
    QTest::newRow("capitals") << "CONTENT-LENGTH: 42\r\n" << qint64(42);
    QTest::newRow("missing") << "HTTP/1.0 200 OK\r\nServer: x\r\n" << qint64(0);
    QTest::newRow("last line without line feed") << "Server: x\r\nContent-Length: 99" << qint64(0);
    QTest::newRow("not a number") << "Content-Length: lots\r\n" << qint64(0);
    QTest::newRow("blanks around") << "Content-Length:    12  \r\n" << qint64(12);
    // One character after the colon is passed over unread, normally the blank; here that is the
    // "1", which leaves 234.
    QTest::newRow("no space after the colon loses a digit") << "Content-Length:1234\r\n" << qint64(234);
    QTest::newRow("line feed too early") << "content-length\n: 5\r\n" << qint64(0);
    // 2147483648 is 2^31, one more than a signed 32-bit number can hold. The next row also passes
    // the unsigned limit of 4294967296, so the length has to stay 64 bits wide all the way.
    QTest::newRow("2 GiB") << "Content-Length: 2147483648\r\n" << qint64(2147483648LL);
    QTest::newRow("beyond 4 GiB") << "Content-Length: 99999999999\r\n" << qint64(99999999999LL);
    QTest::newRow("beyond 64 bits") << "Content-Length: 99999999999999999999\r\n" << qint64(0);
}

void tst_Encoding::contentLength() {
    QFETCH(QString, header);
    QFETCH(qint64, expected);
    QCOMPARE(qint64(GetContentLength(header)), expected);
}

// Positions count from 1 and point at the "b" of the begin line: "Hello" with its line end takes
// seven characters, so the line starts at 8. An expected position of 0 means that no line is found
// and the argument is not written.
void tst_Encoding::uuencodedName_data() {
    QTest::addColumn<QString>("article");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("position"); // 0: left as it was
    // A line of uuencoded data, as it follows every real begin line.
    const QString data = QStringLiteral("M9V]O\r\n");
    QTest::newRow("plain") << "Hello\r\nbegin 644 my file.txt\r\n" + data << "my_file.txt" << 8;
    QTest::newRow("quoted name") << "begin 644 \"a b.zip\"\r\n" + data << "a_b.zip" << 1;
    QTest::newRow("four-digit mode") << "begin 0644 x.bin\r\n" + data << "x.bin" << 1;
    QTest::newRow("lf only") << "begin 644 pic.jpg\nM\n"
                             << "pic.jpg" << 1;
    QTest::newRow("capitals are text") << "BEGIN 600 x.bin\r\n" + data << "" << 0;
    QTest::newRow("mode without second space passed over") << "begin 644\r\nmore text"
                                                           << "" << 0;
    QTest::newRow("running text passed over")
        << "To begin with a word.\r\nbegin 644 real.gif\r\n" + data << "real.gif" << 24;
    // Words in running text are never a begin line, whatever follows them.
    QTest::newRow("begin inside a sentence") << "We begin 10 minutes late today.\r\n" + data
                                             << "" << 0;
    // The first line has 35 characters and two for its end, so the real begin line starts at 38. A
    // sentence that fails the test must not stop the search.
    QTest::newRow("sentence before a real block")
        << "We begin 5 days of testing tomorrow\r\nbegin 644 pic.jpg\r\n" + data << "pic.jpg"
        << 38;
    QTest::newRow("beginning") << "Beginning 2026 we will meet weekly\r\n"
                               << "" << 0;
    QTest::newRow("capital BEGIN in a sentence") << "Let us BEGIN 1 2 3 go\r\n" + data << ""
                                                 << 0;
    QTest::newRow("quoted begin line") << "> begin 644 pic.jpg\r\n> M9V]O\r\n"
                                       << "" << 0;
    // The mode must be three or four octal digits: 64 is too short, 689 holds an 8 and a 9, and
    // 10644 is too long.
    QTest::newRow("mode of two digits") << "begin 64 x.bin\r\n" + data << "" << 0;
    QTest::newRow("mode not octal") << "begin 689 x.bin\r\n" + data << "" << 0;
    QTest::newRow("mode of five digits") << "begin 10644 x.bin\r\n" + data << "" << 0;
    // A proper begin line is not enough; the line after it must look like data as well. Uuencoding
    // uses no lower-case letters, so this prose rules the block out, and in the next row there is
    // nothing to judge by.
    QTest::newRow("text after the begin line") << "begin 644 notes\r\nsee you all there\r\n"
                                               << "" << 0;
    QTest::newRow("no line after the begin line") << "begin 644 name.txt"
                                                  << "" << 0;
    QTest::newRow("nothing") << "no attachment here"
                             << "" << 0;
    QTest::newRow("folder part dropped") << "begin 644 ../../etc/passwd\r\n" + data << "passwd"
                                         << 1;
    QTest::newRow("windows folder dropped") << "begin 644 C:\\tmp\\x.exe\r\n" + data << "x.exe"
                                            << 1;
    // The begin line is found, position 1, but nothing usable remains of its name. An empty result
    // alone thus does not mean that there is no attachment; the position tells the two cases
    // apart.
    QTest::newRow("dot dot") << "begin 644 ..\r\n" + data << "" << 1;
    QTest::newRow("dots inside") << "begin 644 a..b.txt\r\n" + data << "a.b.txt" << 1;
    // The literal is split after \x1b on purpose: a hex escape takes as many hex digits as follow,
    // so the "b" of "b.txt" would become part of it.
    QTest::newRow("control characters") << QStringLiteral("begin 644 a\x01\x1b"
                                                          "b.txt\r\n") +
                                               data
                                        << "ab.txt" << 1;
    QTest::newRow("cr inside a name") << "begin 644 a\rb.txt\r\n" + data << "ab.txt" << 1;
    // Format characters would make the name read otherwise than it is.
    QTest::newRow("right-to-left override")
        << QStringLiteral("begin 644 holiday\u202Egpj.exe\r\n") + data << "holidaygpj.exe" << 1;
    QTest::newRow("zero-width and byte-order marks")
        << QStringLiteral("begin 644 a\u200Bb\uFEFF\u2066c.txt\r\n") + data << "abc.txt" << 1;
}

void tst_Encoding::uuencodedName() {
    QFETCH(QString, article);
    QFETCH(QString, expected);
    QFETCH(int, position);
    // A value no search can return. If it is still there afterwards, the argument was left alone;
    // starting from 0 could not show that.
    qint32 got = -7;
    QCOMPARE(FindUUEncodedName(article, got), expected);
    QCOMPARE(got, position == 0 ? -7 : position);
}

// The name has 404 characters and must shrink to 200 bytes at most. The stem is what gets cut,
// since the ending tells the type of the file.
void tst_Encoding::uuencodedNameIsBounded() {
    const QString longName = QString(400, QLatin1Char('n')) + QStringLiteral(".jpg");
    qint32 position = 0;
    const QString name =
        FindUUEncodedName(QStringLiteral("begin 644 ") + longName + "\r\nM9V]O\r\n", position);
    QCOMPARE(position, 1);
    QVERIFY(name.toUtf8().size() <= 200);
    QVERIFY(name.endsWith(QStringLiteral(".jpg")));
    QVERIFY(name.startsWith(QStringLiteral("nnnn")));
}

// However a long name is cut, what is left is one plain name.
void tst_Encoding::uuencodedNameShortened_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    const QString a196(196, QLatin1Char('a'));
    // With ".gz" kept, 197 bytes are left for the stem, which would then be the 196 letters and a
    // dot. Joined to ".gz" that makes two dots in a row, so the trailing dot goes as well and 199
    // bytes remain.
    QTest::newRow("stem cut just after a dot")
        << a196 + "." + QString(20, QLatin1Char('x')) + ".gz" << a196 + ".gz";
    // The ending is the single dot, which leaves 199 bytes for the stem and fills the limit
    // exactly.
    QTest::newRow("name ending in a dot")
        << QString(300, QLatin1Char('b')) + "." << QString(199, QLatin1Char('b')) + ".";
    // The 150 dots shrink to one before the length is measured: 1 + 100 + 2 is 103 bytes, and
    // nothing needs cutting. In the other order the cut would take about half of the letters.
    QTest::newRow("dots and one long extension-less stem")
        << QString(150, QLatin1Char('.')) + QString(100, QLatin1Char('c')) + ".d"
        << "." + QString(100, QLatin1Char('c')) + ".d";
}

void tst_Encoding::uuencodedNameShortened() {
    QFETCH(QString, name);
    QFETCH(QString, expected);
    qint32 position = 0;
    const QString got = FindUUEncodedName(QStringLiteral("begin 644 ") + name + "\r\nM9V]O\r\n", position);
    QCOMPARE(got, expected);
    QVERIFY(got.toUtf8().size() <= 200);
    QVERIFY(!got.contains(QStringLiteral("..")));
}

// All readable rows but the PDT one name the same instant: 13:00 EST is five hours behind UTC, and
// 11:00 PDT is seven. Weekday, seconds and a trailing comment may be absent, and a date without a
// zone counts as UTC.
void tst_Encoding::articleDate_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("utc"); // ISO; "" when it does not read
    QTest::newRow("numeric zone") << "Sat, 26 Dec 2026 18:00:00 +0000" << "2026-12-26T18:00:00Z";
    QTest::newRow("GMT") << "Sat, 26 Dec 2026 18:00:00 GMT" << "2026-12-26T18:00:00Z";
    QTest::newRow("UT") << "26 Dec 2026 18:00:00 UT" << "2026-12-26T18:00:00Z";
    QTest::newRow("EST") << "Sat, 26 Dec 2026 13:00:00 EST" << "2026-12-26T18:00:00Z";
    QTest::newRow("PDT, no seconds") << "Mon, 6 Jul 2026 11:00 PDT" << "2026-07-06T18:00:00Z";
    QTest::newRow("comment") << "Sat, 26 Dec 2026 13:00:00 -0500 (EST)" << "2026-12-26T18:00:00Z";
    QTest::newRow("no zone") << "Sat, 26 Dec 2026 18:00:00" << "2026-12-26T18:00:00Z";
    QTest::newRow("not a date") << "yesterday" << "";
}

void tst_Encoding::articleDate() {
    QFETCH(QString, text);
    QFETCH(QString, utc);
    const QDateTime t = ParseArticleDate(text);
    // An invalid date turns into a null string, which compares equal to the "" in the table.
    QCOMPARE(t.isValid() ? t.toUTC().toString(Qt::ISODate) : QString(), utc);
}

// Century years are the cases that matter: 1900 and 2100 divide by 100 but not by 400 and are
// ordinary years, while 2000 and 2400 divide by 400 and are leap years.
void tst_Encoding::leapYear_data() {
    QTest::addColumn<int>("year");
    QTest::addColumn<bool>("expected");
    QTest::newRow("1996") << 1996 << true;
    QTest::newRow("2000") << 2000 << true;
    QTest::newRow("1900") << 1900 << false;
    QTest::newRow("1999") << 1999 << false;
    QTest::newRow("2100") << 2100 << false;
    QTest::newRow("2400") << 2400 << true;
}

void tst_Encoding::leapYear() {
    QFETCH(int, year);
    QFETCH(bool, expected);
    QCOMPARE(IsLeapYear(year), expected);
}

QTEST_MAIN(tst_Encoding)
#include "tst_encoding.moc"
