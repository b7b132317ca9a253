/*
 * Brings the program to a running state and holds the state that it shares. InitApplication opens
 * or creates the catalogue, probes the result tables, then loads the lookup texts, folders and
 * connection settings; true from it means failure. The lookups below read FileTypeTable, which
 * LoadFileTypes fills from the catalogue, so they find nothing useful until that has succeeded
 * once.
 */
#include "AppState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include "AppFolder.h"
#include "Catalogue.h"
#include "Settings.h"
#include "WebPrepFiles.h"

bool UseDialUp = false;
QString ConnectionName;
bool QuitFlag = false;
FileTypeTableData FileTypeTable;

namespace {
bool resultTablesOpen = false;

// Stands in for opening a long-lived recordset over a whole table: the
// table must exist and be readable.
bool openResultTable(const char* table) {
    // LIMIT 0 makes the database resolve the table without fetching a row. The name is pasted into
    // the text because SQL placeholders cannot stand for table names.
    QSqlQuery q(Catalogue::Db());
    return q.exec(QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(QLatin1String(table)));
}
} // namespace

QString CatalogueFilePath() { return AppFolder() + QStringLiteral("/Wendrin.db"); }

QString CompactedCatalogueFilePath() { return AppFolder() + QStringLiteral("/wendrin_new.db"); }

bool ResultTablesReady() { return resultTablesOpen && Catalogue::IsOpen(); }

bool InitApplication() {
    // Cleared first, so that every early return below leaves ResultTablesReady() false.
    resultTablesOpen = false;
    const QString path = CatalogueFilePath();
    QString error;
    bool opened = QFileInfo::exists(path) ? Catalogue::Open(path, &error)
                                          : Catalogue::Create(path, &error);
    // A first start cut off before the schema was written leaves a file with no
    // tables at all (0 bytes, say): nothing is lost by making it afresh. A file
    // with some tables is somebody's catalogue and is never replaced.
    if (opened && Catalogue::TableCount() == 0) {
        // The catalogue is closed before its files are deleted. The -wal and -shm files go too,
        // because SQLite would otherwise pair these leftovers with the new database.
        Catalogue::Close();
        for (const QString& part : {path, path + QStringLiteral("-wal"),
                                    path + QStringLiteral("-shm")}) {
            QFile::remove(part);
        }
        opened = Catalogue::Create(path, &error);
    }
    if (!opened) {
        return true;
    }
    for (const char* table : {"RetrievedWebFiles", "TempFileCompare", "RetrievedArticles"}) {
        if (!openResultTable(table)) {
            return true;
        }
    }
    resultTablesOpen = true;
    // From here on nothing makes start-up fail: a file-type query that goes wrong is reported and
    // the program carries on.
    LoadFileTypes();
    RemoteAccessServiceStatus::LoadRasStatusTexts();
    RemoteAccessServiceError::LoadRasErrorTexts();
    const QString folder = AppFolder();
    WebPrepModule::EnsureFolder(folder + QStringLiteral("/Usenet"));
    WebPrepModule::EnsureFolder(folder + QStringLiteral("/Usenet/Attachments"));
    WebPrepModule::EnsureFolder(folder + QStringLiteral("/SearchResults"));
    // Any value other than exactly "NETWORK" selects dial-up.
    UseDialUp = Settings::GetSetting(QStringLiteral("Connection"), QStringLiteral("Type")) !=
                QLatin1String("NETWORK");
    ConnectionName = Settings::GetSetting(QStringLiteral("Connection"), QStringLiteral("DialUp"));
    return false;
}

void LoadFileTypes() {
    QSqlQuery q(Catalogue::Db());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral(
            "SELECT FileTypeCategories.CatID, FileTypeCategories.Category, FileType.FileType "
            "FROM FileTypeCategories INNER JOIN FileType "
            "ON FileTypeCategories.CatID = FileType.CatID "
            "ORDER BY FileTypeCategories.Category"))) {
        ReportError(q.lastError().text());
        return;
    }
    QVector<FileTypeRow> rows;
    // Takes index 0, so that catalogue rows start at 1 and FindFileTypeRow can use 0 for "not
    // found".
    rows.append({0, QStringLiteral("Other"), QString()});
    while (q.next()) {
        rows.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString()});
    }
    if (rows.size() == 1) {
        return; // no records: the table keeps what it held before
    }
    FileTypeTable.rows = std::move(rows);
    FileTypeTable.loaded = true;
}

int FindFileTypeRow(const QString& extension) {
    // count() leaves out row 0 and is 0 before loading, so the index stays in range: with three
    // rows it runs over 1 and 2.
    for (int i = 1; i <= FileTypeTable.count(); ++i) {
        if (FileTypeTable.rows.at(i).FileType.compare(extension, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return 0;
}

QString GetCategoryName(int categoryId) {
    if (!FileTypeTable.loaded) {
        return {};
    }
    // A category has one row for each of its file types, and the first match is enough. A category
    // without file types is dropped by the inner join and gives an empty name.
    for (const FileTypeRow& row : FileTypeTable.rows) {
        if (row.CatID == categoryId) {
            return row.Category;
        }
    }
    return {};
}
