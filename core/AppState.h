#pragma once
#include <QString>
#include <QVector>

#include "ErrorReport.h" // ErrOn, ReportError
#include "RasTexts.h"    // RasStatusText, RasErrorText

// Application-wide state, set up by InitApplication and kept for the whole run.

// Connection mode: true when the program connects through dial-up.
extern bool UseDialUp;
// The dial-up phonebook entry to dial.
extern QString ConnectionName;
// Lets the main window really close instead of hiding.
extern bool QuitFlag;

// One row of the in-memory file-type table. Row 0 stands for the built-in
// category "Other" (id 0); rows 1..N come from the catalogue by category name.
struct FileTypeRow {
    int CatID = 0;
    QString Category;
    QString FileType;
};

struct FileTypeTableData {
    bool loaded = false;
    QVector<FileTypeRow> rows; // rows[0] is "Other"
    int count() const { return loaded ? int(rows.size()) - 1 : 0; }
};
extern FileTypeTableData FileTypeTable;

// The catalogue file and its compaction copy in the program's folder.
QString CatalogueFilePath();
QString CompactedCatalogueFilePath();

// Returns true when initialisation FAILED, false when it succeeded.
bool InitApplication();
void LoadFileTypes();
// The row of FileTypeTable whose extension equals ext (any case), or 0.
int FindFileTypeRow(const QString& extension);
QString GetCategoryName(int categoryId);

// The three result tables the recorder writes; start-up fails without them.
bool ResultTablesReady();
