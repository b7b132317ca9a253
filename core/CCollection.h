#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

// Names an item of a CCollection by its key or by its 1-based position; empty for an
// optional argument that was left out.
class CollectionIndex {
public:
    CollectionIndex() = default;
    CollectionIndex(qint32 position) : kind_(Kind::Position), position_(position) {}
    CollectionIndex(const QString& key) : kind_(Kind::Key), key_(key) {}
    CollectionIndex(const char* key) : kind_(Kind::Key), key_(QString::fromUtf8(key)) {}

    bool IsMissing() const { return kind_ == Kind::Missing; }
    bool IsKey() const { return kind_ == Kind::Key; }
    qint32 Position() const { return position_; }
    const QString& Key() const { return key_; }

private:
    enum class Kind { Missing, Position, Key };
    Kind kind_ = Kind::Missing;
    qint32 position_ = 0;
    QString key_;
};

// The error a CCollection member passed on to its caller.
struct CollectionError {
    qint32 Number = 0;
    QString Description;
    explicit operator bool() const { return Number != 0; }
};

// An ordered collection of items under text keys that are unique without regard to letter
// case, optionally kept in key order. Each member records its outcome in ErrDescription and
// passes a failure on to the caller (see Raised()) when its number shares a bit with
// RaiseErrors; otherwise the caller just gets the member's default result.
class CCollection {
public:
    // Failures of the keyed lists and of the collection itself.
    static constexpr qint32 ErrInvalidCall = 5;      // absent key, bad before/after
    static constexpr qint32 ErrSubscriptRange = 9;   // position outside 1 to the count
    static constexpr qint32 ErrDuplicateKey = 457;   // key already present in any case
    static constexpr qint32 ErrSortedReadOnly = 511; // Sorted written while not empty

    // Mask of the error numbers passed on to the caller, widened with its sign: -1 all, 0 none.
    qint16 RaiseErrors = -1;
    // The text of the last recorded error; "" after a successful call.
    QString ErrDescription;

    // The error passed on by the last member call (Number 0 when none reached the caller).
    const CollectionError& Raised() const { return raised_; }

    // The items in order.
    QList<QVariant> NewEnum() const;
    QList<QVariant>::const_iterator begin() const { return items_.values.cbegin(); }
    QList<QVariant>::const_iterator end() const { return items_.values.cend(); }

    // Adds newItem under itemKey, before or after the item named (not in a sorted
    // collection); returns newItem, or an empty value when it failed.
    QVariant Add(const QVariant& newItem, const QString& itemKey,
                 const CollectionIndex& before = {}, const CollectionIndex& after = {});
    qint32 Count() const;
    // The item under a key or at a position; an empty value when there is none.
    QVariant Item(const CollectionIndex& index);
    // Replace the item in place, keeping its key and position.
    void SetItem(const CollectionIndex& index, const QVariant& value);
    void SetItemObject(const CollectionIndex& index, QObject* object);
    void Remove(const CollectionIndex& index);
    bool Sorted() const { return sorted_; }
    // Refused with error 511 (whatever RaiseErrors holds) while the collection holds items.
    void SetSorted(bool value);
    // The key text at a position; "" when there is none.
    QString Key(qint32 position);
    // The position of key, 0 when the collection has no such key.
    qint32 Index(const QString& key);

private:
    // One keyed list: values in order under case-insensitively unique keys.
    struct KeyedList {
        QStringList keys;
        QList<QVariant> values;
        qint32 Add(const QVariant& value, const QString& key, const CollectionIndex& before,
                   const CollectionIndex& after);
        qint32 Find(const CollectionIndex& index, qsizetype* at) const;
        qint32 Remove(const CollectionIndex& index);
    };

    void HandleError(qint32 number);
    qint32 FindKeyPosition(const QString& key) const;
    void ReplaceItem(const CollectionIndex& index, const QVariant& value);

    KeyedList items_;
    KeyedList keys_; // the same keys, each stored as its own value
    bool sorted_ = false;
    qint32 errNumber_ = 0;
    mutable CollectionError raised_;
};
