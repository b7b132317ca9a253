#pragma once
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

// The catalogue database: one SQLite file opened once on a named connection.
namespace Catalogue {

// Kept in PRAGMA user_version. An older catalogue is brought up to date when
// it is opened, by the shipped upgrade-<version>.sql steps, in one transaction.
// Version 2: one RetrievedWebFiles row per local path and website. Version 3:
// one GroupHeaders row per article number of a group on a server. Version 4:
// RetrievedWebFiles without the indexes no lookup used. Version 5: a web
// file's type taken after the last dot of its file name. Version 6: a news
// server's port from 1 to 65535 and NewsServers.UseTLS. Version 7: the
// pictures of search result pages kept by address. Version 8: the font types
// a stylesheet loads.
inline constexpr int kSchemaVersion = 8;
QString ConnectionName(); // "AppDatabase"

// Opens an existing catalogue file and upgrades an older one. Fails (with a
// reason) when the file is missing, is not a catalogue, cannot be opened for
// reading and writing, or cannot be upgraded.
bool Open(const QString& path, QString* error = nullptr);
// Makes a new catalogue file from the shipped schema and default rows, in one
// transaction. Fails when the file already exists.
bool Create(const QString& path, QString* error = nullptr);
void Close();
bool IsOpen();
QSqlDatabase Db();
QString Path();

bool TableExists(const QString& table);
// The number of tables of the open catalogue (0 for a new, empty file); -1
// when it cannot be read.
int TableCount();
// PRAGMA user_version of the open catalogue; -1 when it cannot be read.
int SchemaVersion();

// Writes a compacted copy of the open catalogue into newPath and puts it in
// place of the old file with an atomic rename, then reopens it. The old file
// is never deleted first: when any step fails the old catalogue stays usable
// (reopened when it had been closed).
bool Compact(const QString& newPath, QString* error = nullptr);

// Prepares a statement on the catalogue; binds values positionally; runs it.
// A failure is reported through ReportError and returns false.
bool Exec(QSqlQuery& query, const QString& sql, const QVariantList& values = {});
QSqlQuery Query();

// Counts every opening and closing of the catalogue connection, so that what
// was kept for one connection can tell that it no longer belongs.
int Generation();

// Exec for the statements a run makes once per file or link: the statement is
// prepared once per connection and kept, and each call only binds and runs
// it. The query returned is forward-only and belongs to the catalogue: read it
// at once, then finish() it so that it holds no read lock; do not run the same
// statement again while reading it. Null when preparing or running failed
// (reported through ReportError).
QSqlQuery* ExecCached(const QString& sql, const QVariantList& values = {});

// Runs a statement that yields no rows (INSERT, UPDATE, DELETE) once per file
// or link of a run: prepared once and kept, like ExecCached's, and run on the
// SQLite connection under the catalogue, with its values bound as they are
// (null, a null text, whole numbers, doubles, texts); a statement given any
// other value goes through ExecCached. False when preparing or running failed
// (reported through ReportError).
bool ExecWrite(const QString& sql, const QVariantList& values = {});
// ExecWrite for a statement of many rows whose failure its caller tells in its own words: the
// reason is given back in `error`, not reported.
bool ExecWrite(const QString& sql, const QVariantList& values, QString* error);

// ExecWrite's way for a lookup a run makes once per page: the statement's rows, the first
// column of each as text (a NULL as a null text), appended to *texts. The statement is reset
// before this returns, so it holds no read lock. False when preparing or running failed
// (reported through ReportError).
bool SelectTexts(const QString& sql, const QVariantList& values, QStringList* texts);

// A write that belongs together: rolls back unless commit() succeeded.
class Transaction {
public:
    Transaction();
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool active() const { return active_; }
    bool commit();
    void rollback();

private:
    bool active_ = false;
};

// Whether a Transaction is open on the catalogue. Events must not run then:
// the connection is shared by every window, and an event (a window closed, a
// timer writing rows) could write into the transaction, commit it or roll it
// back, or find the catalogue locked.
bool InTransaction();

// Runs every statement of a script (statements end with ";" at a line end).
bool RunScript(const QString& script, QString* error = nullptr);

} // namespace Catalogue
