// The news reader's header list: stored overview headers of any text, once
// listed, read back from their rows with the article number and the fields
// they were stored with, so a click on a row acts on its own article. The
// input, cut at NUL bytes, gives four fields per header: subject, from, date
// and size (digits, or anything); a header whose subject has an odd length
// answers the first header.
#include <QApplication>
#include <QLocale>

#include "CatalogueRows.h"
#include "DBCombo.h"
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

QString fieldText(const QByteArray& bytes, bool keepEscape) {
    QString text = QString::fromUtf8(bytes);
    if (!keepEscape) {
        text.remove(kSep);
    }
    return text;
}

// What a shown field reads as: the stored text, where a control character
// may be shown as one replacement mark instead.
bool readsAs(const QString& shown, const QString& stored) {
    if (shown == stored) {
        return true;
    }
    if (shown.size() != stored.size()) {
        return false;
    }
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (shown.at(i) != stored.at(i) && stored.at(i).category() != QChar::Other_Control) {
            return false;
        }
    }
    return true;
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
    // A separator character in a field (a poster can send ESC) keeps it apart
    // only once the fields are kept apart by structure.
    const bool escapes = FuzzSupport::Pending("reader-header-columns");

    const QList<QByteArray> fields =
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\0');
    QList<Header> headers;
    for (qsizetype i = 0; i < fields.size() && headers.size() < kMaxHeaders; i += 4) {
        Header h;
        h.number = qint32(headers.size() + 1) * 1009 + (fields.at(i).size() % 1000);
        h.subject = fieldText(fields.at(i), escapes);
        h.from = fieldText(fields.value(i + 1), escapes);
        h.date = fieldText(fields.value(i + 2), escapes);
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
    QList<qint32> seen;
    for (int row = 0; row < list->ListCount(); ++row) {
        const QString text = list->List(row);
        const QString number = frmNewsReader::GetArticleInfo(text, 5, kSep);
        const Header* h = nullptr;
        for (const Header& candidate : std::as_const(headers)) {
            if (QString::number(candidate.number) == number) {
                h = &candidate;
            }
        }
        QString shownRow = text;
        shownRow.replace(kSep, QLatin1String("<ESC>"));
        FUZZ_CHECK(h != nullptr, QStringLiteral("row %1 reads as article \"%2\": %3")
                                     .arg(row)
                                     .arg(number, shownRow));
        FUZZ_CHECK(!seen.contains(h->number), shownRow);
        seen.append(h->number);
        FUZZ_CHECK(form.ArticleRows().value(number, -1) == row, shownRow);
        const QString subject =
            (h->reply ? QStringLiteral("    ") : QString()) + h->subject;
        const qint64 bytes = h->size.isNull() ? 0 : h->size.toLongLong();
        const QString sizeText = bytes == 0 ? QString() : QLocale().toString(bytes);
        FUZZ_CHECK(readsAs(frmNewsReader::GetArticleInfo(text, 1, kSep), subject), shownRow);
        FUZZ_CHECK(readsAs(frmNewsReader::GetArticleInfo(text, 2, kSep), sizeText), shownRow);
        FUZZ_CHECK(readsAs(frmNewsReader::GetArticleInfo(text, 3, kSep), h->from), shownRow);
        FUZZ_CHECK(readsAs(frmNewsReader::GetArticleInfo(text, 4, kSep), h->date), shownRow);
    }
    return 0;
}
