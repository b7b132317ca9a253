/*
 * Feeds small hand-written pages and stylesheets to PageRequisites, LinkCollection and
 * HtmlTagScanner and compares the links found, the names given and the rewritten text with literal
 * expectations. The tests build on each other: first which links are found and as what kind, then
 * how a stylesheet is named and recognised, then how whole texts are rewritten. Text is rewritten
 * in place, and the rewriting tests run the conversion twice, since a second pass over its own
 * output must change nothing. The last tests use damaged markup and texts of about 4 MiB, where
 * finding the right place and doing so in one pass matter most.
 */
#include <QTest>

#include "HtmlTagScanner.h"
#include "LinkCollection.h"
#include "LinkRewriting.h"
#include "WebPrepLinks.h"
#include "PageRequisites.h"

// The stylesheets, scripts, icons, fonts and srcset pictures of a page, found and rewritten
// to their local copies.
class tst_PageRequisites : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs these slots in the order declared. A slot named like a test with _data added is
    // no test of its own: it fills the table of rows, and the test then runs once for each row, so
    // the two names must stay in step.
    void pageLinks_data();
    void pageLinks();
    void requisiteKinds();
    void stylesheetName_data();
    void stylesheetName();
    void readsAsStylesheet_data();
    void readsAsStylesheet();
    void fetchable_data();
    void fetchable();
    void convertPage_data();
    void convertPage();
    void convertStylesheet_data();
    void convertStylesheet();
    void storedPageConvertsToItself_data();
    void storedPageConvertsToItself();
    void hugeHostilePages_data();
    void hugeHostilePages();
};

namespace {
// The rows below write this host out in their absolute addresses. If it changes here alone, those
// addresses count as another site's and stay unconverted.
const QString kHost = QStringLiteral("www.req-site.test");
const QString kLabel = QStringLiteral("req-site");
} // namespace

