/*
 * Feeds short and generated HTML pages to HtmlTagScanner::Scan and compares the anchors, images,
 * tags, title and shown text that come back. Apart from two single tests, each is a pair: a _data
 * slot fills a table of pages, and its partner scans one row at a time, so the tests share no
 * state. Short rows spell out the expected result, while generated pages have it worked out beside
 * them or derived from an unfiltered scan. The filter test goes on to hand the scanned lists to
 * LinkCollection and WebPrepModule, to show that a shortened tag list leads to the same links and
 * the same page text.
 */
#include <QTest>

#include <cstring>
#include <memory>

#include "HtmlTagScanner.h"
#include "LinkCollection.h"
#include "TagFilterModel.h"
#include "WebPrepLinks.h"

// The page scanner behind the HTTP control's anchor, image and tag lists, title and text.
class tst_HtmlScanner : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs each private slot as a test, but a slot named like another plus "_data" only
    // fills that test's table and runs before it. The two names must stay matched, or QFETCH finds
    // no columns.
    void links_data();
    void links();
    void tags_data();
    void tags();
    void title_data();
    void title();
    void text_data();
    void text();
    void textAcrossPieces_data();
    void textAcrossPieces();
    void latin1TextGivesTheSameLists();
    void pageEndingInAnOpenAngle_data();
    void pageEndingInAnOpenAngle();
    void filteredTags_data();
    void filteredTags();
    void tagsAreStringsOfTheirOwn();
};

// The values of a row are streamed in the order of the addColumn calls: page, anchors, images.
// Swapping the two lists would still compile, as both are QStringLists.
void tst_HtmlScanner::links_data() {
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QStringList>("anchors");
    QTest::addColumn<QStringList>("images");

    QTest::newRow("lower and upper case")
        << QByteArray("<a href=\"a.html\">x</a><A HREF=\"B.HTML\">y</A><img src=\"i.gif\">"
                      "<IMG SRC=\"J.GIF\">")
        << QStringList{"a.html", "B.HTML"} << QStringList{"i.gif", "J.GIF"};
    QTest::newRow("unquoted and single-quoted")
        << QByteArray("<a href=plain.html>p</a><a href='single.html'>s</a>"
                      "<img src=x.png alt=y><a href=/dir/>d</a>")
        << QStringList{"plain.html", "single.html", "/dir/"} << QStringList{"x.png"};
    QTest::newRow("tag across lines")
        << QByteArray("<a\r\n  class=\"c\"\n  href=\"multi.html\"\n>m</a><img\nsrc=\n'l.gif'>")
        << QStringList{"multi.html"} << QStringList{"l.gif"};
    QTest::newRow("blanks around the equals sign")
        << QByteArray("<a href = \"sp.html\" >x</a>") << QStringList{"sp.html"} << QStringList{};
    // Were the tag ended at the first ">", it would be cut to <a title="a > and its href would be
    // lost.
    QTest::newRow("> inside a quoted value")
        << QByteArray("<a title=\"a > b\" href=\"q.html\">x</a>") << QStringList{"q.html"}
        << QStringList{};
    QTest::newRow("anchor inside a comment")
        << QByteArray("<!-- <a href=\"hidden.html\"> <img src=h.gif> --><a href=\"shown.html\">")
        << QStringList{"shown.html"} << QStringList{};
    QTest::newRow("anchor inside a script")
        << QByteArray("<script>document.write('<a href=\"js.html\">');</script>"
                      "<a href=\"after.html\">")
        << QStringList{"after.html"} << QStringList{};
    // "</scripty>" only starts like the end tag, so the script goes on and no.html stays hidden.
    // "</SCRIPT >" does end it, in another case and with a blank before the ">".
    QTest::newRow("script ends only at its own end tag")
        << QByteArray("<SCRIPT>x='</scripty>'; <a href=no.html></SCRIPT ><a href=yes.html>")
        << QStringList{"yes.html"} << QStringList{};
    QTest::newRow("image inside a style")
        << QByteArray("<style>p{} <img src=\"no.gif\"></style><img src=\"yes.gif\">")
        << QStringList{} << QStringList{"yes.gif"};
    // An anchor without an address adds no entry at all, not an empty string, so the list holds
    // only z.html.
    QTest::newRow("anchor without or with an empty href")
        << QByteArray("<a name=\"top\">t</a><a href=\"\">e</a><a href=\"z.html\">")
        << QStringList{"z.html"} << QStringList{};
    QTest::newRow("first href of a tag") << QByteArray("<a href=\"one.html\" href=\"two.html\">")
                                         << QStringList{"one.html"} << QStringList{};
    QTest::newRow("entities left as written") << QByteArray("<a href=\"p.cgi?a=1&amp;b=2\">")
                                              << QStringList{"p.cgi?a=1&amp;b=2"} << QStringList{};
    // The tag name has to match as a whole: "area" and "abbr" also begin with an "a" and carry an
    // href, yet neither is listed.
    QTest::newRow("area, link and abbr are no anchors")
        << QByteArray("<area href=\"m.html\"><link href=\"s.css\"><abbr href=x>") << QStringList{}
        << QStringList{};
    // Compare the unclosed title further down: a comment without its end swallows the links after
    // it, a title does not.
    QTest::newRow("an unclosed comment hides the rest")
        << QByteArray("<a href=\"1.html\"><!-- <a href=\"2.html\">") << QStringList{"1.html"}
        << QStringList{};
    // "<!-->" and "<!--->" are complete comments. If the end were sought only after the four bytes
    // "<!--", the first comment would run on to the "-->" of the second and a.html would be
    // missing.
    QTest::newRow("empty comments end at once")
        << QByteArray("<!--><a href=\"a.html\"><!---><a href=\"b.html\">")
        << QStringList{"a.html", "b.html"} << QStringList{};
    // The slash that closes the tag must not become part of the address, whether it follows a
    // quote or a blank.
    QTest::newRow("self-closing images") << QByteArray("<img src=\"s.gif\"/><img src=u.gif />")
                                         << QStringList{} << QStringList{"s.gif", "u.gif"};
    QTest::newRow("an unclosed title keeps the links")
        << QByteArray("<title>Broken<a href=\"x.html\">x</a>") << QStringList{"x.html"}
        << QStringList{};
}

