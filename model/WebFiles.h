#pragma once
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// One file type's counters for one run.
struct WebFile {
    qint64 BytesWritten = 0;   // bytes of the kept files of this type
    qint64 FilesWritten = 0;   // kept files of this type
    qint64 BytesDiscarded = 0; // bytes of pages fetched and then dropped by a filter
    qint64 FilesDiscarded = 0; // pages fetched and then dropped by a filter
    qint64 BytesReceived = 0;  // web runs: bytes of the kept files, alongside BytesWritten
    qint64 FilesRetrieved = 0; // web runs: kept files, alongside FilesWritten
    QString FileType;          // the type as the project selects it, or "Other"
};

// A run's counters by file type: an ordered collection keyed by text
// (compared without regard to letter case). Positions count from 1. No
// operation fails towards its caller.
class WebFiles {
public:
    WebFiles() = default;
    WebFiles(WebFiles&&) = default;
    WebFiles& operator=(WebFiles&&) = default;
    WebFiles(const WebFiles&) = delete;
    WebFiles& operator=(const WebFiles&) = delete;

    // The key of the catch-all entry.
    static QString OtherKey() { return QStringLiteral("OTHER"); }

    // One entry per type, in order, under the type in upper case (a type
    // repeated in another letter case is added once), then "Other" under
    // "OTHER".
    static WebFiles ForFileTypes(const QStringList& fileTypes);

    // Appends under the key, or without a key when it is empty; a key already
    // present leaves the collection unchanged.
    void Add(const WebFile& WebFileObject, const QString& sKey);
    // The entry at a 1-based position or under a key; nullptr when none.
    WebFile* Item(int index);
    WebFile* Item(const QString& key);
    const WebFile* Item(int index) const;
    const WebFile* Item(const QString& key) const;
    // The entry of a file type, or the catch-all "OTHER" entry when the type
    // has none (nullptr only when neither exists).
    WebFile* ItemOrOther(const QString& fileType);
    int Count() const { return int(items_.size()); }
    void Remove(int index);
    void Remove(const QString& key);

    // The run's totals stored in the project's row.
    qint64 TotalFilesWritten() const;
    qint64 TotalBytesWritten() const;

    class const_iterator;
    const_iterator begin() const;
    const_iterator end() const;

private:
    struct Entry {
        QString key;
        std::unique_ptr<WebFile> item;
    };
    int indexOf(const QString& key) const;
    std::vector<Entry> items_;

public:
    class const_iterator {
    public:
        explicit const_iterator(std::vector<Entry>::const_iterator it) : it_(it) {}
        const WebFile& operator*() const { return *it_->item; }
        const WebFile* operator->() const { return it_->item.get(); }
        const_iterator& operator++() {
            ++it_;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return it_ == other.it_; }
        bool operator!=(const const_iterator& other) const { return it_ != other.it_; }

    private:
        std::vector<Entry>::const_iterator it_;
    };
};

inline WebFiles::const_iterator WebFiles::begin() const {
    return const_iterator(items_.cbegin());
}
inline WebFiles::const_iterator WebFiles::end() const {
    return const_iterator(items_.cend());
}
