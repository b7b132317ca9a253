/*
 * Checks the routines that decide whether a link belongs to a site, rewrite it relative to that
 * site, and collect links from the tags of a page. Most tests are tables of a link or tag with the
 * expected result, run against one example host and its label. Tests that need the data folder or
 * the catalogue create a TempProfile first. Others cover the origins that go with the links kept,
 * event handling during long work, and pages large enough to expose slow searches.
 */
#include <QElapsedTimer>
#include <QListWidget>
#include <QStringListModel>
#include <QTest>
#include <QThread>

#include "AppFolder.h"
#include "Catalogue.h"
#include "Events.h"
#include "TempProfile.h"
#include "UnresolvedLinkStore.h"
#include "WebPrepLinks.h"
#include "WebPrepUrl.h"

using namespace WebPrepModule;

namespace {
// Some routines take the full host and others only the site's label. The label matches more:
// ftp.example.org is on the site "example" although it is another host.
const QString kHost = QStringLiteral("www.example.com");
const QString kLabel = QStringLiteral("example");

// "<data>" in a table stands for the data folder.
QString expand(QString text) {
    // The tests expand the text in their own body, after making their TempProfile. The _data
    // functions run before that, so they keep the marker instead of the path.
    return text.replace(QStringLiteral("<data>"), AppFolder());
}

// Queues a call that only a turn of the event loop can run.
void postFlag(bool* flag) {
    // Only the pointer is captured, so the flag must still exist when the call runs. A test has to
    // let the queue run before it returns.
    QMetaObject::invokeMethod(
        qApp, [flag] { *flag = true; }, Qt::QueuedConnection);
}
} // namespace

// Link extraction and normalisation.
class tst_Links : public QObject {
    Q_OBJECT
private slots:
    void isAbsoluteLink_data();
    void isAbsoluteLink();
    void isLinkOnSite_data();
    void isLinkOnSite();
    void isLinkOnAddressSite_data();
    void isLinkOnAddressSite();
    // QtTest finds a table by its name, so it needn't stand next to its test function.
    void isMailLink_data();
    void linkOrigin_data();
    void linkOrigin();
    void originsFollowTheLinksKept();
    void isMailLink();
    void makeSiteRelative_data();
    void makeSiteRelative();
    void filterSiteLinks();
    void normalizeAnchors_data();
    void normalizeAnchors();
    void normalizeAnchorsLetsEventsRun();
    void extractBackgroundLinks_data();
    void extractBackgroundLinks();
    void extractFrameAndSoundLinks_data();
    void extractFrameAndSoundLinks();
    void extractImageMapLinks_data();
    void extractImageMapLinks();
    void disableBaseTags();
    void longPagesTakeOnePass();
    void lookupResolvedLink();
    void lookupResolvedLinkWithoutCatalogue();
    void listToCollection();
};

void tst_Links::isAbsoluteLink_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("absolute");
    QTest::newRow("http") << "http://www.example.com/" << true;
    QTest::newRow("capitals") << "HTTPS://WWW.EXAMPLE.COM/" << true;
    QTest::newRow("ftp") << "ftp://ftp.example.com/x" << true;
    QTest::newRow("mailto") << "mailto:me@example.com" << true;
    QTest::newRow("scheme with + - .") << "svn+ssh.x-y:/repo" << true;
    QTest::newRow("protocol-relative") << "//cdn.example.com/a.js" << true;
    QTest::newRow("relative named http") << "library/http.client.html" << false;
    QTest::newRow("site path named https") << "/blog/https-setup.html" << false;
    QTest::newRow("page named http") << "http.html" << false;
    QTest::newRow("colon after a slash") << "a/b:c" << false;
    QTest::newRow("colon after a query") << "page.html?u=http://x" << false;
    QTest::newRow("digit first") << "1a:b" << false;
    QTest::newRow("parent link") << "../http://x" << false;
    QTest::newRow("single slash") << "/x" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_Links::isAbsoluteLink() {
    QFETCH(QString, link);
    QFETCH(bool, absolute);
    QCOMPARE(IsAbsoluteLink(link), absolute);
}