// QByteArrayView picks the overload of Scan that reads bytes; a QString would pick the one for
// text. Whole lists are compared, so order, number and letter case all count.
void tst_HtmlScanner::links() {
    QFETCH(QByteArray, html);
    QFETCH(QStringList, anchors);
    QFETCH(QStringList, images);
    const HtmlTagScanner::Result page = HtmlTagScanner::Scan(QByteArrayView(html));
    QCOMPARE(page.anchors, anchors);
    QCOMPARE(page.images, images);
}

// The expected tags are copied from the page byte for byte, with their own case, quotes and line
// breaks, since nothing in this list is normalised.
void tst_HtmlScanner::tags_data() {
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QStringList>("tags");

    QTest::newRow("verbatim, in order, end tags included")
        << QByteArray("<HTML><Head><title>T</title></Head><body bgcolor=white>x<br/></body>"
                      "</HTML>")
        << QStringList{"<HTML>",   "<Head>",  "<title>",
                       "</title>", "</Head>", "<body bgcolor=white>",
                       "<br/>",    "</body>", "</HTML>"};
    QTest::newRow("base and frame tags")
        << QByteArray("<BASE HREF=\"http://x.test/docs/\"><frameset cols=\"50%,*\">"
                      "<FRAME SRC=\"left.html\" NAME=l><frame src='right.html'></frameset>")
        << QStringList{"<BASE HREF=\"http://x.test/docs/\">", "<frameset cols=\"50%,*\">",
                       "<FRAME SRC=\"left.html\" NAME=l>", "<frame src='right.html'>",
                       "</frameset>"};
    QTest::newRow("a tag across lines keeps its line breaks")
        << QByteArray("<a\r\n href=\"m.html\"\n>x</a>")
        << QStringList{"<a\r\n href=\"m.html\"\n>", "</a>"};
    // The script's own start and end tags are listed, while the <i> between them is not. The
    // comment leaves no entry of its own either.
    QTest::newRow("comments and script insides are no tags")
        << QByteArray("<!-- <b> --><script type=\"text/javascript\"><i>no</i></script><p>")
        << QStringList{"<script type=\"text/javascript\">", "</script>", "<p>"};
    QTest::newRow("declarations count")
        << QByteArray("<!DOCTYPE html><?xml version=\"1.0\"?><p>")
        << QStringList{"<!DOCTYPE html>", "<?xml version=\"1.0\"?>", "<p>"};
    // A "<" followed by a blank or a digit, and a "</" followed by a blank, start no tag. Scanning
    // has to go on right behind them, or the real <p> would be swallowed.
    QTest::newRow("a < that opens no tag is text")
        << QByteArray("a < b <3 </ > <p>") << QStringList{"<p>"};
    QTest::newRow("> inside quotes stays in the tag")
        << QByteArray("<img alt=\"1 > 0\" src=x.gif>")
        << QStringList{"<img alt=\"1 > 0\" src=x.gif>"};
    // The page ends before the last tag's ">", so that tag is left out while the <p> before it is
    // kept.
    QTest::newRow("a tag that never closes is dropped")
        << QByteArray("<p>ok<a href=\"x.html\"") << QStringList{"<p>"};
}

