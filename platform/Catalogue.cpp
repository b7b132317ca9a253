#include "Catalogue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>

#include <algorithm>
#include <cstdio>
#include <memory>

#include <sqlite3.h>

#include "ErrorReport.h"

namespace Catalogue {
namespace {

QString& openPath() {
    static QString p;
    return p;
}

int& generation() {
    static int g = 0;
    return g;
}

int openTransactions = 0;

// The statements kept by ExecCached, for the connection and generation they
// were prepared on.
struct StatementCache {
    QString connection;
    int generation = -1;
    // Held by pointer: a query handed out stays where it is while others are
    // added.
    QHash<QString, std::shared_ptr<QSqlQuery>> queries;
};

StatementCache& statementCache() {
    static StatementCache cache;
    return cache;
}

// The statements kept by ExecWrite, prepared on the SQLite connection of the
// catalogue's generation they were made for.
struct NativeStatements {
    int generation = -1;
    sqlite3* handle = nullptr;
    QHash<QString, sqlite3_stmt*> statements;
};

NativeStatements& nativeStatements() {
    static NativeStatements kept;
    return kept;
}

void dropNativeStatements() {
    NativeStatements& kept = nativeStatements();
    for (sqlite3_stmt* statement : std::as_const(kept.statements)) {
        sqlite3_finalize(statement);
    }
    kept.statements.clear();
    kept.handle = nullptr;
    kept.generation = -1;
}

// Kept queries must go before their connection is removed, or it stays in use.
void dropCachedStatements() {
    dropNativeStatements();
    StatementCache& cache = statementCache();
    cache.queries.clear();
    cache.generation = -1;
    cache.connection.clear();
}

// Resets every kept statement, so that none holds a read transaction open.
void finishCachedStatements() {
    for (const std::shared_ptr<QSqlQuery>& query : std::as_const(statementCache().queries)) {
        query->finish();
    }
    for (sqlite3_stmt* statement : std::as_const(nativeStatements().statements)) {
        sqlite3_reset(statement);
    }
}

void setError(QString* error, const QString& text) {
    if (error) {
        *error = text;
    }
}

QString readResource(const QString& name) {
    QFile f(QStringLiteral(":/") + name);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(f.readAll());
}

bool openConnection(const QString& path, QString* error) {
    Close();
    // SQLite counts every allocation it makes under a global lock unless told not to before
    // its first use; nothing here reads those counts, and a run makes thousands of statements.
    static const bool uncounted = [] {
        return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    }();
    Q_UNUSED(uncounted);
    // The handles live in their own scope so that a failed open can remove
    // the connection with nothing still holding it.
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), ConnectionName());
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open()) {
            setError(error, db.lastError().text());
        } else {
            // A file that is not a SQLite database opens fine and fails on first read.
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("PRAGMA schema_version")) || !q.next()) {
                setError(error, q.lastError().text());
            } else {
                q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
                // With WAL, NORMAL keeps the catalogue consistent after a crash and only
                // syncs at checkpoints, not on every one of a run's many small commits.
                q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
                q.exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
                ok = true;
            }
        }
    }
    if (!ok) {
        Close();
        return false;
    }
    openPath() = path;
    ++generation();
    // Whichever way the program ends, the kept statements and the connection
    // go while the SQL driver is still there: a catalogue left open at exit
    // would otherwise leak them.
    static const bool closesAtExit = [] {
        qAddPostRoutine(Close);
        return true;
    }();
    Q_UNUSED(closesAtExit);
    return true;
}

