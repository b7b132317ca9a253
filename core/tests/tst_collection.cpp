/*
 * Exercises a keyed collection of variants whose positions count from 1, going through its public
 * calls alone. Each test fills a collection with Add, performs the calls under test and compares
 * the order of keys and items as whole lists, so a lost, doubled or misplaced entry shows as a
 * list difference. Failures come back as state, not exceptions: Raised() and ErrDescription hold
 * the outcome of an earlier call until another one replaces it. They therefore have to be read
 * straight after the call they belong to, before further lookups.
 */
#include <QTest>

#include "CCollection.h"

namespace {

// Runs from 1 to Count() inclusive because position 0 is an error; an empty collection never
// enters the loop and gives an empty list. Key() can record an outcome of its own, so check
// Raised() before calling this, not after.
QStringList KeysOf(CCollection& c) {
    QStringList keys;
    for (qint32 i = 1; i <= c.Count(); ++i) {
        keys << c.Key(i);
    }
    return keys;
}

// Uses the collection's own iterators where KeysOf asks by position, so the two lists together
// compare two ways of reading the same order. Items are turned into text, which makes the number 1
// and the text "1" count as equal.
QStringList ItemsOf(const CCollection& c) {
    QStringList items;
    for (const QVariant& item : c) {
        items << item.toString();
    }
    return items;
}

const QString kDuplicate =
    QStringLiteral("This key is already associated with an element of this collection");
const QString kReadOnly =
    QStringLiteral("Sorted property is read-only if the collection is not empty");

} // namespace

// QtTest runs every private slot as a test, except that a slot ending in _data fills the table for
// the slot of the same name. Renaming one of such a pair without the other leaves the test without
// its rows.
class tst_Collection : public QObject {
    Q_OBJECT
private slots:
    void unsortedKeepsInsertionOrder();
    void sortedKeepsKeyOrder_data();
    void sortedKeepsKeyOrder();
    void duplicateKeyFails_data();
    void duplicateKeyFails();
    void raiseErrorsMask_data();
    void raiseErrorsMask();
    void sortedIsReadOnlyWhenNotEmpty();
    void lookups_data();
    void lookups();
    void beforeAndAfter();
    void replaceKeepsKeyAndPosition();
    void replaceByKeyInOtherCaseFails();
    void removeByKeyAndPosition();
    void objectsComeBackAsTheSameReference();
};

void tst_Collection::unsortedKeepsInsertionOrder() {
    CCollection c;
    c.Add(1, QStringLiteral("b"));
    c.Add(2, QStringLiteral("a"));
    QCOMPARE(c.Count(), 2);
    QCOMPARE(c.Key(1), QStringLiteral("b"));
    QCOMPARE(c.Index(QStringLiteral("a")), 2);
    // The lookup finds "A", but the position scan compares letter case.
    QCOMPARE(c.Index(QStringLiteral("A")), 0);
    QCOMPARE(c.Item("A").toInt(), 2);
    QVERIFY(!c.Raised());
}

// Every row holds the keys in the order they are added and the order they must end up in. Together
// the rows insert at the front, in the middle and at the end.
void tst_Collection::sortedKeepsKeyOrder_data() {
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("m c x") << QStringList{"m", "c", "x"} << QStringList{"c", "m", "x"};
    QTest::newRow("then d before m")
        << QStringList{"m", "c", "x", "d"} << QStringList{"c", "d", "m", "x"};
    // Order ignores letter case, yet the key keeps the spelling it was added with. By character
    // code "C" (0x43) would sort before "a" (0x61); the next row shows it staying behind "b".
    QTest::newRow("any case") << QStringList{"b", "A", "c"} << QStringList{"A", "b", "c"};
    QTest::newRow("after the last by case only")
        << QStringList{"a", "b", "C"} << QStringList{"a", "b", "C"};
    QTest::newRow("first") << QStringList{"m", "a"} << QStringList{"a", "m"};
}