void tst_HtmlScanner::tags() {
    QFETCH(QByteArray, html);
    QFETCH(QStringList, tags);
    QCOMPARE(HtmlTagScanner::Scan(QByteArrayView(html)).tags, tags);
}

// hasTitle is a column of its own because QCOMPARE takes a null QString and an empty one as equal;
// the title alone could not tell a page without a title from one whose title is empty.
void tst_HtmlScanner::title_data() {
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("hasTitle");

    QTest::newRow("plain") << QByteArray("<head><title>Hello</title></head>")
                           << QStringLiteral("Hello") << true;
    // &#150; comes out as U+2013, the dash that Windows-1252 has at 150, and not as the control
    // character Unicode has there. The closing &nbsp; is missing from the expected title, as it is
    // trimmed off like other blanks once decoded.
    QTest::newRow("entities decoded")
        << QByteArray("<TITLE>Fish &amp; Chips &lt;3 &#169; &#xE9;t&eacute; &#150; &quot;q&quot;"
                      "&nbsp;</TITLE>")
        << QStringLiteral("Fish & Chips <3 \u00a9 \u00e9t\u00e9 \u2013 \"q\"") << true;
    // An entity needs a known name or a number, and its semicolon. "&amp c" has no semicolon and
    // "&#;" has no digits, so both stay as they are.
    QTest::newRow("unknown entities left as written")
        << QByteArray("<title>a &bogus; b &amp c &#;</title>")
        << QStringLiteral("a &bogus; b &amp c &#;") << true;
    QTest::newRow("trimmed, blanks collapsed")
        << QByteArray("<title>\n   Two\r\n   lines   </title>") << QStringLiteral("Two lines")
        << true;
    QTest::newRow("first title only")
        << QByteArray("<title>One</title><title>Two</title>") << QStringLiteral("One") << true;
    QTest::newRow("markup inside the title is text")
        << QByteArray("<title>A <b>B</b></title>") << QStringLiteral("A <b>B</b>") << true;
    QTest::newRow("title in a comment is none")
        << QByteArray("<!-- <title>No</title> --><p>x") << QString() << false;
    // Only the last title is closed. The first one therefore reaches to that end tag, and the tags
    // in between become part of its text.
    QTest::newRow("titles left open, then one closed")
        << QByteArray("<title>One<p>a<title>Two<p>b<title>Three</title>")
        << QStringLiteral("One<p>a<title>Two<p>b<title>Three") << true;
    // With no end tag anywhere, the title stops at the next tag, here the <p> after "One", so the
    // rest of the page is not taken for a title.
    QTest::newRow("titles never closed end at the next tag")
        << QByteArray("<title>One<p>a<title>Two<p>b") << QStringLiteral("One") << true;
    QTest::newRow("titles left open after a closed one")
        << QByteArray("<title>One</title><title>Two<title>Three") << QStringLiteral("One") << true;
    QTest::newRow("no title") << QByteArray("<p>x</p>") << QString() << false;
    // The bytes C3 A9 are read as UTF-8 and give one letter. In the next row a lone E9 is not
    // valid UTF-8 and is taken as Latin-1, which gives the same letter. The shown text is decoded
    // differently; see the last row of text_data.
    QTest::newRow("UTF-8 bytes") << QByteArray("<title>Caf\xc3\xa9</title>")
                                 << QStringLiteral("Caf\u00e9") << true;
    QTest::newRow("Latin-1 bytes")
        << QByteArray("<title>Caf\xe9</title>") << QStringLiteral("Caf\u00e9") << true;
}