void tst_PageRequisites::pageLinks_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<QStringList>("links");

    // The rel value decides, in either case and with or without quotes, and one fitting word among
    // several is enough, as in "shortcut icon". A .css address without rel is not taken, nor are
    // rel=next and rel=canonical, which name pages. The expected list is in page order.
    QTest::newRow("stylesheets and icons by their rel")
        << QString("<link rel=\"stylesheet\" href=\"a.css\"><LINK REL=STYLESHEET HREF=b.css>"
                   "<link rel='shortcut icon' href='/favicon.ico'><link rel=icon href=i.png>"
                   "<link rel=\"apple-touch-icon\" href=\"t.png\">"
                   "<link rel=\"alternate stylesheet\" href=\"alt.css\">"
                   "<link rel=\"next\" href=\"no.html\"><link rel=canonical href=no2.html>"
                   "<link href=\"no3.css\">")
        << QStringList{"a.css", "b.css", "/favicon.ico", "i.png", "t.png", "alt.css"};
    // A script's text is skipped up to its end tag, so markup inside its strings gives no links.
    // The tag after it must still be found, which shows that reading picks up again at the right
    // place.
    QTest::newRow("scripts and their content")
        << QString("<script src=\"/js/app.js\"></script><script>var s='<script src=no.js>';"
                   "document.write('<link rel=stylesheet href=no.css>')</script>"
                   "<SCRIPT SRC=two.js></SCRIPT>")
        << QStringList{"/js/app.js", "two.js"};
    // A comma splits candidates after a descriptor, even with no space behind it, but inside an
    // address it belongs to the address: "c,d.png 1x,e.png" gives c,d.png and e.png. The plain src
    // of an img is not reported here, so a.png is missing from the list.
    QTest::newRow("every srcset candidate")
        << QString("<img src=\"a.png\" srcset=\"a-1x.png 1x, a-2x.png 2x,a-3x.png 3x\">"
                   "<picture><source srcset=\"w480.webp 480w,  w800.webp   800w\" "
                   "type=\"image/webp\"><source srcset=single.png></picture>"
                   "<img srcset=\"c,d.png 1x,e.png\">")
        << QStringList{"a-1x.png", "a-2x.png", "a-3x.png", "w480.webp", "w800.webp",
                       "single.png", "c,d.png", "e.png"};
    // The same attribute counts on one tag and not on another: src is taken from an embed and from
    // an input of type image, but not from a video or a text input.
    QTest::newRow("posters, image buttons, objects and embeds")
        << QString("<video poster=\"p.jpg\" src=\"no.mp4\"></video><input type=\"image\" "
                   "src=\"go.png\"><input type=text src=no.png><object data=\"o.svg\">"
                   "</object><embed src=\"e.swf\">")
        << QStringList{"p.jpg", "go.png", "o.svg", "e.swf"};
    QTest::newRow("style attributes and style blocks")
        << QString("<div style=\"background:url('bg.png')\">x</div>"
                   "<style>@import 'imp.css'; body{background:url(body.png)} "
                   "/* url(no.png) */</style><p style='x:y'>")
        << QStringList{"bg.png", "imp.css", "body.png"};
    QTest::newRow("comments hide tags")
        << QString("<!-- <link rel=stylesheet href=no.css> --><link rel=stylesheet href=yes.css>")
        << QStringList{"yes.css"};
    // Data and javascript addresses, an empty value and a bare fragment are dropped. An absolute
    // address is returned as written, host included; whether it belongs to the site is not decided
    // at this step.
    QTest::newRow("addresses that name nothing to fetch")
        << QString("<img srcset=\"data:image/png;base64,AAAA 1x\"><script src=\"\"></script>"
                   "<div style=\"filter:url(#f)\"><link rel=icon href=\"javascript:void(0)\">"
                   "<embed src=\"http://www.req-site.test/x.swf\">")
        << QStringList{"http://www.req-site.test/x.swf"};
    // The second link has neither its closing quote nor its ">", so its value could be cut short.
    // It gives nothing, while the complete tag before it still counts.
    QTest::newRow("a tag the text ends inside")
        << QString("<link rel=stylesheet href=a.css><link rel=stylesheet href=\"b.css")
        << QStringList{"a.css"};
    // An unclosed style block is read to the end of the text, unlike an unclosed comment or tag,
    // so its pictures are still found.
    QTest::newRow("an unclosed style block")
        << QString("<style>a{background:url(a.png)}") << QStringList{"a.png"};
    QTest::newRow("an unclosed script hides the rest")
        << QString("<script src=s.js>var a; <img srcset=no.png>") << QStringList{"s.js"};
}

void tst_PageRequisites::pageLinks() {
    QFETCH(QString, html);
    QFETCH(QStringList, links);
    QCOMPARE(PageRequisites::PageLinks(html), links);
}

// What each requisite is taken as, from the tag or rule that links it.
void tst_PageRequisites::requisiteKinds() {
    // None of these addresses has an extension, so the kind can come from nothing but the tag or
    // rule. The first link also shows the precedence: with both words in its rel, it counts as a
    // stylesheet and not as an icon.
    const QString html = QStringLiteral(
        "<link rel=\"stylesheet icon\" href=\"/css?family=R\"><link rel=icon href=/icon>"
        "<script src=/js/app></script><img srcset=\"/pic 2x\"><video poster=/poster></video>"
        "<input type=image src=/go><object data=/o></object><embed src=/e>"
        "<style>@import \"/more\"; a{background:url(/bg)}</style>"
        "<p style=\"background:url(/p)\">");
    QStringList kinds;
    for (const PageRequisites::Requisite& r : PageRequisites::PageRequisiteLinks(html)) {
        // Kind and link are joined into one string, so a single list comparison checks both along
        // with the order, and a failure prints the pair that differs.
        kinds << QString::number(int(r.kind)) + u' ' + r.link;
    }
    using K = PageRequisites::Kind;
    const auto row = [](K kind, const char* link) {
        return QString::number(int(kind)) + u' ' + QLatin1String(link);
    };
    QCOMPARE(kinds, (QStringList{row(K::Stylesheet, "/css?family=R"), row(K::Icon, "/icon"),
                                 row(K::Script, "/js/app"), row(K::Picture, "/pic"),
                                 row(K::Picture, "/poster"), row(K::Picture, "/go"),
                                 row(K::Other, "/o"), row(K::Other, "/e"),
                                 row(K::Stylesheet, "/more"), row(K::Picture, "/bg"),
                                 row(K::Picture, "/p")}));
    QStringList css;
    // Both ways of writing an @import give a stylesheet, while a url() in a declaration gives a
    // picture. The kind matters later, because stylesheets are the ones that get a .css name.
    for (const PageRequisites::Requisite& r :
         PageRequisites::StylesheetRequisiteLinks(u"@import url(a); @import 'b'; x{y:url(c)}")) {
        css << QString::number(int(r.kind)) + u' ' + r.link;
    }
    QCOMPARE(css, (QStringList{row(K::Stylesheet, "a"), row(K::Stylesheet, "b"),
                               row(K::Picture, "c")}));
}

