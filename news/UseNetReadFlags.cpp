/*
 * Writes read marks into GroupHeaders and, when an article or group goes back to unread, also
 * removes what was stored of it. The unread routines read the Articles rows first, then delete the
 * files and then the row, because the row holds the file paths. The merge likewise reads all
 * announcements into memory before it changes a table. These statements share one helper that runs
 * them on the catalogue connection, while the reference time of the new-groups request lives in
 * the settings.
 */
#include "UseNetReadFlags.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QSet>
#include <QSqlQuery>

#include "AppFolder.h"
#include "Catalogue.h"
#include "CatalogueValues.h"
#include "PathGuard.h"
#include "Settings.h"

namespace UseNetModule {
namespace {

// Puts a new query into q, so one variable serves several statements in a row and loses the result
// it held. Values bind by position, in the order of the question marks. False means that q has no
// rows to read.
bool run(QSqlQuery& q, const QString& sql, const QVariantList& values) {
    q = QSqlQuery(Catalogue::Db());
    if (!q.prepare(sql))
        return false;
    for (const QVariant& v : values)
        q.addBindValue(v);
    return q.exec();
}

// An article number as the header list shows it; -1 when it is no whole number.
qint64 articleNumberOf(const QString& text) {
    // Ten characters hold the largest number allowed, 2147483647, and cannot overflow toLongLong.
    // "9999999999" passes here and in the digit loop, and becomes -1 at the range check.
    if (text.isEmpty() || text.size() > 10)
        return -1;
    for (const QChar c : text) {
        // A sign is refused as well, so -1 can only mean a rejected text.
        if (c < u'0' || c > u'9')
            return -1;
    }
    const qint64 n = text.toLongLong();
    return n > INT32_MAX ? -1 : n;
}

// A stored article's file goes only when it lies inside the Usenet folder: the path comes
// from the catalogue, and nothing else of the user's may be deleted through it.
void deleteStoredFile(const QString& path) {
    if (path.isEmpty())
        return;
    if (!PathGuard::IsInside(AppFolder() + QStringLiteral("/Usenet"), path))
        return;
    // The outcome is not looked at: a file that is already gone does not keep the caller from
    // deleting the row.
    QFile::remove(path);
}

// Read is stored as -1 and unread as 0. The inner SELECT yields one rowid at most; without a match
// it yields NULL, which equals no rowid, so nothing is updated.
void setArticleRead(qint32 server, qint32 group, const QString& number, bool read) {
    const qint64 n = articleNumberOf(number);
    if (n < 0)
        return;
    QSqlQuery q;
    // The first header of that number, as the reader knows it.
    run(q,
        QStringLiteral("UPDATE GroupHeaders SET Read = ? WHERE rowid = (SELECT rowid FROM "
                       "GroupHeaders WHERE NewsServerID = ? AND NewsGroupID = ? AND "
                       "ArticleNumber = ? LIMIT 1)"),
        {read ? -1 : 0, server, group, n});
}

} // namespace

void MarkGroupRead(qint32 NewsGroupID) {
    QSqlQuery q;
    run(q, QStringLiteral("UPDATE GroupHeaders SET Read = -1 WHERE NewsGroupID = ?"),
        {NewsGroupID});
}

void MarkGroupUnread(qint32 NewsGroupID) {
    QSqlQuery q;
    run(q, QStringLiteral("UPDATE GroupHeaders SET Read = 0 WHERE NewsGroupID = ?"), {NewsGroupID});
    // The rows are collected first because the loop below reuses q for its DELETE, which would end
    // a SELECT still being read.
    QList<std::pair<qint64, QStringList>> stored;
    if (run(q,
            QStringLiteral("SELECT \"Index\", ArticleFileName, AttachmentFileName FROM Articles "
                           "WHERE NewsGroupID = ? ORDER BY \"Index\""),
            {NewsGroupID})) {
        while (q.next()) {
            stored.append({q.value(0).toLongLong(),
                           {CatalogueValue::Text(q.value(1)), CatalogueValue::Text(q.value(2))}});
        }
    }
    q.finish();
    for (const auto& [index, files] : std::as_const(stored)) {
        for (const QString& file : files)
            deleteStoredFile(file);
        // Each row goes right after its own two files, so a run that ends midway leaves the later
        // rows with their paths.
        run(q, QStringLiteral("DELETE FROM Articles WHERE \"Index\" = ?"), {index});
    }
}

void MarkArticleRead(qint32 NewsServerID, qint32 NewsGroupID, const QString& articleNumber) {
    setArticleRead(NewsServerID, NewsGroupID, articleNumber, true);
}

void MarkArticleUnread(qint32 NewsServerID, qint32 NewsGroupID, const QString& articleNumber) {
    setArticleRead(NewsServerID, NewsGroupID, articleNumber, false);
    // setArticleRead does not tell whether the number was usable, so it is parsed again here; for
    // "12a" neither step changes anything.
    const qint64 n = articleNumberOf(articleNumber);
    if (n < 0)
        return;
    QSqlQuery q;
    if (!run(q,
             QStringLiteral("SELECT \"Index\", ArticleFileName, AttachmentFileName FROM Articles "
                            "WHERE NewsGroupID = ? AND ArticleNumber = ? ORDER BY \"Index\" "
                            "LIMIT 1"),
             {NewsGroupID, n}) ||
        !q.next())
        return;
    // Copied out before finish(), which discards the current row.
    const qint64 index = q.value(0).toLongLong();
    const QString article = CatalogueValue::Text(q.value(1));
    const QString attachment = CatalogueValue::Text(q.value(2));
    q.finish();
    deleteStoredFile(article);
    deleteStoredFile(attachment);
    run(q, QStringLiteral("DELETE FROM Articles WHERE \"Index\" = ?"), {index});
}

void MergeNewNewsGroups(qint32 NewsServerID) {
    QSqlQuery q;
    // The server's list as it was before the merge; names compare without letter case.
    QSet<QString> known;
    if (run(q, QStringLiteral("SELECT NewsGroup FROM NewsGroups WHERE NewsServerID = ?"),
            {NewsServerID})) {
        while (q.next())
            known.insert(CatalogueValue::Text(q.value(0)).toLower());
    }
    // Name and total stay variants, so they enter NewsGroups as they were stored; only the
    // comparison turns the name into text.
    struct Announced {
        qint64 rowid;
        QVariant name;
        QVariant total;
    };
    QList<Announced> announced;
    if (run(q,
            QStringLiteral("SELECT rowid, NewsGroup, TotalArticles FROM NewNewsGroups WHERE "
                           "NewsServerID = ? ORDER BY rowid"),
            {NewsServerID})) {
        while (q.next())
            announced.append({q.value(0).toLongLong(), q.value(1), q.value(2)});
    }
    q.finish();
    if (announced.isEmpty())
        return;
    // An override cursor needs a GUI application; under a plain core application the merge runs
    // without it.
    const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    if (gui)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    for (const Announced& a : std::as_const(announced)) {
        QCoreApplication::processEvents();
        if (!known.contains(CatalogueValue::Text(a.name).toLower())) {
            run(q,
                QStringLiteral("INSERT INTO NewsGroups (NewsServerID, NewsGroup, TotalArticles, "
                               "Subscribed) VALUES (?, ?, ?, 0)"),
                {NewsServerID, a.name, a.total});
            // Two announcements of one name add one group.
            known.insert(CatalogueValue::Text(a.name).toLower());
        }
        // Deleted for known names too. Going by the rowids read above leaves alone an announcement
        // that is added while events run.
        run(q, QStringLiteral("DELETE FROM NewNewsGroups WHERE rowid = ?"), {a.rowid});
    }
    if (gui)
        QGuiApplication::restoreOverrideCursor();
}

QString GetLastNewGroupsDate() {
    return Settings::GetSetting(QStringLiteral("News"), QStringLiteral("LastUpdated"),
                                QStringLiteral("010101 120000"));
}

void SaveLastNewGroupsDate(const QDateTime& moment) {
    const QDateTime local = moment.toLocalTime();
    // Same layout as the default above: 7 March 2024, 09:05:03 becomes "240307 090503".
    Settings::SaveSetting(QStringLiteral("News"), QStringLiteral("LastUpdated"),
                          local.toString(QStringLiteral("yyMMdd HHmmss")));
}

} // namespace UseNetModule
