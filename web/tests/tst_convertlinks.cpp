/*
 * Checks ConvertLinks, which changes a page's text in place so that link values become relative to
 * the page's own path. Most tests feed rows of page text through the helper converted and compare
 * the result with a fixed text, with a second conversion of that result, or with stableRewrite, a
 * slow reference built on plainRewrite. The reference calls ConvertLinkValue itself, so it checks
 * how values are found and replaced, while the fixed tables check what a value turns into. One
 * further test hooks the two callbacks of LinkRewriteSite and watches how often and with what
 * numbers they are called.
 */
#include <QTest>

#include "LinkRewriting.h"

using LinkRewriting::ConvertLinks;
using LinkRewriting::LinkRewriteSite;

namespace {

const QString kHost = QStringLiteral("www.example.com");
const QString kSite = QStringLiteral("example");

// The two empty braces leave the callbacks unset, so the tests that use this site as it is also
// run ConvertLinks without any; progressAndEvents fills them in on its own copy.
LinkRewriteSite exampleSite() {
    return LinkRewriteSite{kHost, kSite, {}, {}};
}

// The page is taken by value because ConvertLinks changes its argument; the caller's text stays as
// it was and can still be compared or converted again.
QString converted(QString page, const QString& pagePath) {
    ConvertLinks(page, pagePath, exampleSite());
    return page;
}

// Sentinel of the table below: the value is left as it stands.
const QString kUnchanged = QStringLiteral("\x01unchanged");

// The rewriting done the plain way, each value replaced in the whole text: the result the
// one-pass rewriting must give, on pages where a rewritten value grows or shrinks, where a
// search word stands inside a value just rewritten, and where values follow each other
// closely. (Its pages hold no value that a second conversion would read differently, so
// every value found is converted as ConvertLinkValue says.)
QString plainRewrite(QString text, const QString& pagePath) {
    // How one pass finds a value: first the word, then the keyword somewhere behind it, then the
    // next "=". With an empty keyword the "=" is looked for directly behind the word.
    struct Pass {
        QString word;
        QString keyword;
        bool measureAgain;
    };
    // The order counts, since each pass reads the text the one before it has left. The words are
    // plain prefixes: "<A" also hits <address>, "<FRAME" also hits <frameset>, and BACKGROUND has
    // no "<", so it hits ordinary text too.
    const Pass passes[] = {{"<A", "HREF", true},
                           {"BACKGROUND", "", false},
                           {"<IMG", "SRC", true},
                           {"<FRAME", "SRC", true}};
    for (const Pass& pass : passes) {
        qsizetype from = 0;
        for (;;) {
            const qsizetype hit = text.indexOf(pass.word, from, Qt::CaseInsensitive);
            if (hit < 0) {
                break;
            }
            // The keyword may lie in a later tag: nothing stops the search at ">". An anchor
            // without HREF therefore takes the HREF of whatever follows it.
            qsizetype equalsFrom = hit + pass.word.size();
            if (!pass.keyword.isEmpty()) {
                const qsizetype keyword =
                    text.indexOf(pass.keyword, equalsFrom, Qt::CaseInsensitive);
                // No keyword behind this hit means none behind a later hit either, so the whole
                // pass is over; the next pass still runs. The same holds for a missing "=" below.
                if (keyword < 0) {
                    break;
                }
                equalsFrom = keyword + pass.keyword.size();
            }
            const qsizetype equals = text.indexOf(u'=', equalsFrom);
            if (equals < 0) {
                break;
            }
            qsizetype start = equals + 1;
            // Blanks and line ends between "=" and the value are skipped, a tab is not: it would
            // become the first character of the value.
            while (start < text.size() &&
                   (text[start] == u' ' || text[start] == u'\r' || text[start] == u'\n')) {
                ++start;
            }
            // Which quote opened the value is not remembered. Either kind ends it, so "/it's.html"
            // is read as /it.
            if (start < text.size() && (text[start] == u'"' || text[start] == u'\'')) {
                ++start;
            }
            qsizetype end = -1;
            // The end is looked for from the second character on, so a value has at least one
            // character, whatever that character is. In href=/> the value is "/", ended by the ">"
            // behind it.
            for (qsizetype i = start + 1; start < text.size() && i < text.size(); ++i) {
                if (text[i] == u'\'' || text[i] == u'"' || text[i] == u'>' || text[i] == u' ') {
                    end = i;
                    break;
                }
            }
            // A value that runs to the end of the text is not taken, and no later hit could find
            // an end either.
            if (end < 0) {
                break;
            }
            QString link;
            // The result arrives in link; false means that the value stays as it stands.
            if (LinkRewriting::ConvertLinkValue(text.mid(start, end - start), pagePath, kHost,
                                                kSite, link)) {
                text.replace(start, end - start, link);
                // The search goes on two characters into the new value, not behind it, so a search
                // word inside a rewritten value can be found as well. Example on /index.html: in
                // "<a href=/>" the value starts at 8 and becomes "./", and the next search starts
                // at 10, on the ">".
                from = start + 2;
            } else {
                // Only one character is passed, because the next search word may stand between
                // this one and the value just left. A hundred anchors without HREF can all reach
                // the same mail link this way.
                from = hit + 1;
            }
        }
    }
    return text;
}

// The plain rewrite run again until the page converts to itself, as
// ConvertLinks does when one value was read inside another; a page still
// changing after four runs is left as it came.
QString stableRewrite(const QString& page, const QString& pagePath) {
    QString current = plainRewrite(page, pagePath);
    // The first run is made above, so these are runs two to four. Each is compared with the one
    // before it, and a text is returned only once a further run has left it alone.
    for (int round = 0; round < 3; ++round) {
        const QString again = plainRewrite(current, pagePath);
        if (again == current) {
            return current;
        }
        current = again;
    }
    return page;
}

} // namespace