void tst_HtmlScanner::title() {
    QFETCH(QByteArray, html);
    QFETCH(QString, title);
    QFETCH(bool, hasTitle);
    const HtmlTagScanner::Result page = HtmlTagScanner::Scan(QByteArrayView(html));
    QCOMPARE(page.title, title);
    QCOMPARE(page.hasTitle, hasTitle);
}

// The text follows other rules than the title: entities are not decoded, and bytes are not read as
// UTF-8.
void tst_HtmlScanner::text_data() {
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QString>("text");

    QTest::newRow("tags removed, blanks collapsed")
        << QByteArray("<p>Hello   <b>bold</b>\r\n world</p>") << QStringLiteral("Hello bold world");
    // Neither the two divs nor the <br> have a blank beside them, so the blanks in the expected
    // text come from the tags themselves.
    QTest::newRow("blocks separate words")
        << QByteArray("<div>one</div><div>two</div>three<br>four")
        << QStringLiteral("one two three four");
    QTest::newRow("inline tags do not split words")
        << QByteArray("<b>bo</b>ld <i>it</i>") << QStringLiteral("bold it");
    QTest::newRow("title, style, script and comments are not shown")
        << QByteArray("<title>T</title><style>p{}</style><script>var a;</script>"
                      "<!-- c -->visible")
        << QStringLiteral("visible");
    QTest::newRow("entities kept as written")
        << QByteArray("a &amp; b &lt;c&gt;") << QStringLiteral("a &amp; b &lt;c&gt;");
    // Each byte becomes the character of the same number, so C3 A9 gives two characters here,
    // where a title would give one.
    QTest::newRow("one character per byte")
        << QByteArray("caf\xe9 \xc3\xa9") << QStringLiteral("caf\u00e9 \u00c3\u00a9");
}

void tst_HtmlScanner::text() {
    QFETCH(QByteArray, html);
    QFETCH(QString, text);
    QCOMPARE(HtmlTagScanner::Scan(QByteArrayView(html)).text, text);
}