// The work tables a retrieval run fills and empties as it goes live in
// TEMP tables of the same names and columns on this connection: every
// statement finds them first, their rows never reach the catalogue file (so
// a file's commit writes only its catalogue rows), and a crash leaves none
// behind. Their layout is read from the catalogue's own schema. (The links
// whose local file is learnt later are kept in memory, not in a table.)
bool makeWorkTablesTemporary(QString* error) {
    QSqlQuery q(Db());
    q.exec(QStringLiteral("PRAGMA temp_store=MEMORY"));
    if (!q.exec(QStringLiteral("SELECT type, sql FROM main.sqlite_master WHERE tbl_name = "
                               "'TempFileCompare' AND sql IS NOT NULL "
                               "ORDER BY type = 'index', rowid"))) {
        setError(error, q.lastError().text());
        return false;
    }
    QStringList statements;
    static const QRegularExpression table(QStringLiteral("^\\s*CREATE\\s+TABLE\\s+"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression index(
        QStringLiteral("^(\\s*CREATE\\s+(UNIQUE\\s+)?INDEX\\s+(IF\\s+NOT\\s+EXISTS\\s+)?)"),
        QRegularExpression::CaseInsensitiveOption);
    while (q.next()) {
        QString sql = q.value(1).toString();
        if (q.value(0).toString() == u"table") {
            sql.replace(table, QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS "));
        } else {
            // Named apart from the catalogue's own, which a compaction copies by name.
            sql.replace(index, QStringLiteral("\\1temp.work_"));
        }
        statements.append(sql);
    }
    q.finish();
    for (const QString& sql : std::as_const(statements)) {
        QSqlQuery make(Db());
        if (!make.exec(sql) && !make.lastError().text().contains(QLatin1String("already exists"))) {
            setError(error, make.lastError().text());
            return false;
        }
    }
    return true;
}

// Brings a catalogue of an older version up to date. A file of version 0
// (nothing written yet) and one of a newer version are left as they are.
bool upgrade(QString* error) {
    QSqlQuery q(Db());
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
        setError(error, q.lastError().text());
        return false;
    }
    const int version = q.value(0).toInt();
    q.finish();
    if (version < 1 || version >= kSchemaVersion) {
        return true;
    }
    Transaction steps;
    bool ok = steps.active();
    for (int next = version + 1; ok && next <= kSchemaVersion; ++next) {
        const QString script = readResource(QStringLiteral("upgrade-%1.sql").arg(next));
        if (script.isEmpty()) {
            setError(error, QStringLiteral("The catalogue upgrade to version %1 is missing from "
                                           "the program.")
                                .arg(next));
            ok = false;
        } else {
            ok = RunScript(script, error);
        }
    }
    ok = ok && q.exec(QStringLiteral("PRAGMA user_version=%1").arg(kSchemaVersion));
    if (ok && !steps.commit()) {
        setError(error, Db().lastError().text());
        ok = false;
    }
    return ok;
}

} // namespace

QString ConnectionName() { return QStringLiteral("AppDatabase"); }

bool Open(const QString& path, QString* error) {
    if (!QFileInfo::exists(path)) {
        setError(error, QStringLiteral("The catalogue file does not exist: %1").arg(path));
        return false;
    }
    if (!openConnection(path, error)) {
        return false;
    }
    if (!upgrade(error) || !makeWorkTablesTemporary(error)) {
        Close();
        return false;
    }
    return true;
}

bool Create(const QString& path, QString* error) {
    if (QFileInfo::exists(path)) {
        setError(error, QStringLiteral("The catalogue file already exists: %1").arg(path));
        return false;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!openConnection(path, error)) {
        return false;
    }
    const QString schema = readResource(QStringLiteral("schema.sql"));
    const QString defaults = readResource(QStringLiteral("defaults.sql"));
    bool ok = !schema.isEmpty();
    if (!ok) {
        setError(error, QStringLiteral("The catalogue schema is missing from the program."));
    }
    if (ok) {
        QSqlDatabase db = Db();
        ok = db.transaction();
        ok = ok && RunScript(schema, error) && RunScript(defaults, error);
        if (ok) {
            QSqlQuery q(db);
            ok = q.exec(QStringLiteral("PRAGMA user_version=%1").arg(kSchemaVersion));
            ok = ok && db.commit();
        }
        if (!ok) {
            db.rollback();
        }
    }
    ok = ok && makeWorkTablesTemporary(error);
    if (!ok) {
        Close();
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
    }
    return ok;
}

void Close() {
    dropCachedStatements();
    ++generation();
    if (QSqlDatabase::contains(ConnectionName())) {
        {
            QSqlDatabase db = QSqlDatabase::database(ConnectionName(), false);
            if (db.isOpen()) {
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(ConnectionName());
    }
    openPath().clear();
}

bool IsOpen() {
    return QSqlDatabase::contains(ConnectionName()) &&
           QSqlDatabase::database(ConnectionName(), false).isOpen();
}

QSqlDatabase Db() { return QSqlDatabase::database(ConnectionName(), false); }

int SchemaVersion() {
    QSqlQuery q(Db());
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
        return -1;
    }
    return q.value(0).toInt();
}

QString Path() { return openPath(); }

bool TableExists(const QString& table) {
    QSqlQuery q(Db());
    q.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?"));
    q.addBindValue(table);
    return q.exec() && q.next();
}

int TableCount() {
    QSqlQuery q(Db());
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='table'")) ||
        !q.next()) {
        return -1;
    }
    return q.value(0).toInt();
}

bool Compact(const QString& newPath, QString* error) {
    const QString oldPath = openPath();
    if (!IsOpen() || oldPath.isEmpty()) {
        setError(error, QStringLiteral("The catalogue is not open."));
        return false;
    }
    QFile::remove(newPath);
    finishCachedStatements();
    {
        QSqlQuery q(Db());
        q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        q.prepare(QStringLiteral("VACUUM INTO ?"));
        q.addBindValue(newPath);
        if (!q.exec()) {
            setError(error, q.lastError().text());
            QFile::remove(newPath);
            return false;
        }
    }
    Close();
    // rename(2) replaces the old file in one step; the old one is never
    // removed first, so a crash leaves one complete catalogue.
    const QByteArray from = QFile::encodeName(newPath);
    const QByteArray to = QFile::encodeName(oldPath);
    const bool renamed = std::rename(from.constData(), to.constData()) == 0;
    if (renamed) {
        QFile::remove(oldPath + QStringLiteral("-wal"));
        QFile::remove(oldPath + QStringLiteral("-shm"));
    } else {
        setError(error, QStringLiteral("The compacted catalogue could not replace the old one."));
        QFile::remove(newPath);
    }
    QString reopenError;
    if (!Open(oldPath, &reopenError)) {
        setError(error, reopenError);
        return false;
    }
    return renamed;
}

QSqlQuery Query() { return QSqlQuery(Db()); }

bool Exec(QSqlQuery& query, const QString& sql, const QVariantList& values) {
    query = QSqlQuery(Db());
    if (!query.prepare(sql)) {
        ReportError(query.lastError().text());
        return false;
    }
    for (const QVariant& v : values) {
        query.addBindValue(v);
    }
    if (!query.exec()) {
        ReportError(query.lastError().text());
        return false;
    }
    return true;
}

int Generation() { return generation(); }

QSqlQuery* ExecCached(const QString& sql, const QVariantList& values) {
    StatementCache& cache = statementCache();
    const QSqlDatabase db = Db();
    const QString connection = db.connectionName();
    if (cache.generation != generation() || cache.connection != connection) {
        cache.queries.clear();
        cache.generation = generation();
        cache.connection = connection;
    }
    std::shared_ptr<QSqlQuery>& kept = cache.queries[sql];
    // A kept statement keeps the values of its last run: one given a different
    // number of values is prepared afresh, so that a mismatch is reported as
    // Exec reports it rather than filled in from the last run.
    if (kept && kept->boundValues().size() != values.size()) {
        kept.reset();
    }
    if (!kept) {
        auto fresh = std::make_shared<QSqlQuery>(db);
        fresh->setForwardOnly(true);
        if (!fresh->prepare(sql)) {
            ReportError(fresh->lastError().text());
            cache.queries.remove(sql);
            return nullptr;
        }
        kept = std::move(fresh);
    }
    QSqlQuery& query = *kept;
    // An earlier run of the statement left unread gives up its rows.
    query.finish();
    for (qsizetype i = 0; i < values.size(); ++i) {
        query.bindValue(int(i), values.at(i));
    }
    if (!query.exec()) {
        ReportError(query.lastError().text());
        return nullptr;
    }
    return &query;
}

namespace {

// BEGIN and COMMIT of the transactions a run opens for every file, kept
// prepared like ExecCached's statements: preparing them anew cost more than
// the empty BEGIN itself. Failures are left to the caller, as with
// QSqlDatabase::transaction() and commit().
bool runKept(const QString& sql) {
    StatementCache& cache = statementCache();
    const QSqlDatabase db = Db();
    if (cache.generation != generation() || cache.connection != db.connectionName()) {
        cache.queries.clear();
        cache.generation = generation();
        cache.connection = db.connectionName();
    }
    std::shared_ptr<QSqlQuery>& kept = cache.queries[sql];
    if (!kept) {
        if (!db.isOpen()) {
            cache.queries.remove(sql);
            return false;
        }
        auto fresh = std::make_shared<QSqlQuery>(db);
        if (!fresh->prepare(sql)) {
            cache.queries.remove(sql);
            return false;
        }
        kept = std::move(fresh);
    }
    kept->finish();
    const bool ran = kept->exec();
    kept->finish();
    return ran;
}

} // namespace

namespace {

// The SQLite connection under the catalogue's, or null when the driver offers none.
sqlite3* nativeHandle() {
    NativeStatements& kept = nativeStatements();
    if (kept.generation != generation()) {
        dropNativeStatements();
        kept.generation = generation();
        const QSqlDatabase db = Db();
        const QVariant handle = db.isOpen() && db.driver() ? db.driver()->handle() : QVariant();
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0) {
            kept.handle = *static_cast<sqlite3* const*>(handle.constData());
        }
    }
    return kept.handle;
}

// Whether a value is bound here as QtSql binds it: NULL for no value or a null
// text, whole numbers and doubles as numbers, texts as text, and the smaller
// integer types by their text. Any other kind goes through QtSql.
bool bindsNatively(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

int bindText(sqlite3_stmt* statement, int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()),
                             SQLITE_TRANSIENT);
}