// A name that does not end in .css gets it appended after the query and before any fragment:
// "../docs.css?v=1#x" becomes "../docs.css?v=1.css#x". The .css before a query does not count,
// since the query becomes part of the stored file's name and that name would end in "=1".
void tst_PageRequisites::stylesheetName_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("name");
    QTest::newRow("css name") << "/static/site.css" << "/static/site.css";
    QTest::newRow("any case") << "SITE.CSS" << "SITE.CSS";
    QTest::newRow("query") << "style.css?v=3" << "style.css?v=3.css";
    QTest::newRow("no extension, query") << "/css?family=Roboto:400,700"
                                         << "/css?family=Roboto:400,700.css";
    QTest::newRow("another extension") << "/theme.php?c=1" << "/theme.php?c=1.css";
    QTest::newRow("fragment kept after") << "../docs.css?v=1#x" << "../docs.css?v=1.css#x";
    // A link already rewritten ends in .css and is returned unchanged. Without this, each further
    // conversion of a stored page would add another .css.
    QTest::newRow("already stored so") << "style.css%3Fv=3.css" << "style.css%3Fv=3.css";
    // A path ending in "/" or ".." names a folder, so there is no file name to extend.
    QTest::newRow("folder") << "/css/" << "/css/";
    QTest::newRow("climb") << "/.." << "/..";
}

void tst_PageRequisites::stylesheetName() {
    QFETCH(QString, link);
    QFETCH(QString, name);
    QCOMPARE(LinkCollection::StylesheetName(link), name);
}

void tst_PageRequisites::readsAsStylesheet_data() {
    QTest::addColumn<QString>("sitePath");
    QTest::addColumn<bool>("linked");
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<bool>("stylesheet");
    // The name outweighs the header: a .css path is a stylesheet even when the server says
    // text/plain, and a query behind the name does not change that.
    QTest::newRow("css name") << "/a.css" << false << "text/plain" << true;
    QTest::newRow("css name with a query") << "/a.css?v=3" << false << "" << true;
    QTest::newRow("linked, text/css") << "/css?family=R" << true << "text/css; charset=utf-8"
                                      << true;
    QTest::newRow("linked, no type said") << "/theme.php" << true << "" << true;
    QTest::newRow("linked, answered with a page") << "/css?family=R" << true << "text/html"
                                                  << false;
    // Without a .css name, text/css from the server is not enough; something must also have linked
    // the file as a stylesheet.
    QTest::newRow("not linked as one") << "/css?family=R" << false << "text/css" << false;
}

// A file is read as a stylesheet by its name, or when it was linked as one and the server
// does not say it is something else.
void tst_PageRequisites::readsAsStylesheet() {
    QFETCH(QString, sitePath);
    QFETCH(bool, linked);
    QFETCH(QString, contentType);
    QFETCH(bool, stylesheet);
    QString header = QStringLiteral("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n");
    // An empty type in the row leaves the whole header line out, which stands for a server that
    // names no type, rather than one that sends an empty value.
    if (!contentType.isEmpty()) {
        header += QStringLiteral("Content-Type: ") + contentType + QStringLiteral("\r\n");
    }
    header += QStringLiteral("\r\n");
    QCOMPARE(PageRequisites::ReadsAsStylesheet(sitePath, linked, header), stylesheet);
}

