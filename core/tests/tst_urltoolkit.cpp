/*
 * Checks the rules that take URLs, site paths and local file paths apart and turn one into
 * another. Nearly all of it is table-driven: a function ending in _data lists inputs with expected
 * results, and its partner runs once per row. Rows that depend on the data folder hold the
 * placeholder <data>, which the partner expands after a helper has pointed the program at a folder
 * with dots in its name. The later tests build on each other's rules: a site path is decoded,
 * mapped into the site's mirror folder, and a stored name is encoded back into a link.
 */
#include <QDir>
#include <QTest>

#include "AppFolder.h"
#include "TempProfile.h"
#include "WebPrepUrl.h"

using namespace WebPrepModule;

namespace {

// A data folder with dots in it, several levels deep, the way ~/.local/share
// is: its shape must change nothing in the path rules.
class DottedDataFolder {
public:
    // profile_ is a member and so is complete before this body runs; the value put here therefore
    // replaces the one in force until then. The folder is only named, not created, because the
    // rules under test work on text.
    DottedDataFolder() {
        folder_ = profile_.dataFolder() + QStringLiteral("/home.d/.local/share/Wendrin");
        qputenv("WENDRIN_HOME", QFile::encodeName(folder_));
    }
    // Asks AppFolder instead of returning folder_, so that the tests compare with the path in the
    // form the program itself uses.
    QString folder() const { return AppFolder(); }
    // "<data>" in a table stands for the data folder.
    QString expand(QString text) const {
        // The parameter is a copy, so the table's text stays as it is. The placeholder is replaced
        // wherever it stands, also in the middle as in "/backup<data>/WebPages".
        return text.replace(QStringLiteral("<data>"), AppFolder());
    }

private:
    TempProfile profile_; // restores WENDRIN_HOME when it goes
    QString folder_;
};

} // namespace

// The URL and path text rules.
class tst_UrlToolkit : public QObject {
    Q_OBJECT
private slots:
    void getSiteName_data();
    void getSiteName();
    void getHostName_data();
    void getHostName();
    void getURLPath_data();
    void getURLPath();
    void urlFolderAndLastSegment_data();
    void urlFolderAndLastSegment();
    void getURLExtension_data();
    void getURLExtension();
    void getURLExtensionOfDataFolderPath_data();
    void getURLExtensionOfDataFolderPath();
    void getURLFileType_data();
    void getURLFileType();
    void getSubFolderPath_data();
    void getSubFolderPath();
    void goUpLevels_data();
    void goUpLevels();
    void getPathAfter_data();
    void getPathAfter();
    void countLinkLevels_data();
    void countLinkLevels();
    void countParentRefs_data();
    void countParentRefs();
    void slashesAndReverse();
    void stripLocalSiteRoot_data();
    void stripLocalSiteRoot();
    void isHTMLExtension_data();
    void isHTMLExtension();
    void siteMirrorPath_data();
    void siteMirrorPath();
    void decodeSitePath_data();
    void decodeSitePath();
    void encodeLocalLink_data();
    void encodeLocalLink();
};

