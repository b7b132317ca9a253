// The news client over a news server on the loopback: an overview line built
// from fields is stored as a header row that gives those fields back; an
// article whose lines start with dots (dot-stuffed on the way) comes back as
// it was; and any bytes as the answer to XOVER or ARTICLE, followed by the
// server closing, end the request in its event, once, and then the
// connection. The input, cut at NUL bytes, holds the overview fields
// (subject, from, date, message id, references, bytes, lines), the article's
// body and the raw answer; every wait is bounded.
#include <QSqlQuery>
#include <QStringDecoder>

#include "Catalogue.h"
#include "CatalogueRows.h"
#include "FuzzNews.h"
#include "FuzzSupport.h"
#include "LoopbackNntpServer.h"
#include "NewsControl.h"

using FuzzNews::kGroup;
using FuzzNews::kWaitMs;
using FuzzNews::Session;

namespace {

constexpr qint64 kArticle = 7;

// An overview field: no tab and no line break in it.
QByteArray field(const QByteArray& bytes) {
    QByteArray f = bytes;
    f.replace('\t', ' ');
    f.replace('\r', ' ');
    f.replace('\n', ' ');
    return f;
}

// Text from the server: UTF-8 where it is valid, otherwise one character per byte.
QString serverText(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

// A count as stored: a whole number (at most the largest 32-bit one), or null.
QVariant count(const QByteArray& bytes) {
    const QByteArray t = bytes.trimmed();
    bool digits = !t.isEmpty() && t.size() <= 18;
    for (const char c : t) {
        digits = digits && c >= '0' && c <= '9';
    }
    return digits ? QVariant(qint32(qMin<qint64>(t.toLongLong(), INT32_MAX))) : QVariant();
}

// The last message id of a References field: its last word.
QByteArray lastReference(QByteArray refs) {
    while (refs.endsWith(' ')) {
        refs.chop(1);
    }
    return refs.mid(refs.lastIndexOf(' ') + 1);
}

QString shown(const QVariant& v) {
    return v.isNull() ? QStringLiteral("<null>") : v.toString().left(300);
}

void checkOverview(Session& s, const QList<QByteArray>& parts) {
    QList<QByteArray> fields;
    for (int i = 0; i < 7; ++i) {
        fields.append(field(parts.value(i)));
    }
    CatalogueRows::Exec(QStringLiteral("DELETE FROM GroupHeaders"));
    s.server->addOverview(kGroup, kArticle, fields.join('\t'));
    s.control->XOVER(qint32(kArticle), qint32(kArticle));
    FUZZ_CHECK(FuzzSupport::WaitFor([&] { return s.xoverFinished > 0; }, kWaitMs), QString());
    FUZZ_CHECK(s.xoverFinished == 1 && s.errors == 0, s.errorTexts.join(QLatin1Char('\n')));

    QSqlQuery q(Catalogue::Db());
    q.prepare(QStringLiteral("SELECT Subject, \"From\", \"Date\", MessageID, Reply, ArticleSize, "
                             "Lines FROM GroupHeaders WHERE NewsServerID = ? AND NewsGroupID = ? "
                             "AND ArticleNumber = ?"));
    q.addBindValue(s.serverId);
    q.addBindValue(s.groupId);
    q.addBindValue(kArticle);
    FUZZ_CHECK(q.exec() && q.next(), QString::fromLatin1(fields.join('\t').toHex()));
    const QVariant expected[7] = {serverText(fields.at(0)),        serverText(fields.at(1)),
                                  serverText(fields.at(2)),        serverText(fields.at(3).trimmed()),
                                  serverText(lastReference(fields.at(4))), count(fields.at(5)),
                                  count(fields.at(6))};
    for (int i = 0; i < 7; ++i) {
        const QVariant got = q.value(i);
        // An empty text may be stored as null.
        const bool same = i < 5              ? got.toString() == expected[i].toString()
                          : expected[i].isNull() ? got.isNull()
                                                 : !got.isNull() && got.toInt() == expected[i].toInt();
        FUZZ_CHECK(same, QStringLiteral("field %1: sent %2, stored %3 (line %4)")
                             .arg(i)
                             .arg(shown(expected[i]), shown(got),
                                  QString::fromLatin1(fields.join('\t').toHex())));
    }
    s.ClearCounts();
}

void checkArticle(Session& s, const QByteArray& bodyField) {
    QByteArray body;
    for (QByteArray line : bodyField.split('\n')) {
        line.replace('\r', ' ');
        body += line + "\r\n";
    }
    const QByteArray header = "From: a@site-a.test\r\nSubject: .dots\r\n..: x\r\n";
    s.server->addArticle(kGroup, kArticle, header + "\r\n" + body);
    FUZZ_CHECK(s.Fetch(kArticle), QString::fromLatin1(body.left(300).toHex()));
    FUZZ_CHECK(s.control->HeaderText() == QString::fromLatin1(header), s.control->HeaderText());
    FUZZ_CHECK(s.control->BodyText() == QString::fromLatin1(body),
               QStringLiteral("sent %1\ngot %2")
                   .arg(QString::fromLatin1(body.toHex()),
                        QString::fromLatin1(s.control->BodyText().toLatin1().toHex())));
    s.ClearCounts();
}

void checkRawAnswer(Session& s, const QByteArray& raw, bool article) {
    LoopbackNntpServer::Behaviour b;
    b.delivery = LoopbackNntpServer::Delivery::CloseAfter;
    b.raw = raw;
    b.once = true;
    s.server->setBehaviour(article ? QByteArray("ARTICLE") : QByteArray("XOVER"), b);
    if (article) {
        s.control->RetrieveArticle(QString::number(kArticle));
    } else {
        s.control->XOVER(qint32(kArticle), qint32(kArticle));
    }
    FUZZ_CHECK(FuzzSupport::WaitFor([&] { return s.disconnected > 0; }, kWaitMs),
               QString::fromLatin1(raw.left(300).toHex()));
    // The end events of the request were queued before Disconnected, so they are out.
    if (article) {
        FUZZ_CHECK(s.articleRetrieved + (s.errors > 0 ? 1 : 0) == 1,
                   QString::fromLatin1(raw.left(300).toHex()));
    } else {
        FUZZ_CHECK(s.xoverFinished == 1, QString::fromLatin1(raw.left(300).toHex()));
    }
    FUZZ_CHECK(s.disconnected == 1 && !s.connected, QString::fromLatin1(raw.left(300).toHex()));
    s.ClearCounts();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSupport::Start(true);
    Session& s = FuzzNews::Get();
    const QList<QByteArray> parts =
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\0');
    s.Ready();
    checkOverview(s, parts);
    checkArticle(s, parts.value(7));
    const QByteArray raw = parts.mid(8).join('\0');
    checkRawAnswer(s, raw, raw.size() % 2 == 1);
    return 0;
}