// Relative links and site paths are on the site whatever words they hold, which is why several
// rows carry "http" inside a path. Links with a host are judged by the label alone, in any case of
// letters, and schemes without a host, such as mailto, are off the site.
void tst_Links::isLinkOnSite_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("onSite");
    QTest::newRow("parent link") << "../x.html" << true;
    QTest::newRow("relative link") << "page.html" << true;
    // The leading "../" decides; the address after it isn't looked at.
    QTest::newRow("parent link naming another site") << "../http://www.other.com/" << true;
    QTest::newRow("HTTP in a site path") << "/http-guide/a.html" << true;
    QTest::newRow("HTTP in a relative link") << "library/http.client.html" << true;
    QTest::newRow("HTTPS in a site path") << "/blog/https-setup.html" << true;
    QTest::newRow("protocol-relative, same site") << "//www.example.com/a.html" << true;
    QTest::newRow("protocol-relative, other site") << "//www.other.com/a.html" << false;
    QTest::newRow("mail scheme") << "mailto:me@example.com" << false;
    QTest::newRow("script scheme") << "javascript:void(0)" << false;
    QTest::newRow("other site") << "http://www.other.com/x" << false;
    QTest::newRow("same site, capitals") << "HTTP://WWW.EXAMPLE.COM/" << true;
    QTest::newRow("other host of the same label") << "http://ftp.example.org/x" << true;
    QTest::newRow("https, same site") << "https://www.example.com/" << true;
    QTest::newRow("https, capitals") << "HTTPS://WWW.EXAMPLE.COM/a.html" << true;
    QTest::newRow("https, other site") << "https://www.other.com/x" << false;
    QTest::newRow("https, other host of the same label") << "https://docs.example.org/" << true;
}

void tst_Links::isLinkOnSite() {
    QFETCH(QString, link);
    QFETCH(bool, onSite);
    QCOMPARE(IsLinkOnSite(link, kLabel), onSite);
}

// A site given by its address and port: other addresses, and other ports of
// it, are other sites.
void tst_Links::isLinkOnAddressSite_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("onSite");
    QTest::newRow("same address and port") << "http://127.0.0.1:8080/a.html" << true;
    QTest::newRow("protocol-relative") << "//127.0.0.1:8080/a.html" << true;
    QTest::newRow("relative") << "a.html" << true;
    QTest::newRow("another port") << "http://127.0.0.1:8081/a.html" << false;
    QTest::newRow("no port") << "http://127.0.0.1/a.html" << false;
    QTest::newRow("another address, same third part") << "http://10.0.0.1:8080/" << false;
    QTest::newRow("host name") << "http://www.example.com/" << false;
}

void tst_Links::isLinkOnAddressSite() {
    QFETCH(QString, link);
    QFETCH(bool, onSite);
    // The label comes from GetSiteName and not from a constant, so the test also shows that the
    // two routines agree on addresses and ports.
    QCOMPARE(IsLinkOnSite(link, GetSiteName(QStringLiteral("127.0.0.1:8080"))), onSite);
}

// An origin is scheme, host and port, in small letters. Links without a host take the origin of
// the page, passed as the second argument; the others bring their own.
void tst_Links::linkOrigin_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("origin");
    QTest::newRow("relative") << "a.html"
                              << "https://www.example.com";
    QTest::newRow("site path") << "/a.html"
                               << "https://www.example.com";
    QTest::newRow("path named https") << "/blog/https-setup.html"
                                      << "https://www.example.com";
    QTest::newRow("http link") << "HTTP://WWW.Example.com/x"
                               << "http://www.example.com";
    QTest::newRow("https link with port") << "https://www.example.com:8443/x"
                                          << "https://www.example.com:8443";
    // A port is dropped only if it is the default of the link's own scheme: 443 goes on https,
    // while 80 stays on https in the next row.
    QTest::newRow("the scheme's own port") << "https://www.example.com:443/x"
                                           << "https://www.example.com";
    QTest::newRow("http's port on https") << "https://www.example.com:80/x"
                                          << "https://www.example.com:80";
    // The host can end at a "?" with no slash before it.
    QTest::newRow("host only, query") << "https://www.example.com?q=1"
                                      << "https://www.example.com";
    QTest::newRow("protocol-relative takes the page's scheme") << "//docs.example.com/x"
                                                               << "https://docs.example.com";
}

