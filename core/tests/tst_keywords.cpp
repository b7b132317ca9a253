/*
 * Checks how a search query is split into three term lists and how those lists then select texts.
 * ParseSearchExpression fills the lists of required, alternative and excluded terms; MatchesQuery
 * and PreparedQuery apply them to a text. Each half is tested alone from a table, and a last table
 * runs a query through both, which shows what the odd lists of the parser mean for a real text.
 */
#include <QTest>

#include "KeywordMatch.h"
#include "WebPrepKeywords.h"

using UseNetModule::MatchesQuery;
using WebPrepModule::ParseSearchExpression;

// QtTest pairs a slot with its table by name: parse_data runs once, then parse runs once for each
// row it added.
class tst_Keywords : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void parseAppendsWithoutClearing();
    void match_data();
    void match();
    void parsedQueriesSelectTexts_data();
    void parsedQueriesSelectTexts();
};

void tst_Keywords::parse_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("andTerms");
    QTest::addColumn<QStringList>("orTerms");
    QTest::addColumn<QStringList>("notTerms");
    using L = QStringList;
    QTest::newRow("words are alternatives") << "red apple" << L{} << L{"red", "apple"} << L{};
    // AND copies the words on both sides to the required list and leaves them among the
    // alternatives too, so "red" and "apple" each stand in two lists.
    QTest::newRow("AND") << "red AND apple" << L{"red", "apple"} << L{"red", "apple"} << L{};
    QTest::newRow("OR") << "red OR apple" << L{} << L{"red", "apple"} << L{};
    QTest::newRow("NOT") << "red NOT apple" << L{} << L{"red"} << L{"apple"};
    // AND takes the next word as it stands, here "NOT", and that word then still acts as an
    // operator. So "red" and "NOT" are required while "apple" is excluded.
    QTest::newRow("AND NOT takes the word NOT")
        << "red AND NOT apple" << L{"red", "NOT"} << L{"red"} << L{"apple"};
    QTest::newRow("group") << "(big cat) food" << L{} << L{"big cat", "food"} << L{};
    QTest::newRow("phrase") << "\"big cat\" food" << L{} << L{"big cat", "food"} << L{};
    // A query that starts and ends with a quote also puts its phrase in the required list,
    // followed by an empty term. The empty term does no harm with a text that isn't empty, as
    // match_data shows.
    QTest::newRow("whole query quoted")
        << "\"red apple\"" << L{"red apple", ""} << L{"red apple"} << L{};
    QTest::newRow("unclosed quote") << "red \"big cat" << L{} << L{"red", "big cat"} << L{};
    QTest::newRow("unclosed group") << "red (big cat" << L{} << L{"red", "big cat"} << L{};
    QTest::newRow("empty") << "" << L{} << L{} << L{};
    QTest::newRow("operators in any case")
        << "red and apple" << L{"red", "apple"} << L{"red", "apple"} << L{};
    QTest::newRow("two spaces") << "red  apple" << L{} << L{"red", "apple"} << L{};
    QTest::newRow("three spaces") << "red   apple" << L{} << L{"red", "apple"} << L{};
    // Quotes don't turn an operator into a plain word; the result is the same as for red AND
    // apple. Inside a group, in contrast, operators are plain words, as a later row shows.
    QTest::newRow("quoted operator")
        << "red \"AND\" apple" << L{"red", "apple"} << L{"red", "apple"} << L{};
    // The first and last characters are quotes, so this counts as quoted as a whole: "OR" becomes
    // a required term between the two phrases, and a text must then hold all three.
    QTest::newRow("whole-quoted phrases with OR")
        << "\"big cat\" OR \"small dog\"" << L{"big cat", "OR", "small dog", ""}
        << L{"big cat", "small dog"} << L{};
    QTest::newRow("inner quote kept") << "say\"hi" << L{} << L{"say\"hi"} << L{};
    // The brackets go first, then one quote at each end, so ""x"" is left as "x" with its inner
    // quotes.
    QTest::newRow("one quote removed at each end") << "(\"\"x\"\")" << L{} << L{"\"x\""} << L{};
    QTest::newRow("AND first adds nothing of its own")
        << "AND apple" << L{"apple"} << L{"apple"} << L{};
    QTest::newRow("NOT alone") << "NOT apple" << L{} << L{} << L{"apple"};
    QTest::newRow("operators inside a group are words")
        << "(cats AND dogs)" << L{} << L{"cats AND dogs"} << L{};
    // AND also takes the word before it when that word was excluded. Here "a" is both required and
    // excluded, so no text can match this query.
    QTest::newRow("AND after a NOT term") << "NOT a AND b" << L{"a", "b"} << L{"b"} << L{"a"};
    QTest::newRow("AND takes an operator after it")
        << "red AND OR" << L{"red", "OR"} << L{"red"} << L{};
    QTest::newRow("single quote character") << "\"" << L{""} << L{} << L{};
}