void tst_PageRequisites::fetchable_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("fetchable");
    QTest::newRow("relative") << QString("css/a.css") << true;
    QTest::newRow("site path") << QString("/a.css") << true;
    QTest::newRow("climbing") << QString("../a.css") << true;
    QTest::newRow("http") << QString("http://x.test/a.css") << true;
    QTest::newRow("HTTPS") << QString("HTTPS://x.test/a.css") << true;
    QTest::newRow("protocol-relative") << QString("//x.test/a.css") << true;
    // The "http:" stands behind the "?", so it is part of the query and not the scheme of the
    // address. A search for a colon anywhere would wrongly refuse this link.
    QTest::newRow("query naming a scheme") << QString("a.css?u=http://x") << true;
    QTest::newRow("data") << QString("data:font/woff2;base64,AAAA") << false;
    QTest::newRow("javascript") << QString("javascript:alert(1)") << false;
    QTest::newRow("fragment") << QString("#grad") << false;
    QTest::newRow("empty") << QString("  ") << false;
    QTest::newRow("about") << QString("about:blank") << false;
}

void tst_PageRequisites::fetchable() {
    QFETCH(QString, link);
    QFETCH(bool, fetchable);
    QCOMPARE(PageRequisites::IsFetchable(link), fetchable);
}

void tst_PageRequisites::convertPage_data() {
    QTest::addColumn<QString>("pagePath");
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("converted");

    // The page lies in /docs, so a site path gets one "../" in front. The src of the img stays
    // "/i.png" while its srcset is rewritten: ConvertPage changes the requisites and leaves
    // ordinary picture links alone.
    QTest::newRow("site paths from a page two levels down")
        << QString("/docs/a.html")
        << QString("<link rel=stylesheet href=\"/css/site.css\"><script src='/js/a.js'></script>"
                   "<img src=\"/i.png\" srcset=\"/i-2x.png 2x, /i-3x.png 3x\">"
                   "<div style=\"background:url(/bg.png)\">")
        << QString("<link rel=stylesheet href=\"../css/site.css\"><script src='../js/a.js'>"
                   "</script><img src=\"/i.png\" srcset=\"../i-2x.png 2x, ../i-3x.png 3x\">"
                   "<div style=\"background:url(../bg.png)\">");
    QTest::newRow("absolute links to the site, others left")
        << QString("/a.html")
        << QString("<link rel=icon href=\"http://www.req-site.test/favicon.ico\">"
                   "<script src=\"https://cdn.other.test/lib.js\"></script>"
                   "<style>@import url(\"http://www.req-site.test/css/x.css\");</style>")
        << QString("<link rel=icon href=\"favicon.ico\">"
                   "<script src=\"https://cdn.other.test/lib.js\"></script>"
                   "<style>@import url(\"css/x.css\");</style>");
    QTest::newRow("fragments and data kept")
        << QString("/docs/a.html")
        << QString("<object data=\"/o.svg#part\"></object><img srcset=\"data:x,1 1x\">")
        << QString("<object data=\"../o.svg#part\"></object><img srcset=\"data:x,1 1x\">");
    // From a page at the root, ".." cannot climb further and the doubled slash falls away, so
    // "..//x.png" settles at "x.png". Writing the settled form at once keeps a second pass from
    // changing it again.
    QTest::newRow("a local form taken to where it settles")
        << QString("/a.html") << QString("<img srcset=\"..//x.png 2x\">")
        << QString("<img srcset=\"x.png 2x\">");
    // Relative to the root page, "/.." would become an empty value, and the second address would
    // become ",a.png", whose leading comma a srcset reader takes for a separator. Both are left as
    // they were.
    QTest::newRow("no form that would empty a value or edge a candidate with a comma")
        << QString("/a.html")
        << QString("<link rel=stylesheet href=/..><img srcset=\"http://www.req-site.test/,a.png\">")
        << QString("<link rel=stylesheet href=/..><img srcset=\"http://www.req-site.test/,a.png\">");
    // The candidate's address ends at the line break, so "/a.png" alone is rewritten and the text
    // behind it is kept as it stands.
    QTest::newRow("an address holding markup stays")
        << QString("/docs/a.html") << QString("<img srcset=\"/a.png\n/<img 2x\">")
        << QString("<img srcset=\"../a.png\n/<img 2x\">");
    // The "?" is part of the stored file's name, so the link writes it as %3F; left plain, a
    // browser would cut the name there and look for s.css. The "#" stays plain because it still
    // starts a fragment. An empty query keeps its mark too: "/f.eot?#iefix" becomes
    // "../f.eot%3F#iefix".
    QTest::newRow("cache-busting queries: files named with them, stylesheets as css")
        << QString("/docs/a.html")
        << QString("<link rel=stylesheet href=\"/s.css?v=3\"><script src=\"app.js?v=12\">"
                   "</script><link rel=icon href=\"/favicon.ico?x\">"
                   "<style>@font-face{src:url(/f.eot?#iefix)}</style>")
        << QString("<link rel=stylesheet href=\"../s.css%3Fv=3.css\"><script src=\"app.js%3Fv=12\">"
                   "</script><link rel=icon href=\"../favicon.ico%3Fx\">"
                   "<style>@font-face{src:url(../f.eot%3F#iefix)}</style>");
    // The .css ending goes to links of the stylesheet kind, @import included. The script "/js/app"
    // has no extension either, yet it keeps its name.
    QTest::newRow("stylesheets without a css name")
        << QString("/a.html")
        << QString("<link rel=stylesheet href=\"/css?family=Roboto\">"
                   "<link rel=stylesheet href=\"/theme.php\"><style>@import '/css/x';</style>"
                   "<script src=\"/js/app\"></script>")
        << QString("<link rel=stylesheet href=\"css%3Ffamily=Roboto.css\">"
                   "<link rel=stylesheet href=\"theme.php.css\"><style>@import 'css/x.css';</style>"
                   "<script src=\"js/app\"></script>");
    QTest::newRow("script content stays as it is")
        << QString("/docs/a.html")
        << QString("<script>var u='/x.png'; var s=\"<img srcset='/y.png'>\";</script>")
        << QString("<script>var u='/x.png'; var s=\"<img srcset='/y.png'>\";</script>");
}