int bindNative(sqlite3_stmt* statement, int index, const QVariant& value) {
    // A null number is NULL, as QtSql binds it.
    if (value.isNull()) {
        return sqlite3_bind_null(statement, index);
    }
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return sqlite3_bind_null(statement, index);
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return sqlite3_bind_int64(statement, index, value.toLongLong());
    case QMetaType::Double:
        return sqlite3_bind_double(statement, index, value.toDouble());
    case QMetaType::QString: {
        const QString& text = *static_cast<const QString*>(value.constData());
        return text.isNull() ? sqlite3_bind_null(statement, index)
                             : bindText(statement, index, text);
    }
    default:
        return bindText(statement, index, value.toString());
    }
}

// The kept statement of `sql` with `values` bound, ready to step: null, with the reason, when
// it cannot be prepared or its values bound.
sqlite3_stmt* boundStatement(sqlite3* handle, const QString& sql, const QVariantList& values,
                             QString* reason) {
    NativeStatements& kept = nativeStatements();
    sqlite3_stmt*& statement = kept.statements[sql];
    if (!statement) {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &statement, nullptr) !=
                SQLITE_OK ||
            !statement) {
            *reason = QString::fromUtf8(sqlite3_errmsg(handle));
            sqlite3_finalize(statement);
            kept.statements.remove(sql);
            return nullptr;
        }
    }
    // A statement given another number of values is refused, as Exec refuses it.
    if (sqlite3_bind_parameter_count(statement) != values.size()) {
        *reason = QStringLiteral("Parameter count mismatch");
        return nullptr;
    }
    sqlite3_reset(statement);
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (bindNative(statement, int(i + 1), values.at(i)) != SQLITE_OK) {
            *reason = QString::fromUtf8(sqlite3_errmsg(handle));
            sqlite3_clear_bindings(statement);
            return nullptr;
        }
    }
    return statement;
}

