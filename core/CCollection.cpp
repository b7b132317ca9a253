/*
 * Implements a keyed, ordered collection as two parallel lists: items_ holds the values, and keys_
 * holds the key texts so that a position can be turned back into its key. Changes to membership or
 * order must reach both lists, or positions stop agreeing. The lists return error numbers, and
 * most public members clear raised_ first and end in HandleError, which decides whether the caller
 * sees the failure. In a sorted collection FindKeyPosition supplies the insertion point.
 */
#include "CCollection.h"

namespace {

QString ErrorText(qint32 number) {
    switch (number) {
    case CCollection::ErrInvalidCall:
        return QStringLiteral("Invalid procedure call or argument");
    case CCollection::ErrSubscriptRange:
        return QStringLiteral("Subscript out of range");
    case CCollection::ErrDuplicateKey:
        return QStringLiteral("This key is already associated with an element of this collection");
    case CCollection::ErrSortedReadOnly:
        return QStringLiteral("Sorted property is read-only if the collection is not empty");
    default:
        return {};
    }
}

// Key order without regard to letter case, as the user's locale sorts.
int CompareKeys(const QString& a, const QString& b) {
    // Case is folded first, so that keys differing only in case compare as equal under the
    // locale's order.
    return a.toCaseFolded().localeAwareCompare(b.toCaseFolded());
}

} // namespace

// A keyed list names an item by key (any letter case) or by a position from 1 to the count.
qint32 CCollection::KeyedList::Find(const CollectionIndex& index, qsizetype* at) const {
    // On failure *at is left untouched, so callers test the returned number before using it. An
    // absent key gives 5, while a bad position or a missing index gives 9.
    if (index.IsKey()) {
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (keys[i].compare(index.Key(), Qt::CaseInsensitive) == 0) {
                *at = i;
                return 0;
            }
        }
        return ErrInvalidCall;
    }
    if (index.IsMissing() || index.Position() < 1 || index.Position() > values.size()) {
        return ErrSubscriptRange;
    }
    *at = index.Position() - 1;
    return 0;
}

qint32 CCollection::KeyedList::Add(const QVariant& value, const QString& key,
                                   const CollectionIndex& before, const CollectionIndex& after) {
    // All checks come before the first insert, so a refused call leaves the list as it was.
    for (const QString& existing : std::as_const(keys)) {
        if (existing.compare(key, Qt::CaseInsensitive) == 0) {
            return ErrDuplicateKey;
        }
    }
    if (!before.IsMissing() && !after.IsMissing()) {
        return ErrInvalidCall;
    }
    qsizetype at = values.size();
    if (!before.IsMissing() || !after.IsMissing()) {
        qsizetype found = 0;
        // A bad anchor is reported as 5 even where Find itself returns 9 for a position out of
        // range.
        if (Find(before.IsMissing() ? after : before, &found) != 0) {
            return ErrInvalidCall;
        }
        // With items a, b, c, "before 2" gives at = 1 and "after 2" gives at = 2; without an
        // anchor the item goes to the end.
        at = before.IsMissing() ? found + 1 : found;
    }
    keys.insert(at, key);
    values.insert(at, value);
    return 0;
}

qint32 CCollection::KeyedList::Remove(const CollectionIndex& index) {
    qsizetype at = 0;
    const qint32 error = Find(index, &at);
    if (error != 0) {
        return error;
    }
    keys.removeAt(at);
    values.removeAt(at);
    return 0;
}

void CCollection::HandleError(qint32 number) {
    errNumber_ = number;
    ErrDescription = ErrorText(number);
    // The mask is tested bit by bit, not by value. With RaiseErrors = 8, errors 9 and 457 contain
    // that bit and are passed on, while error 5 is only recorded. Number 0 never matches, so
    // success leaves raised_ clear.
    if (number & qint32(RaiseErrors)) {
        raised_ = {number, ErrDescription};
    }
}

qint32 CCollection::FindKeyPosition(const QString& key) const {
    const QList<QVariant>& stored = keys_.values;
    if (!sorted_) {
        for (qsizetype i = 0; i < stored.size(); ++i) {
            if (stored[i].toString() == key) {
                return qint32(i + 1);
            }
        }
        return 0;
    }
    if (stored.isEmpty()) {
        return 1;
    }
    // Binary search over 1-based positions. When the key is absent, the result is the position
    // where it would be inserted: for "b" in a, c the first probe sets candidate to 2, the second
    // keeps it, and 2 is returned. A result of count + 1 means the end, so a nonzero result does
    // not prove that the key exists.
    qint32 lo = 1;
    qint32 hi = qint32(stored.size());
    qint32 candidate = 0;
    while (lo <= hi) {
        const qint32 mid = (lo + hi) / 2;
        const int order = CompareKeys(key, stored[mid - 1].toString());
        if (order == 0) {
            return mid;
        }
        if (order > 0) {
            candidate = mid + 1;
            lo = mid + 1;
        } else {
            candidate = mid;
            hi = mid - 1;
        }
    }
    return candidate;
}