void tst_Collection::sortedKeepsKeyOrder() {
    QFETCH(QStringList, added);
    QFETCH(QStringList, order);
    CCollection c;
    c.SetSorted(true);
    QVERIFY(c.Sorted());
    for (const QString& key : added) {
        // The item is the key in capitals, so items can be derived from the expected keys later
        // and an item that parted from its key would be noticed. Add hands back the stored item on
        // success.
        QCOMPARE(c.Add(key.toUpper(), key).toString(), key.toUpper());
        QVERIFY2(!c.Raised(), qPrintable(key));
    }
    QCOMPARE(KeysOf(c), order);
    QStringList items;
    for (const QString& key : order) {
        items << key.toUpper();
    }
    QCOMPARE(ItemsOf(c), items);
    // Position i belongs to order[i - 1], since the list counts from 0 and the collection from 1.
    // For "c", "m", "x" the key "m" is order[1] and must be found at 2.
    for (qint32 i = 1; i <= order.size(); ++i) {
        QCOMPARE(c.Index(order[i - 1]), i);
    }
}

void tst_Collection::duplicateKeyFails_data() {
    QTest::addColumn<bool>("sorted");
    QTest::addColumn<QString>("duplicate");
    QTest::newRow("unsorted, same case") << false << "key";
    QTest::newRow("unsorted, other case") << false << "KEY";
    QTest::newRow("sorted, same case") << true << "key";
    QTest::newRow("sorted, other case") << true << "Key";
}

void tst_Collection::duplicateKeyFails() {
    QFETCH(bool, sorted);
    QFETCH(QString, duplicate);
    CCollection c;
    c.SetSorted(sorted);
    c.Add(1, QStringLiteral("key"));
    c.Add(2, QStringLiteral("other"));

    // A refused Add returns an invalid variant. The error is checked before KeysOf runs, because
    // the calls made there may replace it.
    QVERIFY(!c.Add(3, duplicate).isValid());
    QCOMPARE(c.Raised().Number, CCollection::ErrDuplicateKey);
    QCOMPARE(c.Raised().Description, kDuplicate);
    QCOMPARE(c.ErrDescription, kDuplicate);
    QCOMPARE(c.Count(), 2);
    // The first key keeps its spelling and its item: a duplicate in another case neither replaces
    // nor renames the entry that is already there.
    QCOMPARE(KeysOf(c), QStringList({"key", "other"}));
    QCOMPARE(ItemsOf(c), QStringList({"1", "2"}));

    // A successful call clears the recorded error.
    c.Add(4, QStringLiteral("new"));
    QVERIFY(!c.Raised());
    QCOMPARE(c.ErrDescription, QString());
}

// RaiseErrors is a bit mask held against the error number. 457 is 0x1C9, that is 256 + 128 + 64 +
// 8 + 1, so 0x100 shares a bit with it and 0x200 does not; -1 has all bits set and lets it
// through.
void tst_Collection::raiseErrorsMask_data() {
    QTest::addColumn<int>("mask");
    QTest::addColumn<bool>("raised");
    QTest::newRow("-1 passes every error") << -1 << true;
    QTest::newRow("0 passes none") << 0 << false;
    QTest::newRow("bit shared with 457") << 0x100 << true;
    QTest::newRow("no bit of 457") << 0x200 << false;
}

void tst_Collection::raiseErrorsMask() {
    QFETCH(int, mask);
    QFETCH(bool, raised);
    CCollection c;
    c.RaiseErrors = qint16(mask);
    c.Add(1, QStringLiteral("a"));
    c.Add(2, QStringLiteral("A"));
    QCOMPARE(bool(c.Raised()), raised);
    // Recorded either way.
    QCOMPARE(c.ErrDescription, kDuplicate);
    // The mask decides only whether the caller sees the error. The second Add is refused in every
    // row, so a caller that masks errors has to look at ErrDescription or Count() to notice.
    QCOMPARE(c.Count(), 1);
}

void tst_Collection::sortedIsReadOnlyWhenNotEmpty() {
    CCollection c;
    c.RaiseErrors = 0; // 511 reaches the caller whatever the mask
    c.Add(1, QStringLiteral("a"));
    c.SetSorted(true);
    QCOMPARE(c.Raised().Number, CCollection::ErrSortedReadOnly);
    QCOMPARE(c.Raised().Description, kReadOnly);
    // The refused change leaves the flag as it was; the existing item is not sorted after the
    // fact.
    QVERIFY(!c.Sorted());

    // While nothing is stored the property can be switched on and off again without an error.
    CCollection empty;
    empty.SetSorted(true);
    QVERIFY(!empty.Raised());
    QVERIFY(empty.Sorted());
    empty.SetSorted(false);
    QVERIFY(!empty.Sorted());
}

