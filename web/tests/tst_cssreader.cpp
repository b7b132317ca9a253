/*
 * Checks CssReader::FindLinks, which reads a stylesheet's text and returns the addresses in it
 * with their place, their length and whether an @import loads them. The helper found turns that
 * list into plain strings, so that a table row can state input and result side by side and the
 * order, the number and the kind of the addresses are compared at once. A second test repeats
 * short pieces to about four million characters and compares only the number of links; there the
 * running time matters as much as the result.
 */
#include <QTest>

#include "CssReader.h"

// The stylesheet reader behind the fetching and rewriting of what a stylesheet loads.
class tst_CssReader : public QObject {
    Q_OBJECT
private slots:
    void links_data();
    void links();
    void hugeHostileInput_data();
    void hugeHostileInput();
};

namespace {

// Each address as written, "@" in front for an @import; every one is checked to stand at
// its reported place.
QStringList found(const QString& css) {
    QStringList out;
    for (const CssReader::CssLink& link : CssReader::FindLinks(css)) {
        // The place and length must cut exactly the reported address out of the text, or a
        // rewriting at that place would damage the stylesheet. A mismatch adds an entry of its
        // own, which makes the list differ from the expected one and names the address in the
        // failure message.
        if (css.mid(link.start, link.length) != link.url) {
            out << QStringLiteral("misplaced: ") + link.url;
        }
        out << (link.isImport ? QStringLiteral("@") : QString()) + link.url;
    }
    return out;
}

} // namespace

void tst_CssReader::links_data() {
    QTest::addColumn<QString>("css");
    QTest::addColumn<QStringList>("links");

    // The name is matched in either letter case, and blanks and quotes around an address are not
    // part of it.
    QTest::newRow("every form of url()")
        << QString("a{background:url(a.png)} b{background:url('b.png')} "
                   "c{background:url(\"c.png\")} d{background: URL(  d.png  )} "
                   "e{background:url( 'e.png' )}")
        << QStringList{"a.png", "b.png", "c.png", "d.png", "e.png"};
    // Words behind the address, such as screen, are ignored, and a comment may stand between
    // @import and its string.
    QTest::newRow("@import as string and as url()")
        << QString("@import \"one.css\";@import 'two.css' screen;@import url(three.css);"
                   "@IMPORT url( \"four.css\" ) print;@import/* x */'five.css';")
        << QStringList{"@one.css", "@two.css", "@three.css", "@four.css", "@five.css"};
    // All sources are reported in the order of the text, also when they differ only behind the
    // "?". The strings inside format() are no addresses.
    QTest::newRow("fonts with several sources")
        << QString("@font-face{font-family:X;src:url(f.eot);src:url(f.eot?#iefix) "
                   "format('embedded-opentype'),url(\"f.woff2\") format(\"woff2\"),"
                   "url(f.woff)}")
        << QStringList{"f.eot", "f.eot?#iefix", "f.woff2", "f.woff"};
    QTest::newRow("comments hide addresses")
        << QString("/* url(no.png) @import 'no.css'; */a{background:url(yes.png)}/**/")
        << QStringList{"yes.png"};
    QTest::newRow("strings hide addresses")
        << QString("a:after{content:\"url(no.png)\"} b:after{content:'@import \"no.css\"'} "
                   "c{background:url(yes.png)}")
        << QStringList{"yes.png"};
    // A quote behind a backslash does not close the string, so the url() after it is still hidden.
    // The backslash stays in the reported address, since that must match the text it stands in.
    QTest::newRow("an escaped quote inside a string")
        << QString("a{content:\"x\\\" url(no.png)\"} b{background:url('it\\'s.png')}")
        << QStringList{"it\\'s.png"};
    QTest::newRow("a quote inside a comment opens no string")
        << QString("/* don't */a{background:url(yes.png)}") << QStringList{"yes.png"};
    // Neither a letter nor a hyphen may stand directly before url( for it to count.
    QTest::newRow("url( inside a longer name is not one")
        << QString("a{x:myurl(no.png);y:-x-url(no2.png)} b{background:url(yes.png)}")
        << QStringList{"yes.png"};
    QTest::newRow("data, fragments and absolute addresses are reported as written")
        << QString("a{background:url(data:image/png;base64,AAAA)} b{filter:url(#f)} "
                   "c{background:url(http://www.example.com/x.png)}")
        << QStringList{"data:image/png;base64,AAAA", "#f", "http://www.example.com/x.png"};
    QTest::newRow("empty url() gives nothing")
        << QString("a{background:url()} b{background:url( )} c{background:url('')}")
        << QStringList{};
    // The broken address is dropped whole, not cut at the blank, and reading goes on behind it.
    QTest::newRow("unquoted address with a blank inside is broken")
        << QString("a{background:url(a b.png)} b{background:url(ok.png)}")
        << QStringList{"ok.png"};
    QTest::newRow("an unclosed comment hides the rest")
        << QString("a{background:url(yes.png)} /* b{background:url(no.png)}")
        << QStringList{"yes.png"};
    // The line end closes the string. Otherwise the string would swallow the next rule and its
    // address.
    QTest::newRow("an unclosed string ends at its line")
        << QString("a{content:\"broken\nb{background:url(yes.png)}") << QStringList{"yes.png"};
    QTest::newRow("an unclosed string at the end") << QString("a{background:url('no.png")
                                                   << QStringList{};
    QTest::newRow("an unclosed url() at the end") << QString("a{background:url(no.png")
                                                  << QStringList{};
    QTest::newRow("@import with nothing after it") << QString("@import") << QStringList{};
    // Without a string or url() before the ";" there is no address, and the word screen must not
    // be taken for one.
    QTest::newRow("@import of a media list only") << QString("@import screen; a{}")
                                                  << QStringList{};
    // A letter directly behind @import makes it another name, but a quote may follow without a
    // blank.
    QTest::newRow("@imports is not @import")
        << QString("@imports 'no.css'; @import'yes.css';") << QStringList{"@yes.css"};
    // Places and lengths count characters of the QString, not UTF-8 bytes; the two differ behind a
    // letter such as this one. The escaped bracket does not close url().
    QTest::newRow("UTF-8 and escapes in addresses")
        << QString::fromUtf8("a{background:url(b\u00e4r.png)} b{background:url(x\\).png)}")
        << QStringList{QString::fromUtf8("b\u00e4r.png"), "x\\).png"};
}

