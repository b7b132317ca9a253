// The news reader's header list: stored overview headers of any text, once
// listed, read back from their rows by structure with the article number and
// the fields they were stored with (subject and sender with their encoded
// words decoded), so a click on a row acts on its own article. Each shown
// cell is its field with every control character as a replacement mark, so a
// separator or a line break from a poster neither moves nor hides text. The
// input, cut at NUL bytes, gives four fields per header: subject, from, date
// and size (digits, or anything); a header whose subject has an odd length
// answers the first header.
#include <QAbstractItemModel>
#include <QApplication>
#include <QLocale>
#include <QTreeView>

#include "CatalogueRows.h"
#include "DBCombo.h"
#include "EncodedWords.h"
#include "FuzzSupport.h"
#include "MList.h"
#include "frmNewsReader.h"

namespace {

const QString kSep = QString(QChar(27));
constexpr int kMaxHeaders = 16;

struct Header {
    qint32 number = 0;
    QString subject, from, date;
    QVariant size;
    bool reply = false;
};

// What a cell shows for a field: the field itself, each control character
// (C0, DEL, C1) one replacement mark in its place.
bool showsAs(const QString& shown, const QString& field) {
    if (shown.size() != field.size()) {
        return false;
    }
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar want =
            field.at(i).category() == QChar::Other_Control ? QChar(0xFFFD) : field.at(i);
        if (shown.at(i) != want) {
            return false;
        }
    }
    return true;
}

QString visible(const QStringList& fields) {
    QString text = fields.join(QLatin1String(" | "));
    text.replace(kSep, QLatin1String("<ESC>"));
    return text;
}

frmNewsReader& reader() {
    static frmNewsReader* form = [] {
        auto* f = new frmNewsReader;
        f->resize(900, 600);
        return f;
    }();
    return *form;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSupport::StartWidgets(true);
    static const qint32 serverId = CatalogueRows::Run(
        QStringLiteral("INSERT INTO NewsServers (NewsServer, Port) VALUES ('news.site-a.test', 119)"));
    static const qint32 groupId = CatalogueRows::Run(
        QStringLiteral("INSERT INTO NewsGroups (NewsServerID, NewsGroup) VALUES (?, 'alt.test')"),
        {serverId});
    FUZZ_CHECK(serverId > 0 && groupId > 0, QString());
    const QList<QByteArray> fields =
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\0');
    QList<Header> headers;
    for (qsizetype i = 0; i < fields.size() && headers.size() < kMaxHeaders; i += 4) {
        Header h;
        h.number = qint32(headers.size() + 1) * 1009 + (fields.at(i).size() % 1000);
        h.subject = QString::fromUtf8(fields.at(i));
        h.from = QString::fromUtf8(fields.value(i + 1));
        h.date = QString::fromUtf8(fields.value(i + 2));
        bool digits = false;
        const qint64 bytes = fields.value(i + 3).toLongLong(&digits);
        h.size = digits && bytes >= 0 && bytes <= INT32_MAX ? QVariant(qint32(bytes)) : QVariant();
        h.reply = !headers.isEmpty() && h.subject.size() % 2 == 1;
        headers.append(h);
    }
    CatalogueRows::Exec(QStringLiteral("DELETE FROM GroupHeaders"));
    for (const Header& h : std::as_const(headers)) {
        CatalogueRows::Exec(QStringLiteral("INSERT INTO GroupHeaders (NewsServerID, NewsGroupID, "
                                           "ArticleNumber, Subject, \"From\", \"Date\", "
                                           "MessageID, Reply, ArticleSize, Read) VALUES (?, ?, ?, "
                                           "?, ?, ?, ?, ?, ?, 0)"),
                            {serverId, groupId, h.number, h.subject, h.from, h.date,
                             QStringLiteral("<%1@site-a.test>").arg(h.number),
                             h.reply ? QStringLiteral("<%1@site-a.test>").arg(headers.first().number)
                                     : QString(),
                             h.size});
    }

    frmNewsReader& form = reader();
    form.ShowArticles(serverId, groupId);
    MList* list = form.list_articles;
    FUZZ_CHECK(list->ListCount() == headers.size(),
               QStringLiteral("%1 rows for %2 headers").arg(list->ListCount()).arg(headers.size()));
    const QAbstractItemModel* model = list->view()->model();
    QList<qint32> seen;
    for (int row = 0; row < list->ListCount(); ++row) {
        const QStringList cells = list->Fields(row);
        FUZZ_CHECK(cells.size() == 5,
                   QStringLiteral("row %1 has %2 fields: %3").arg(row).arg(cells.size()).arg(visible(cells)));
        const QString number = cells.at(4);
        const Header* h = nullptr;
        for (const Header& candidate : std::as_const(headers)) {
            if (QString::number(candidate.number) == number) {
                h = &candidate;
            }
        }
        const QString shownRow = visible(cells);
        FUZZ_CHECK(h != nullptr, QStringLiteral("row %1 reads as article \"%2\": %3")
                                     .arg(row)
                                     .arg(number, shownRow));
        FUZZ_CHECK(!seen.contains(h->number), shownRow);
        seen.append(h->number);
        FUZZ_CHECK(form.ArticleRows().value(number, -1) == row, shownRow);
        const qint64 bytes = h->size.isNull() ? 0 : h->size.toLongLong();
        const QStringList expected = {
            (h->reply ? QStringLiteral("    ") : QString()) +
                UseNetModule::DecodeHeaderWords(h->subject),
            bytes == 0 ? QString() : QLocale().toString(bytes),
            UseNetModule::DecodeHeaderWords(h->from), h->date, number};
        for (int column = 0; column < 4; ++column) {
            FUZZ_CHECK(cells.at(column) == expected.at(column),
                       QStringLiteral("row %1 field %2 is not \"%3\": %4")
                           .arg(row)
                           .arg(column)
                           .arg(visible({expected.at(column)}), shownRow));
            const QString shown = model->index(row, column).data(Qt::DisplayRole).toString();
            FUZZ_CHECK(showsAs(shown, cells.at(column)),
                       QStringLiteral("row %1 column %2 shows \"%3\": %4")
                           .arg(row)
                           .arg(column)
                           .arg(visible({shown}), shownRow));
        }
    }
    return 0;
}
