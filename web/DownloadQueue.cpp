/*
 * Keeps files waiting in groups and hands them out one by one: TakeNext drains the front group
 * before touching the next, so a group put in by AddFirst is served ahead of everything already
 * waiting.
 */
#include "DownloadQueue.h"

void CWebFiles::Add(const CWebFile& file, const QString& key) {
    if (key.isEmpty()) {
        files_.append(file);
        return;
    }
    bool ok = false;
    // Text that is no number fails here. With three files, "3" inserts before the last, while "4"
    // adds nothing: only an empty key appends.
    const int before = key.toInt(&ok);
    if (ok && before >= 1 && before <= Count()) {
        files_.insert(before - 1, file);
    }
}

// The pointer leads into the list itself, so adding or removing files can invalidate it.
CWebFile* CWebFiles::Item(int index) {
    return (index >= 1 && index <= Count()) ? &files_[index - 1] : nullptr;
}

const CWebFile* CWebFiles::Item(int index) const {
    return (index >= 1 && index <= Count()) ? &files_.at(index - 1) : nullptr;
}

void CWebFiles::Remove(int index) {
    if (index >= 1 && index <= Count()) {
        files_.removeAt(index - 1);
    }
}

void DownloadQueue::AddFirst(const CWebFiles& group) {
    if (group.Count() > 0) {
        groups_.prepend(group);
    }
}

void DownloadQueue::Append(const CWebFiles& group) {
    if (group.Count() > 0) {
        groups_.append(group);
    }
}

const CWebFiles* DownloadQueue::Group(int index) const {
    return (index >= 1 && index <= Count()) ? &groups_.at(index - 1) : nullptr;
}

int DownloadQueue::FileCount() const {
    int total = 0;
    for (const CWebFiles& group : groups_) {
        total += group.Count();
    }
    return total;
}

bool DownloadQueue::TakeNext(CWebFile& file, QString& baseURL) {
    while (!groups_.isEmpty()) {
        CWebFiles& first = groups_.first();
        if (first.Count() == 0) {
            groups_.removeFirst();
            continue;
        }
        // File and BaseURL are copied out first, since the removals below destroy what they are
        // read from.
        file = *first.Item(1);
        baseURL = first.BaseURL;
        first.Remove(1);
        if (first.Count() == 0) {
            groups_.removeFirst();
        }
        return true;
    }
    return false;
}