void tst_CssReader::links() {
    QFETCH(QString, css);
    QFETCH(QStringList, links);
    QCOMPARE(found(css), links);
}

// Shapes that make a reader which searches again from each start quadratic; run over
// megabytes, a quadratic one would not finish within the test's time.
void tst_CssReader::hugeHostileInput_data() {
    // The text is prefix followed by many copies of unit; expected is the number of links for each
    // copy, not for the whole text.
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("expected");

    // Each copy opens a new url( inside the one before, so a reader that looks for the closing
    // bracket from each start would read the rest of the text again each time.
    QTest::newRow("url( never closed") << QString() << QString("url(") << 0;
    QTest::newRow("url(x never closed") << QString() << QString("url(x") << 0;
    QTest::newRow("a string never closed") << QString("a{background:url('") << QString("x")
                                           << 0;
    QTest::newRow("a comment never closed") << QString("/*") << QString("url(a) ") << 0;
    QTest::newRow("@import alone") << QString() << QString("@import ") << 0;
    QTest::newRow("@import of an unclosed comment") << QString() << QString("@import /*") << 0;
    QTest::newRow("opened comments") << QString() << QString("/*") << 0;
    // Each string ends at its line end and the next copy opens a new one, so the url(a) stays
    // hidden in each line.
    QTest::newRow("strings broken by line ends") << QString() << QString("'url(a)\n") << 0;
    QTest::newRow("many addresses") << QString() << QString("url(a)") << 1;
}

void tst_CssReader::hugeHostileInput() {
    QFETCH(QString, prefix);
    QFETCH(QString, unit);
    QFETCH(int, expected);
    // Dividing by the unit's length keeps the texts about equally long: "url(a)" has 6 characters
    // and is repeated 699050 times, "url(" 1048576 times.
    const int count = 4 * 1024 * 1024 / int(unit.size());
    const QString css = prefix + unit.repeated(count);
    const QList<CssReader::CssLink> links = CssReader::FindLinks(css);
    // The conversion to qsizetype gives both sides the same type, as QCOMPARE wants. In the last
    // row one link for each of the 699050 copies is expected, in the others none.
    QCOMPARE(links.size(), qsizetype(expected) * count);
}

QTEST_GUILESS_MAIN(tst_CssReader)
#include "tst_cssreader.moc"