void tst_Links::linkOrigin() {
    QFETCH(QString, link);
    QFETCH(QString, origin);
    QCOMPARE(LinkOrigin(link, QStringLiteral("https://www.example.com")), origin);
}

// The origins handed back stand beside the links kept, not beside the ones
// dropped before them.
void tst_Links::originsFollowTheLinksKept() {
    const QStringList anchors{"#top",
                              "http://www.example.com/a.html",
                              "mailto:x@y",
                              "b.html",
                              "https://www.other.com/c.html",
                              "https://www.example.com/d/",
                              "//example.com/e.html"};
    QStringList origins;
    const QStringList links =
        NormalizeAnchors(QStringLiteral("C:\\P\\WebPages\\example\\p.html"), anchors, kHost,
                         &origins, QStringLiteral("https://www.example.com"));
    QCOMPARE(links, QStringList({"/a.html", "b.html", "/d/", "/e.html"}));
    // Entry by entry these match the links above. The rewriting removes the host from a link, so
    // this list is where a caller can still find out which scheme and host to ask for "/e.html".
    QCOMPARE(origins, QStringList({"http://www.example.com", "https://www.example.com",
                                   "https://www.example.com", "https://example.com"}));
    QStringList imageOrigins;
    // The page's origin is http this time, so "j.gif" takes http while "/i.gif" keeps the https it
    // came with.
    const QStringList images =
        FilterSiteLinks({"https://www.example.com/i.gif", "j.gif", "http://www.other.com/k.gif"},
                        kLabel, &imageOrigins, QStringLiteral("http://www.example.com"));
    QCOMPARE(images, QStringList({"/i.gif", "j.gif"}));
    QCOMPARE(imageOrigins, QStringList({"https://www.example.com", "http://www.example.com"}));
}

// Only the first six letters count, in any case. The colon isn't needed, so "MAILTO" alone is a
// mail link, and "mailto" further on in an address is not.
void tst_Links::isMailLink_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("mail");
    QTest::newRow("mailto") << "mailto:a@example.com" << true;
    QTest::newRow("mixed case") << "MailTo:a@example.com" << true;
    QTest::newRow("word alone") << "MAILTO" << true;
    QTest::newRow("short") << "mail" << false;
    QTest::newRow("mailto later") << "http://x/mailto:a" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_Links::isMailLink() {
    QFETCH(QString, link);
    QFETCH(bool, mail);
    QCOMPARE(IsMailLink(link), mail);
}

// The number in each row's name is the rule that applies, and the first rule that fits wins. In
// turn: a parent link stays; the bare host gives "/"; scheme and host give "/"; a relative link
// stays; a site path stays; the rest is cut at its third slash.
void tst_Links::makeSiteRelative_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("result");
    QTest::newRow("1: parent link before anything")
        << "../http://www.example.com/a/b" << kHost << "../http://www.example.com/a/b";
    QTest::newRow("1: parent link") << "../up.html" << kHost << "../up.html";
    QTest::newRow("2: the host") << "www.example.com" << kHost << "/";
    QTest::newRow("2: exact only") << "WWW.EXAMPLE.COM" << kHost << "WWW.EXAMPLE.COM";
    // This needs a rule of its own: the address has only two slashes, so the cut at the third
    // slash would leave it as it is.
    QTest::newRow("3: scheme and host") << "http://www.example.com" << kHost << "/";
    QTest::newRow("3: any case") << "HTTP://WWW.EXAMPLE.COM" << kHost << "/";
    QTest::newRow("3: https and host") << "https://www.example.com" << kHost << "/";
    QTest::newRow("3: https, any case") << "HTTPS://WWW.EXAMPLE.COM" << kHost << "/";
    QTest::newRow("6: https page") << "https://www.example.com/a/b.html" << kHost << "/a/b.html";
    QTest::newRow("4: relative") << "page.html" << kHost << "page.html";
    // The link holds three slashes. If the cut came before the rule for relative links, it would
    // be shortened to "/d.html".
    QTest::newRow("4: before the slash count") << "a/b/c/d.html" << kHost << "a/b/c/d.html";
    QTest::newRow("5: site path holding HTTP") << "/a/http.html" << kHost << "/a/http.html";
    QTest::newRow("5: site path") << "/a.html" << kHost << "/a.html";
    QTest::newRow("6: absolute link") << "http://www.example.com/a/b.html" << kHost << "/a/b.html";
    // The host is cut off without a look at it, so links to other sites have to be sorted out
    // before this call; otherwise they turn into paths on this site.
    QTest::newRow("6: host not compared") << "http://www.other.com/x" << kHost << "/x";
    QTest::newRow("4: relative link holding the host")
        << "x/www.example.com/a/b" << kHost << "x/www.example.com/a/b";
    QTest::newRow("4: relative link holding HTTP")
        << "a/b/http/c/d.html" << kHost << "a/b/http/c/d.html";
    // The slashes are simply counted: two after "http:" and the third after "x". The host's name
    // further on plays no part.
    QTest::newRow("6: from the third slash")
        << "http://x/www.example.com/a" << kHost << "/www.example.com/a";
    QTest::newRow("6: protocol-relative") << "//www.example.com/a/b" << kHost << "/a/b";
    QTest::newRow("6: fewer than three slashes")
        << "www.example.com/a.html" << kHost << "www.example.com/a.html";
    QTest::newRow("label as host") << "http://www.example.com/img/a.gif" << kLabel << "/img/a.gif";
}