// An absent key gives error 5 and a position outside 1 to Count() gives 9. Index is the exception:
// it answers 0 for an absent key and reports no error, so its callers must test for 0 themselves.
void tst_Collection::lookups_data() {
    QTest::addColumn<QString>("call");
    QTest::addColumn<QVariant>("argument");
    QTest::addColumn<QVariant>("result");
    QTest::addColumn<int>("error");
    QTest::newRow("item by key") << "Item" << QVariant("second") << QVariant(20) << 0;
    QTest::newRow("item by key, any case") << "Item" << QVariant("SECOND") << QVariant(20) << 0;
    QTest::newRow("item by position") << "Item" << QVariant(3) << QVariant(30) << 0;
    QTest::newRow("item, absent key") << "Item" << QVariant("none") << QVariant() << 5;
    QTest::newRow("item, position 0") << "Item" << QVariant(0) << QVariant() << 9;
    QTest::newRow("item, past the end") << "Item" << QVariant(4) << QVariant() << 9;
    QTest::newRow("key") << "Key" << QVariant(2) << QVariant("second") << 0;
    QTest::newRow("key past the end") << "Key" << QVariant(9) << QVariant("") << 9;
    QTest::newRow("index") << "Index" << QVariant("third") << QVariant(3) << 0;
    QTest::newRow("index of an absent key") << "Index" << QVariant("none") << QVariant(0) << 0;
}

void tst_Collection::lookups() {
    QFETCH(QString, call);
    QFETCH(QVariant, argument);
    QFETCH(QVariant, result);
    QFETCH(int, error);
    CCollection c;
    c.Add(10, QStringLiteral("first"));
    c.Add(20, QStringLiteral("second"));
    c.Add(30, QStringLiteral("third"));
    // The type of the argument picks the kind of lookup: text is a key, anything else a position.
    // A key made of digits must therefore stay text in the table, or it would be taken for a
    // position.
    const CollectionIndex index = argument.typeId() == QMetaType::QString
                                      ? CollectionIndex(argument.toString())
                                      : CollectionIndex(argument.toInt());
    QVariant got;
    if (call == QLatin1String("Item")) {
        got = c.Item(index);
    } else if (call == QLatin1String("Key")) {
        got = c.Key(argument.toInt());
    } else {
        got = c.Index(argument.toString());
    }
    // Key gives text, Index a number and Item a variant, so the results are compared as text. An
    // invalid variant also reads as empty text and counts as equal to "".
    QCOMPARE(got.toString(), result.toString());
    QCOMPARE(got.isValid() && !got.toString().isEmpty(),
             result.isValid() && !result.toString().isEmpty());
    QCOMPARE(c.Raised().Number, error);
    if (call != QLatin1String("Index")) {
        QCOMPARE(c.ErrDescription.isEmpty(), error == 0);
    }
}

// The items are numbered by final place. "a", "c" becomes "a", "b", "c", then "z" goes in front
// and "d" behind "c", so the items must read 0 to 4 in sequence.
void tst_Collection::beforeAndAfter() {
    CCollection c;
    c.Add(1, QStringLiteral("a"));
    c.Add(3, QStringLiteral("c"));
    c.Add(2, QStringLiteral("b"), QStringLiteral("c"));     // before "c"
    c.Add(0, QStringLiteral("z"), 1);                       // before position 1
    c.Add(4, QStringLiteral("d"), {}, QStringLiteral("C")); // after "c", any case
    QCOMPARE(KeysOf(c), QStringList({"z", "a", "b", "c", "d"}));
    QCOMPARE(ItemsOf(c), QStringList({"0", "1", "2", "3", "4"}));

    // A position that does not exist is an invalid call here, not the subscript error that Remove
    // and SetItem give for one. Naming both before and after is refused with the same error, and
    // neither attempt adds an entry.
    c.Add(9, QStringLiteral("y"), 99);
    QCOMPARE(c.Raised().Number, CCollection::ErrInvalidCall);
    c.Add(9, QStringLiteral("y"), 1, 2);
    QCOMPARE(c.Raised().Number, CCollection::ErrInvalidCall);
    QCOMPARE(c.Count(), 5);

    // Sorted collections ignore before and after.
    CCollection sorted;
    sorted.SetSorted(true);
    sorted.Add(1, QStringLiteral("b"));
    // Placed after position 1, "a" would follow "b"; the key order puts it first.
    sorted.Add(2, QStringLiteral("a"), {}, 1);
    QCOMPARE(KeysOf(sorted), QStringList({"a", "b"}));
}

