// The catalogue's text routines for file types and run statistics. The
// input's first line lists a project's file types (separated by blanks),
// the rest is a list of file names, one a line, and then a list of
// operations on a collection (any bytes). Properties:
// - the run statistics collection is an ordered collection whose keys match
//   without regard to letter case, as a model of one says, whatever is added
//   and removed;
// - built for the project's types, it has one entry per type (however its
//   letters are cased) and "Other", and a file of a selected type is counted
//   under that type, by the web run's and the news run's lookups alike,
//   whatever letters its name holds;
// - the statistics rows add up to their total row, and a count reads back as
//   the number it shows;
// - the catalogue's type of a file is the text after the last dot of its
//   name (the part of the path after its last "/").
#include <QLocale>

#include "FuzzSupport.h"
#include "RunStatisticsList.h"
#include "WebFiles.h"
#include "WebPrepText.h"
#include "WebPrepUrl.h"

using namespace WebPrepModule;

namespace {

// A file type as a project can hold one: no blank, dot, slash or control character.
QString typeOf(const QString& word) {
    QString type;
    for (const QChar c : word) {
        if (c.isPrint() && !c.isSpace() && c != QLatin1Char('.') && c != QLatin1Char('/') &&
            c != QLatin1Char('\\') && c != QLatin1Char(':') && c != QLatin1Char('?') &&
            c != QLatin1Char('#') && c != QLatin1Char('%')) {
            type += c;
        }
    }
    return type.left(20);
}

// A model of the collection: keys compared by their case folding.
struct Model {
    struct Entry {
        QString key;
        qint64 id;
    };
    QList<Entry> entries;
    qsizetype find(const QString& key) const {
        if (key.isEmpty()) {
            return -1;
        }
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (entries.at(i).key.toCaseFolded() == key.toCaseFolded()) {
                return i;
            }
        }
        return -1;
    }
};

void checkCollection(const QString& ops) {
    WebFiles files;
    Model model;
    qint64 next = 1;
    const QStringList words = ops.split(QLatin1Char(' '));
    for (qsizetype w = 0; w < words.size() && w < 200; ++w) {
        const QString& word = words.at(w);
        const QChar op = word.isEmpty() ? QLatin1Char('a') : word.at(0);
        const QString key = word.mid(1);
        switch (op.unicode() % 4) {
        case 0: { // add
            WebFile f;
            f.BytesWritten = next;
            files.Add(f, key);
            if (key.isEmpty() || model.find(key) < 0) {
                model.entries.append({key, next});
            }
            ++next;
            break;
        }
        case 1: // remove by key
            files.Remove(key);
            if (const qsizetype at = model.find(key); at >= 0) {
                model.entries.removeAt(at);
            }
            break;
        case 2: { // remove by position
            const int index = int(key.size()) % 5;
            files.Remove(index);
            if (index >= 1 && index <= model.entries.size()) {
                model.entries.removeAt(index - 1);
            }
            break;
        }
        default: { // look up
            const WebFile* f = files.Item(key);
            const qsizetype at = model.find(key);
            FUZZ_CHECK((f == nullptr) == (at < 0), QStringLiteral("lookup of \"%1\"").arg(key));
            FUZZ_CHECK(!f || f->BytesWritten == model.entries.at(at).id, key);
            break;
        }
        }
        FUZZ_CHECK(files.Count() == model.entries.size(), ops.left(300));
        for (int i = 1; i <= files.Count(); ++i) {
            FUZZ_CHECK(files.Item(i)->BytesWritten == model.entries.at(i - 1).id, ops.left(300));
        }
    }
}

// The number a count shows: its digits without the separators.
qint64 shownNumber(const QString& text) {
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit()) {
            digits += c;
        }
    }
    return digits.isEmpty() ? 0 : digits.toLongLong();
}

