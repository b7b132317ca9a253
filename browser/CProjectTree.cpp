/*
 * Wraps a CCollection and adds an optional sorted order and an error state of its own. After an
 * inner call HandleTreeError copies the outcome into Err and ErrDescription and decides whether
 * Raised() shows it as well. In sorted mode Add works out the position itself, and the inner
 * collection stays unsorted.
 */
#include "CProjectTree.h"

namespace {

int CompareKeys(const QString& a, const QString& b) {
    return a.toCaseFolded().localeAwareCompare(b.toCaseFolded());
}

} // namespace

CProjectTree::CProjectTree() {
    // The inner collection reports every failure, so that its number can be
    // read back after each call.
    items_.RaiseErrors = -1;
}

// RaiseErrors is a bit mask: -1 has all bits set and passes every failure on, while 2 passes 511
// but not 5, whose bit 2 is clear.
void CProjectTree::HandleTreeError(bool passOn) {
    const CollectionError& inner = items_.Raised();
    Err = qint16(inner.Number);
    ErrDescription = inner.Description;
    raised_ = {};
    if (passOn && (Err & RaiseErrors)) {
        raised_ = inner;
    }
}

// Unsorted, answers the key's position or 0. Sorted, it answers the key's position or the one it
// would take, from 1 to Count + 1: with a, c, e the key d compares above c and below e and gives
// 3.
qint32 CProjectTree::FindTreeKeyPosition(const QString& key) {
    if (!sorted_) {
        for (qint32 i = 1; i <= items_.Count(); ++i) {
            if (items_.Key(i) == key) {
                return i;
            }
        }
        return 0;
    }
    if (items_.Count() == 0) {
        return 1;
    }
    qint32 low = 1;
    qint32 high = items_.Count();
    qint32 answer = 0;
    while (low <= high) {
        const qint32 middle = (low + high) / 2;
        const int order = CompareKeys(key, items_.Key(middle));
        if (order == 0) {
            return middle;
        }
        if (order > 0) {
            low = middle + 1;
            answer = middle + 1;
        } else {
            high = middle - 1;
            answer = middle;
        }
    }
    return answer;
}

QVariant CProjectTree::Add(const QVariant& newItem, const QString& itemKey,
                           const CollectionIndex& before, const CollectionIndex& after) {
    QVariant result;
    if (!sorted_) {
        result = items_.Add(newItem, itemKey, before, after);
    } else {
        // A key above the last one is appended without a search. In sorted mode before and after
        // are ignored, since the key alone sets the position.
        const qint32 count = items_.Count();
        if (count == 0 || CompareKeys(itemKey, items_.Key(count)) > 0) {
            result = items_.Add(newItem, itemKey);
        } else {
            const qint32 position = FindTreeKeyPosition(itemKey);
            result = position > count ? items_.Add(newItem, itemKey)
                                      : items_.Add(newItem, itemKey, CollectionIndex(position));
        }
    }
    HandleTreeError(true);
    return result;
}

QVariant CProjectTree::Item(const CollectionIndex& itemKey) {
    const QVariant item = items_.Item(itemKey);
    HandleTreeError(false);
    return item;
}

void CProjectTree::SetItem(const CollectionIndex& itemKey, const QVariant& newItem) {
    items_.SetItem(itemKey, newItem);
    HandleTreeError(true);
}

void CProjectTree::Remove(const CollectionIndex& itemKey) {
    items_.Remove(itemKey);
    HandleTreeError(false);
}

void CProjectTree::SetSorted(bool newValue) {
    raised_ = {};
    items_.SetSorted(false); // clears the inner outcome
    if (items_.Count() > 0) {
        Err = ErrSortedReadOnly;
        ErrDescription =
            QStringLiteral("Sorted property is read-only if the collection is not empty");
        raised_ = {ErrSortedReadOnly, ErrDescription};
        return;
    }
    sorted_ = newValue;
}

QString CProjectTree::Key(qint32 position) {
    const QString key = items_.Key(position);
    HandleTreeError(false);
    return key;
}

qint32 CProjectTree::Index(const QString& key) {
    raised_ = {};
    // Called only to learn whether the key exists; the sorted search alone could not tell a found
    // key from a free place.
    items_.Item(key);
    const bool present = items_.Raised().Number == 0;
    Err = 0;
    ErrDescription.clear();
    if (!present) {
        return 0;
    }
    return FindTreeKeyPosition(key);
}
