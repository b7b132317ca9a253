/*
 * Checks a store that keeps one row for each link found on a page of a website, with the name the
 * link was resolved to. Tests add and resolve rows, some through short text scripts, and compare
 * the lookups by link, page and site. The store is reached through static functions and its rows
 * outlive a test, so it is cleared before each one. Rows keep the order in which they were added,
 * and that order decides which row of a link is the first or the last.
 */
#include <QTest>

#include "TempProfile.h"
#include "UnresolvedLinkStore.h"

namespace {

// The two markers keep apart what a plain comparison would not: a lookup that found no row, and a
// null name, which QString treats as equal to an empty one.
const QString kNone = QStringLiteral("<none>");
const QString kNull = QStringLiteral("<null>");

// Runs "add|site|page|link|resolved" and "resolve|site|link|resolved"
// (resolved "<null>" for none at all); false on a step it cannot read.
bool runSteps(const QStringList& steps) {
    for (const QString& step : steps) {
        // The split keeps empty parts, so "add|s|/a.html|/d/|" still has five, the last of them
        // being an empty name.
        const QStringList part = step.split(u'|');
        const auto value = [](const QString& text) { return text == kNull ? QString() : text; };
        // value() gives an empty string for a missing part, whereas at() needs a valid index. The
        // size test therefore has to come before the calls in the branch.
        if (part.value(0) == u"add" && part.size() == 5) {
            UnresolvedLinkStore::Add(part.at(1), part.at(2), part.at(3), value(part.at(4)));
        } else if (part.value(0) == u"resolve" && part.size() == 4) {
            UnresolvedLinkStore::ResolveFirst(part.at(1), part.at(2), value(part.at(3)));
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

// The rows a web run keeps for its directory links while their website is
// retrieved.
class tst_UnresolvedLinkStore : public QObject {
    Q_OBJECT
private slots:
    void init();
    void lookupsByLink_data();
    void lookupsByLink();
    void rowsOfASite();
    void aCatalogueOpenedAfreshHasNoRows();
};

// Qt Test calls init before each test function and before each row of a table, so no row sees what
// another one stored.
void tst_UnresolvedLinkStore::init() {
    UnresolvedLinkStore::Clear();
}

// The first row of a link names the folder's page; the last with a name is
// the file the link was saved to.
void tst_UnresolvedLinkStore::lookupsByLink_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::newRow("no row") << QStringList{"add|s|/a.html|/other/|"} << "s" << kNone << "";
    // The link has rows, so the first lookup gives an empty name instead of no result. Empty and
    // null names are alike here.
    QTest::newRow("rows without a name, empty or unset")
        << QStringList{"add|s|/a.html|/d/|", "add|s|/b.html|/d/|<null>"} << "s" << "" << "";
    QTest::newRow("first row named")
        << QStringList{"add|s|/a.html|/d/|", "add|s|/b.html|/d/|", "resolve|s|/d/|/m/d/1.HTML"}
        << "s" << "/m/d/1.HTML"
        << "/m/d/1.HTML";
    QTest::newRow("a later row's name is the last")
        << QStringList{"add|s|/a.html|/d/|", "resolve|s|/d/|/m/first", "add|s|/d/|/d/|/m/later"}
        << "s" << "/m/first"
        << "/m/later";
    // The place of the row counts, not the time of naming: /m/first is set last but sits in the
    // first row, so the last name is still /m/later.
    QTest::newRow("the first named after a later one")
        << QStringList{"add|s|/a.html|/d/|", "add|s|/d/|/d/|/m/later", "resolve|s|/d/|/m/first"}
        << "s" << "/m/first"
        << "/m/later";
    QTest::newRow("the first row's name taken back")
        << QStringList{"add|s|/a.html|/d/|", "resolve|s|/d/|/m/first", "resolve|s|/d/|"} << "s"
        << "" << "";
    QTest::newRow("taken back with a later name kept")
        << QStringList{"add|s|/a.html|/d/|", "add|s|/d/|/d/|/m/later", "resolve|s|/d/|/m/first",
                       "resolve|s|/d/|"}
        << "s" << ""
        << "/m/later";
    QTest::newRow("naming a link without rows adds none")
        << QStringList{"resolve|s|/d/|/m/first"} << "s" << kNone << "";
    QTest::newRow("another site's rows")
        << QStringList{"add|other|/a.html|/d/|/m/x", "add|site2|/a.html|/d/|/m/y"} << "s"
        << kNone << "";
    // Three spellings of the label, for adding, resolving and looking up, reach the same row.
    QTest::newRow("labels in other letter case")
        << QStringList{"add|Site|/a.html|/d/|", "resolve|SITE|/d/|/m/first"} << "site"
        << "/m/first"
        << "/m/first";
    QTest::newRow("only ASCII letters folded")
        << QStringList{"add|caf\u00c9|/a.html|/d/|/m/x"} << "caf\u00e9" << kNone << "";
    // Both near misses count as other links: /D/ differs in case, /d in its final slash.
    QTest::newRow("links compare exactly")
        << QStringList{"add|s|/a.html|/D/|/m/x", "add|s|/a.html|/d|/m/y"} << "s" << kNone << "";
}

void tst_UnresolvedLinkStore::lookupsByLink() {
    QFETCH(QStringList, steps);
    QFETCH(QString, site);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QVERIFY(runSteps(steps));
    QCOMPARE(UnresolvedLinkStore::FirstResolved(site, "/d/").value_or(kNone), first);
    QCOMPARE(UnresolvedLinkStore::LastResolved(site, "/d/"), last);
}

void tst_UnresolvedLinkStore::rowsOfASite() {
    QVERIFY(runSteps({"add|s|/b.html|/d/|", "add|s|/a.html|/d/|<null>", "add|s|/b.html|/e/|",
                      "add|S|/c.html|/c.html|/m/c/2.HTML", "add|other|/z.html|/d/|/m/z"}));
    // The list is stored as given, so /f/ gets two rows, and an empty list adds none. With the
    // five rows above this makes eight.
    UnresolvedLinkStore::AddAll("s", "/a.html", {"/f/", "/d/", "/f/"});
    UnresolvedLinkStore::AddAll("s", "/none.html", {});
    // Of the three rows of site s for /d/, the one on /b.html was added first and gets the name.
    QVERIFY(UnresolvedLinkStore::ResolveFirst("s", "/d/", "/m/d/1.HTML"));

    // Pages in the order of their first rows; a page without links has none.
    QCOMPARE(UnresolvedLinkStore::PagesOf("S"),
             (QStringList{"/b.html", "/a.html", "/c.html"}));
    // Four rows of this page collapse into a set of two links.
    QCOMPARE(UnresolvedLinkStore::LinksOfPage("s", "/a.html"), (QSet<QString>{"/d/", "/f/"}));
    QVERIFY(UnresolvedLinkStore::LinksOfPage("s", "/A.html").isEmpty());
    QVERIFY(UnresolvedLinkStore::Exists("S", "/b.html", "/e/"));
    QVERIFY(!UnresolvedLinkStore::Exists("s", "/b.html", "/E/"));
    QVERIFY(!UnresolvedLinkStore::Exists("s", "/c.html", "/e/"));
    // Names come in row order, although /m/c/2.HTML was stored earlier than /m/d/1.HTML. Rows with
    // an empty or null name are left out.
    QCOMPARE(UnresolvedLinkStore::ResolvedNames("s"),
             (QStringList{"/m/d/1.HTML", "/m/c/2.HTML"}));

    // Every row as it was added, the site label as written; only the first
    // row of the link got the name.
    QStringList rows;
    // Each row becomes one line of text. A null name is spelled out, while an empty one leaves a
    // trailing blank, so the two differ in the comparison.
    for (const UnresolvedLinkStore::Row& row : UnresolvedLinkStore::Rows("s")) {
        rows.append(QStringList{row.hostName, row.originalFileName, row.originalLink,
                                row.resolvedFileName.isNull() ? kNull : row.resolvedFileName}
                        .join(u' '));
    }
    QCOMPARE(rows, (QStringList{"s /b.html /d/ /m/d/1.HTML", "s /a.html /d/ <null>",
                                "s /b.html /e/ ", "S /c.html /c.html /m/c/2.HTML",
                                "s /a.html /f/ ", "s /a.html /d/ ", "s /a.html /f/ "}));
    QCOMPARE(UnresolvedLinkStore::RowCount(), 8);
    QCOMPARE(UnresolvedLinkStore::AllRows().size(), 8);

    // A website's end takes its rows only.
    UnresolvedLinkStore::DeleteSite("S");
    // Deleting "S" also took the rows added as "s": seven of the eight are gone, and the row of
    // the other site remains.
    QVERIFY(UnresolvedLinkStore::Rows("s").isEmpty());
    QVERIFY(UnresolvedLinkStore::PagesOf("s").isEmpty());
    QVERIFY(!UnresolvedLinkStore::Exists("s", "/b.html", "/e/"));
    QVERIFY(!UnresolvedLinkStore::FirstResolved("s", "/d/").has_value());
    QCOMPARE(UnresolvedLinkStore::RowCount(), 1);
    QCOMPARE(UnresolvedLinkStore::LastResolved("other", "/d/"), QString("/m/z"));
}

// The rows belong to the catalogue connection, as a table of it would.
void tst_UnresolvedLinkStore::aCatalogueOpenedAfreshHasNoRows() {
    // The first profile is still alive when the second opens its catalogue, so it is the new
    // connection that empties the store, not the end of the old profile.
    TempProfile profile;
    QVERIFY(profile.openFreshCatalogue());
    UnresolvedLinkStore::Add("s", "/", "/d/", "/m/d/1.HTML");
    QVERIFY(UnresolvedLinkStore::Exists("s", "/", "/d/"));
    TempProfile next;
    QVERIFY(next.openFreshCatalogue());
    QVERIFY(!UnresolvedLinkStore::Exists("s", "/", "/d/"));
    QVERIFY(UnresolvedLinkStore::LastResolved("s", "/d/").isEmpty());
    QCOMPARE(UnresolvedLinkStore::RowCount(), 0);
}

// Nothing here needs a window, so the tests run on a QCoreApplication without a display.
QTEST_GUILESS_MAIN(tst_UnresolvedLinkStore)
#include "tst_unresolvedlinkstore.moc"