void tst_Links::makeSiteRelative() {
    QFETCH(QString, link);
    QFETCH(QString, host);
    QFETCH(QString, result);
    QCOMPARE(MakeSiteRelative(link, host), result);
    // The form with a flag has to give the same result when the flag is true.
    QCOMPARE(MakeSiteRelative(link, true, host), result);
}

// Links to other sites and mail links drop out, and the rest keep their order. Duplicates stay:
// "/img/a.gif" comes once from a parent link and once from an absolute one.
void tst_Links::filterSiteLinks() {
    const QStringList images{"../a.gif",
                             "../../img/a.gif",
                             "../img/a.gif",
                             "http://www.example.com/img/a.gif",
                             "http://www.other.com/x.gif",
                             "mailto:a@example.com",
                             "img/b.gif"};
    // Parent links don't all fare alike: "../a.gif" and "../../img/a.gif" become site paths, but
    // "../img/a.gif" stays as it was.
    const QStringList expected{"/a.gif", "/img/a.gif", "../img/a.gif", "/img/a.gif", "img/b.gif"};
    QCOMPARE(FilterSiteLinks(images, kLabel), expected);
    // The form that also takes the page's path gives the same list.
    QCOMPARE(FilterSiteLinks(QStringLiteral("/page.html"), images, kLabel), expected);
    QCOMPARE(FilterSiteLinks(QStringList(), kLabel), QStringList());
}

void tst_Links::normalizeAnchors_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("anchors");
    QTest::addColumn<QStringList>("links");
    const QStringList anchors{"x.html",
                              "./x.html",
                              "../x.html",
                              "#top",
                              "http://www.example.com/c.html",
                              "http://www.example.com",
                              "mailto:a@example.com",
                              "http://www.other.com/d.html",
                              "/e.html"};
    // For a page in /a/b, "x.html" and "./x.html" both become "/a/b/x.html", while "../x.html"
    // isn't resolved. The fragment, the mail link and the other site drop out, so nine anchors
    // leave six links.
    const QStringList below{"/a/b/x.html", "/a/b/x.html", "../x.html", "/c.html", "/", "/e.html"};
    QTest::newRow("drive form, two levels down")
        << "C:\\P\\WebPages\\example\\a\\b\\page.html" << anchors << below;
    QTest::newRow("data folder, two levels down")
        << "<data>/WebPages/example/a/b/page.html" << anchors << below;
    // In the site folder itself no folder is put in front, so "x.html" stays bare, but "./x.html"
    // still becomes "/x.html". Callers meet both forms for the same page.
    QTest::newRow("data folder, in the site folder")
        << "<data>/WebPages/example/index.html" << anchors
        << QStringList{"x.html", "/x.html", "../x.html", "/c.html", "/", "/e.html"};
}