void tst_PageRequisites::convertPage() {
    QFETCH(QString, pagePath);
    QFETCH(QString, html);
    QFETCH(QString, converted);
    QString text = html;
    PageRequisites::ConvertPage(text, pagePath, kHost, kLabel);
    // The second pass is the stricter check: it must take "%3F" as it stands and not write it as
    // "%253F", and it must not put another "../" before a path that is already relative.
    QCOMPARE(text, converted);
    // Converted again, it stays.
    PageRequisites::ConvertPage(text, pagePath, kHost, kLabel);
    QCOMPARE(text, converted);
}

void tst_PageRequisites::convertStylesheet_data() {
    QTest::addColumn<QString>("cssPath");
    QTest::addColumn<QString>("css");
    QTest::addColumn<QString>("converted");

    // Links are resolved against the stylesheet's folder, not that of the page using it. A site
    // path climbs to the root and comes down again even when both share a folder, so b.css becomes
    // "../../static/css/b.css". Quotes and the blanks inside url( ) are kept.
    QTest::newRow("relative to the stylesheet's own folder")
        << QString("/static/css/site.css")
        << QString("@import 'parts/a.css';@import url(/static/css/b.css);"
                   "@font-face{src:url(\"../fonts/f.woff2\") format(\"woff2\"),url(/fonts/f.ttf)}"
                   "body{background:url( /img/bg.png )}")
        << QString("@import 'parts/a.css';@import url(../../static/css/b.css);"
                   "@font-face{src:url(\"../fonts/f.woff2\") format(\"woff2\"),"
                   "url(../../fonts/f.ttf)}body{background:url( ../../img/bg.png )}");
    QTest::newRow("absolute to the site and to others")
        << QString("/site.css")
        << QString("a{background:url(http://www.req-site.test/img/a.png)} "
                   "b{background:url(https://cdn.other.test/b.png)}")
        << QString("a{background:url(img/a.png)} b{background:url(https://cdn.other.test/b.png)}");
    // Brackets must stay escaped, because a plain ")" would end an unquoted url(). "%0A" becomes
    // "%250A", so the link decodes to the text "%0A" and not to a line break.
    QTest::newRow("escapes that decode to characters ending a url()")
        << QString("/css/site.css")
        << QString("a{background:url(/img/a%29b.png)} b{background:url('/img/c(1).png')} "
                   "c{background:url(/img/d%0Ae.png)}")
        << QString("a{background:url(../img/a%29b.png)} b{background:url('../img/c%281%29.png')} "
                   "c{background:url(../img/d%250Ae.png)}");
    // The backslash hides a bracket that belongs to the address. Such an address is not rewritten
    // at all, not even its leading site path.
    QTest::newRow("addresses written with css escapes stay")
        << QString("/css/site.css") << QString("a{background:url(/img/a\\).png)}")
        << QString("a{background:url(/img/a\\).png)}");
    QTest::newRow("comments and strings left alone")
        << QString("/css/site.css")
        << QString("/* url(/no.png) */a:after{content:'url(/no.png)'} b{filter:url(#f)}")
        << QString("/* url(/no.png) */a:after{content:'url(/no.png)'} b{filter:url(#f)}");
}