QList<QVariant> CCollection::NewEnum() const {
    // raised_ is mutable so that const members such as this one can clear the previous call's
    // error.
    raised_ = {};
    return items_.values;
}

QVariant CCollection::Add(const QVariant& newItem, const QString& itemKey,
                          const CollectionIndex& before, const CollectionIndex& after) {
    raised_ = {};
    qint32 error = 0;
    const qsizetype count = items_.values.size();
    if (!sorted_) {
        error = items_.Add(newItem, itemKey, before, after);
        // keys_ is changed only after items_ has accepted the item, so a refusal leaves both lists
        // alone. The same anchors fit both, because they hold the same keys in the same order.
        if (error == 0) {
            error = keys_.Add(itemKey, itemKey, before, after);
        }
    } else if (count > 0 && itemKey.compare(keys_.values.last().toString()) <= 0) {
        // In a sorted collection the caller's before and after are ignored; the key alone decides
        // the place.
        const qint32 position = FindKeyPosition(itemKey);
        // A key that sorts after the last one without regard to case but not by character
        // codes ("C" after "b") belongs at the end.
        const CollectionIndex at = position > count ? CollectionIndex() : CollectionIndex(position);
        error = items_.Add(newItem, itemKey, at, {});
        if (error == 0) {
            error = keys_.Add(itemKey, itemKey, at, {});
        }
    } else {
        error = items_.Add(newItem, itemKey, {}, {});
        if (error == 0) {
            error = keys_.Add(itemKey, itemKey, {}, {});
        }
    }
    HandleError(error);
    return error == 0 ? newItem : QVariant();
}

qint32 CCollection::Count() const {
    raised_ = {};
    return qint32(items_.values.size());
}

QVariant CCollection::Item(const CollectionIndex& index) {
    raised_ = {};
    qsizetype at = 0;
    const qint32 error = items_.Find(index, &at);
    HandleError(error);
    return error == 0 ? items_.values[at] : QVariant();
}

void CCollection::ReplaceItem(const CollectionIndex& index, const QVariant& value) {
    raised_ = {};
    qsizetype found = 0;
    qint32 error = items_.Find(index, &found);
    if (error == 0) {
        // The value is replaced by removing the entry and adding it again, so both its position
        // and its key must be known first. keys_ is not changed, since neither of them alters.
        const qint32 position = index.IsKey() ? FindKeyPosition(index.Key()) : index.Position();
        QString key = index.Key();
        if (!index.IsKey()) {
            qsizetype at = 0;
            error = keys_.Find(CollectionIndex(position), &at);
            if (error == 0) {
                key = keys_.values[at].toString();
            }
        }
        if (error == 0) {
            error = items_.Remove(CollectionIndex(position));
        }
        if (error == 0) {
            // After the removal the list is one shorter. Replacing item 3 of 3 leaves two, so
            // there is nothing to insert before and the value is appended; replacing item 2
            // inserts before the new item 2.
            const CollectionIndex before =
                position > items_.values.size() ? CollectionIndex() : CollectionIndex(position);
            error = items_.Add(value, key, before, {});
        }
    }
    HandleError(error);
}

void CCollection::SetItem(const CollectionIndex& index, const QVariant& value) {
    ReplaceItem(index, value);
}

void CCollection::SetItemObject(const CollectionIndex& index, QObject* object) {
    ReplaceItem(index, QVariant::fromValue(object));
}

void CCollection::Remove(const CollectionIndex& index) {
    raised_ = {};
    qint32 error = 0;
    if (const qint32 e = items_.Remove(index)) {
        error = e;
    }
    // Runs even if the first removal failed. Both lists hold the same keys, so they reject the
    // same index.
    if (const qint32 e = keys_.Remove(index)) {
        error = e;
    }
    HandleError(error);
}

void CCollection::SetSorted(bool value) {
    raised_ = {};
    if (!items_.values.isEmpty()) {
        // Set directly rather than through HandleError, so the mask is bypassed and ErrDescription
        // keeps its earlier text.
        raised_ = {ErrSortedReadOnly, ErrorText(ErrSortedReadOnly)};
        return;
    }
    sorted_ = value;
}

QString CCollection::Key(qint32 position) {
    raised_ = {};
    qsizetype at = 0;
    const qint32 error = keys_.Find(CollectionIndex(position), &at);
    HandleError(error);
    return error == 0 ? keys_.values[at].toString() : QString();
}

qint32 CCollection::Index(const QString& key) {
    raised_ = {};
    qsizetype at = 0;
    // Existence is checked first because FindKeyPosition gives an insertion point for an absent
    // key in a sorted collection. A missing key is an ordinary answer of 0 here and is not
    // recorded as an error.
    if (items_.Find(CollectionIndex(key), &at) != 0) {
        return 0;
    }
    return FindKeyPosition(key);
}