// Runs a kept statement once on the SQLite connection itself.
bool stepNative(sqlite3* handle, const QString& sql, const QVariantList& values,
                QString* reason) {
    sqlite3_stmt* statement = boundStatement(handle, sql, values, reason);
    if (!statement) {
        return false;
    }
    const int result = sqlite3_step(statement);
    const bool done = result == SQLITE_DONE || result == SQLITE_ROW;
    if (!done) {
        *reason = QString::fromUtf8(sqlite3_errmsg(handle));
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return done;
}

} // namespace

bool ExecWrite(const QString& sql, const QVariantList& values) {
    sqlite3* handle = nativeHandle();
    if (!handle || !std::all_of(values.cbegin(), values.cend(), bindsNatively)) {
        return ExecCached(sql, values) != nullptr;
    }
    QString reason;
    if (!stepNative(handle, sql, values, &reason)) {
        ReportError(reason);
        return false;
    }
    return true;
}

bool ExecWrite(const QString& sql, const QVariantList& values, QString* error) {
    sqlite3* handle = nativeHandle();
    if (!handle || !std::all_of(values.cbegin(), values.cend(), bindsNatively)) {
        QSqlQuery query(Db());
        bool done = query.prepare(sql);
        for (qsizetype i = 0; done && i < values.size(); ++i) {
            query.bindValue(int(i), values.at(i));
        }
        done = done && query.exec();
        if (!done) {
            setError(error, query.lastError().text());
        }
        return done;
    }
    QString reason;
    if (!stepNative(handle, sql, values, &reason)) {
        setError(error, reason);
        return false;
    }
    return true;
}

