#include "RunStatisticsList.h"

#include <QColor>

#include <memory>

#include "ListFormat.h"
#include "ListPainter.h"
#include "MList.h"
#include "WebPrepFiles.h"

namespace {

constexpr int kIconPixels = 32;

struct Cell {
    qint64 files = 0;
    qint64 bytes = 0;
};

QList<Cell> cellsOf(const WebFile& file, RunStatisticsKind kind) {
    if (kind == RunStatisticsKind::News) {
        return {{file.FilesWritten, file.BytesWritten}};
    }
    return {{file.FilesRetrieved, file.BytesReceived},
            {file.FilesDiscarded, file.BytesDiscarded},
            {file.FilesWritten, file.BytesWritten}};
}

QString rowText(const QString& type, const QList<Cell>& cells, const QString& delimiter) {
    QString row = delimiter + type;
    for (const Cell& cell : cells) {
        row += delimiter + RunStatistics::FormatCount(cell.files) + QLatin1Char('\r') +
               RunStatistics::FormatCount(cell.bytes);
    }
    return row;
}

} // namespace

namespace RunStatistics {

QString ListDelimiter() {
    return QString(QChar(27));
}

QString FormatCount(qint64 value) {
    return FormatListNumber(value);
}

bool HasRow(const WebFile& file, RunStatisticsKind kind) {
    return kind == RunStatisticsKind::News ? file.FilesWritten >= 1 : file.FilesRetrieved >= 1;
}

QStringList RowTexts(const WebFiles& filesObject, RunStatisticsKind kind,
                     const QString& delimiter) {
    QStringList rows;
    QList<Cell> totals = cellsOf(WebFile{}, kind);
    for (const WebFile& file : filesObject) {
        if (!HasRow(file, kind)) {
            continue;
        }
        const QList<Cell> cells = cellsOf(file, kind);
        for (qsizetype i = 0; i < cells.size(); ++i) {
            totals[i].files += cells[i].files;
            totals[i].bytes += cells[i].bytes;
        }
        rows.append(rowText(file.FileType, cells, delimiter));
    }
    rows.append(rowText(QStringLiteral("Total:"), totals, delimiter));
    return rows;
}

QStringList ColumnHeadings(RunStatisticsKind kind) {
    if (kind == RunStatisticsKind::News) {
        return {QStringLiteral("File Type"), QStringLiteral("Files Written\rBytes Written")};
    }
    return {QStringLiteral("File Type"), QStringLiteral("Files Retrieved\rBytes Retrieved"),
            QStringLiteral("Files Discarded\rBytes Discarded"),
            QStringLiteral("Files Written\rBytes Written")};
}

QString Caption(RunStatisticsKind kind, const QString& projectTitle) {
    if (kind == RunStatisticsKind::News) {
        return QStringLiteral("\rProject ") + projectTitle +
               QStringLiteral(" Attachment Summary\r");
    }
    return QStringLiteral("\r") + projectTitle + QStringLiteral(" Summary\r");
}

QPixmap FileTypeIcon(const QString& fileType) {
    const QIcon icon = WebPrepModule::AssociatedIcon(QStringLiteral("file.") + fileType);
    if (icon.isNull()) {
        return {};
    }
    return icon.pixmap(kIconPixels, kIconPixels);
}

QColor OddRowColor() {
    return QColor(0, 255, 255);
}

} // namespace RunStatistics

RunStatisticsList::RunStatisticsList(MList* list, RunStatisticsKind kind)
    : list_(list), kind_(kind) {
    if (list_) {
        list_->setColumnCount(kind_ == RunStatisticsKind::News ? 3 : 5);
    }
}

void RunStatisticsList::ShowIcons(const QStringList& fileTypes) {
    shownRows_.clear();
    icons_.clear();
    for (qsizetype i = 0; i < fileTypes.size() && i < kMaxIcons; ++i) {
        icons_.append(RunStatistics::FileTypeIcon(fileTypes.at(i)));
    }
}

QPixmap RunStatisticsList::picture_filetype(int index) const {
    return (index >= 1 && index <= icons_.size()) ? icons_.at(index - 1) : QPixmap();
}

void RunStatisticsList::SetCaptionAndHeadings(const QString& projectTitle) {
    if (!list_) {
        return;
    }
    list_->setCaption(RunStatistics::Caption(kind_, projectTitle));
    const QStringList headings = RunStatistics::ColumnHeadings(kind_);
    for (qsizetype i = 0; i < headings.size(); ++i) {
        list_->Columns(int(i) + 1).setHeading(headings.at(i));
    }
}

bool RunStatisticsList::Shows(const WebFiles& filesObject) const {
    if (!list_ || shownRows_.isEmpty() || list_->ListCount() != shownRows_.size()) {
        return false;
    }
    const QString delimiter =
        list_->Delimiter().isEmpty() ? RunStatistics::ListDelimiter() : list_->Delimiter();
    return RunStatistics::RowTexts(filesObject, kind_, delimiter) == shownRows_;
}

void RunStatisticsList::ShowFilesObject(const WebFiles& filesObject, const QStringList& fileTypes) {
    if (!list_) {
        return;
    }
    const QString delimiter =
        list_->Delimiter().isEmpty() ? RunStatistics::ListDelimiter() : list_->Delimiter();
    // Asked for with every file: the list is rebuilt only when a row's figures changed. The
    // rows tell which types have one, and so also which icons the painter draws.
    QStringList rows = RunStatistics::RowTexts(filesObject, kind_, delimiter);
    if (!shownRows_.isEmpty() && rows == shownRows_ && list_->ListCount() == rows.size()) {
        return;
    }
    // The painter draws picture n into row n, so it gets the icons of the
    // types that have a row, in row order; a type beyond the kept icons adds
    // none (it comes after every type that has one).
    auto painter = std::make_shared<CDraw>();
    for (qsizetype i = 0; i < fileTypes.size(); ++i) {
        const WebFile* file = filesObject.Item(fileTypes.at(i));
        if (file && RunStatistics::HasRow(*file, kind_) && i < icons_.size()) {
            painter->m_PicturesCollection.append(icons_.at(i));
        }
    }
    list_->Columns(0).setPaintObject(painter);
    list_->Clear();
    for (const QString& row : std::as_const(rows)) {
        list_->AddItem(row);
    }
    for (int row = 1; row <= list_->ListCount(); ++row) {
        if (row % 2 == 1) {
            list_->setRowBackColor(row - 1, RunStatistics::OddRowColor());
            list_->setRowSecondColor(row - 1, RunStatistics::OddRowColor());
        }
    }
    shownRows_ = std::move(rows);
}
