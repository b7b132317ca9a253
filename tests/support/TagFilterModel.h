#pragma once
// What a tag filter should keep of the scanner's full tag list, worked out the long way:
// the tags that hold one of its words, and with image maps the tags of each map. The
// scanner's own filtering is checked against it.
#include <QString>
#include <QStringList>

#include "HtmlTagScanner.h"

inline QStringList filteredTheLongWay(const QStringList& tags, const HtmlTagScanner::TagFilter& filter) {
    QStringList out;
    bool inMap = false;
    for (const QString& tag : tags) {
        bool keep = false;
        for (const QByteArray& word : filter.words) {
            keep = keep || tag.contains(QString::fromLatin1(word), Qt::CaseInsensitive);
        }
        if (filter.mapContents) {
            const bool opens = tag.contains(QStringLiteral("<MAP"), Qt::CaseInsensitive);
            const bool closes = tag.contains(QStringLiteral("</MAP>"), Qt::CaseInsensitive);
            keep = keep || inMap || opens;
            if (inMap && closes) {
                inMap = false;
            }
            if (opens) {
                inMap = true;
            }
        }
        if (keep) {
            out << tag;
        }
    }
    return out;
}