// A host with two or more dots gives its second label, a host with one dot its first, and a host
// without a dot nothing. An IP address is kept whole. The label also names the site's folder, as
// siteMirrorPath shows.
void tst_UrlToolkit::getSiteName_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("label");
    QTest::newRow("URL with path") << "http://www.example.com/a/b.html"
                                   << "example";
    QTest::newRow("three-label host") << "www.example.co.uk"
                                      << "example";
    QTest::newRow("two-label host") << "example.com"
                                    << "example";
    QTest::newRow("two-label URL") << "http://example.com"
                                   << "example";
    // The scheme is recognised in any letter case, but the label keeps the case it was written in.
    QTest::newRow("scheme in capitals, case kept") << "HTTP://Www.Example.Com/x"
                                                   << "Example";
    QTest::newRow("no dot") << "localhost"
                            << "";
    QTest::newRow("host with port") << "http://www.example.com:8080/"
                                    << "example";
    QTest::newRow("two-label host with port") << "example.com:8080"
                                              << "example";
    QTest::newRow("digits as a host's second label") << "www.123.com"
                                                     << "123";
    QTest::newRow("address in the path only") << "http://www.example.com/10.0.0.1"
                                              << "example";
    // An address is a site of its own, each port on it too.
    QTest::newRow("IPv4 URL") << "http://192.168.0.1/"
                              << "192.168.0.1";
    QTest::newRow("IPv4 bare") << "192.168.1.10"
                               << "192.168.1.10";
    // The port follows an underscore, as a colon cannot stand in a file name on Windows. Different
    // ports give different labels and so different site folders.
    QTest::newRow("IPv4 with port and path") << "http://127.0.0.1:8080/docs/a.html"
                                             << "127.0.0.1_8080";
    QTest::newRow("IPv4, another port") << "127.0.0.1:8081"
                                        << "127.0.0.1_8081";
    // Port 80 is the default of http, so writing it out must not make a second site of the same
    // address.
    QTest::newRow("IPv4, port 80 is the plain address") << "HTTP://127.0.0.1:80/"
                                                        << "127.0.0.1";
    QTest::newRow("IPv4, empty port") << "127.0.0.1:"
                                      << "127.0.0.1";
    QTest::newRow("IPv4, backslash cuts") << "10.0.0.1\\dir"
                                          << "10.0.0.1";
    // Colons become hyphens. An address that begins with "::" gets a 0 in front, so ::1 turns into
    // 0--1 and the label does not start with a hyphen.
    QTest::newRow("IPv6 loopback") << "http://[::1]/"
                                   << "0--1";
    QTest::newRow("IPv6 with port") << "[::1]:8080"
                                    << "0--1_8080";
    // The address is shortened before it is turned into a label: 2001:DB8:0:0:0:0:0:1 becomes
    // 2001:db8::1, then 2001-db8--1, and the port adds _81. Other spellings of one address thus
    // share a label.
    QTest::newRow("IPv6 in its canonical form") << "http://[2001:DB8:0:0:0:0:0:1]:81/x"
                                                << "2001-db8--1_81";
    // The 0 is added at the front only; an address ending in "::" keeps its two hyphens.
    QTest::newRow("IPv6 ending in zeros") << "http://[fe80::]/"
                                          << "fe80--";
    QTest::newRow("IPv6 holding IPv4") << "[::ffff:192.168.0.1]"
                                       << "0--ffff-192.168.0.1";
    // Not addresses: the host-name rule as it always was.
    QTest::newRow("IPv6 with a zone") << "http://[fe80::1%25eth0]/"
                                      << "";
    QTest::newRow("five parts") << "1.2.3.4.5"
                                << "2";
    QTest::newRow("part above 255") << "256.1.1.1"
                                    << "1";
    QTest::newRow("port not a number") << "10.0.0.1:http"
                                       << "0";
    QTest::newRow("https") << "https://www.example.com/"
                           << "example";
    QTest::newRow("https, one dot") << "HTTPS://example.com/a.html"
                                    << "example";
    QTest::newRow("https address keeps its port") << "https://127.0.0.1:8443/x"
                                                  << "127.0.0.1_8443";
    // Without a port, http and https lead to the same label.
    QTest::newRow("https address, no port") << "https://127.0.0.1/"
                                            << "127.0.0.1";
    QTest::newRow("https inside a path is no scheme") << "/go/https://www.example.com/"
                                                      << "";
    // The host ends at the first slash, which leaves "ftp:" without a dot and hence an empty
    // label.
    QTest::newRow("ftp is not a scheme here") << "ftp://ftp.example.com/x"
                                              << "";
    QTest::newRow("backslash cuts") << "www.example.com\\dir"
                                    << "example";
    QTest::newRow("site path") << "/docs/a.html"
                               << "";
    QTest::newRow("parent link") << "../x.html"
                                 << "";
    // Dots behind the first slash of the path must not be taken for dots of the host.
    QTest::newRow("dot in the path only") << "http://localhost/a.b.c"
                                          << "";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_UrlToolkit::getSiteName() {
    QFETCH(QString, text);
    QFETCH(QString, label);
    QCOMPARE(GetSiteName(text), label);
}

// An http or https prefix is dropped and the text up to the next slash returned, with letter case
// and port untouched.
void tst_UrlToolkit::getHostName_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("host");
    QTest::newRow("case and port kept") << "HTTP://Www.Example.com:81/x"
                                        << "Www.Example.com:81";
    QTest::newRow("site path") << "/x/y"
                               << "";
    QTest::newRow("bare host") << "www.example.com"
                               << "www.example.com";
    QTest::newRow("https dropped") << "HTTPS://Www.Example.com:8443/x"
                                   << "Www.Example.com:8443";
    // With an unknown scheme nothing is dropped, so the first slash is the one right after "ftp:".
    QTest::newRow("other scheme kept") << "ftp://ftp.example.com/"
                                       << "ftp:";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_UrlToolkit::getHostName() {
    QFETCH(QString, url);
    QFETCH(QString, host);
    QCOMPARE(GetHostName(url), host);
}