// Qt Test runs each private slot as a test. A slot named X_data fills the table for X, and X then
// runs once for each row; progressAndEvents has no table and runs once.
class TestConvertLinks : public QObject {
    Q_OBJECT
private slots:
    void workedExamples_data();
    void workedExamples();
    void passes_data();
    void passes();
    void convertingTwiceChangesNothing_data();
    void convertingTwiceChangesNothing();
    void convertedOnceForGood_data();
    void convertedOnceForGood();
    void progressAndEvents();
    void sameAsReplacingInTheWholeText_data();
    void sameAsReplacingInTheWholeText();
};

// The table of worked examples: one value, its form on a page of level 1, 2
// and 3. A directory page (/docs/) reads like a page inside its folder.
void TestConvertLinks::workedExamples_data() {
    // The column names and types must agree with the QFETCH lines of workedExamples, and the
    // values of a row follow the order given here.
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("pagePath");
    QTest::addColumn<QString>("expected");

    struct Row {
        const char* name;
        QString value;
        QString level1, level2, level3;
    };
    const QString u = kUnchanged;
    // Some rows need a second look. In a%2Fb.html the "%" itself is escaped to %25, so the slash
    // stays part of the name. %E9 is no complete UTF-8 sequence; it is read as Latin-1 and written
    // again as %C3%A9. A "?" becomes %3F, since a bare one would begin a query. Three "../" give
    // x.html on level 1 and ../x.html on level 2, but stay on level 3.
    const Row rows[] = {
        {"absolute same site", "http://www.example.com/docs/a.html", "docs/a.html",
         "../docs/a.html", "../../docs/a.html"},
        {"absolute host, no path", "http://www.example.com", "./", "../", "../../"},
        {"absolute host, path /", "http://www.example.com/", "./", "../", "../../"},
        {"bare host", "www.example.com", "./", "../", "../../"},
        {"other host, same site name", "http://ftp.example.com/file.zip", "file.zip", "../file.zip",
         "../../file.zip"},
        {"other website", "http://www.other.org/a.html", u, u, u},
        {"site path", "/images/logo.gif", "images/logo.gif", "../images/logo.gif",
         "../../images/logo.gif"},
        {"relative", "pics/a.gif", u, u, u},
        {"one up", "../top.html", "top.html", u, u},
        {"two up", "../../x.html", "x.html", u, u},
        {"three up", "../../../x.html", "x.html", "../x.html", u},
        {"directory link", "/docs/", "docs/", "../docs/", "../../docs/"},
        {"absolute directory", "http://www.example.com/docs/", "docs/", "../docs/", "../../docs/"},
        {"site path that climbs", "/a/../b.html", "b.html", "../b.html", "../../b.html"},
        {"root", "/", "./", "../", "../../"},
        {"parent of the root", "../", "./", u, u},
        {"fragment", "#top", u, u, u},
        {"page with fragment", "page.html#sec", u, u, u},
        {"site path with fragment", "/docs/a.html#sec", "docs/a.html#sec", "../docs/a.html#sec",
         "../../docs/a.html#sec"},
        {"directory with fragment", "/docs/#intro", "docs/#intro", "../docs/#intro",
         "../../docs/#intro"},
        {"dots in a fragment", "glossary.html#term-...", u, u, u},
        {"dots in a site path's fragment", "/glossary.html#term-..", "glossary.html#term-..",
         "../glossary.html#term-..", "../../glossary.html#term-.."},
        {"three dots in a name", "/a/b...c.html", "a/b...c.html", "../a/b...c.html",
         "../../a/b...c.html"},
        {"relative link named http", "library/http.client.html", u, u, u},
        {"site path named https", "/blog/https-setup.html", "blog/https-setup.html",
         "../blog/https-setup.html", "../../blog/https-setup.html"},
        {"protocol-relative, same site", "//www.example.com/a.html", "a.html", "../a.html",
         "../../a.html"},
        {"protocol-relative, other site", "//cdn.other.org/a.js", u, u, u},
        {"escaped space", "/a%20b.html", "a%20b.html", "../a%20b.html", "../../a%20b.html"},
        {"escaped slash stays in the name", "/a%2Fb.html", "a%252Fb.html", "../a%252Fb.html",
         "../../a%252Fb.html"},
        {"UTF-8 escapes", "/caf%C3%A9.html", "caf%C3%A9.html", "../caf%C3%A9.html",
         "../../caf%C3%A9.html"},
        {"raw UTF-8 bytes", QStringLiteral("/caf\u00C3\u00A9.html"), "caf%C3%A9.html",
         "../caf%C3%A9.html", "../../caf%C3%A9.html"},
        {"Latin-1 escape", "/caf%E9.html", "caf%C3%A9.html", "../caf%C3%A9.html",
         "../../caf%C3%A9.html"},
        {"mail link", "MAILTO:someone@example.com", u, u, u},
        {"mail link, lower case", "mailto:someone@example.com", u, u, u},
        // The file is stored with its query in its name: read from the disk as that name.
        {"query escaped, backslashes kept", "/cgi\\list.asp?x=1", "cgi\\list.asp%3Fx=1",
         "../cgi\\list.asp%3Fx=1", "../../cgi\\list.asp%3Fx=1"},
        {"letter case kept", "HTTP://WWW.EXAMPLE.COM/Docs/A.HTML", "Docs/A.HTML", "../Docs/A.HTML",
         "../../Docs/A.HTML"},
    };
    // One page for each level, in the order of level1 to level3: the level is the number of steps
    // in the path, so /docs/page.html is level 2.
    const QString pages[] = {QStringLiteral("/index.html"), QStringLiteral("/docs/page.html"),
                             QStringLiteral("/docs/guide/page.html")};
    for (const Row& row : rows) {
        const QString expected[] = {row.level1, row.level2, row.level3};
        for (int level = 0; level < 3; ++level) {
            // The sentinel is turned into the value itself here, so the test only has to compare
            // two texts and needs no special case.
            const QString result = expected[level] == kUnchanged ? row.value : expected[level];
            QTest::addRow("%s, level %d", row.name, level + 1)
                << row.value << pages[level] << result;
        }
        // The page /docs/ lies in the folder /docs, as /docs/page.html does, so the level 2 form
        // is expected.
        const QString asLevel2 = row.level2 == kUnchanged ? row.value : row.level2;
        QTest::addRow("%s, directory page", row.name)
            << row.value << QStringLiteral("/docs/") << asLevel2;
    }
}