// Text read 16 bytes at a time: words and runs of blanks of every kind and length, inline
// tags inside words and block tags between them, shifted through every place of a piece.
// What the text should be is worked out as the page is made: the words parted by single
// blanks. Bytes below 32 other than the five blanks, and Latin-1 letters, are no blanks.
void tst_HtmlScanner::textAcrossPieces_data() {
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QString>("text");
    // The runs use the five blanks: space, CR, LF, tab and form feed. The last run is longer than
    // 16 bytes, so it has to be collapsed across the border of a piece.
    static const char* const kRuns[] = {" ", "  ", "\r\n", "\t", "\f", " \r\n\t\f ",
                                        "                                  "};
    // These must stay inside words: a no-break space (A0), a vertical tab (0B) and other control
    // bytes are easily mistaken for blanks. "&amp;" adds five characters, because text keeps
    // entities as written.
    static const char* const kLetters[] = {"a", "B", "z", "\xe9", "\xa0", "\x0b", "\x01",
                                           "&amp;", "0", "\x7f"};
    // Seventeen shifts, 0 to 16, move the content through each place of a 16-byte piece and one
    // beyond. Each is done with and without tags, which makes 34 rows.
    for (int shift = 0; shift < 17; ++shift) {
        for (const bool tags : {false, true}) {
            // Where the shift is not a multiple of 3, the page starts with three blank bytes,
            // which must leave no blank at the start of the text.
            QByteArray html(shift % 3 == 0 ? "" : " \r\n");
            QStringList words;
            QString word;
            // The seed depends on the shift alone, so a failing row is built the same way on the
            // next run.
            unsigned step = 7 + shift;
            // Steps through the cases in an order of their own for every shift.
            const auto next = [&step](unsigned n) {
                // Unsigned arithmetic wraps by definition, which this generator relies on. The
                // result is taken from the upper 16 bits because the low bits of such a generator
                // repeat after a few steps.
                step = step * 1103515245U + 12345U;
                return (step >> 16) % n;
            };
            // The page and the expected word grow side by side from here on: what is added to html
            // as shown text must be added to word too. With shift 0 the word starts out empty.
            html += QByteArray(shift, 'w');
            word = QString(shift, u'w');
            for (int i = 0; i < 120; ++i) {
                // 0 and 1 add letters and 2 adds a run of blanks. Only with tags can it be 3, an
                // inline tag, or 4, a block tag with blanks on both sides.
                const unsigned what = next(tags ? 5 : 3);
                if (what == 0 || what == 1) {
                    const QByteArray letters = kLetters[next(std::size(kLetters))];
                    // One letter is picked and repeated 1 to 18 times, so a single step can
                    // already be longer than a piece.
                    const int count = 1 + static_cast<int>(next(18));
                    for (int j = 0; j < count; ++j) {
                        html += letters;
                        word += QString::fromLatin1(letters);
                    }
                } else if (what == 2 || what == 4) {
                    html += kRuns[next(std::size(kRuns))];
                    if (what == 4) {
                        html += "<p class=x>";
                        html += kRuns[next(std::size(kRuns))];
                    }
                    // Two runs of blanks in a row, or one before the first letter, find the word
                    // empty. Adding it would put a double blank into the expected text.
                    if (!word.isEmpty())
                        words << word;
                    word.clear();
                } else {
                    // The word is deliberately not ended here: letters before and after an inline
                    // tag belong together, even where the end tag is written with a blank.
                    html += next(2) ? "<b>" : "</I >"; // inside a word
                }
            }
            // The last word has no run of blanks behind it in the loop, so it is added here. The
            // run appended next must leave no blank at the end of the text.
            if (!word.isEmpty())
                words << word;
            html += kRuns[next(std::size(kRuns))];
            QTest::addRow("shift %d%s", shift, tags ? ", tags" : "")
                << html << words.join(QLatin1Char(' '));
        }
    }
}

void tst_HtmlScanner::textAcrossPieces() {
    QFETCH(QByteArray, html);
    QFETCH(QString, text);
    // From a buffer of exactly the page's size, for the sanitizer build.
    for (qsizetype cut : {html.size(), html.size() - 1, html.size() / 2}) {
        // A QByteArray keeps a NUL behind its data, which would hide a read one byte too far. This
        // array has nothing behind the page, and it is made anew for each cut.
        const std::unique_ptr<char[]> exact(new char[size_t(html.size())]);
        std::memcpy(exact.get(), html.constData(), size_t(html.size()));
        const HtmlTagScanner::Result result = HtmlTagScanner::Scan(QByteArrayView(exact.get(), cut));
        // The expected text is known for the whole page only. A cut may fall inside a tag, a word
        // or an entity, so the shorter pages are held just to the bound that a byte gives at most
        // one character.
        if (cut == html.size()) {
            QCOMPARE(result.text, text);
        } else {
            // A page cut short gives the text of its bytes, never more.
            QVERIFY(result.text.size() <= cut);
        }
    }
}