// The path runs from the first slash after the host. Text without such a slash gives "/", so the
// result is never empty in these rows.
void tst_UrlToolkit::getURLPath_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("path");
    QTest::newRow("bare host") << "http://www.example.com"
                               << "/";
    QTest::newRow("host and slash") << "http://www.example.com/"
                                    << "/";
    QTest::newRow("page") << "http://www.example.com/a/b.html"
                          << "/a/b.html";
    QTest::newRow("site path") << "/x"
                               << "/x";
    QTest::newRow("deeper site path") << "/a/b"
                                      << "/a/b";
    // A lone word is taken for a host, not for a relative path.
    QTest::newRow("no slash") << "x"
                              << "/";
    // One of the two slashes is lost, so the result starts with a single slash.
    QTest::newRow("double slash loses one") << "http://host//twice"
                                            << "/twice";
    QTest::newRow("https page") << "https://www.example.com/a/b.html"
                                << "/a/b.html";
    QTest::newRow("https bare host") << "HTTPS://www.example.com"
                                     << "/";
    QTest::newRow("empty") << ""
                           << "/";
}

void tst_UrlToolkit::getURLPath() {
    QFETCH(QString, url);
    QFETCH(QString, path);
    QCOMPARE(GetURLPath(url), path);
}

// Both functions cut at the last slash, and the slash itself is in neither result.
void tst_UrlToolkit::urlFolderAndLastSegment_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("afterLastSlash");
    // The last slash here is the second one of "//", so the folder is "http:/" and the host lands
    // in the last segment.
    QTest::newRow("bare URL") << "http://www.example.com"
                              << "http:/"
                              << "www.example.com";
    // Without a slash the whole text counts as the folder and nothing follows it.
    QTest::newRow("file name") << "page.html"
                               << "page.html"
                               << "";
    QTest::newRow("site page") << "/a/b/c.html"
                               << "/a/b"
                               << "c.html";
    QTest::newRow("folder path") << "/a/"
                                 << "/a"
                                 << "";
    QTest::newRow("root file") << "/x"
                               << ""
                               << "x";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
}

void tst_UrlToolkit::urlFolderAndLastSegment() {
    QFETCH(QString, text);
    QFETCH(QString, folder);
    QFETCH(QString, afterLastSlash);
    QCOMPARE(GetURLFolder(text), folder);
    QCOMPARE(GetTextAfterLastSlash(text), afterLastSlash);
}

// The form of the text picks the rule. Text with something before its first forward slash is
// judged by its last segment alone, while a bare name or a site path is searched as a whole.
void tst_UrlToolkit::getURLExtension_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("extension");
    QTest::newRow("file name: after the first dot") << "archive.tar.gz"
                                                    << "tar.gz";
    QTest::newRow("URL") << "http://www.example.com/pics/photo.jpg"
                         << "jpg";
    // The last segment is the host itself, so its last label comes back as the extension.
    QTest::newRow("bare URL") << "http://www.example.com"
                              << "com";
    QTest::newRow("URL of the root") << "http://www.example.com/"
                                     << "";
    QTest::newRow("site path") << "/dir/page.html"
                               << "html";
    QTest::newRow("hidden name") << "/.hidden"
                                 << "hidden";
    // The path starts with a slash and is searched as a whole, so the dot of the folder counts and
    // the rest of the path comes along.
    QTest::newRow("dot in a folder of a site path") << "/dir.d/page"
                                                    << "d/page";
    QTest::newRow("host and path without extension") << "www.example.com/index"
                                                     << "";
    // Backslashes do not separate segments here, so the first dot, the one in my.dir, decides. The
    // same path with forward slashes gives txt.
    QTest::newRow("backslash path: first dot") << "C:\\my.dir\\file.txt"
                                               << "dir\\file.txt";
    QTest::newRow("drive path, forward slashes") << "C:/my.dir/file.txt"
                                                 << "txt";
    QTest::newRow("drive path, no extension") << "C:/my.dir/file"
                                              << "";
    QTest::newRow("root only") << "/"
                               << "";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_UrlToolkit::getURLExtension() {
    QFETCH(QString, text);
    QFETCH(QString, extension);
    QCOMPARE(GetURLExtension(text), extension);
}