void tst_Keywords::parse() {
    QFETCH(QString, query);
    QFETCH(QStringList, andTerms);
    QFETCH(QStringList, orTerms);
    QFETCH(QStringList, notTerms);
    QStringList gotAnd;
    QStringList gotOr;
    QStringList gotNot;
    // The lists are passed in the order required, alternative, excluded. All three have the same
    // type, so the compiler would not notice a swap.
    ParseSearchExpression(query, gotAnd, gotOr, gotNot);
    QCOMPARE(gotAnd, andTerms);
    QCOMPARE(gotOr, orTerms);
    QCOMPARE(gotNot, notTerms);
}

// The parser adds to the lists it is given, so a caller that reuses them must clear them itself.
// Duplicates are kept as well: parsing "a" a second time puts a second "a" among the alternatives.
void tst_Keywords::parseAppendsWithoutClearing() {
    QStringList andTerms{"kept"};
    QStringList orTerms{"kept"};
    QStringList notTerms{"kept"};
    ParseSearchExpression(QStringLiteral("a NOT b"), andTerms, orTerms, notTerms);
    ParseSearchExpression(QStringLiteral("a"), andTerms, orTerms, notTerms);
    QCOMPARE(andTerms, QStringList({"kept"}));
    QCOMPARE(orTerms, QStringList({"kept", "a", "a"}));
    QCOMPARE(notTerms, QStringList({"kept", "b"}));
}

// A text matches when it holds every must term, at least one any term if there are some, and no
// not term. An empty list sets no condition, so a query without terms matches even an empty text.
void tst_Keywords::match_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("must");
    QTest::addColumn<QStringList>("any");
    QTest::addColumn<QStringList>("notTerms");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("expected");
    using L = QStringList;
    QTest::newRow("no terms") << "anything" << L{} << L{} << L{} << false << true;
    QTest::newRow("no terms, empty text") << "" << L{} << L{} << L{} << false << true;
    QTest::newRow("only not terms, absent") << "a dog" << L{} << L{} << L{"cat"} << false << true;
    QTest::newRow("only not terms, empty text") << "" << L{} << L{} << L{"cat"} << false << true;
    QTest::newRow("only not terms, present") << "a cat" << L{} << L{} << L{"cat"} << false << false;
    QTest::newRow("empty text, must term") << "" << L{"a"} << L{} << L{} << false << false;
    QTest::newRow("empty text, any term") << "" << L{} << L{"a"} << L{} << false << false;
    // An empty term is found in a text with at least one character but not in an empty one. In the
    // not list it therefore shuts out "abc", as the row after next shows.
    QTest::newRow("empty term in a text") << "abc" << L{""} << L{} << L{} << false << true;
    QTest::newRow("empty term in empty text") << "" << L{""} << L{} << L{} << false << false;
    QTest::newRow("empty not term excludes every text")
        << "abc" << L{} << L{} << L{""} << false << false;
    QTest::newRow("inside a word") << "concatenate" << L{} << L{"cat"} << L{} << false << true;
    QTest::newRow("case ignored") << "BIG CAT" << L{"cat"} << L{} << L{} << false << true;
    QTest::newRow("case counts") << "BIG CAT" << L{"cat"} << L{} << L{} << true << false;
    QTest::newRow("phrase with same blanks")
        << "a big cat" << L{} << L{"big cat"} << L{} << false << true;
    // Blanks are compared one for one: the two blanks in "big  cat" don't match the single one in
    // the term.
    QTest::newRow("phrase with other blanks")
        << "a big  cat" << L{} << L{"big cat"} << L{} << false << false;
    QTest::newRow("must and not both") << "cat" << L{"cat"} << L{} << L{"cat"} << false << false;
    QTest::newRow("one must missing") << "red" << L{"red", "apple"} << L{} << L{} << false << false;
    QTest::newRow("one of the any terms")
        << "an apple" << L{} << L{"red", "apple"} << L{} << false << true;
    QTest::newRow("none of the any terms")
        << "a pear" << L{} << L{"red", "apple"} << L{} << false << false;
    // Letter case beyond ASCII, and letters outside the BMP (two UTF-16 units each).
    QTest::newRow("accented capitals")
        << QStringLiteral("GR\u00dc\u00dfE AUS K\u00d6LN") << L{QStringLiteral("k\u00f6ln")} << L{}
        << L{} << false << true;
    // Both forms of small sigma have the same capital. The term ends in the final form U+03C2, so
    // it matches the text's capital U+03A3 only if both are folded to one form; lowering the
    // capital alone would give U+03C3.
    QTest::newRow("final sigma") << QStringLiteral("\u03a3\u0399\u03a3\u03a5\u03a6\u039f\u03a3")
                                 << L{} << L{QStringLiteral("\u03c3\u03c5\u03c6\u03bf\u03c2")}
                                 << L{} << false << true;
    // U+10400 and its small letter U+10428 are the pairs D801 DC00 and D801 DC28. Folding one
    // UTF-16 unit at a time would leave them different.
    QTest::newRow("Deseret capital in the text")
        << QStringLiteral("x \U00010400\U00010401 y") << L{QStringLiteral("\U00010428\U00010429")}
        << L{} << L{} << false << true;
    QTest::newRow("Deseret capital in the term")
        << QStringLiteral("x \U00010428 y") << L{} << L{} << L{QStringLiteral("\U00010400")}
        << false << false;
    QTest::newRow("Deseret, case counts")
        << QStringLiteral("\U00010400") << L{QStringLiteral("\U00010428")} << L{} << L{} << true
        << false;
    // The text stores U+10400 as D801 DC00, so its second unit equals the term. The match has to
    // be found although the whole pair folds to D801 DC28.
    QTest::newRow("a lone half of a pair")
        << QStringLiteral("x \U00010400") << L{QString(QChar(0xDC00))} << L{} << L{} << false
        << true;
    QTest::newRow("term longer than the text")
        << "cat" << L{} << L{"catalogue"} << L{} << false << false;
    // The last possible starting place counts too; a search that stopped one place early would
    // miss the term.
    QTest::newRow("term at the very end")
        << "holiday pictures, part 3 of 50 VOLCANO" << L{"volcano"} << L{} << L{} << false << true;
}

