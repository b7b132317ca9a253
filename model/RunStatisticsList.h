#pragma once
#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include "WebFiles.h"

class MList;

// The live summary of a retrieval run in a multi-column list: one row per
// file type that produced files so far, with the type's icon in the first
// column, then a row of totals. The web and the news retrieval windows show
// the same list but for the columns and the rule that gives a type its row.
enum class RunStatisticsKind {
    Web,  // five columns: icon, type, retrieved, discarded, written
    News, // three columns: icon, type, written
};

namespace RunStatistics {

// The column delimiter of the list's row texts: the one character 27.
QString ListDelimiter();

// "###,###,###,###": digits grouped by threes with the locale's separator;
// a zero is the empty text.
QString FormatCount(qint64 value);

// Whether a type has a row: web runs by FilesRetrieved, news runs by
// FilesWritten.
bool HasRow(const WebFile& file, RunStatisticsKind kind);

// The row texts the list is filled with, in order: the types that have a
// row, in the order of filesObject, then the total row ("Total:") whose cells
// add up the rows shown.
QStringList RowTexts(const WebFiles& filesObject, RunStatisticsKind kind,
                     const QString& delimiter = ListDelimiter());

// Headings of columns 1 and up (column 0 has none); "\r" breaks a heading.
QStringList ColumnHeadings(RunStatisticsKind kind);

// The list's caption for a project title.
QString Caption(RunStatisticsKind kind, const QString& projectTitle);

// The icon the platform shows for files of a type (an extension without its
// dot), told by the name alone: no file is made.
QPixmap FileTypeIcon(const QString& fileType);

// The colour of the 1st, 3rd, 5th ... row.
QColor OddRowColor();

} // namespace RunStatistics

class RunStatisticsList {
public:
    // Icons are kept for this many file types; later types show none.
    static constexpr int kMaxIcons = 50;

    RunStatisticsList(MList* list, RunStatisticsKind kind);

    // Draws the icons of the project's file types, once.
    void ShowIcons(const QStringList& fileTypes);
    // Rebuilds the list from the run's statistics: a new icon painter, every
    // row removed and added again, odd rows coloured. Nothing is done while
    // the rows it would show are the ones shown.
    void ShowFilesObject(const WebFiles& filesObject, const QStringList& fileTypes);
    // Whether ShowFilesObject would leave the list as it is: its rows are those shown.
    bool Shows(const WebFiles& filesObject) const;

    // Sets the list's caption and the headings of its columns.
    void SetCaptionAndHeadings(const QString& projectTitle);

    // The icon of the project's i-th file type (from 1); a null pixmap when
    // there is none.
    QPixmap picture_filetype(int index) const;
    MList* List_files() const { return list_; }

private:
    MList* list_;
    RunStatisticsKind kind_;
    QList<QPixmap> icons_;
    // The row texts last shown (empty: none yet, or the icons changed since).
    QStringList shownRows_;
};