bool SelectTexts(const QString& sql, const QVariantList& values, QStringList* texts) {
    sqlite3* handle = nativeHandle();
    if (!handle || !std::all_of(values.cbegin(), values.cend(), bindsNatively)) {
        QSqlQuery* query = ExecCached(sql, values);
        if (!query) {
            return false;
        }
        while (query->next()) {
            texts->append(query->value(0).toString());
        }
        query->finish();
        return true;
    }
    QString reason;
    sqlite3_stmt* statement = boundStatement(handle, sql, values, &reason);
    if (!statement) {
        ReportError(reason);
        return false;
    }
    int result = SQLITE_ROW;
    while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        texts->append(text ? QString::fromUtf8(text, sqlite3_column_bytes(statement, 0))
                           : QString());
    }
    const bool done = result == SQLITE_DONE;
    if (!done) {
        ReportError(QString::fromUtf8(sqlite3_errmsg(handle)));
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return done;
}

namespace {

// BEGIN and COMMIT on the SQLite connection itself when there is one: a run opens a
// transaction for every page, and QtSql's run of even an empty statement cost more than it.
bool runTransactionStatement(const QString& sql) {
    sqlite3* handle = nativeHandle();
    if (!handle) {
        return runKept(sql);
    }
    QString reason;
    return stepNative(handle, sql, {}, &reason);
}

} // namespace

Transaction::Transaction() {
    active_ = runTransactionStatement(QStringLiteral("BEGIN"));
    if (active_) {
        ++openTransactions;
        HoldErrorReports();
    }
}

Transaction::~Transaction() {
    if (active_) {
        rollback();
    }
}

bool Transaction::commit() {
    if (!active_) {
        return false;
    }
    active_ = false;
    const bool committed = runTransactionStatement(QStringLiteral("COMMIT"));
    if (!committed) {
        Db().rollback();
    }
    --openTransactions;
    ReleaseErrorReports();
    return committed;
}

void Transaction::rollback() {
    if (active_) {
        Db().rollback();
        active_ = false;
        --openTransactions;
        ReleaseErrorReports();
    }
}

bool InTransaction() {
    return openTransactions > 0;
}

bool RunScript(const QString& script, QString* error) {
    // Drop comment lines first, then split on ";" at a line end.
    QStringList lines;
    for (const QString& line : script.split(QLatin1Char('\n'))) {
        if (!line.trimmed().startsWith(QLatin1String("--"))) {
            lines << line;
        }
    }
    const QString text = lines.join(QLatin1Char('\n'));
    const QStringList statements = text.split(QRegularExpression(QStringLiteral(";\\s*\\n|;\\s*$")));
    QSqlQuery q(Db());
    for (const QString& s : statements) {
        const QString stmt = s.trimmed();
        if (stmt.isEmpty()) {
            continue;
        }
        if (!q.exec(stmt)) {
            setError(error, q.lastError().text() + QStringLiteral(" in: ") + stmt.left(200));
            return false;
        }
    }
    return true;
}

} // namespace Catalogue