void TestConvertLinks::workedExamples() {
    QFETCH(QString, value);
    QFETCH(QString, pagePath);
    QFETCH(QString, expected);
    // A single arg call puts the value in and does not read it again, so escapes such as %20 or
    // %C3 in a value are not taken for place markers.
    const QString page = QStringLiteral("<p>Go <a href=\"%1\">there</a>.</p>").arg(value);
    const QString once = converted(page, pagePath);
    // The whole page is compared, so a change to the text around the value fails the test as well.
    QCOMPARE(once, QStringLiteral("<p>Go <a href=\"%1\">there</a>.</p>").arg(expected));
    // A converted page converts to itself.
    QCOMPARE(converted(once, pagePath), once);
}

// How the four passes find their values in a page.
void TestConvertLinks::passes_data() {
    QTest::addColumn<QString>("pagePath");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("expected");

    const QString level2 = QStringLiteral("/docs/page.html");
    // SRC and HREF alone are not enough: without one of the four search words before them their
    // values are left, even when they begin with "/".
    QTest::newRow("no search word")
        << level2 << QStringLiteral("<p>Plain /docs/ text, src=/x.gif href=/y.html</p>")
        << QStringLiteral("<p>Plain /docs/ text, src=/x.gif href=/y.html</p>");
    QTest::newRow("lower case, blanks, single quotes")
        << level2 << QStringLiteral("<a  href = \r\n '/a.html'>a</a>")
        << QStringLiteral("<a  href = \r\n '../a.html'>a</a>");
    QTest::newRow("unquoted value ends at >") << level2 << QStringLiteral("<A HREF=/a.html>a</A>")
                                              << QStringLiteral("<A HREF=../a.html>a</A>");
    // Behind the last anchor there is no HREF, which ends the anchor pass. The background, image
    // and frame values must be converted all the same.
    QTest::newRow("named anchor at the end ends pass 1 only")
        << level2
        << QStringLiteral("<a href=\"/a.html\">a</a><body background=\"/bg.gif\"><img "
                          "src=\"/i.gif\"><frame src=\"/f.html\"><a name=\"end\"></a>")
        << QStringLiteral("<a href=\"../a.html\">a</a><body background=\"../bg.gif\"><img "
                          "src=\"../i.gif\"><frame src=\"../f.html\"><a name=\"end\"></a>");
    // "<address" begins with the search word "<A", and the first HREF behind it belongs to the
    // link tag.
    QTest::newRow("address tag takes the next HREF")
        << level2 << QStringLiteral("<address>me</address><link href=\"/s.css\">")
        << QStringLiteral("<address>me</address><link href=\"../s.css\">");
    // The value read is /it, which becomes ../it; the rest, 's.html, is text that stays where it
    // is.
    QTest::newRow("apostrophe ends a double-quoted value")
        << level2 << QStringLiteral("<a href=\"/it's.html\">")
        << QStringLiteral("<a href=\"../it's.html\">");
    QTest::newRow("empty quoted value")
        << level2 << QStringLiteral("<a href=\"\">x</a>") << QStringLiteral("<a href=\"\">x</a>");
    QTest::newRow("root on level 1")
        << QStringLiteral("/index.html") << QStringLiteral("<a href=\"/\">home</a>")
        << QStringLiteral("<a href=\"./\">home</a>");
    // The letters "http" inside a path do not make it an absolute address.
    QTest::newRow("HTTP inside a relative link")
        << level2 << QStringLiteral("<a href=\"/cgi/httpget.html\">")
        << QStringLiteral("<a href=\"../cgi/httpget.html\">");
    // "<frameset" already reaches /left.html. The search then goes on inside that value, behind
    // the first frame's own tag, so the tag is not hit a second time. The second frame is found by
    // itself.
    QTest::newRow("frameset takes the frame's SRC once")
        << level2
        << QStringLiteral("<frameset cols=\"50%,50%\"><frame src=\"/left.html\"><frame "
                          "src=\"/right.html\"></frameset>")
        << QStringLiteral("<frameset cols=\"50%,50%\"><frame src=\"../left.html\"><frame "
                          "src=\"../right.html\"></frameset>");
    // The word in the text reaches the "=" of src, so the background pass converts the image's
    // value. The image pass then meets ../i.gif, a relative link that fits level 2, and must leave
    // it.
    QTest::newRow("background word in plain text takes the next =")
        << level2 << QStringLiteral("<p>A background picture</p><img src=\"/i.gif\">")
        << QStringLiteral("<p>A background picture</p><img src=\"../i.gif\">");
    QTest::newRow("background in a style")
        << level2 << QStringLiteral("<td style=\"x\" BACKGROUND='/t.gif'>")
        << QStringLiteral("<td style=\"x\" BACKGROUND='../t.gif'>");
    // After a value that is left, the pass must go on to the next anchor and not stop.
    QTest::newRow("mail link and other site stay, later values still converted")
        << level2
        << QStringLiteral("<a href=\"mailto:a@b.c\">m</a><a href=\"http://www.other.org/\">o</a>"
                          "<a href=\"/ok.html\">k</a>")
        << QStringLiteral("<a href=\"mailto:a@b.c\">m</a><a href=\"http://www.other.org/\">o</a>"
                          "<a href=\"../ok.html\">k</a>");
    // No quote, ">" or blank follows the value, so there is no end to cut it at and the page comes
    // back as it was.
    QTest::newRow("value running to the end of the text")
        << level2 << QStringLiteral("<a href=/a.html") << QStringLiteral("<a href=/a.html");
    QTest::newRow("tab does not end a value") << level2 << QStringLiteral("<a href=\"/a\tb.html\">")
                                              << QStringLiteral("<a href=\"../a\tb.html\">");
}