void tst_Links::normalizeAnchors() {
    QFETCH(QString, page);
    QFETCH(QStringList, anchors);
    QFETCH(QStringList, links);
    // Has to come before expand, which puts the data folder into the page's path.
    TempProfile profile;
    QCOMPARE(NormalizeAnchors(expand(page), anchors, kHost), links);
}

// The test doesn't turn the event loop until its end, so a flag set earlier can only come from a
// turn inside the routine called. Turns are limited by a shared interval: a routine lets events
// run only if the last turn, by whichever routine, is at least that far back.
void tst_Links::normalizeAnchorsLetsEventsRun() {
    // The last turn the routines let run (in the tests before) lies a moment back.
    QThread::msleep(Events::kDueIntervalMs + 1);
    bool ran = false;
    postFlag(&ran);
    NormalizeAnchors(QStringLiteral("/p.html"), {QStringLiteral("a.html")}, kHost);
    QVERIFY(ran);
    // The next routine lets them run too, once the last turn lies a moment back.
    QThread::msleep(Events::kDueIntervalMs + 1);
    QElapsedTimer since;
    // Started before the routine runs, so the time it shows is never shorter than the time since
    // that routine's turn.
    since.start();
    ran = false;
    postFlag(&ran);
    // A tag without any link is enough; the turn doesn't depend on finding something.
    ExtractFrameAndSoundLinks(QStringLiteral("/p.html"), {QStringLiteral("<P>")}, kLabel);
    QVERIFY(ran);
    // Right after it, a page's next routine costs no turn of its own.
    ran = false;
    postFlag(&ran);
    NormalizeAnchors(QStringLiteral("/p.html"), {QStringLiteral("a.html")}, kHost);
    // On a slow machine the interval may have passed by now, and then a turn would be right. The
    // check is made only while the clock proves that none was due.
    if (since.elapsed() < Events::kDueIntervalMs) {
        QVERIFY(!ran);
    }
    // Runs the call if it is still queued, while the local flag it points to exists.
    QCoreApplication::processEvents();
    QVERIFY(ran);
}

// The value may stand in double quotes, single quotes or none; without quotes it ends at ">".
// Links found then go through the same sorting as others: those on the site are made relative,
// other sites and mail links drop out.
void tst_Links::extractBackgroundLinks_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("links");
    QTest::newRow("double quotes, then another attribute")
        << "<BODY BACKGROUND=\"img/bg.gif\" TEXT=\"#000000\">" << QStringList{"img/bg.gif"};
    QTest::newRow("no quotes, ends at >")
        << "<BODY BACKGROUND=img/bg.gif>" << QStringList{"img/bg.gif"};
    QTest::newRow("single quotes") << "<TD background='bg.gif'>" << QStringList{"bg.gif"};
    QTest::newRow("blanks around =") << "<TD background =\r\n 'bg.gif'>" << QStringList{"bg.gif"};
    // The word alone isn't enough. No "=" follows it here, so a style such as background-color
    // gives no link.
    QTest::newRow("no = after the word")
        << "<DIV STYLE=\"background-color: red\">" << QStringList();
    // BACKGROUND has ten letters, so five blanks put the "=" 15 places after its start, the
    // furthest that still counts. The next row has six blanks and gives nothing.
    QTest::newRow("= 15 after the name's start")
        << "<TD BACKGROUND     =a.gif>" << QStringList{"a.gif"};
    QTest::newRow("= 16 after the name's start") << "<TD BACKGROUND      =a.gif>" << QStringList();
    QTest::newRow("absolute on the site")
        << "<BODY BACKGROUND=\"http://www.example.com/i/b.gif\">" << QStringList{"/i/b.gif"};
    QTest::newRow("other site") << "<BODY BACKGROUND=\"http://www.other.com/b.gif\">"
                                << QStringList();
    QTest::newRow("mail link") << "<BODY BACKGROUND=\"mailto:a@b.c\">" << QStringList();
    // The search goes on after a value, so one line can give several links.
    QTest::newRow("two in a line")
        << "<TABLE BACKGROUND=a.gif><TD BACKGROUND=b.gif>" << QStringList{"a.gif", "b.gif"};
}

