#include "RobotsFile.h"

#include <QByteArrayView>
#include <QFile>
#include <QStringView>

#include "WebPrepUrl.h"

namespace {

const QLatin1StringView kUserAgent("User-agent:");
const QLatin1StringView kDisallow("Disallow:");

// How much of a robots file is read; a file beyond it is used up to this size.
constexpr qint64 kMaxRobotsBytes = 512 * 1024;

// Reads the record for all robots one line at a time. A field counts only where it opens its
// line (blanks before it allowed), so a commented-out field is not read. Field names are
// compared in any letter case on the line as it stands: no upper-cased copy, whose length can
// differ from the line's ("ß" becomes "SS").
class RecordReader {
public:
    // One line, without its LF; false once the record has ended.
    bool Line(QStringView line) {
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
        qsizetype at = 0;
        while (at < line.size() && (line[at] == u' ' || line[at] == u'\t')) {
            ++at;
        }
        const QStringView field = line.mid(at);
        if (field.startsWith(kUserAgent, Qt::CaseInsensitive)) {
            if (inRecord_) {
                return false;
            }
            inRecord_ = Value(field.mid(kUserAgent.size())).contains(u'*');
        } else if (inRecord_ && field.startsWith(kDisallow, Qt::CaseInsensitive)) {
            const QStringView value = Value(field.mid(kDisallow.size()));
            const qsizetype slash = value.indexOf(u'/');
            if (slash >= 0) {
                entries_.append(value.mid(slash).toString());
            }
        }
        return true;
    }

    QStringList Take() { return std::move(entries_); }

private:
    // A field's value: up to a comment, surrounding blanks removed.
    static QStringView Value(QStringView rest) {
        const qsizetype hash = rest.indexOf(u'#');
        return (hash >= 0 ? rest.left(hash) : rest).trimmed();
    }

    QStringList entries_;
    bool inRecord_ = false;
};

} // namespace

namespace RobotsFile {

QStringList ParseRobotEntries(const QByteArray& bytes) {
    RecordReader reader;
    const QByteArrayView text(bytes.constData(), qMin<qint64>(bytes.size(), kMaxRobotsBytes));
    qsizetype from = 0;
    while (from < text.size()) {
        qsizetype end = text.indexOf('\n', from);
        if (end < 0) {
            end = text.size();
        }
        if (!reader.Line(QString::fromLatin1(text.sliced(from, end - from)))) {
            break;
        }
        from = end + 1;
    }
    return reader.Take();
}

QStringList ReadRobotFile(const QString& path) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return {};
    }
    RecordReader reader;
    qint64 left = kMaxRobotsBytes;
    QByteArray line;
    while (left > 0 && !file.atEnd()) {
        // A line longer than what is left of the budget is read up to the budget.
        line = file.readLine(left + 1);
        if (line.isEmpty()) {
            break;
        }
        if (line.size() > left) {
            line.truncate(left);
        }
        left -= line.size();
        if (line.endsWith('\n')) {
            line.chop(1);
        }
        if (!reader.Line(QString::fromLatin1(line))) {
            break;
        }
    }
    return reader.Take();
}

QStringList ProcessRobotFile(const QString& siteName) {
    if (siteName.isEmpty()) {
        return {};
    }
    return ReadRobotFile(WebPrepModule::SiteMirrorFolder(siteName) + QStringLiteral("/robots.txt"));
}

bool IsExcluded(const QString& sitePath, const QStringList& entries) {
    for (const QString& entry : entries) {
        if (!entry.isEmpty() && sitePath.startsWith(entry, Qt::CaseSensitive)) {
            return true;
        }
    }
    return false;
}

} // namespace RobotsFile
