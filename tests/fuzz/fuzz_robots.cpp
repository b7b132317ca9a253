// The robots reader agrees with a line-by-line reading of its rule: the
// Disallow values of the first record whose User-agent line names "*", each
// from its first "/" to the end of its line less a comment and surrounding
// blanks; a field counts only where it opens its line; the record ends at the
// next User-agent line. A path is excluded when an entry begins it.
#include "FuzzSupport.h"
#include "RobotsFile.h"

namespace {

// The value of a field: after its name, less a comment and surrounding blanks.
QString valueOf(const QString& line, qsizetype nameLength) {
    QString value = line.mid(nameLength);
    const qsizetype hash = value.indexOf(QLatin1Char('#'));
    if (hash >= 0) {
        value.truncate(hash);
    }
    return value.trimmed();
}

QStringList lineByLine(const QString& text) {
    static const QString userAgent = QStringLiteral("User-agent:");
    static const QString disallow = QStringLiteral("Disallow:");
    QStringList entries;
    bool inRecord = false;
    for (QString line : text.split(QLatin1Char('\n'))) {
        qsizetype blanks = 0;
        while (blanks < line.size() &&
               (line.at(blanks) == QLatin1Char(' ') || line.at(blanks) == QLatin1Char('\t'))) {
            ++blanks;
        }
        line.remove(0, blanks);
        if (line.startsWith(userAgent, Qt::CaseInsensitive)) {
            if (inRecord) {
                break;
            }
            inRecord = valueOf(line, userAgent.size()).contains(QLatin1Char('*'));
        } else if (inRecord && line.startsWith(disallow, Qt::CaseInsensitive)) {
            const QString value = valueOf(line, disallow.size());
            const qsizetype slash = value.indexOf(QLatin1Char('/'));
            if (slash >= 0) {
                entries.append(value.mid(slash));
            }
        }
    }
    return entries;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList entries = RobotsFile::ParseRobotEntries(bytes);
    const QStringList expected = lineByLine(QString::fromLatin1(bytes));
    FUZZ_CHECK(entries == expected,
               QStringLiteral("read: [%1]; line by line: [%2]")
                   .arg(entries.join(QLatin1Char('|')), expected.join(QLatin1Char('|'))));
    for (const QString& entry : entries) {
        FUZZ_CHECK(entry.startsWith(QLatin1Char('/')), entry);
        FUZZ_CHECK(RobotsFile::IsExcluded(entry, entries), entry);
        FUZZ_CHECK(RobotsFile::IsExcluded(entry + QStringLiteral("x"), entries), entry);
    }
    FUZZ_CHECK(!RobotsFile::IsExcluded(QStringLiteral("/"), entries) ||
                   entries.contains(QStringLiteral("/")),
               entries.join(QLatin1Char('|')));
    return 0;
}