void tst_Links::extractBackgroundLinks() {
    QFETCH(QString, line);
    QFETCH(QStringList, links);
    QCOMPARE(ExtractBackgroundLinks({line}, kLabel), links);
}

void tst_Links::extractFrameAndSoundLinks_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("links");
    // The page lies in the folder "a" of its site, so "top.html" is expected as "/a/top.html". The
    // drive form of the path has to lead to the same folder.
    const QString page = QStringLiteral("<data>/WebPages/example/a/page.html");
    QTest::newRow("frame") << page << "<FRAME SRC=\"top.html\" NAME=top>"
                           << QStringList{"/a/top.html"};
    QTest::newRow("frame, drive form") << "C:\\P\\WebPages\\example\\a\\page.html"
                                       << "<FRAME SRC=\"top.html\">" << QStringList{"/a/top.html"};
    QTest::newRow("background sound")
        << page << "<BGSOUND SRC=\"/snd/x.wav\">" << QStringList{"/snd/x.wav"};
    // FRAMESET starts with the same letters as FRAME; having no SRC, it adds nothing.
    QTest::newRow("frameset without SRC") << page << "<FRAMESET ROWS=\"50%,50%\">" << QStringList();
    QTest::newRow("small letters, blanks")
        << page << "<frame name=a src = 'b.html'>" << QStringList{"/a/b.html"};
    QTest::newRow("parent link stays")
        << page << "<FRAME SRC=\"../up.html\">" << QStringList{"../up.html"};
    QTest::newRow("absolute on the site")
        << page << "<FRAME SRC=\"http://www.example.com/f.html\">" << QStringList{"/f.html"};
    QTest::newRow("fragment") << page << "<FRAME SRC=\"#x\">" << QStringList();
    QTest::newRow("mail link") << page << "<FRAME SRC=\"mailto:a@b.c\">" << QStringList();
    QTest::newRow("other site") << page << "<FRAME SRC=\"http://www.other.com/f.html\">"
                                << QStringList();
    // The tag breaks off with neither SRC nor ">", so the search must stop at the end of the text.
    QTest::newRow("only blanks after the name") << page << "<FRAME   " << QStringList();
    // As with anchors, a page directly in the site folder gets no folder in front of its links.
    QTest::newRow("page in the site folder") << "<data>/WebPages/example/page.html"
                                             << "<FRAME SRC=top.html>" << QStringList{"top.html"};
}

void tst_Links::extractFrameAndSoundLinks() {
    QFETCH(QString, page);
    QFETCH(QString, line);
    QFETCH(QStringList, links);
    TempProfile profile;
    QCOMPARE(ExtractFrameAndSoundLinks(expand(page), {line}, kLabel), links);
}

// Links of an image map are made relative to the page that holds it, unlike anchors, which become
// site paths. Only AREA tags inside a MAP count, so "/after.html" is missing from each result.
void tst_Links::extractImageMapLinks_data() {
    QTest::addColumn<QString>("sitePath");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("links");
    const QStringList map{"<MAP NAME=\"m\">",
                          "<AREA SHAPE=rect HREF=\"/x/y.html\">",
                          "<AREA HREF=\"/\">",
                          "<AREA HREF=\"z.html\">",
                          "<AREA HREF=\"../w.html\">",
                          "<AREA HREF=\"http://www.other.com/o.html\">",
                          "<AREA NOHREF>",
                          "</MAP>",
                          "<AREA HREF=\"/after.html\">"};
    // The page lies two folders down, so "/x/y.html" goes up twice as "../../x/y.html", and "/"
    // becomes "../../". Relative links stay as they are.
    QTest::newRow("depth 2") << "/a/b/map.html" << map
                             << QStringList{"../../x/y.html", "../../", "z.html", "../w.html"};
    // At the top there is no folder to go up from: "/x/y.html" only loses its slash, "/" becomes
    // an empty link that is still listed, and "../w.html" becomes "w.html".
    QTest::newRow("depth 0") << "/index.html" << map
                             << QStringList{"x/y.html", "", "z.html", "w.html"};
    QTest::newRow("map without end runs to the list's end")
        << "/index.html" << QStringList{"<map>", "<area href=/q.html>"} << QStringList{"q.html"};
    // The first map is still open when the second starts, and one end tag closes both. "q.html"
    // lies in both maps but is listed once, and "/r.html" comes after the end.
    QTest::newRow("maps left open share their lines")
        << "/index.html"
        << QStringList{"<map name=a>", "<area href=/p.html>", "<map name=b>", "<area href=/q.html>",
                       "</map>",       "<area href=/r.html>"}
        << QStringList{"p.html", "q.html"};
    QTest::newRow("no map") << "/index.html" << QStringList{"<AREA HREF=\"/q.html\">"}
                            << QStringList();
    QTest::newRow("mail links are absolute, so off the site")
        << "/index.html" << QStringList{"<MAP>", "<AREA HREF=\"mailto:a@b.c\">", "</MAP>"}
        << QStringList();
}