void tst_PageRequisites::convertStylesheet() {
    QFETCH(QString, cssPath);
    QFETCH(QString, css);
    QFETCH(QString, converted);
    QString text = css;
    PageRequisites::ConvertStylesheet(text, cssPath, kHost, kLabel);
    QCOMPARE(text, converted);
    PageRequisites::ConvertStylesheet(text, cssPath, kHost, kLabel);
    QCOMPARE(text, converted);
}

// Shapes that make a page reader that searches again from each start quadratic.
namespace {

// What a web run does to the text of a page it keeps: its BASE tags disabled (as the tag
// scanner lists them), its links and requisites rewritten.
QString storedPage(QString text, const QString& pagePath) {
    HtmlTagScanner::Result tags;
    // The scanner reads bytes through a view that owns nothing, so this array must outlive the
    // scan. Latin-1 gives one byte for each character; the rows keep to characters it can hold.
    const QByteArray bytes = text.toLatin1();
    HtmlTagScanner::Scan(QByteArrayView(bytes), tags, &LinkCollection::TagLinesRead());
    // The base tags must be listed from the text as it came and disabled before the conversion,
    // which changes the text those listed tags are meant to match.
    PageRequisites::DisableBaseTags(tags.tags, text);
    PageRequisites::ConvertKeptPage(text, pagePath, {kHost, kLabel, {}, {}});
    return text;
}

} // namespace