// The type a file is fetched, kept and counted as: the name without its query and fragment.
void tst_UrlToolkit::getURLFileType_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("type");
    QTest::newRow("cache-busting query") << "/static/style.css?v=3" << "css";
    // The query has to go before the dot is looked for; otherwise the type would be "3".
    QTest::newRow("query holding a dot") << "/js/app.js?v=1.2.3" << "js";
    QTest::newRow("empty query and fragment") << "/fonts/f.woff2?#iefix" << "woff2";
    QTest::newRow("fragment") << "/img/chart.svg#part" << "svg";
    QTest::newRow("bare query") << "/favicon.ico?x" << "ico";
    // Once the query is cut, /css has no dot, and "Sans" must not be taken for a type.
    QTest::newRow("no extension, query with a dot") << "/css?family=Open.Sans" << "";
    QTest::newRow("page with a query") << "/docs/list.html?page=2" << "html";
    QTest::newRow("absolute address") << "https://www.example.com/a/b.png?w=2" << "png";
    // The last dot decides, unlike GetURLExtension, which gives tar.gz for a bare archive.tar.gz.
    QTest::newRow("plain path") << "/a/b.tar.gz" << "gz";
    QTest::newRow("folder") << "/docs/?x=a.b" << "";
}

void tst_UrlToolkit::getURLFileType() {
    QFETCH(QString, url);
    QFETCH(QString, type);
    QCOMPARE(GetURLFileType(url), type);
}

// These paths start with a slash like a site path, yet the dots in home.d and .local must not
// count. The name alone is judged, by its last dot, so a.tar.gz gives gz.
void tst_UrlToolkit::getURLExtensionOfDataFolderPath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("extension");
    QTest::newRow("page") << "<data>/WebPages/example/a/page.html"
                          << "html";
    QTest::newRow("no extension") << "<data>/WebPages/example/README"
                                  << "";
    QTest::newRow("last dot of the name") << "<data>/Usenet/Attachments/a.tar.gz"
                                          << "gz";
}

void tst_UrlToolkit::getURLExtensionOfDataFolderPath() {
    QFETCH(QString, path);
    QFETCH(QString, extension);
    // The override of the data folder has to be in force both when the placeholder is expanded and
    // when the function runs, so the object is made first and lives to the end of the test.
    DottedDataFolder data;
    QCOMPARE(GetURLExtension(data.expand(path)), extension);
}

// The result is the part between the site folder and the file name, with forward slashes at both
// ends: WebPages\site\a\b\page.html gives /a/b/. A file directly in the site folder gives an empty
// text, not a slash.
void tst_UrlToolkit::getSubFolderPath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("subFolder");
    QTest::newRow("drive form, two levels") << "C:\\P\\WebPages\\site\\a\\b\\page.html"
                                            << "/a/b/";
    QTest::newRow("drive form, in the site folder") << "C:\\P\\WebPages\\site\\page.html"
                                                    << "";
    QTest::newRow("data folder, two levels") << "<data>/WebPages/site/a/b/page.html"
                                             << "/a/b/";
    QTest::newRow("data folder, one level") << "<data>/WebPages/site/a/page.html"
                                            << "/a/";
    QTest::newRow("data folder, in the site folder") << "<data>/WebPages/site/page.html"
                                                     << "";
    // Separators may be mixed: the data folder brings forward slashes while the rest of the path
    // has backslashes.
    QTest::newRow("data folder, backslashes") << "<data>/WebPages/site\\a\\page.html"
                                              << "/a/";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_UrlToolkit::getSubFolderPath() {
    QFETCH(QString, path);
    QFETCH(QString, subFolder);
    DottedDataFolder data;
    QCOMPARE(GetSubFolderPath(data.expand(path)), subFolder);
}