void tst_Links::extractImageMapLinks() {
    QFETCH(QString, sitePath);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, links);
    QCOMPARE(ExtractImageMapLinks(sitePath, lines, kLabel), links);
    // The optional last argument makes no difference to these results.
    QCOMPARE(ExtractImageMapLinks(sitePath, lines, kLabel, true), links);
}

void tst_Links::disableBaseTags() {
    QString page = QStringLiteral("<html><head><base href=\"http://www.example.com/\">"
                                  "<BASEFONT SIZE=3></head><body>"
                                  "<BASEFONT SIZE=3></body></html>");
    const QStringList tags{"<BASE HREF=\"http://www.example.com/\">", "<BASEFONT SIZE=3>",
                           "<BASE TARGET=\"x\">", "<P>"};
    // Each entry of the list disables one occurrence in the page, compared without regard to case.
    // BASEFONT is listed once but occurs twice, so only the first is changed. An entry that the
    // page doesn't hold, or that isn't a BASE tag, changes nothing. XXXX is as long as BASE, so
    // the page keeps its length.
    DisableBaseTags(tags, page);
    QCOMPARE(page, QStringLiteral("<html><head><XXXX href=\"http://www.example.com/\">"
                                  "<XXXXFONT SIZE=3></head><body>"
                                  "<BASEFONT SIZE=3></body></html>"));
    // Listed again, the next occurrence goes too.
    DisableBaseTags({QStringLiteral("<basefont size=3>")}, page);
    // The first BASEFONT already reads XXXXFONT and no longer matches, so this call reaches the
    // second one.
    QVERIFY(page.endsWith(QStringLiteral("<body><XXXXFONT SIZE=3></body></html>")));
}

// Pages shaped to make a search from every occurrence (or from the page's
// start for every tag) take minutes; one pass takes a moment. Nothing is
// timed here: the sizes are such that a pass that grows with the square of
// the page runs into the test's time-out.
void tst_Links::longPagesTakeOnePass() {
    // 4 MB of BASE tags.
    const QString base = QStringLiteral("<base href=x>");
    // The tag has 13 characters, which gives 322638 copies. The list holds as many entries, one
    // for each occurrence; starting every search at the top of the page would mean more than 10^12
    // steps.
    const int count = 4 * 1024 * 1024 / int(base.size());
    QString page = base.repeated(count);
    DisableBaseTags(QStringList(count, base), page);
    QCOMPARE(page, QStringLiteral("<XXXX href=x>").repeated(count));

    // One 1.5 MB tag repeating "<frame" before its only SRC: the SRC is taken once.
    const QString frames =
        QStringLiteral("<frame").repeated(256 * 1024) + QStringLiteral(" SRC=top.html>");
    // All 262144 openings lead to the same SRC, but only one link may come out.
    QCOMPARE(ExtractFrameAndSoundLinks(QStringLiteral("/p.html"), {frames}, kLabel),
             QStringList{"top.html"});
    // The same tag without SRC, and one with SRC but no "=".
    QCOMPARE(ExtractFrameAndSoundLinks(QStringLiteral("/p.html"),
                                       {QStringLiteral("<frame ").repeated(256 * 1024),
                                        QStringLiteral("<frame SRC ").repeated(128 * 1024)},
                                       kLabel),
             QStringList());
    // A tag of values that run into each other: each "=" is read once.
    QCOMPARE(ExtractFrameAndSoundLinks(QStringLiteral("/p.html"),
                                       {QStringLiteral("<frame\tsrc=a").repeated(3)}, kLabel),
             QStringList{"a<frame\tsrc=a<frame\tsrc=a"});

    // 2 MB of BACKGROUND with no "=", then the same words with values that
    // run into each other.
    QCOMPARE(ExtractBackgroundLinks({QStringLiteral("BACKGROUND ").repeated(192 * 1024)}, kLabel),
             QStringList());
    // No ">" ends a value here, so the first one takes in all the words after it. Only the count
    // is checked, because that single link is over two million characters long.
    QCOMPARE(ExtractBackgroundLinks({QStringLiteral("BACKGROUND=a").repeated(192 * 1024)}, kLabel)
                 .size(),
             1);
}

