/*
 * Pins down how CProjectTree behaves as a keyed collection whose positions start at 1 and whose
 * keys are unique without regard to case. Each test builds its own store, adds elements and reads
 * them back by key or position. A failure is seen in two places: Err holds the number for the last
 * call, and Raised() holds it only if it is passed on to the caller, which depends on the method
 * and, for Add, on the RaiseErrors mask. The last two tests check CFolderInfo, both stored as an
 * element and freshly made.
 */
#include <QTest>

#include "CFolderInfo.h"
#include "CProjectTree.h"

namespace {

// Lists the keys by walking positions 1 to Count(), so it shows the store's order and not only its
// content.
QStringList KeysOf(CProjectTree& store) {
    QStringList keys;
    for (qint32 i = 1; i <= store.Count(); ++i) {
        keys << store.Key(i);
    }
    return keys;
}

} // namespace

class tst_TreeStore : public QObject {
    Q_OBJECT
private slots:
    void lookups_data();
    void lookups();
    void duplicateInOtherCaseFails();
    void sortedOnFilledStoreRaises511();
    void sortedModeIgnoresCase_data();
    void sortedModeIgnoresCase();
    void replaceKeepsKeyAndPosition();
    void foldersComeBackWhole();
    void unfilledFolderHasNoTreeIdentity();
};

void tst_TreeStore::lookups_data() {
    // The variant's type decides the kind of lookup: text is taken as a key, a number as a
    // position.
    QTest::addColumn<QVariant>("index"); // a key text or a position
    QTest::addColumn<QString>("item");   // "" for the empty result
    QTest::addColumn<int>("err");

    QTest::newRow("key") << QVariant("Key2") << "two" << 0;
    QTest::newRow("key in other case") << QVariant("KEY2") << "two" << 0;
    QTest::newRow("position") << QVariant(1) << "one" << 0;
    // A missing key and a bad position fail with different numbers, 5 and 9. With two elements, 0
    // and 3 are the nearest positions outside the range.
    QTest::newRow("missing key") << QVariant("Key9") << "" << 5;
    QTest::newRow("position 0") << QVariant(0) << "" << 9;
    QTest::newRow("position past count") << QVariant(3) << "" << 9;
}

void tst_TreeStore::lookups() {
    QFETCH(QVariant, index);
    QFETCH(QString, item);
    QFETCH(int, err);

    CProjectTree store;
    store.Add(QStringLiteral("one"), QStringLiteral("Root"));
    store.Add(QStringLiteral("two"), QStringLiteral("Key2"));
    const CollectionIndex at = index.typeId() == QMetaType::QString
                                   ? CollectionIndex(index.toString())
                                   : CollectionIndex(index.toInt());
    const QVariant got = store.Item(at);
    QCOMPARE(got.toString(), item);
    // The empty result has to be a null variant; an empty text would satisfy the comparison above
    // but not this one.
    QCOMPARE(got.isNull(), item.isEmpty());
    QCOMPARE(int(store.Err), err);
    QCOMPARE(store.ErrDescription.isEmpty(), err == 0);
    // Item never passes a failure on, whatever RaiseErrors holds.
    QVERIFY(!store.Raised());
}

// A refused Add leaves the store as it was: one element, still reachable, and the key keeps the
// spelling it was first added with.
void tst_TreeStore::duplicateInOtherCaseFails() {
    CProjectTree store;
    store.Add(1, QStringLiteral("Key12"));
    QCOMPARE(store.Err, qint16(0));
    const QVariant result = store.Add(2, QStringLiteral("KEY12"));
    QVERIFY(result.isNull());
    QCOMPARE(store.Err, qint16(457));
    QCOMPARE(store.Raised().Number, 457);
    QCOMPARE(store.Raised().Description,
             QStringLiteral("This key is already associated with an element of this collection"));
    QCOMPARE(store.Count(), 1);
    QCOMPARE(store.Item(QStringLiteral("key12")).toInt(), 1);

    // With a mask that leaves 457 out, the failure is only recorded.
    store.RaiseErrors = 0;
    store.Add(3, QStringLiteral("key12"));
    QCOMPARE(store.Err, qint16(457));
    // Also shows that the error raised by the earlier Add does not linger once a later call has
    // run.
    QVERIFY(!store.Raised());

    // Key beyond both ends: "", recorded, not passed on.
    store.RaiseErrors = -1;
    QCOMPARE(store.Key(0), QString());
    QCOMPARE(store.Err, qint16(9));
    QCOMPARE(store.Key(store.Count() + 1), QString());
    QVERIFY(!store.Raised());
    QCOMPARE(store.Key(1), QStringLiteral("Key12"));
    // A successful call sets Err back to 0, so the 9 from the call before is gone.
    QCOMPARE(store.Err, qint16(0));
    // Index answers 0 for an unknown key, which cannot be a position, and does not count this as
    // an error.
    QCOMPARE(store.Index(QStringLiteral("nothing")), 0);
    QCOMPARE(store.Err, qint16(0));
}

