/*
 * Checks, on text alone, which paths count as lying inside a folder and what a name from outside
 * resolves to below it. Each _data method fills a table, and QtTest runs the test of the matching
 * name once per row, which fetches the columns and compares. A refusal is an empty string together
 * with a flag set to false. The resolver is tried against an ordinary folder, against "/" and
 * against loosely written folders, because each needs different care with slashes. The tests
 * create no files, so the folders need not exist.
 */
#include <QTest>

#include "PathGuard.h"

namespace {
// Clean, absolute and without a final slash. The rows append to it, so a slash added here would
// turn the sibling kSite + "2" into a child and break that row.
const QString kSite = QStringLiteral("/srv/wendrin/WebPages/example");
// The NUL is added as a QChar because a plain C string ends at its first NUL: "a\0b" would reach
// QString as just "a".
QString withNul(const QString& before, const QString& after) {
    return before + QChar(0) + after;
}
} // namespace

// Containment of local paths built from outside text.
class tst_PathGuard : public QObject {
    Q_OBJECT
private slots:
    void isInside_data();
    void isInside();
    void resolveInside_data();
    void resolveInside();
    void resolveInsideRoot_data();
    void resolveInsideRoot();
    void resolveInsideFolderWrittenLoosely_data();
    void resolveInsideFolderWrittenLoosely();
};

void tst_PathGuard::isInside_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("inside");
    QTest::newRow("file below") << kSite << kSite + "/a/b.html" << true;
    QTest::newRow("folder with final slash") << kSite + "/" << kSite + "/a" << true;
    QTest::newRow("climb that stays inside") << kSite << kSite + "/a/../b" << true;
    // Accepted because both readings stay inside: one file named "a\b", or "b" in a folder "a".
    QTest::newRow("name with a backslash") << kSite << kSite + "/a\\b" << true;
    // Inside means strictly below. The folder itself is refused in each of the next three
    // spellings.
    QTest::newRow("the folder itself") << kSite << kSite << false;
    QTest::newRow("the folder with final slash") << kSite << kSite + "/" << false;
    QTest::newRow("the folder, cleaned") << kSite << kSite + "/a/.." << false;
    // A bare prefix comparison would accept this one, since ".../example2/a.html" starts with
    // ".../example". The match has to end at a slash.
    QTest::newRow("sibling sharing the prefix") << kSite << kSite + "2/a.html" << false;
    QTest::newRow("parent") << kSite << "/srv/wendrin/WebPages" << false;
    QTest::newRow("climb out") << kSite << kSite + "/../other/x" << false;
    // Taken literally this is one odd file name inside the folder. With backslashes read as
    // slashes it is a/../../x, down one and up two, which ends at /srv/wendrin/WebPages/x. One
    // reading that leaves is enough to refuse.
    QTest::newRow("climb out read through backslashes")
        << kSite << kSite + "/a\\..\\..\\x" << false;
    QTest::newRow("backslash climb to a sibling") << kSite << kSite + "/..\\example2" << false;
    QTest::newRow("elsewhere") << kSite << "/etc/passwd" << false;
    // C file functions stop at a NUL, so the path checked and the path opened could differ: "/a",
    // NUL, "b" would be opened as "/a".
    QTest::newRow("NUL") << kSite << withNul(kSite + "/a", "b") << false;
    QTest::newRow("empty path") << kSite << "" << false;
    // An empty folder contains nothing, although every path starts with the empty string.
    QTest::newRow("empty folder") << ""
                                  << "/a" << false;
    // "/" already ends in a slash. Adding another before comparing would give "//", which "/a"
    // does not start with.
    QTest::newRow("root folder") << "/"
                                 << "/a" << true;
    // ".." at the root stays at the root, whatever the number of slashes.
    QTest::newRow("root folder, its parent") << "/"
                                             << "/.." << false;
    QTest::newRow("root folder, after a double slash") << "/"
                                                       << "//../" << false;
    // With backslashes read as slashes, this is the row above again: folder "/" and path "//../".
    QTest::newRow("root folder, double slash read through backslashes") << "\\"
                                                                        << "\\/..\\" << false;
    QTest::newRow("root folder, a name after a climb") << "/"
                                                       << "//../x" << true;
    QTest::newRow("double slash before a climb out") << kSite << "/" + kSite + "/../x" << false;
}

void tst_PathGuard::isInside() {
    QFETCH(QString, folder);
    QFETCH(QString, path);
    QFETCH(bool, inside);
    QCOMPARE(PathGuard::IsInside(folder, path), inside);
}

