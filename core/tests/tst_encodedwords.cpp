/*
 * Feeds raw header text to DecodeHeaderWords and SafeBaseName and compares what comes out. An
 * encoded word reads =?charset?encoding?text?=, with B for base64 and Q for =XX byte escapes;
 * anything that does not form such a word, or cannot be decoded, must come back exactly as it went
 * in. Charsets that Qt may lack have a table of their own, so a missing one skips its row and not
 * the rest. The final test also puts a time limit on a long text full of unfinished words.
 */
#include <QElapsedTimer>
#include <QStringDecoder>
#include <QTest>

#include "EncodedWords.h"
#include "WebPrepEncoding.h"

// Header texts with encoded words as today's newsreaders and posting tools write them.
class tst_EncodedWords : public QObject {
    Q_OBJECT
private slots:
    void decoding_data();
    void decoding();
    void otherCharsets_data();
    void otherCharsets();
    void attachmentNames_data();
    void attachmentNames();
    void endlessOpeningsReadOnce();
};

void tst_EncodedWords::decoding_data() {
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("shown");
    // Spelled as UTF-8 bytes, so the expected text does not depend on the encoding the source file
    // is saved in.
    const QString e = QString::fromUtf8("\xc3\xa9");
    QTest::newRow("plain text") << "Holiday pictures (1/3)"
                                << "Holiday pictures (1/3)";
    QTest::newRow("B in UTF-8") << "=?UTF-8?B?w6nDqMOg?="
                                << QString::fromUtf8("\xc3\xa9\xc3\xa8\xc3\xa0");
    QTest::newRow("Q in Latin-1, underscore is a blank") << "=?ISO-8859-1?Q?Caf=E9_au_lait?="
                                                         << "Caf" + e + " au lait";
    QTest::newRow("charset and encoding in any case") << "=?utf-8?q?caf=C3=A9?="
                                                      << "caf" + e;
    QTest::newRow("blanks beside text stay") << "Re: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?= aus Berlin"
                                             << QString::fromUtf8("Re: Gr\xc3\xbc\xc3\x9f"
                                                                  "e aus Berlin");
    // Blanks between two neighbouring words only separate them and are dropped. The blank in the
    // result comes from the underscore inside the second word.
    QTest::newRow("blanks between words go") << "=?UTF-8?Q?Hello,?= =?UTF-8?Q?_world?="
                                             << "Hello, world";
    QTest::newRow("folded between words") << "=?UTF-8?Q?a?=\r\n =?UTF-8?Q?b?=\t=?UTF-8?Q?c?="
                                          << "abc";
    // The second and third word carry one byte each, C3 and A9, which make a character only
    // together. Bytes of neighbouring words in one charset must be joined before they are
    // converted; converted singly, each would be a broken character.
    QTest::newRow("a character split between two words")
        << "=?UTF-8?B?w6k=?= =?UTF-8?Q?=C3?= =?UTF-8?Q?=A9?=" << e + e;
    // The opposite case: a change of charset has to end the joined run, because E9 is a whole
    // character in Latin-1 but C3 A9 is needed for the same one in UTF-8.
    QTest::newRow("words of two charsets") << "=?ISO-8859-1?Q?=E9?= =?UTF-8?Q?=C3=A9?=" << e + e;
    QTest::newRow("no blank around the word") << "abc=?UTF-8?Q?=C3=A9?=def"
                                              << "abc" + e + "def";
    // Three base64 characters carry 18 bits, enough for the two bytes C3 A9, so the missing "="
    // costs nothing.
    QTest::newRow("base64 without its padding") << "=?UTF-8?B?w6k?=" << e;
    QTest::newRow("language after the charset") << "=?UTF-8*en?Q?hello?="
                                                << "hello";
    QTest::newRow("a sender") << "=?UTF-8?Q?J=C3=B6rg?= <joerg@site-a.test>"
                              << QString::fromUtf8("J\xc3\xb6rg <joerg@site-a.test>");
    QTest::newRow("a quoted sender") << "\"=?UTF-8?Q?J=C3=B6rg?=\" <joerg@site-a.test>"
                                     << QString::fromUtf8("\"J\xc3\xb6rg\" <joerg@site-a.test>");
    QTest::newRow("yEnc subject") << "[3/9] - \"=?UTF-8?B?w6l0w6kuanBn?=\" yEnc (5/100)"
                                  << "[3/9] - \"" + e + "t" + e + ".jpg\" yEnc (5/100)";
    // Each control character becomes one blank, so CR and LF together leave two between "a" and
    // "b". Kept as they are, they would break a one-line header text into several lines.
    QTest::newRow("line breaks and controls decoded become blanks")
        << "=?UTF-8?Q?a=0D=0Ab=1Bc=00d?="
        << "a  b c d";
    QTest::newRow("a lone equals sign in Q") << "=?UTF-8?Q?a=zz?="
                                             << "a=zz";
    QTest::newRow("unknown charset stays") << "=?x-no-such-charset?Q?abc?= and more"
                                           << "=?x-no-such-charset?Q?abc?= and more";
    // "@" is not in the base64 alphabet. The word is kept whole instead of showing the part that
    // could be read.
    QTest::newRow("broken base64 stays") << "=?UTF-8?B?w6@@?="
                                         << "=?UTF-8?B?w6@@?=";
    QTest::newRow("unknown encoding stays") << "=?UTF-8?X?abc?="
                                            << "=?UTF-8?X?abc?=";
    QTest::newRow("blank inside a word: no word") << "=?UTF-8?Q?a b?="
                                                  << "=?UTF-8?Q?a b?=";
    QTest::newRow("unterminated") << "=?UTF-8?Q?abc"
                                  << "=?UTF-8?Q?abc";
    QTest::newRow("only the opening") << "What =? is this"
                                      << "What =? is this";
    // An undecodable word counts as ordinary text, so the blanks on both sides of it stay,
    // although its neighbours are decoded.
    QTest::newRow("a word that stays keeps the blanks beside it")
        << "=?UTF-8?Q?a?= =?x-none?Q?b?= =?UTF-8?Q?c?="
        << "a =?x-none?Q?b?= c";
    QTest::newRow("text that only looks encoded") << "x=?y?z?="
                                                  << "x=?y?z?=";
}