void tst_TreeStore::sortedOnFilledStoreRaises511() {
    CProjectTree store;
    // On an empty store the mode can be switched on and off freely; the first element fixes it.
    store.SetSorted(true);
    QVERIFY(store.Sorted());
    store.SetSorted(false);
    store.Add(1, QStringLiteral("a"));
    store.SetSorted(true);
    QCOMPARE(store.Raised().Number, 511);
    QCOMPARE(store.Raised().Description,
             QStringLiteral("Sorted property is read-only if the collection is not empty"));
    // The refused change must leave the old mode in force.
    QVERIFY(!store.Sorted());
    // Raised even with a mask of none.
    store.RaiseErrors = 0;
    store.SetSorted(true);
    QCOMPARE(store.Raised().Number, 511);
}

void tst_TreeStore::sortedModeIgnoresCase_data() {
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("order");

    QTest::newRow("plain") << QStringList{"c", "a", "b"} << QStringList{"a", "b", "c"};
    // "C" sorts after "b" without regard to case, though not by character codes.
    QTest::newRow("upper after lower") << QStringList{"b", "a", "C"} << QStringList{"a", "b", "C"};
    QTest::newRow("lower before upper") << QStringList{"B", "C", "a"} << QStringList{"a", "B", "C"};
    QTest::newRow("mixed") << QStringList{"delta", "Alpha", "charlie", "Bravo"}
                           << QStringList{"Alpha", "Bravo", "charlie", "delta"};
}

void tst_TreeStore::sortedModeIgnoresCase() {
    QFETCH(QStringList, added);
    QFETCH(QStringList, order);
    CProjectTree store;
    store.SetSorted(true);
    for (const QString& key : added) {
        store.Add(key, key);
        QCOMPARE(store.Err, qint16(0));
    }
    QCOMPARE(KeysOf(store), order);
    for (qint32 i = 1; i <= store.Count(); ++i) {
        QCOMPARE(store.Item(i).toString(), order.at(i - 1));
        // Position and key must agree after every insertion has shifted its neighbours: for
        // "plain", "c" was added first but ends at 3.
        QCOMPARE(store.Index(order.at(i - 1)), i);
    }
    // Still unique in any case.
    store.Add(QStringLiteral("x"), order.first().toUpper());
    QCOMPARE(store.Err, qint16(457));
}

void tst_TreeStore::replaceKeepsKeyAndPosition() {
    CProjectTree store;
    store.Add(1, QStringLiteral("a"));
    store.Add(2, QStringLiteral("b"));
    store.Add(3, QStringLiteral("c"));
    // Replaces once by key and once by position; in both cases only the value changes.
    store.SetItem(QStringLiteral("b"), 20);
    store.SetItem(3, 30);
    QCOMPARE(KeysOf(store), (QStringList{"a", "b", "c"}));
    QCOMPARE(store.Item(2).toInt(), 20);
    QCOMPARE(store.Item(QStringLiteral("c")).toInt(), 30);
    // A missing key is passed on and changes nothing.
    store.SetItem(QStringLiteral("zz"), 0);
    QCOMPARE(store.Raised().Number, 5);
    QCOMPARE(store.Count(), 3);
    store.Remove(QStringLiteral("b"));
    QCOMPARE(KeysOf(store), (QStringList{"a", "c"}));
    // Unlike SetItem, Remove only records the missing key and does not pass the failure on.
    store.Remove(QStringLiteral("b"));
    QCOMPARE(store.Err, qint16(5));
    QVERIFY(!store.Raised());
}

// The folder travels inside a QVariant, so each field is compared after the round trip, with
// values that a default folder does not have.
void tst_TreeStore::foldersComeBackWhole() {
    CProjectTree store;
    CFolderInfo f;
    f.FolderType = FolderSearchView;
    f.ProjectID = 4;
    f.SourceType = 3;
    f.SourceID = 17;
    f.NewsServerID = -1;
    f.CatID = -1;
    f.Title = QStringLiteral("Summaries");
    f.SearchEngineView = 2;
    store.Add(QVariant::fromValue(f), QStringLiteral("Key5"));
    const CFolderInfo back = store.Item(QStringLiteral("Key5")).value<CFolderInfo>();
    QCOMPARE(back.FolderType, f.FolderType);
    QCOMPARE(back.ProjectID, 4);
    QCOMPARE(back.SourceType, qint16(3));
    QCOMPARE(back.SourceID, 17);
    QCOMPARE(back.NewsServerID, -1);
    QCOMPARE(back.CatID, -1);
    QCOMPARE(back.Title, f.Title);
    QCOMPARE(back.SearchEngineView, 2);
}

// All numbers start at 0, which differs from the -1 that a filled folder can carry in NewsServerID
// and CatID.
void tst_TreeStore::unfilledFolderHasNoTreeIdentity() {
    const CFolderInfo f;
    QCOMPARE(f.ProjectID, 0);
    QCOMPARE(f.SourceType, qint16(0));
    QCOMPARE(f.SourceID, 0);
    QCOMPARE(f.NewsServerID, 0);
    QCOMPARE(f.CatID, 0);
    QCOMPARE(f.FolderType, 0);
    QCOMPARE(f.SearchEngineView, 0);
    QVERIFY(f.Title.isEmpty());
}

// No widgets are used, so the test runs without a GUI application object.
QTEST_GUILESS_MAIN(tst_TreeStore)
#include "tst_treestore.moc"