// fromLatin1 turns each byte into the character of the same number, so both overloads of Scan are
// given the same page. The bytes E9 and FF stand in an address, a picture name and the text, where
// a wrong conversion would show.
void tst_HtmlScanner::latin1TextGivesTheSameLists() {
    const QByteArray html("<a href=\"caf\xe9.html\">x</a><img src=\"\xff.gif\"><p>\xe9t\xe9");
    const HtmlTagScanner::Result fromBytes = HtmlTagScanner::Scan(QByteArrayView(html));
    const HtmlTagScanner::Result fromText = HtmlTagScanner::Scan(QString::fromLatin1(html));
    QCOMPARE(fromText.anchors, fromBytes.anchors);
    QCOMPARE(fromText.images, fromBytes.images);
    QCOMPARE(fromText.tags, fromBytes.tags);
    QCOMPARE(fromText.text, fromBytes.text);
    // The checks above would also pass if both overloads went wrong in the same way, so one result
    // is compared with a fixed value.
    QCOMPARE(fromBytes.anchors, QStringList{QStringLiteral("caf\u00e9.html")});
}

// A page cut off right after a "<" inside an element whose text is read raw.
// Each page is scanned from a buffer of exactly its size, so that the
// sanitizer build sees any look past its end.
void tst_HtmlScanner::pageEndingInAnOpenAngle_data() {
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QStringList>("tags");
    QTest::addColumn<QString>("title");
    // After the last "<" the scanner would have to look for "/script", but the page has no more
    // bytes. The start tag is still listed, and no end tag is made up. The null title tells the
    // test not to compare it.
    QTest::newRow("script") << QByteArray("<p><script>if (a <") << QStringList{"<p>", "<script>"}
                            << QString();
    QTest::newRow("style") << QByteArray("<style><") << QStringList{"<style>"} << QString();
    // The title ends before the lone "<" and is trimmed, so "a <" gives "a".
    QTest::newRow("title") << QByteArray("<title>a <") << QStringList{"<title>"}
                           << QStringLiteral("a");
    // Here the page stops part way through the end tag's name, so comparing the full name would
    // read past the end.
    QTest::newRow("end tag cut short")
        << QByteArray("<script>x</scr") << QStringList{"<script>"} << QString();
}

void tst_HtmlScanner::pageEndingInAnOpenAngle() {
    QFETCH(QByteArray, html);
    QFETCH(QStringList, tags);
    QFETCH(QString, title);
    const std::unique_ptr<char[]> exact(new char[size_t(html.size())]);
    std::memcpy(exact.get(), html.constData(), size_t(html.size()));
    const HtmlTagScanner::Result result =
        HtmlTagScanner::Scan(QByteArrayView(exact.get(), html.size()));
    QCOMPARE(result.tags, tags);
    // isNull, not isEmpty: a row that expects an empty title could still be checked by giving ""
    // in place of QString().
    if (!title.isNull()) {
        QCOMPARE(result.title, title);
    }
}