void TestConvertLinks::passes() {
    QFETCH(QString, pagePath);
    QFETCH(QString, page);
    QFETCH(QString, expected);
    QCOMPARE(converted(page, pagePath), expected);
}

// Rows for the rule that a converted page converts to itself, on pages chosen because a careless
// rewriting would break it.
void TestConvertLinks::convertingTwiceChangesNothing_data() {
    QTest::addColumn<QString>("pagePath");
    QTest::addColumn<QString>("page");
    const QString pagePaths[] = {QStringLiteral("/"), QStringLiteral("/index.html"),
                                 QStringLiteral("/docs/"), QStringLiteral("/docs/page.html"),
                                 QStringLiteral("/docs/guide/page.html")};
    // An ordinary page with links of many kinds. "background colour = red" is plain text, yet the
    // background pass reads a value from it.
    const QString site = QStringLiteral(
        "<html><body background=\"/bg.gif\"><a href=\"http://www.example.com/docs/a.html\">a</a>"
        "<a href=\"/\">root</a><a href='../../../x.html'>x</a><a href=/docs/>d</a>"
        "<img src=\"http://www.example.com/i.gif\"><p>background colour = red</p>"
        "<frameset><frame src=\"/a/../f.html\"></frameset><a href=\"mailto:x@y.z\">m</a>"
        "<table background=/t.gif></table></body></html>");
    // Values whose converted form would be read otherwise the next time.
    const QString doubleSlash = QStringLiteral("<a href=\"//x\">x</a><a href=///y>y</a>");
    // What would go wrong if a root link became empty on a root page: href=/"/" would turn into
    // href="/", and the next conversion would read a quoted "/" that was not the value before.
    const QString emptiedBeforeAQuote =
        QStringLiteral("<ahref=..\"..><ahref=/\"/\"><a href=/ /x.html><a href=/>/z.html</a>");
    const QString emptiedQuoted =
        QStringLiteral("<a href=\"/\"/x.html\">r</a><a href='/'>s</a><a href=\"/\" >t</a>");
    // The last value ends in a backslash and the letter n, not in a line end.
    const QString climbing = QStringLiteral("<a href=\"/..\"><img src='/a/..'><a href=\"/..\\n\">");
    const QString offSiteOnceCut =
        QStringLiteral("<a href=\"/mailto:a@b.c\">m</a><a href=/http://www.other.com/x>o</a>");
    // A value read inside another (its "=" lies in the other) and converted
    // changes what the other reads as the next time.
    const QString nested = QStringLiteral(
        "<ahref=\">....<ahref=/\"/\"<a href=x><img <a href=/x?src=/y>"
        "<a href=/p<img\tsrc=/q>");
    // A later pass rewrites a value that holds the word or keyword an earlier
    // pass found: the earlier pass reads otherwise the next time.
    const QString keywordRewritten = QStringLiteral("<a<imgsrc=/href..y =a href=/>");
    // The "<a" at the front finds its HREF inside the src value ..href../ and its "=" in the text
    // behind it, and so reads the value "a". What the image pass does to that src value decides
    // what the anchor pass finds the next time.
    const QString keywordClimbedOver = QStringLiteral("<a<imgsrc=..href../ =a href=<>");
    // The value of the frame's src is "<a", which is itself the search word of the first pass.
    const QString wordEscaped = QStringLiteral("<framesrc=<a href<a=- href=/>");
    // Twelve rows for each page path. The path stands at the front of the row name, which keeps
    // the names apart.
    for (const QString& pagePath : pagePaths) {
        QTest::addRow("%s site", qPrintable(pagePath)) << pagePath << site;
        QTest::addRow("%s keyword rewritten", qPrintable(pagePath))
            << pagePath << keywordRewritten;
        QTest::addRow("%s keyword climbed over", qPrintable(pagePath))
            << pagePath << keywordClimbedOver;
        QTest::addRow("%s word escaped", qPrintable(pagePath)) << pagePath << wordEscaped;
        // The added folders end in a slash, so this is a directory page: /docs/ becomes
        // /docs/a/b/c/ and /index.html becomes /index.htmla/b/c/. Site paths need more "../"
        // there, so converted values grow by more.
        QTest::addRow("%s word escaped, a folder deeper", qPrintable(pagePath))
            << pagePath + QStringLiteral("a/b/c/") << wordEscaped;
        QTest::addRow("%s nested", qPrintable(pagePath)) << pagePath << nested;
        QTest::addRow("%s nested, a folder deeper", qPrintable(pagePath))
            << pagePath + QStringLiteral("a/b/c/") << nested;
        QTest::addRow("%s double slash", qPrintable(pagePath)) << pagePath << doubleSlash;
        QTest::addRow("%s emptied before a quote", qPrintable(pagePath))
            << pagePath << emptiedBeforeAQuote;
        QTest::addRow("%s emptied in quotes", qPrintable(pagePath)) << pagePath << emptiedQuoted;
        QTest::addRow("%s climbing", qPrintable(pagePath)) << pagePath << climbing;
        QTest::addRow("%s off the site once cut", qPrintable(pagePath))
            << pagePath << offSiteOnceCut;
    }
}