void tst_Links::lookupResolvedLink() {
    TempProfile profile;
    // The rows below go into this catalogue, so it has to be open before the first Add.
    QVERIFY(profile.openFreshCatalogue());
    const QString root = AppFolder() + QStringLiteral("/WebPages/example");
    const QVariantList rows[] = {
        {"example", "/a.html", root + "/first.html"},
        {"example", "/a.html", root + "/docs/second.html"},
        // Another site's row never answers for this one, even with a path that looks alike.
        {"other", "/a.html", root + "/docs/third.html"},
        {"example", "/a.html", QString()},
        {"example", "/a.html", QVariant()},
        {"example", "/b.html", QString()},
    };
    // The order of adding matters, since the lookup below prefers a later row over an earlier one.
    for (const QVariantList& row : rows) {
        // A null value leaves the row's ResolvedFileName unset.
        UnresolvedLinkStore::Add(row.at(0).toString(), QString(), row.at(1).toString(),
                                 row.at(2).isNull() ? QString() : row.at(2).toString());
    }
    // Four rows fit this site and link. The last two have no file name and are passed over, so the
    // second, the latest with a name, answers. The site's folder is cut from its path, which
    // leaves "/docs/second.html".
    QCOMPARE(LookupResolvedLink(QStringLiteral("/a.html"), kLabel),
             QStringLiteral("/docs/second.html"));
    // A row exists for this link but holds no file name, and the result is the same empty string
    // as for a link without any row.
    QCOMPARE(LookupResolvedLink(QStringLiteral("/b.html"), kLabel), QString());
    QCOMPARE(LookupResolvedLink(QStringLiteral("/none.html"), kLabel), QString());
    QCOMPARE(LookupResolvedLink(QStringLiteral("/a.html"), QStringLiteral("other")),
             root + QStringLiteral("/docs/third.html")); // not below other's folder: unchanged
    // The link is compared as it stands.
    QCOMPARE(LookupResolvedLink(QStringLiteral("/a.html' OR '1'='1"), kLabel), QString());
    // Looking up a link with quote marks in it has left the table in place.
    QVERIFY(Catalogue::TableExists(QStringLiteral("UnresolvedLinks")));
}

// No catalogue is opened in this profile; the lookup then gives an empty string, just as for an
// unknown link.
void tst_Links::lookupResolvedLinkWithoutCatalogue() {
    TempProfile profile;
    QCOMPARE(LookupResolvedLink(QStringLiteral("/a.html"), kLabel), QString());
}

// The list widget, the model and the plain list must give the same result, in the same order and
// with the second "b.html" kept.
void tst_Links::listToCollection() {
    const QStringList items{"b.html", "a.html", "b.html"};
    QListWidget listBox;
    listBox.addItems(items);
    QCOMPARE(ListToCollection(&listBox), items);
    QStringListModel model(items);
    QCOMPARE(ListToCollection(&model), items);
    QCOMPARE(ListToCollection(items), items);
    // A null list gives an empty result. The cast picks the list widget form, since a bare nullptr
    // could also stand for a model.
    QCOMPARE(ListToCollection(static_cast<const QListWidget*>(nullptr)), QStringList());
}

// The application object made here is needed by the list widget and by postFlag, which queues its
// call on qApp.
QTEST_MAIN(tst_Links)
#include "tst_links.moc"