void tst_EncodedWords::decoding() {
    QFETCH(QString, raw);
    QFETCH(QString, shown);
    QCOMPARE(UseNetModule::DecodeHeaderWords(raw), shown);
}

void tst_EncodedWords::otherCharsets_data() {
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("shown");
    // Bytes 93, 94 and 80 are control codes in Latin-1 but quotes and the euro sign in
    // Windows-1252. The Latin-1 label is read as Windows-1252, which is why the charset column
    // names that one and not the label.
    QTest::newRow("Latin-1 label, Windows-1252 quotes")
        << QByteArray("windows-1252") << "=?iso-8859-1?Q?=93quoted=94_=80?="
        << QString::fromUtf8("\xe2\x80\x9cquoted\xe2\x80\x9d \xe2\x82\xac");
    QTest::newRow("KOI8-R") << QByteArray("KOI8-R") << "=?KOI8-R?B?8NLJ18XU?="
                            << QString::fromUtf8(
                                   "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82");
    // A4 tells this charset from Latin-1, where the same byte is the general currency sign.
    QTest::newRow("ISO-8859-15 euro")
        << QByteArray("ISO-8859-15")
        << "=?ISO-8859-15?Q?5_=A4?=" << QString::fromUtf8("5 \xe2\x82\xac");
    QTest::newRow("Shift_JIS") << QByteArray("Shift_JIS") << "=?Shift_JIS?B?k/qWe4zq?="
                               << QString::fromUtf8("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e");
}

void tst_EncodedWords::otherCharsets() {
    QFETCH(QByteArray, charset);
    QFETCH(QString, raw);
    QFETCH(QString, shown);
    // Which charsets Qt can convert depends on how it was built, so an absent one is skipped and
    // not counted as a failure.
    if (!QStringDecoder(charset.constData()).isValid())
        QSKIP(qPrintable("Qt knows no " + QString::fromLatin1(charset) + " here."));
    QCOMPARE(UseNetModule::DecodeHeaderWords(raw), shown);
}

void tst_EncodedWords::attachmentNames_data() {
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("file");
    QTest::newRow("decoded name") << "=?UTF-8?B?w6l0w6kuanBn?="
                                  << QString::fromUtf8("\xc3\xa9t\xc3\xa9.jpg");
    // Decoding has to come before the folder part is cut: the raw text contains no slash at all,
    // while the decoded "../../etc/passwd" leaves "passwd".
    QTest::newRow("a decoded slash is cut like any other") << "=?UTF-8?Q?..=2F..=2Fetc=2Fpasswd?="
                                                           << "passwd";
    QTest::newRow("a decoded line break is no part of it") << "=?UTF-8?Q?a=0Ab.txt?="
                                                           << "a b.txt";
}

void tst_EncodedWords::attachmentNames() {
    QFETCH(QString, raw);
    QFETCH(QString, file);
    QCOMPARE(WebPrepModule::SafeBaseName(raw), file);
}

void tst_EncodedWords::endlessOpeningsReadOnce() {
    // Half a million openings without an end: read in one pass, left as they are.
    QString text;
    // 100000 openings of six characters make a text of 600000. Work growing with the square of
    // that length, some 360 billion steps, could not keep the limit of 5000 ms below, while one
    // pass has plenty of room.
    for (int i = 0; i < 100000; ++i)
        text += QStringLiteral("=?a?Q?");
    QElapsedTimer t;
    t.start();
    QCOMPARE(UseNetModule::DecodeHeaderWords(text), text);
    QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
}

QTEST_MAIN(tst_EncodedWords)
#include "tst_encodedwords.moc"