// This compares the second result with the first and says nothing about the first: a page that
// came back untouched would pass too. What a conversion must give is fixed in the other tables.
void TestConvertLinks::convertingTwiceChangesNothing() {
    QFETCH(QString, pagePath);
    QFETCH(QString, page);
    const QString once = converted(page, pagePath);
    QCOMPARE(converted(once, pagePath), once);
}

// Where a second conversion changed the page, what one conversion gives.
void TestConvertLinks::convertedOnceForGood_data() {
    QTest::addColumn<QString>("pagePath");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("expected");
    // "//" begins an address on another host, which stays as it is.
    QTest::newRow("double slash on the root page") << "/index.html"
                                                   << "<a href=\"//x\">"
                                                   << "<a href=\"//x\">";
    // Read as a site path, //x would get a "../" in front here; on the root page it would lose its
    // slashes instead. Both levels are needed to show that it is left.
    QTest::newRow("double slash one folder down") << "/docs/page.html"
                                                  << "<a href=\"//x\">"
                                                  << "<a href=\"//x\">";
    // The root of a root page becomes its own folder, never an empty value.
    QTest::newRow("parent link before a quote") << "/index.html"
                                                << "<ahref=..\"..>"
                                                << "<ahref=./\"..>";
    // The quote ends the value, so only the first "/" is converted; the page needs no ">" for
    // that.
    QTest::newRow("root before a quote") << "/index.html"
                                         << "<ahref=/\"/\""
                                         << "<ahref=./\"/\"";
    // An empty value would leave "href= /x.html", and the next conversion would skip the blank and
    // read /x.html as the link.
    QTest::newRow("root before a blank") << "/index.html"
                                         << "<a href=/ /x.html>"
                                         << "<a href=./ /x.html>";
    // With an empty value the ">" would follow "=" directly and be read as the first character of
    // a longer value.
    QTest::newRow("root before >") << "/index.html"
                                   << "<a href=/>home</a>"
                                   << "<a href=./>home</a>";
    QTest::newRow("mail link once cut stays") << "/index.html"
                                              << "<a href=\"/mailto:a@b.c\">"
                                              << "<a href=\"/mailto:a@b.c\">";
}