void tst_Keywords::match() {
    QFETCH(QString, text);
    QFETCH(QStringList, must);
    QFETCH(QStringList, any);
    QFETCH(QStringList, notTerms);
    QFETCH(bool, matchCase);
    QFETCH(bool, expected);
    // Kept to show that matching leaves the caller's list as it was.
    const QStringList mustBefore = must;
    QCOMPARE(MatchesQuery(text, must, any, notTerms, matchCase), expected);
    QCOMPARE(must, mustBefore);
    // Made ready once for many texts, the query selects the same.
    const UseNetModule::PreparedQuery prepared(must, any, notTerms, matchCase);
    QCOMPARE(prepared.Matches(text), expected);
    // Asked twice on purpose: a prepared query serves many texts, so one call must not change the
    // answer of the next.
    QCOMPARE(prepared.Matches(text), expected);
}

// The two together, as the engines use them on a page or an article.
void tst_Keywords::parsedQueriesSelectTexts_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    QTest::newRow("a b, only b") << "a b"
                                 << "xbx" << true;
    QTest::newRow("a AND b, only a") << "red AND apple"
                                     << "a red pear" << false;
    QTest::newRow("a AND b, both") << "red AND apple"
                                   << "red apple" << true;
    QTest::newRow("a NOT b, a and b") << "red NOT apple"
                                      << "red apple" << false;
    QTest::newRow("a NOT b, a only") << "red NOT apple"
                                     << "red pear" << true;
    // Both other lists are empty, so the excluded term alone decides.
    QTest::newRow("NOT b alone keeps other texts") << "NOT apple"
                                                   << "a pear" << true;
    QTest::newRow("whole-quoted phrase") << "\"red apple\""
                                         << "a red apple pie" << true;
    QTest::newRow("whole-quoted phrase, words apart") << "\"red apple\""
                                                      << "red and apple" << false;
    // The required terms are "red" and "NOT", and "red pear" lacks the second. The next row's text
    // holds "not", which is enough because case is ignored here.
    QTest::newRow("AND NOT needs the word NOT") << "red AND NOT apple"
                                                << "red pear" << false;
    QTest::newRow("AND NOT with the word NOT") << "red AND NOT apple"
                                               << "red, not pear" << true;
}

void tst_Keywords::parsedQueriesSelectTexts() {
    QFETCH(QString, query);
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QStringList must;
    QStringList any;
    QStringList notTerms;
    ParseSearchExpression(query, must, any, notTerms);
    QCOMPARE(MatchesQuery(text, must, any, notTerms, false), expected);
}

QTEST_MAIN(tst_Keywords)
#include "tst_keywords.moc"