void tst_PageRequisites::storedPageConvertsToItself_data() {
    QTest::addColumn<QString>("html");
    // The same characters stand first inside the alt value and then as a real tag, so looking for
    // the tag's text alone would hit the value first.
    QTest::newRow("a base tag's text inside a value before it")
        << QString("<img alt='<base href=\"http://www.req-site.test/\">'>"
                   "<base href=\"http://www.req-site.test/\"><a href=\"/a.html\">a</a>");
    QTest::newRow("a value running over a base tag")
        << QString("<html><body background=\"/bg.gif\"><a href=\"http://www.ex>m</a><tab ap>"
                   "<base href=\"http:w/w/w.req-site.test/\"></body></html>");
    QTest::newRow("a base tag's text in a comment before it")
        << QString("<!-- <base href=\"/\"> --><base href=\"/\"><link rel=stylesheet href=/a.css>");
    // The "<IMG" pass takes the next SRC, a script's, and reads its value on to the next
    // ">", over the line break where the requisite ends.
    QTest::newRow("a value the link passes read further than the requisite")
        << QString::fromLatin1("<imgArc<a href=\"//x\">x<script src=\xde\xd0\x95\x8c\xd0\x9e"
                               "\x8f\x8f.jsml\n<html><head></head></html>");
    // A link's "<" is written %3C, so a quoted value no longer runs where it ran: the
    // stored page reads as other tags, a base tag among them.
    QTest::newRow("a base tag the rewriting brings out of a value")
        << QString("<html><body bac?kground=\"/bg.gif\"><a href=\"ht</table><map name=m><areage.html"
                   "\n<html><body background=\"/bg.gif\">$a href=\"ht</tabla href=\"/m.hyyyyyyyyap><"
                   "base href=\"http://www.example.com/\"></body></htocs/page.html\n<html><body back"
                   "ground=\"/bg.gif\"><a href=\"ht</table><map name=m><areage.html\n<html><body bac"
                   "kground=\"/bg.gif\"><a href=\"ht</an href=\"/m.html\"></map><base href=\"http://"
                   "www.example.com+\"><ml>");
    QTest::newRow("a base tag's text in a script before it")
        << QString("<script>document.write('<base href=\"/\">')</script><base href=\"/\">"
                   "<img src=\"/i.png\">");
}

// Converted again, the stored page stays as it is; and no BASE tag of the page is left
// for a browser to read its links from the web.
void tst_PageRequisites::storedPageConvertsToItself() {
    QFETCH(QString, html);
    const QString pagePath = QStringLiteral("/docs/page.html");
    const QString once = storedPage(html, pagePath);
    // The whole sequence is repeated, scan and disabling included, so a base tag that surfaces
    // through the rewriting would be seen here as a change.
    QCOMPARE(storedPage(once, pagePath), once);
    const QByteArray bytes = once.toLatin1();
    HtmlTagScanner::Result tags;
    HtmlTagScanner::Scan(QByteArrayView(bytes), tags, &LinkCollection::TagLinesRead());
    // The stored text is scanned afresh, since rewriting can move the bounds of tags and the list
    // made from the original page no longer describes it.
    for (const QString& tag : tags.tags) {
        QVERIFY2(!tag.startsWith(QStringLiteral("<base"), Qt::CaseInsensitive), qPrintable(tag));
    }
}

// perUnit is the number of places one copy of the unit must give. It is 0 for the units that open
// something and never finish it; these tempt a reader to search to the end of the text from each
// start.
void tst_PageRequisites::hugeHostilePages_data() {
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("perUnit");
    QTest::newRow("many tags with styles") << QString("<p style=\"background:url(/a.png)\">") << 1;
    QTest::newRow("many srcset candidates")
        << QString("<img srcset=\"") + QString("/a.png 1x,").repeated(64) + "\">" << 64;
    QTest::newRow("opened tags") << QString("<a ") << 0;
    QTest::newRow("opened comments") << QString("<!--") << 0;
    QTest::newRow("style blocks never closed") << QString("<style>") << 0;
}

void tst_PageRequisites::hugeHostilePages() {
    QFETCH(QString, unit);
    QFETCH(int, perUnit);
    // The division rounds down, so the page is at most 4 MiB. The srcset unit has 655 characters,
    // which gives 6403 copies and 6403 * 64 = 409792 expected places.
    const int count = 4 * 1024 * 1024 / int(unit.size());
    QString page = unit.repeated(count);
    // No time is measured here. A reader whose work grows with the square of the length would show
    // as a test that hardly ends, while the exact count rules out one that is fast because it
    // stops early.
    QCOMPARE(PageRequisites::PagePlaces(page).size(), qsizetype(perUnit) * count);
    PageRequisites::ConvertPage(page, QStringLiteral("/docs/a.html"), kHost, kLabel);
    // The links here grow, "/a.png" to "../a.png", and unfinished markup stays, so a shorter
    // result would mean that text was lost.
    QCOMPARE(page.size() >= unit.size() * count, true);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(tst_PageRequisites)
#include "tst_pagerequisites.moc"