void TestConvertLinks::convertedOnceForGood() {
    QFETCH(QString, pagePath);
    QFETCH(QString, page);
    QFETCH(QString, expected);
    QCOMPARE(converted(page, pagePath), expected);
}

// The page is long enough for several reports, and the callbacks only record, so ConvertLinks can
// be judged by the numbers afterwards.
void TestConvertLinks::progressAndEvents() {
    QString page;
    for (int i = 0; i < 20; ++i) {
        // One arg call fills both %1 markers, so the anchor and the image of a round share their
        // number.
        page +=
            QStringLiteral("<p>text</p><a href=\"/p%1.html\">p</a><img src=\"/i%1.gif\">").arg(i);
    }
    QList<int> progress;
    int events = 0;
    LinkRewriteSite site = exampleSite();
    // Both callbacks write to local variables by reference, so they may only be called while this
    // function runs.
    site.SetProgress = [&](int percent) { progress.append(percent); };
    site.DoEvents = [&] { ++events; };
    ConvertLinks(page, QStringLiteral("/index.html"), site);
    QCOMPARE(events, 40); // one per value found: 20 anchors, 20 images
    // This must come before progress.last() below: a failed QVERIFY leaves the function, and
    // last() may not be called on an empty list.
    QVERIFY(!progress.isEmpty());
    for (int percent : progress) {
        QVERIFY(percent >= 0 && percent <= 100);
    }
    // A last report above 50 shows that reporting did not stop in the first half of the work.
    QVERIFY(progress.last() > 50);
    // The last anchor and the last image are looked at, because they are converted only if both
    // passes got to the end of the page.
    QVERIFY(page.contains(QStringLiteral("href=\"p19.html\"")));
    QVERIFY(page.contains(QStringLiteral("src=\"i19.gif\"")));
}