// No expected tags are given: the test derives them from the unfiltered list. A new row needs at
// least one tag that the run's filter drops, as the test insists on a shorter list.
void tst_HtmlScanner::filteredTags_data() {
    QTest::addColumn<QByteArray>("html");
    QTest::newRow("frames, sounds, backgrounds and base")
        << QByteArray("<BASE HREF=\"http://x.test/\"><frameset><FRAME SRC=a.html><frame src=b.html>"
                      "</frameset><bgsound src=/s.wav><td BackGround=/t.gif><p>x<b>y</b>"
                      "<body background=\"/bg.gif\" text=red>");
    // The filter's words turn up here in a declaration, in quoted values and in an address, not
    // just as tag or attribute names.
    QTest::newRow("words inside values and declarations")
        << QByteArray("<!DOCTYPE background><img alt=\"a <frame here\" src=i.gif>"
                      "<p title='no background'>x<a href=\"/base.html\">b</a>"
                      "<div class=\"<BASE\">");
    // The areas stand outside any map, inside one, in a map within a map, between the inner and
    // the outer end (d.html), and in a last map that is never closed.
    QTest::newRow("image maps, nested, unclosed and closed oddly")
        << QByteArray("<p><map name=m><area href=/a.html><b>x</b><area href=/b.html></map>"
                      "<area href=/outside.html><MAP name=n><map name=o><area href=/c.html>"
                      "</map ><area href=/d.html></MAP><i>after</i><area href=/e.html>"
                      "<map><area href=/f.html>");
    // The literal is split after \xe4 because a hex escape takes in all hex digits that follow,
    // and the "c" of "ckground" is one.
    QTest::newRow("letters beyond ASCII")
        << QByteArray("<td b\xe4" "ckground=/x.gif><td BACKGROUND=/\xe9t\xe9.gif>"
                      "<fr\xe2me src=f.html>");
    // The backgrounds come at 0, 37, 74, 111, 148 and 185. Maps open at 0, 53, 106 and 159, and
    // ends come at 0, 71 and 142, so the last map stays open to the end of the page.
    QByteArray many;
    for (int i = 0; i < 200; ++i) {
        many += "<p><a href=/p" + QByteArray::number(i) + ".html>x</a>";
        if (i % 37 == 0) {
            many += "<td background=/bg" + QByteArray::number(i) + ".gif>";
        }
        if (i % 53 == 0) {
            many += "<map name=m" + QByteArray::number(i) + "><area href=/m.html>";
        }
        if (i % 71 == 0) {
            many += "</map>";
        }
    }
    QTest::newRow("many tags, few kept") << many;
    // The words and map tags at every place of tags longer than the 16 bytes they are
    // sought in, in both cases, and cut short by the end of the tag.
    QByteArray placed;
    // The last two words lack their final letter, so a search that compares too few bytes would
    // take them for matches.
    static const char* const kWords[] = {"BackGround=/b.gif", "<FRAME", "<bgSound", "<base",
                                         "<MAP", "</map>", "backgroun", "<fram"};
    // Places 0 to 39 take each word across more than two pieces of 16 bytes.
    for (int at = 0; at < 40; ++at) {
        for (const char* word : kWords) {
            // The word stands in a quoted value, where even the ">" of "</map>" does not end the
            // tag. Maps open at multiples of 7 and end at multiples of 5: those opened at 7 are
            // closed at 10, so the areas at 8 and 9 lie inside them, while the ends at 5 have no
            // open map.
            placed += "<td title=\"" + QByteArray(at, 'x') + word + "\">" +
                      (at % 7 == 0 ? "<map name=m>" : "") + "<area href=/a.html>" +
                      (at % 5 == 0 ? "</MAP>" : "") + "<b>x</b>";
            // Now the word follows a tag instead. A "<FRAME" here has no ">" of its own; the next
            // one is that of "</td>".
            placed += "<td background=\"" + QByteArray(at, 'y') + "\">" + word + "</td>";
        }
    }
    QTest::newRow("words at every place") << placed;
}

// A filter keeps exactly the tags of the full list that its words and maps pick, and what
// the run reads from the tag lines comes out the same from them.
void tst_HtmlScanner::filteredTags() {
    QFETCH(QByteArray, html);
    const HtmlTagScanner::Result all = HtmlTagScanner::Scan(QByteArrayView(html));
    const HtmlTagScanner::TagFilter& read = LinkCollection::TagLinesRead();
    // A filter made here as well, so that the test does not rest on the words of the run's own
    // filter alone.
    const HtmlTagScanner::TagFilter wordsOnly{{"BACKGROUND", "<A "}, false};
    for (const HtmlTagScanner::TagFilter* filter : {&read, &wordsOnly}) {
        // A fresh result for each filter, so nothing left by the scan before can make a comparison
        // pass.
        HtmlTagScanner::Result kept;
        HtmlTagScanner::Scan(QByteArrayView(html), kept, filter);
        QCOMPARE(kept.tags, filteredTheLongWay(all.tags, *filter));
        // The filter may shorten the tag list only; anchors, images and text must be the same as
        // without it.
        QCOMPARE(kept.anchors, all.anchors);
        QCOMPARE(kept.images, all.images);
        QCOMPARE(kept.text, all.text);
    }
    HtmlTagScanner::Result kept;
    HtmlTagScanner::Scan(QByteArrayView(html), kept, &read);
    // If the filter dropped nothing, the comparisons below would set equal lists against each
    // other and prove nothing.
    QVERIFY(kept.tags.size() < all.tags.size());
    LinkCollection::LinkSite site;
    site.HostName = QStringLiteral("www.x.test");
    site.SiteName = QStringLiteral("x");
    site.SiteFolder = QStringLiteral("/tmp/mirror/x");
    // The two names must fit together: the local path is the site folder followed by the path on
    // the site.
    const QString local = QStringLiteral("/tmp/mirror/x/docs/page.html");
    const QString path = QStringLiteral("/docs/page.html");
    QCOMPARE(LinkCollection::BuildAnchorList(local, path, kept.anchors, kept.tags, site),
             LinkCollection::BuildAnchorList(local, path, all.anchors, all.tags, site));
    QCOMPARE(WebPrepModule::ExtractBackgroundLinks(kept.tags, site.SiteName),
             WebPrepModule::ExtractBackgroundLinks(all.tags, site.SiteName));
    // Each call works on a page text of its own, so the two results can be compared. Changing one
    // QString leaves its copy as it was.
    QString fromKept = QString::fromLatin1(html);
    QString fromAll = fromKept;
    WebPrepModule::DisableBaseTags(kept.tags, fromKept);
    WebPrepModule::DisableBaseTags(all.tags, fromAll);
    QCOMPARE(fromKept, fromAll);
}