// Whether two spellings name one type, as the collection compares its keys: letter case
// folded one letter for one, so "STRASSE" (the upper case of "straße") is another type.
bool sameType(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

void checkStatistics(const QStringList& types, const QStringList& names) {
    WebFiles files = WebFiles::ForFileTypes(types);
    QStringList distinct;
    for (const QString& type : types) {
        bool seen = false;
        for (const QString& d : std::as_const(distinct)) {
            seen = seen || sameType(d, type);
        }
        if (!seen) {
            distinct.append(type);
        }
    }
    const bool otherSelected = [&] {
        for (const QString& d : std::as_const(distinct)) {
            if (sameType(d, WebFiles::OtherKey())) {
                return true;
            }
        }
        return false;
    }();
    FUZZ_CHECK(files.Count() == distinct.size() + (otherSelected ? 0 : 1),
               types.join(QLatin1Char(' ')));
    for (const QString& type : std::as_const(distinct)) {
        for (const QString& written : {type, type.toUpper(), type.toLower()}) {
            if (!sameType(written, type)) {
                continue;
            }
            const WebFile* entry = files.ItemOrOther(written);
            FUZZ_CHECK(entry && entry->FileType == type,
                       QStringLiteral("type \"%1\" looked up as \"%2\" gives \"%3\"")
                           .arg(type, written, entry ? entry->FileType : QStringLiteral("none")));
        }
    }

    // Counting files as the runs do: the web run by the extension of the address, the news
    // run by the extension of the file's name, each as it stands.
    qint64 bytes = 1;
    for (const QString& name : names) {
        const QString stem = name.section(QLatin1Char('.'), 0, -2);
        const QString type = typeOf(name.section(QLatin1Char('.'), -1));
        if (stem.isEmpty() || type.isEmpty() || stem.contains(QLatin1Char('/')) ||
            stem.contains(QLatin1Char('.')) || stem.contains(QLatin1Char(':')) ||
            stem.contains(QLatin1Char('\\')) || stem.contains(QLatin1Char('?')) ||
            stem.contains(QLatin1Char('#'))) {
            continue;
        }
        const QString file = stem + QLatin1Char('.') + type;
        const QString url = QStringLiteral("http://www.site-a.test/dir/") + file;
        WebFile* expected = files.Item(WebFiles::OtherKey());
        for (int i = 1; i <= files.Count(); ++i) {
            if (sameType(files.Item(i)->FileType, type)) {
                expected = files.Item(i);
                break;
            }
        }
        WebFile* web = files.ItemOrOther(GetURLExtension(url));
        WebFile* news = files.ItemOrOther(GetURLExtension(file));
        FUZZ_CHECK(web == expected && news == expected,
                   QStringLiteral("%1 counted under \"%2\" (web) and \"%3\" (news), not \"%4\"")
                       .arg(file, web ? web->FileType : QString(), news ? news->FileType : QString(),
                            expected ? expected->FileType : QString()));
        web->FilesRetrieved += 1;
        web->FilesWritten += 1;
        web->BytesReceived += bytes;
        web->BytesWritten += bytes;
        web->FilesDiscarded += bytes % 2;
        web->BytesDiscarded += bytes % 3;
        bytes = (bytes * 7 + 1000003) % 1000000007;
    }

    // The rows add up to the total row, and each count reads as its number.
    for (const RunStatisticsKind kind : {RunStatisticsKind::Web, RunStatisticsKind::News}) {
        const QString sep = RunStatistics::ListDelimiter();
        const QStringList rows = RunStatistics::RowTexts(files, kind, sep);
        FUZZ_CHECK(!rows.isEmpty() && rows.last().startsWith(sep + QStringLiteral("Total:")),
                   rows.join(QLatin1Char('\n')));
        const int columns = kind == RunStatisticsKind::Web ? 3 : 1;
        QList<qint64> sums(columns * 2, 0);
        int shown = 0;
        for (const WebFile& f : files) {
            if (RunStatistics::HasRow(f, kind)) {
                const QStringList cells = rows.at(shown++).split(sep);
                FUZZ_CHECK(cells.size() == columns + 2 && cells.at(1) == f.FileType,
                           cells.join(QLatin1Char('|')));
                const qint64 values[6] = {f.FilesRetrieved, f.BytesReceived, f.FilesDiscarded,
                                          f.BytesDiscarded, f.FilesWritten, f.BytesWritten};
                for (int c = 0; c < columns; ++c) {
                    const QStringList pair = cells.at(2 + c).split(QLatin1Char('\r'));
                    FUZZ_CHECK(pair.size() == 2, cells.at(2 + c));
                    const int v = kind == RunStatisticsKind::Web ? c * 2 : 4;
                    FUZZ_CHECK(shownNumber(pair.at(0)) == values[v] &&
                                   shownNumber(pair.at(1)) == values[v + 1],
                               cells.join(QLatin1Char('|')));
                    sums[c * 2] += values[v];
                    sums[c * 2 + 1] += values[v + 1];
                }
            }
        }
        FUZZ_CHECK(shown == rows.size() - 1, rows.join(QLatin1Char('\n')));
        const QStringList total = rows.last().split(sep);
        for (int c = 0; c < columns; ++c) {
            const QStringList pair = total.at(2 + c).split(QLatin1Char('\r'));
            FUZZ_CHECK(shownNumber(pair.at(0)) == sums[c * 2] &&
                           shownNumber(pair.at(1)) == sums[c * 2 + 1],
                       total.join(QLatin1Char('|')));
        }
    }
    qint64 totalWritten = 0;
    for (const WebFile& f : files) {
        totalWritten += f.FilesWritten;
    }
    FUZZ_CHECK(files.TotalFilesWritten() == totalWritten, QString());
}

void checkCatalogueType(const QString& name) {
    const QString last = name.section(QLatin1Char('/'), -1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    const QString expected = dot < 0 ? QString() : last.mid(dot + 1);
    FUZZ_CHECK(GetFileType(name) == expected,
               QStringLiteral("%1: \"%2\"").arg(name, GetFileType(name)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString input =
        QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    QString first, rest;
    FuzzSupport::SplitFirstLine(input, first, rest);
    QStringList types;
    for (const QString& word : first.split(QLatin1Char(' '))) {
        const QString type = typeOf(word);
        if (!type.isEmpty() && types.size() < 32) {
            types.append(type);
        }
    }
    const qsizetype cut = rest.indexOf(QStringLiteral("\n\n"));
    const QStringList names = (cut < 0 ? rest : rest.left(cut)).split(QLatin1Char('\n')).mid(0, 64);
    checkCollection(cut < 0 ? QString() : rest.mid(cut + 2));
    checkStatistics(types, names);
    for (const QString& name : names) {
        checkCatalogueType(name);
    }
    return 0;
}