void TestConvertLinks::sameAsReplacingInTheWholeText_data() {
    QTest::addColumn<QString>("page");
    // On /docs/guide/page.html each "/" grows from one character to the six of ../../, so each
    // later value moves further from its old place.
    QTest::newRow("values that grow, one after another")
        << QStringLiteral("<a href=/>1</a><a href=/>2</a><a href='/x'>3</a><a href=\"/\">4</a>");
    // The opposite case: on the root page the first value shrinks from 31 characters to the 8 of
    // a/b.html.
    QTest::newRow("values that shrink")
        << QStringLiteral("<a href=\"http://www.example.com/a/b.html\"><a "
                          "href=http://www.example.com/><a href=\"../../../../x.html\">");
    // The first value runs to the blank and holds the search word twice itself. Whether these are
    // found depends on where the search goes on inside the new value, so both rewritings must
    // agree on that place.
    QTest::newRow("search word inside a rewritten value")
        << QStringLiteral("<body background=/background=/background/x.gif text=red><td "
                          "background='/t.gif'><img src=/<img src=/i.gif>");
    QTest::newRow("anchor inside a value, keyword further on")
        << QStringLiteral("<a href=\"/<a.html\" title=x>y</a><p href=/later.html>"
                          "<a name=n><a href=mailto:x@example.com><a href=/z.html>");
    // The frames come first in the text but belong to the last pass, so a single walk through the
    // text meets the values in another order than the plain passes do.
    QTest::newRow("frames, images, backgrounds mixed")
        << QStringLiteral("<frameset><frame src=/f.html><frame src='http://www.example.com/"
                          "g.html'></frameset><img src=\"/i.gif\" background=/b.gif><a "
                          "href=/>r</a>");
    QTest::newRow("value at the very end")
        << QStringLiteral("<a href=/a.html>a</a><img src=/last.gif");
    // Many search words that all reach one far keyword or "=" whose value is left: the words
    // are read from the remembered searches, and a later value is still converted.
    QString anchors;
    QString backgrounds;
    QString hrefs;
    // Each group lacks something else: the anchors have no HREF, the backgrounds and the bare
    // HREFs have no "=". All 200 of a group therefore reach the same place behind the group.
    for (int i = 0; i < 200; ++i) {
        anchors += QStringLiteral("<a name=\"s%1\">x</a>").arg(i);
        backgrounds += QStringLiteral("<td background>%1</td>").arg(i);
        hrefs += QStringLiteral("<a href>%1</a>").arg(i);
    }
    // The closing anchor has no HREF, so it takes the one in later, whose value must be converted
    // through it.
    const QString far = QStringLiteral("<a href=\"mailto:x@example.com\">m</a><a name=q>");
    const QString later = QStringLiteral("<a href=\"/later.html\"><td background=/bg.gif>");
    // Letters beyond ASCII whose folded case is an ASCII one (the long s, the Kelvin sign)
    // are found as a case-insensitive search finds them; others are not.
    QTest::newRow("letters folding to ASCII")
        << QString::fromUtf16(u"<img \u017Frc=/a.gif><\u0130MG SRC=/b.gif><a hre\u017F=/c.html>"
                              u"<a href=/\u212A.html><\u0131mg src=/d.gif><img src=/e.gif>");
    QTest::newRow("named anchors before one mail link") << anchors + far + later;
    QTest::newRow("bare backgrounds before one mail link") << backgrounds + far + later;
    QTest::newRow("anchors without = before one mail link") << hrefs + far + later;
    // The first 200 anchors reach the link off the site, which stays; the second 200 must find the
    // new HREF in later and not the one found before.
    QTest::newRow("named anchors before a link off the site")
        << anchors + QStringLiteral("<a href=http://www.other.org/x.html>") + anchors + later;
    QString many;
    for (int i = 0; i < 300; ++i) {
        // The chained arg calls fill %1, %2 and %3 in turn. That works because the texts put in
        // hold no marker any more: the inner /p%1.html has its number before it is inserted. The
        // mix of link forms repeats every six rounds.
        many += QStringLiteral("<a href=\"%1\">x</a><img src=%2><td background=/bg%3.gif>")
                    .arg(i % 3 == 0 ? QStringLiteral("/") : QStringLiteral("/p%1.html").arg(i))
                    .arg(i % 2 ? QStringLiteral("/i.gif")
                               : QStringLiteral("http://www.example.com/j.gif"))
                    .arg(i);
    }
    QTest::newRow("many links of every kind") << many;
}

void TestConvertLinks::sameAsReplacingInTheWholeText() {
    QFETCH(QString, page);
    // The same page is tried at the root, in a folder and two folders down, because the same value
    // can shrink on one and grow on another.
    for (const QString& pagePath : {QStringLiteral("/index.html"), QStringLiteral("/docs/"),
                                    QStringLiteral("/docs/guide/page.html")}) {
        QCOMPARE(converted(page, pagePath), stableRewrite(page, pagePath));
    }
}

// Builds a main function with a core application and no GUI, so the test runs without a display.
// The class is declared in this source file, so its moc output has to be included below.
QTEST_GUILESS_MAIN(TestConvertLinks)
#include "tst_convertlinks.moc"
