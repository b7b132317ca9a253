#pragma once
#include <QString>
#include <QVariant>

#include "CCollection.h"

// The keyed store of the projects window: every tree node's key to the
// folder it stands for, in the order the folders were registered. Keys are
// unique without regard to letter case. The store can also keep its keys in
// order (Sorted), compared without regard to letter case.
//
// Each of Add, Item, SetItem, Remove and Key records its outcome in Err and
// ErrDescription (0 and "" after success). Add, SetItem and SetSorted pass a
// failure on to the caller (Raised()) when its number shares a bit with
// RaiseErrors; Item, Remove, Key and Index only record it.
class CProjectTree {
public:
    static constexpr qint16 ErrMissingKey = CCollection::ErrInvalidCall;        // 5
    static constexpr qint16 ErrOutOfRange = CCollection::ErrSubscriptRange;     // 9
    static constexpr qint16 ErrDuplicateKey = CCollection::ErrDuplicateKey;     // 457
    static constexpr qint16 ErrSortedReadOnly = CCollection::ErrSortedReadOnly; // 511

    CProjectTree();

    qint16 RaiseErrors = -1;
    qint16 Err = 0;
    QString ErrDescription;

    // The failure passed on by the last call (Number 0 when none was).
    const CollectionError& Raised() const { return raised_; }

    QList<QVariant> NewEnum() const { return items_.NewEnum(); }
    QVariant Add(const QVariant& newItem, const QString& itemKey,
                 const CollectionIndex& before = {}, const CollectionIndex& after = {});
    qint32 Count() const { return items_.Count(); }
    // An empty value when the key or position is not in the store.
    QVariant Item(const CollectionIndex& itemKey);
    void SetItem(const CollectionIndex& itemKey, const QVariant& newItem);
    void Remove(const CollectionIndex& itemKey);
    bool Sorted() const { return sorted_; }
    void SetSorted(bool newValue);
    // "" when there is no item at that position.
    QString Key(qint32 position);
    // 0 when the key is not in the store.
    qint32 Index(const QString& key);

private:
    qint32 FindTreeKeyPosition(const QString& key);
    void HandleTreeError(bool passOn);

    CCollection items_;
    bool sorted_ = false;
    CollectionError raised_;
};