// Whatever follows the last slash counts as one level, a file name as well as a folder:
// /a/b/c.html goes to /a/b/ after one step and to /a/ after two. A final slash does not count as a
// step of its own.
void tst_UrlToolkit::goUpLevels_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("levels");
    QTest::addColumn<QString>("result");
    QTest::newRow("folder, 1") << "/a/b/c/" << 1 << "/a/b/";
    QTest::newRow("file, 1") << "/a/b/c.html" << 1 << "/a/b/";
    QTest::newRow("file, 2") << "/a/b/c.html" << 2 << "/a/";
    // Zero sets no limit, so the climb ends at the root just as it does with 9.
    QTest::newRow("file, 0 climbs to the top") << "/a/b/c.html" << 0 << "/";
    QTest::newRow("file, more than there are") << "/a/b/c.html" << 9 << "/";
    QTest::newRow("no final slash, 1") << "/a/b" << 1 << "/a/";
    QTest::newRow("no final slash, 2") << "/a/b" << 2 << "/";
    // With no slash to stop at, the text is returned unchanged.
    QTest::newRow("no slash") << "abc" << 1 << "abc";
    QTest::newRow("empty") << "" << 1 << "";
}

void tst_UrlToolkit::goUpLevels() {
    QFETCH(QString, path);
    QFETCH(int, levels);
    QFETCH(QString, result);
    // The level is passed as one byte. A table value of 256 would arrive as 0, which means a climb
    // to the top, so rows have to stay within 0 to 255.
    QCOMPARE(GoUpLevels(path, quint8(levels)), result);
}

// The result is what follows the host inside the URL, and it is empty when the host ends the URL
// or does not occur in it.
void tst_UrlToolkit::getPathAfter_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("path");
    QTest::newRow("page") << "http://www.example.com/a/b.html"
                          << "www.example.com"
                          << "/a/b.html";
    QTest::newRow("root") << "http://www.example.com/"
                          << "www.example.com"
                          << "/";
    QTest::newRow("host ends the URL") << "http://www.example.com"
                                       << "www.example.com"
                                       << "";
    // With fewer than two slashes the text is not treated as a full URL, so the answer is "/" and
    // the "a" behind the host is not looked at. The empty row takes the same way.
    QTest::newRow("fewer than two slashes") << "www.example.com/a"
                                            << "www.example.com"
                                            << "/";
    QTest::newRow("host not found") << "http://www.other.com/a/b"
                                    << "www.example.com"
                                    << "";
    QTest::newRow("empty") << ""
                           << ""
                           << "/";
}

void tst_UrlToolkit::getPathAfter() {
    QFETCH(QString, url);
    QFETCH(QString, host);
    QFETCH(QString, path);
    QCOMPARE(GetPathAfter(url, host), path);
}

// A leading slash counts 1 for the root, and each named folder adds 1. A last piece with a dot is
// a file and adds nothing; one without a dot counts as a folder, so /docs/list is 1 + 2 = 3.
void tst_UrlToolkit::countLinkLevels_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("levels");
    QTest::newRow("/") << "/" << 1;
    QTest::newRow("/index.html") << "/index.html" << 1;
    QTest::newRow("/a") << "/a" << 2;
    QTest::newRow("/a/") << "/a/" << 2;
    QTest::newRow("/a/b.html") << "/a/b.html" << 2;
    QTest::newRow("/a/b/") << "/a/b/" << 3;
    QTest::newRow("/docs/list") << "/docs/list" << 3;
    // The two dots neither add a level nor take one back: the root and "a" make 2, although the
    // path leads to /b.html.
    QTest::newRow("/a/../b.html") << "/a/../b.html" << 2;
    QTest::newRow("a.html") << "a.html" << 0;
    QTest::newRow("../x.html") << "../x.html" << 0;
    // Without a leading slash there is no 1 for the root, and leading climbs count nothing, so
    // just img is left.
    QTest::newRow("../img/a.gif") << "../img/a.gif" << 1;
    QTest::newRow("../../img/a.gif") << "../../img/a.gif" << 1;
    QTest::newRow("empty") << "" << 1;
    // 254 folders and the root make 255, the largest value one byte holds. One folder more would
    // be 256, and the answer becomes 0.
    QTest::newRow("255 levels") << QStringLiteral("/a").repeated(254) << 255;
    QTest::newRow("256 levels do not fit") << QStringLiteral("/a").repeated(255) << 0;
}

void tst_UrlToolkit::countLinkLevels() {
    QFETCH(QString, path);
    QFETCH(int, levels);
    // The count is widened to int because QCOMPARE wants both sides of one type.
    QCOMPARE(int(CountLinkLevels(path)), levels);
}

