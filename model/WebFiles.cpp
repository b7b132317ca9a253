#include "WebFiles.h"

WebFiles WebFiles::ForFileTypes(const QStringList& fileTypes) {
    WebFiles files;
    for (const QString& type : fileTypes) {
        WebFile entry;
        entry.FileType = type;
        // Keyed by the type as written: the look-up folds case, and an upper-cased key would
        // not fold back ("STRASSE" is not "straße").
        files.Add(entry, type);
    }
    WebFile other;
    other.FileType = QStringLiteral("Other");
    files.Add(other, OtherKey());
    return files;
}

int WebFiles::indexOf(const QString& key) const {
    if (key.isEmpty()) {
        return -1;
    }
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].key.compare(key, Qt::CaseInsensitive) == 0) {
            return int(i);
        }
    }
    return -1;
}

void WebFiles::Add(const WebFile& WebFileObject, const QString& sKey) {
    if (indexOf(sKey) >= 0) {
        return;
    }
    items_.push_back({sKey, std::make_unique<WebFile>(WebFileObject)});
}

WebFile* WebFiles::Item(int index) {
    return (index >= 1 && index <= Count()) ? items_[size_t(index - 1)].item.get() : nullptr;
}

WebFile* WebFiles::Item(const QString& key) {
    const int i = indexOf(key);
    return i >= 0 ? items_[size_t(i)].item.get() : nullptr;
}

const WebFile* WebFiles::Item(int index) const {
    return const_cast<WebFiles*>(this)->Item(index);
}

const WebFile* WebFiles::Item(const QString& key) const {
    return const_cast<WebFiles*>(this)->Item(key);
}

WebFile* WebFiles::ItemOrOther(const QString& fileType) {
    WebFile* entry = Item(fileType);
    return entry ? entry : Item(OtherKey());
}

void WebFiles::Remove(int index) {
    if (index >= 1 && index <= Count()) {
        items_.erase(items_.begin() + (index - 1));
    }
}

void WebFiles::Remove(const QString& key) {
    const int i = indexOf(key);
    if (i >= 0) {
        items_.erase(items_.begin() + i);
    }
}

qint64 WebFiles::TotalFilesWritten() const {
    qint64 sum = 0;
    for (const Entry& e : items_) {
        sum += e.item->FilesWritten;
    }
    return sum;
}

qint64 WebFiles::TotalBytesWritten() const {
    qint64 sum = 0;
    for (const Entry& e : items_) {
        sum += e.item->BytesWritten;
    }
    return sum;
}
