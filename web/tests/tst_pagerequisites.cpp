#include <QTest>

#include "PageRequisites.h"

// The stylesheets, scripts, icons, fonts and srcset pictures of a page, found and rewritten
// to their local copies.
class tst_PageRequisites : public QObject {
    Q_OBJECT
private slots:
    void pageLinks_data();
    void pageLinks();
    void fetchable_data();
    void fetchable();
    void convertPage_data();
    void convertPage();
    void convertStylesheet_data();
    void convertStylesheet();
    void hugeHostilePages_data();
    void hugeHostilePages();
};

namespace {
const QString kHost = QStringLiteral("www.req-site.test");
const QString kLabel = QStringLiteral("req-site");
} // namespace

void tst_PageRequisites::pageLinks_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<QStringList>("links");

    QTest::newRow("stylesheets and icons by their rel")
        << QString("<link rel=\"stylesheet\" href=\"a.css\"><LINK REL=STYLESHEET HREF=b.css>"
                   "<link rel='shortcut icon' href='/favicon.ico'><link rel=icon href=i.png>"
                   "<link rel=\"apple-touch-icon\" href=\"t.png\">"
                   "<link rel=\"alternate stylesheet\" href=\"alt.css\">"
                   "<link rel=\"next\" href=\"no.html\"><link rel=canonical href=no2.html>"
                   "<link href=\"no3.css\">")
        << QStringList{"a.css", "b.css", "/favicon.ico", "i.png", "t.png", "alt.css"};
    QTest::newRow("scripts and their content")
        << QString("<script src=\"/js/app.js\"></script><script>var s='<script src=no.js>';"
                   "document.write('<link rel=stylesheet href=no.css>')</script>"
                   "<SCRIPT SRC=two.js></SCRIPT>")
        << QStringList{"/js/app.js", "two.js"};
    QTest::newRow("every srcset candidate")
        << QString("<img src=\"a.png\" srcset=\"a-1x.png 1x, a-2x.png 2x,a-3x.png 3x\">"
                   "<picture><source srcset=\"w480.webp 480w,  w800.webp   800w\" "
                   "type=\"image/webp\"><source srcset=single.png></picture>"
                   "<img srcset=\"c,d.png 1x,e.png\">")
        << QStringList{"a-1x.png", "a-2x.png", "a-3x.png", "w480.webp", "w800.webp",
                       "single.png", "c,d.png", "e.png"};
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
    QTest::newRow("addresses that name nothing to fetch")
        << QString("<img srcset=\"data:image/png;base64,AAAA 1x\"><script src=\"\"></script>"
                   "<div style=\"filter:url(#f)\"><link rel=icon href=\"javascript:void(0)\">"
                   "<embed src=\"http://www.req-site.test/x.swf\">")
        << QStringList{"http://www.req-site.test/x.swf"};
    QTest::newRow("a tag the text ends inside")
        << QString("<link rel=stylesheet href=a.css><link rel=stylesheet href=\"b.css")
        << QStringList{"a.css"};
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

void tst_PageRequisites::fetchable_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("fetchable");
    QTest::newRow("relative") << QString("css/a.css") << true;
    QTest::newRow("site path") << QString("/a.css") << true;
    QTest::newRow("climbing") << QString("../a.css") << true;
    QTest::newRow("http") << QString("http://x.test/a.css") << true;
    QTest::newRow("HTTPS") << QString("HTTPS://x.test/a.css") << true;
    QTest::newRow("protocol-relative") << QString("//x.test/a.css") << true;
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
    QTest::newRow("a local form taken to where it settles")
        << QString("/a.html") << QString("<img srcset=\"..//x.png 2x\">")
        << QString("<img srcset=\"x.png 2x\">");
    QTest::newRow("no form that would empty a value or edge a candidate with a comma")
        << QString("/a.html")
        << QString("<link rel=stylesheet href=/..><img srcset=\"http://www.req-site.test/,a.png\">")
        << QString("<link rel=stylesheet href=/..><img srcset=\"http://www.req-site.test/,a.png\">");
    QTest::newRow("an address holding markup stays")
        << QString("/docs/a.html") << QString("<img srcset=\"/a.png\n/<img 2x\">")
        << QString("<img srcset=\"../a.png\n/<img 2x\">");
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
    QCOMPARE(text, converted);
    // Converted again, it stays.
    PageRequisites::ConvertPage(text, pagePath, kHost, kLabel);
    QCOMPARE(text, converted);
}

void tst_PageRequisites::convertStylesheet_data() {
    QTest::addColumn<QString>("cssPath");
    QTest::addColumn<QString>("css");
    QTest::addColumn<QString>("converted");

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
    QTest::newRow("escapes that decode to characters ending a url()")
        << QString("/css/site.css")
        << QString("a{background:url(/img/a%29b.png)} b{background:url('/img/c(1).png')} "
                   "c{background:url(/img/d%0Ae.png)}")
        << QString("a{background:url(../img/a%29b.png)} b{background:url('../img/c%281%29.png')} "
                   "c{background:url(../img/d%250Ae.png)}");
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
    const int count = 4 * 1024 * 1024 / int(unit.size());
    QString page = unit.repeated(count);
    QCOMPARE(PageRequisites::PagePlaces(page).size(), qsizetype(perUnit) * count);
    PageRequisites::ConvertPage(page, QStringLiteral("/docs/a.html"), kHost, kLabel);
    QCOMPARE(page.size() >= unit.size() * count, true);
}

QTEST_GUILESS_MAIN(tst_PageRequisites)
#include "tst_pagerequisites.moc"