// What is counted is two dots side by side, and the pairs may overlap: "..." has one at index 0
// and one at index 1, so it counts 2.
void tst_UrlToolkit::countParentRefs_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<int>("count");
    QTest::newRow("two climbs") << "../../x" << 2;
    QTest::newRow("three dots overlap") << "..." << 2;
    QTest::newRow("four dots") << "...." << 3;
    QTest::newRow("one dot") << "a.b" << 0;
    QTest::newRow("empty") << "" << 0;
    // A run of n dots holds n - 1 pairs, so 256 dots give 255. With 257 dots the count of 256
    // exceeds one byte and 0 is returned.
    QTest::newRow("255 fits") << QString(256, u'.') << 255;
    QTest::newRow("256 does not fit") << QString(257, u'.') << 0;
}

void tst_UrlToolkit::countParentRefs() {
    QFETCH(QString, link);
    QFETCH(int, count);
    QCOMPARE(int(CountParentRefs(link)), count);
}

void tst_UrlToolkit::slashesAndReverse() {
    // Each input mixes both separators, which shows that those already in the wanted form stay as
    // they are.
    QCOMPARE(ToForwardSlashes(QStringLiteral("a\\b/c\\")), QStringLiteral("a/b/c/"));
    QCOMPARE(ToBackslashes(QStringLiteral("/a/b\\c")), QStringLiteral("\\a\\b\\c"));
    QCOMPARE(ReverseString(QStringLiteral("abc/")), QStringLiteral("/cba"));
    QCOMPARE(ToForwardSlashes(QString()), QString());
    QCOMPARE(ToBackslashes(QString()), QString());
    QCOMPARE(ReverseString(QString()), QString());
}

// The site folder is removed when it stands at the start of the path and ends at a separator or at
// the end of the text. Otherwise the path comes back unchanged.
void tst_UrlToolkit::stripLocalSiteRoot_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("result");
    QTest::newRow("file below the site folder") << "example"
                                                << "<data>/WebPages/example/a/x.html"
                                                << "/a/x.html";
    QTest::newRow("the site folder itself") << "example"
                                            << "<data>/WebPages/example"
                                            << "";
    QTest::newRow("elsewhere") << "example"
                               << "/srv/other/a/x.html"
                               << "/srv/other/a/x.html";
    QTest::newRow("another site") << "example"
                                  << "<data>/WebPages/other/x.html"
                                  << "<data>/WebPages/other/x.html";
    QTest::newRow("empty") << "example"
                           << ""
                           << "";
    // A bare comparison of the beginnings would match "ex" against "example" and leave
    // "ample/x.html".
    QTest::newRow("label is the start of another folder") << "ex"
                                                          << "<data>/WebPages/example/x.html"
                                                          << "<data>/WebPages/example/x.html";
    // The full site folder occurs in this path, but not at its start, so it has to stay.
    QTest::newRow("site folder further inside a path") << "example"
                                                       << "/backup<data>/WebPages/example/x.html"
                                                       << "/backup<data>/WebPages/example/x.html";
    // An empty label names no site. Treating it as one would strip the WebPages folder itself and
    // leave the site name at the front.
    QTest::newRow("empty label") << ""
                                 << "<data>/WebPages/example/x.html"
                                 << "<data>/WebPages/example/x.html";
}

void tst_UrlToolkit::stripLocalSiteRoot() {
    QFETCH(QString, label);
    QFETCH(QString, path);
    QFETCH(QString, result);
    DottedDataFolder data;
    // The expected text goes through expand as well, because rows that come back unchanged still
    // hold the placeholder.
    QCOMPARE(StripLocalSiteRoot(label, data.expand(path)), data.expand(result));
}

// The comparison is exact, so the caller has to pass the extension in capitals and without blanks.
// An empty extension counts as HTML, which covers links to a directory.
void tst_UrlToolkit::isHTMLExtension_data() {
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("html");
    QTest::newRow("HTML") << "HTML" << true;
    QTest::newRow("HTM") << "HTM" << true;
    QTest::newRow("ASP") << "ASP" << true;
    QTest::newRow("SHTML") << "SHTML" << true;
    QTest::newRow("no extension") << "" << true;
    QTest::newRow("small letters") << "html" << false;
    QTest::newRow("PHP") << "PHP" << false;
    QTest::newRow("trailing blank") << "HTML " << false;
}