void tst_PathGuard::resolveInside_data() {
    QTest::addColumn<QString>("relative");
    // Since "" stands for refusal, the tests also derive the expected flag from this column.
    QTest::addColumn<QString>("resolved"); // "" when refused
    QTest::newRow("relative file") << "a/b.html" << kSite + "/a/b.html";
    // A leading slash means the top of the folder, not of the disk, so this gives the same result
    // as the row above.
    QTest::newRow("URL path") << "/a/b.html" << kSite + "/a/b.html";
    QTest::newRow("backslashes") << "a\\b.html" << kSite + "/a/b.html";
    QTest::newRow("three dots are a name") << "..." << kSite + "/...";
    QTest::newRow("climb that stays inside") << "a/./../b.html" << kSite + "/b.html";
    QTest::newRow("parent") << "../x"
                            << "";
    QTest::newRow("deeper climb out") << "a/../../x"
                                      << "";
    QTest::newRow("URL path climbing out") << "/../../etc/passwd"
                                           << "";
    QTest::newRow("backslash climb") << "..\\x"
                                     << "";
    // Reads as a/../../x once the backslashes are slashes. Checking only one kind of separator
    // would miss one of the two climbs.
    QTest::newRow("mixed climb") << "a\\../..\\x"
                                 << "";
    QTest::newRow("to a sibling") << "../example2/x"
                                  << "";
    QTest::newRow("the folder itself") << ""
                                       << "";
    QTest::newRow("dot") << "."
                         << "";
    QTest::newRow("cleans to the folder") << "a/.."
                                          << "";
    QTest::newRow("NUL") << withNul("a", ".html") << "";
    QTest::newRow("double slashes") << "a//b.html" << kSite + "/a/b.html";
    QTest::newRow("final slash") << "a/" << kSite + "/a";
    QTest::newRow("final dot") << "a/." << kSite + "/a";
    QTest::newRow("names ending in dots") << "a./b.." << kSite + "/a./b..";
    // Nothing is left once the slashes are dropped, so this names the folder itself and is refused
    // like "".
    QTest::newRow("only slashes") << "//"
                                  << "";
}

// The root folder as the folder a name must stay in.
void tst_PathGuard::resolveInsideRoot_data() {
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("resolved"); // "" when refused
    QTest::newRow("its parent") << "/.."
                                << "";
    QTest::newRow("parent after a double slash") << "//.."
                                                 << "";
    QTest::newRow("backslash parent") << "\\.."
                                      << "";
    QTest::newRow("a name") << "/a"
                            << "/a";
    // The climb has nowhere to go at the root, so "//../a" comes to "/a" and is accepted.
    QTest::newRow("a name after climbing") << "//../a"
                                           << "/a";
}

void tst_PathGuard::resolveInsideRoot() {
    QFETCH(QString, relative);
    QFETCH(QString, resolved);
    // The flag starts as the opposite of what is expected. For "/a" it starts false and must
    // become true, so a call that leaves it untouched fails the row.
    bool ok = resolved.isEmpty();
    QCOMPARE(PathGuard::ResolveInside(QStringLiteral("/"), relative, &ok), resolved);
    QCOMPARE(ok, !resolved.isEmpty());
}

void tst_PathGuard::resolveInside() {
    QFETCH(QString, relative);
    QFETCH(QString, resolved);
    bool ok = resolved.isEmpty();
    QCOMPARE(PathGuard::ResolveInside(kSite, relative, &ok), resolved);
    QCOMPARE(ok, !resolved.isEmpty());
    // The flag is optional.
    QCOMPARE(PathGuard::ResolveInside(kSite, relative), resolved);
}

// The same folder written with a final slash, a double slash, a "." or a
// climb: names below it resolve as below the clean folder, one after the
// other and in turn with the clean folder itself.
void tst_PathGuard::resolveInsideFolderWrittenLoosely_data() {
    QTest::addColumn<QString>("folder");
    QTest::newRow("final slash") << kSite + "/";
    QTest::newRow("double slash") << "/srv//wendrin/WebPages/example";
    QTest::newRow("dot") << "/srv/wendrin/./WebPages/example";
    QTest::newRow("climb") << "/srv/wendrin/WebPages/example/x/..";
    QTest::newRow("backslash") << "/srv/wendrin/WebPages\\example";
}

void tst_PathGuard::resolveInsideFolderWrittenLoosely() {
    QFETCH(QString, folder);
    // A backslash in the folder is kept as part of its name, while one in the relative part
    // becomes a slash. The expected result therefore starts with the folder as written, not with
    // kSite.
    const QString expected = folder.contains(u'\\') ? folder + "/a/b.html" : kSite + "/a/b.html";
    // The second round repeats the calls after refusals and after the other spelling, so anything
    // remembered from an earlier call would show as a wrong result.
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(PathGuard::ResolveInside(kSite, "a/b.html"), kSite + "/a/b.html");
        QCOMPARE(PathGuard::ResolveInside(folder, "a/b.html"), expected);
        QCOMPARE(PathGuard::ResolveInside(folder, "../x"), QString());
        // Enters one folder and climbs two, which ends at the parent of the folder, not at the
        // folder itself.
        QCOMPARE(PathGuard::ResolveInside(folder, "a/../.."), QString());
    }
}

QTEST_GUILESS_MAIN(tst_PathGuard)
#include "tst_pathguard.moc"