// The listed tags share one block of text; each must still behave as a string of its own,
// after its page and the other tags are gone and whichever of them is changed.
void tst_HtmlScanner::tagsAreStringsOfTheirOwn() {
    // Declared outside the block so that the tags outlive both the page and the scan's result,
    // which are gone before the first comparison.
    QStringList tags;
    {
        const QByteArray page = "<p><a href=\"caf\xe9-and-a-longer-name.html\">x</a><br>"
                                "<img src=\"/images/a-picture-with-a-long-name.gif\"><hr>";
        tags = HtmlTagScanner::Scan(QByteArrayView(page)).tags;
    }
    const QStringList expected = {
        "<p>", QString::fromUtf8("<a href=\"caf\u00e9-and-a-longer-name.html\">"), "</a>",
        "<br>", "<img src=\"/images/a-picture-with-a-long-name.gif\">", "<hr>"};
    QCOMPARE(tags, expected);
    // Reading one past the last character is allowed because utf16() ends its text with a NUL. In
    // a shared block the next tag's first character could stand there instead.
    for (const QString& tag : std::as_const(tags))
        QCOMPARE(tag.utf16()[tag.size()], u'\0');

    // Five of the six tags are changed, each in another way: grown at the end, grown at the front,
    // changed in place, resized and cleared. The second is left alone between two that grow, so
    // text written over a neighbour would show up in it.
    tags[0].append(QStringLiteral("-grown past the next tag's text"));
    tags[2].prepend(QStringLiteral("before "));
    tags[3].replace(QStringLiteral("br"), QStringLiteral("BR"));
    tags[4].resize(tags[4].size() + 40, u'z');
    tags[5].clear();
    QCOMPARE(tags.at(0), QStringLiteral("<p>-grown past the next tag's text"));
    QCOMPARE(tags.at(1), expected.at(1));
    QCOMPARE(tags.at(2), QStringLiteral("before </a>"));
    QCOMPARE(tags.at(3), QStringLiteral("<BR>"));
    QCOMPARE(tags.at(4), expected.at(4) + QString(40, u'z'));
    QVERIFY(tags.at(5).isEmpty());

    // The last holder of the block may grow into what were other tags' places.
    QString last = tags.at(1);
    // Clearing the list leaves "last" as the only one of these tags still in use, which is when a
    // string may start to grow in place.
    tags.clear();
    QCOMPARE(last, expected.at(1));
    // 500 characters are far more than the tag had, and the prepend then needs room at the front,
    // so growth is tried in both directions before the text and its closing NUL are checked.
    last.append(QString(500, u'y'));
    last.prepend(QStringLiteral("<!-- -->"));
    QCOMPARE(last, QStringLiteral("<!-- -->") + expected.at(1) + QString(500, u'y'));
    QCOMPARE(last.utf16()[last.size()], u'\0');
}

// Makes a main() with a QCoreApplication and no GUI. As the test class is declared in a .cpp file,
// moc's output has to be included below it, or the class's meta-object would be missing at link
// time.
QTEST_GUILESS_MAIN(tst_HtmlScanner)
#include "tst_htmlscanner.moc"