void tst_UrlToolkit::isHTMLExtension() {
    QFETCH(QString, extension);
    QFETCH(bool, html);
    QCOMPARE(IsHTMLExtension(extension), html);
}

// Maps a site path to a file below the site's folder and refuses paths that would leave it. Final
// slashes are dropped, so "/docs/" and the root give a folder name without one.
void tst_UrlToolkit::siteMirrorPath_data() {
    QTest::addColumn<QString>("sitePath");
    QTest::addColumn<QString>("local"); // "" when refused
    QTest::newRow("page") << "/a/b.html"
                          << "<site>/a/b.html";
    QTest::newRow("root") << "/"
                          << "<site>";
    QTest::newRow("empty") << ""
                           << "<site>";
    QTest::newRow("directory") << "/docs/"
                               << "<site>/docs";
    QTest::newRow("backslash is a separator") << "/a\\b.html"
                                              << "<site>/a/b.html";
    QTest::newRow("climb that stays inside") << "/a/../b.html"
                                             << "<site>/b.html";
    // Escapes are decoded before the climb is judged; %2e%2e is ".." by then and leaves the site
    // folder.
    QTest::newRow("encoded dots climb out") << "/%2e%2e/x"
                                            << "";
    QTest::newRow("escapes decoded") << "/a%20b.html"
                                     << "<site>/a b.html";
    // Were the escaped slash decoded, one file name would turn into a folder and a file.
    QTest::newRow("encoded slash stays a name") << "/a%2Fb.html"
                                                << "<site>/a%2Fb.html";
    QTest::newRow("climb out") << "/../x.html"
                               << "";
    // One folder down and two up ends outside the site folder, even though the path goes on to a
    // named folder.
    QTest::newRow("climb out deeper") << "/a/../../other/x.html"
                                      << "";
    // Backslashes become separators before the check, so these climbs count like those with
    // forward slashes.
    QTest::newRow("climb out with backslashes") << "/..\\..\\x.html"
                                                << "";
    // C file functions end a name at a NUL, so the file opened would not be the one named; the
    // path is refused.
    QTest::newRow("NUL") << QStringLiteral("/a") + QChar(0) + QStringLiteral("b") << "";
}

void tst_UrlToolkit::siteMirrorPath() {
    QFETCH(QString, sitePath);
    QFETCH(QString, local);
    DottedDataFolder data;
    const QString root = SiteMirrorFolder(QStringLiteral("example"));
    QCOMPARE(root, data.folder() + QStringLiteral("/WebPages/example"));
    bool ok = !local.isEmpty();
    // The expected text is copied because replace works in place and local is const. A refused row
    // has no placeholder and so expects an empty path.
    QCOMPARE(SiteMirrorPath(QStringLiteral("example"), sitePath, &ok),
             QString(local).replace(QStringLiteral("<site>"), root));
    QCOMPARE(ok, !local.isEmpty());
}