void tst_Collection::replaceKeepsKeyAndPosition() {
    CCollection c;
    c.Add(1, QStringLiteral("a"));
    c.Add(2, QStringLiteral("b"));
    c.Add(3, QStringLiteral("c"));
    c.SetItem(3, 30); // the last position: appended under the same key
    c.SetItem(QStringLiteral("a"), 10);
    c.SetItem(2, 20);
    QVERIFY(!c.Raised());
    QCOMPARE(KeysOf(c), QStringList({"a", "b", "c"}));
    QCOMPARE(ItemsOf(c), QStringList({"10", "20", "30"}));
    QCOMPARE(c.Item("c").toInt(), 30);

    // An absent key and a position out of range fail with different errors, and both leave the
    // items as they were.
    c.SetItem(QStringLiteral("none"), 1);
    QCOMPARE(c.Raised().Number, CCollection::ErrInvalidCall);
    c.SetItem(7, 1);
    QCOMPARE(c.Raised().Number, CCollection::ErrSubscriptRange);
    QCOMPARE(ItemsOf(c), QStringList({"10", "20", "30"}));
}

void tst_Collection::replaceByKeyInOtherCaseFails() {
    CCollection c;
    c.Add(1, QStringLiteral("a"));
    c.Add(2, QStringLiteral("b"));
    // The item is found, but its position is looked up letter for letter.
    c.SetItem(QStringLiteral("B"), 20);
    // The error is the one for a bad position, not the one an absent key gets, which shows that
    // the failure comes after the key was found.
    QCOMPARE(c.Raised().Number, CCollection::ErrSubscriptRange);
    QCOMPARE(ItemsOf(c), QStringList({"1", "2"}));

    // In a sorted collection the position search ignores case.
    CCollection sorted;
    sorted.SetSorted(true);
    sorted.Add(1, QStringLiteral("a"));
    sorted.Add(2, QStringLiteral("b"));
    sorted.SetItem(QStringLiteral("A"), 10);
    QVERIFY(!sorted.Raised());
    QCOMPARE(ItemsOf(sorted), QStringList({"10", "2"}));
}

void tst_Collection::removeByKeyAndPosition() {
    CCollection c;
    c.Add(1, QStringLiteral("a"));
    c.Add(2, QStringLiteral("b"));
    c.Add(3, QStringLiteral("c"));
    // Removal by key ignores case even in an unsorted collection, unlike replacement. The entries
    // behind move up: with "b" gone, removing position 1 takes "a" and leaves "c" alone.
    c.Remove(QStringLiteral("B"));
    QVERIFY(!c.Raised());
    c.Remove(1);
    QCOMPARE(KeysOf(c), QStringList({"c"}));
    QCOMPARE(ItemsOf(c), QStringList({"3"}));
    c.Remove(5);
    QCOMPARE(c.Raised().Number, CCollection::ErrSubscriptRange);
    QCOMPARE(c.Count(), 1);
    // A removed key can be used again.
    c.Add(4, QStringLiteral("a"));
    QVERIFY(!c.Raised());
    QCOMPARE(c.Index(QStringLiteral("a")), 2);
}

// Compares addresses, so a copy or a different object would fail. The two objects are declared
// before the collection and thus outlive it.
void tst_Collection::objectsComeBackAsTheSameReference() {
    QObject first;
    QObject second;
    CCollection c;
    const QVariant added = c.Add(QVariant::fromValue(&first), QStringLiteral("obj"));
    QCOMPARE(qvariant_cast<QObject*>(added), &first);
    QCOMPARE(qvariant_cast<QObject*>(c.Item("obj")), &first);
    c.SetItemObject(QStringLiteral("obj"), &second);
    QCOMPARE(qvariant_cast<QObject*>(c.Item(1)), &second);
    QCOMPARE(c.NewEnum().size(), 1);
}

QTEST_MAIN(tst_Collection)
#include "tst_collection.moc"
