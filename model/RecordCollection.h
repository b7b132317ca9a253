#pragma once
#include <QList>

// An ordered collection of plain records, as every record collection of the
// project model offers it: Add appends at the end, positions count from 1,
// and a position that holds nothing gives no item instead of an error.
// Pointers handed out by Item stay valid until the collection is changed.
template <typename T> class RecordCollection {
public:
    using value_type = T;
    using const_iterator = typename QList<T>::const_iterator;
    using iterator = typename QList<T>::iterator;

    void Add(const T& item) { items_.append(item); }
    void Add(T&& item) { items_.append(std::move(item)); }

    // The item at a 1-based position, or nullptr.
    T* Item(int index) { return valid(index) ? &items_[index - 1] : nullptr; }
    const T* Item(int index) const { return valid(index) ? &items_.at(index - 1) : nullptr; }

    int Count() const { return int(items_.size()); }

    // Removes the item at a 1-based position; a position that holds nothing is ignored.
    void Remove(int index) {
        if (valid(index)) {
            items_.removeAt(index - 1);
        }
    }

    iterator begin() { return items_.begin(); }
    iterator end() { return items_.end(); }
    const_iterator begin() const { return items_.cbegin(); }
    const_iterator end() const { return items_.cend(); }

private:
    bool valid(int index) const { return index >= 1 && index <= items_.size(); }
    QList<T> items_;
};