// A site path's name on disk. Links hold the page's bytes one character each,
// so "\u00C3\u00A9" is the UTF-8 form of "\u00E9" as it arrives.
void tst_UrlToolkit::decodeSitePath_data() {
    QTest::addColumn<QString>("sitePath");
    QTest::addColumn<QString>("decoded");
    QTest::newRow("plain") << "/a/b.html"
                           << "/a/b.html";
    QTest::newRow("space") << "/a%20b.html"
                           << "/a b.html";
    QTest::newRow("lower-case hex") << "/a%2cb.html"
                                    << "/a,b.html";
    // %C3%A9 are the two UTF-8 bytes of one letter, so escapes have to be collected as bytes first
    // and turned into characters together.
    QTest::newRow("UTF-8 escapes") << "/caf%C3%A9.html" << QStringLiteral("/caf\u00E9.html");
    QTest::newRow("raw UTF-8 bytes")
        << QStringLiteral("/caf\u00C3\u00A9.html") << QStringLiteral("/caf\u00E9.html");
    // One byte arrives raw and the other escaped. Decoding escapes on their own would split the
    // letter, so raw characters below 256 join the same run of bytes.
    QTest::newRow("raw and escaped bytes of one character")
        << QStringLiteral("/caf\u00C3%A9.html") << QStringLiteral("/caf\u00E9.html");
    // E9 opens a UTF-8 sequence that the following dot does not continue. As the bytes are not
    // valid UTF-8, they are read as Latin-1.
    QTest::newRow("Latin-1 escape, no UTF-8")
        << "/caf%E9.html" << QStringLiteral("/caf\u00E9.html");
    QTest::newRow("raw Latin-1 byte")
        << QStringLiteral("/caf\u00E9.html") << QStringLiteral("/caf\u00E9.html");
    // This character does not fit one byte, so it cannot be a raw page byte. It passes unchanged,
    // and the escape next to it is still decoded.
    QTest::newRow("wide character as it stands")
        << QStringLiteral("/\u65E5%20x.html") << QStringLiteral("/\u65E5 x.html");
    QTest::newRow("percent sign") << "/100%25.html"
                                  << "/100%.html";
    // Decoding a separator would change the number of path segments, so %2F and %5C keep their
    // escaped form.
    QTest::newRow("slash stays escaped") << "/a%2Fb.html"
                                         << "/a%2Fb.html";
    QTest::newRow("backslash stays escaped") << "/a%5Cb.html"
                                             << "/a%5Cb.html";
    QTest::newRow("NUL stays escaped") << "/a%00b.html"
                                       << "/a%00b.html";
    QTest::newRow("control stays escaped") << "/a%0Ab.html"
                                           << "/a%0Ab.html";
    QTest::newRow("question mark decoded") << "/a%3Fb.html"
                                           << "/a?b.html";
    // A lone 85 is not valid UTF-8, and read as Latin-1 it is the control character U+0085, so it
    // stays escaped like the other controls.
    QTest::newRow("C1 control stays escaped") << "/a%85b.html"
                                              << "/a%85b.html";
    // "%2." lacks its second hex digit and the last "%" has none at all; both are copied as they
    // stand.
    QTest::newRow("incomplete escapes") << "/a%2.html%"
                                        << "/a%2.html%";
    // The result can climb, so a caller that builds a file path has to check for ".." after
    // decoding, not before.
    QTest::newRow("dots decode") << "/%2E%2E/x"
                                 << "/../x";
}

void tst_UrlToolkit::decodeSitePath() {
    QFETCH(QString, sitePath);
    QFETCH(QString, decoded);
    QCOMPARE(DecodeSitePath(sitePath), decoded);
}

// Turns a stored name into a link that a browser resolves to that same name. Slashes, dots and the
// equals sign pass through, while characters with a meaning in a URL or in an HTML attribute are
// escaped.
void tst_UrlToolkit::encodeLocalLink_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("link");
    QTest::newRow("plain") << "../a/b.html"
                           << "../a/b.html";
    QTest::newRow("space") << "a b.html"
                           << "a%20b.html";
    // The stored name itself contains "%2F", because DecodeSitePath keeps an escaped slash. Its
    // percent sign has to become %25, or the browser would read the link as one with an escaped
    // slash and miss the file.
    QTest::newRow("percent") << "a%2Fb.html"
                             << "a%252Fb.html";
    QTest::newRow("hash") << "a#b.html"
                          << "a%23b.html";
    QTest::newRow("quotes and brackets") << "a\"'<>`.html"
                                         << "a%22%27%3C%3E%60.html";
    QTest::newRow("non-ASCII as UTF-8") << QStringLiteral("caf\u00E9.html") << "caf%C3%A9.html";
    // In a QString this character is a pair of surrogates. The pair must be encoded together,
    // giving the four bytes F0 9F 98 80; neither half has a valid UTF-8 form of its own.
    QTest::newRow("outside the BMP") << QStringLiteral("\U0001F600.html") << "%F0%9F%98%80.html";
    QTest::newRow("backslash stays") << "cgi\\list.asp"
                                     << "cgi\\list.asp";
    // A file stored with its query in its name is read from the disk under that name.
    QTest::newRow("query in a stored name") << "style.css?v=3"
                                            << "style.css%3Fv=3";
}

void tst_UrlToolkit::encodeLocalLink() {
    QFETCH(QString, name);
    QFETCH(QString, link);
    QCOMPARE(EncodeLocalLink(name), link);
    // What a browser decodes it to, and what it encodes to once more.
    QCOMPARE(DecodeSitePath(link), name);
    // Encoding must be stable over a round trip, so that a link read back from a stored page and
    // written again does not change, for example by gaining another %25.
    QCOMPARE(EncodeLocalLink(DecodeSitePath(link)), link);
}

QTEST_MAIN(tst_UrlToolkit)
#include "tst_urltoolkit.moc"
