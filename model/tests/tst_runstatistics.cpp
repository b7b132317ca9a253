/*
 * Checks the statistics shown for a run, first as plain row texts built from per-type file
 * counters, then as rows, colours and icons in a real list widget. Counters are set by hand on a
 * WebFiles object, which is then turned into text or handed to the list. Icons must be loaded
 * before the files are shown, because the painter of the first column picks them up from there.
 */
#include <QApplication>
#include <QLocale>
#include <QTest>

#include "ListPainter.h"
#include "MList.h"
#include "RunStatisticsList.h"

namespace {

// Field separator of a list row. It also stands in front of the first field, which row()
// reproduces.
const QChar ESC(27);

// Builds the expected text of one row: row({"a", "b"}) is ESC, a, ESC, b. Within a field, \r
// separates the count from the bytes below it.
QString row(const QStringList& fields) {
    return ESC + fields.join(ESC);
}

// Grouping as the system writes it.
QString grouped(qint64 value) {
    QLocale locale = QLocale::system();
    // Clears options such as OmitGroupSeparator, so that the expected text does contain
    // separators.
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    return locale.toString(qlonglong(value));
}

} // namespace

class tst_RunStatistics : public QObject {
    Q_OBJECT
private slots:
    void rowsBeforeAnyFile();
    void rowsShowOnlyTypesWithFiles();
    void newsRowsCountWrittenFiles();
    void numbersAreGroupedAndZeroIsEmpty();
    void listIsColouredAndPaintedByRow();
    void typesBeyondTheIconsShowNone();
};

// Without files only the total remains. Zeros are written as empty text, so each of its cells is
// reduced to the bare line break.
void tst_RunStatistics::rowsBeforeAnyFile() {
    const WebFiles files = WebFiles::ForFileTypes({"htm", "gif"});
    QCOMPARE(RunStatistics::RowTexts(files, RunStatisticsKind::Web),
             QStringList{row({"Total:", "\r", "\r", "\r"})});
}

void tst_RunStatistics::rowsShowOnlyTypesWithFiles() {
    WebFiles files = WebFiles::ForFileTypes({"htm", "gif", "pdf"});
    // Items are looked up by the upper-case type, while the row shows the type as it was passed
    // in.
    WebFile* htm = files.Item("HTM");
    htm->FilesRetrieved = 2;
    htm->BytesReceived = 300;
    htm->FilesWritten = 2;
    htm->BytesWritten = 300;
    htm->FilesDiscarded = 1;
    htm->BytesDiscarded = 50;
    // Discarded pages alone give a type no row, and are not in the totals.
    WebFile* gif = files.Item("GIF");
    gif->FilesDiscarded = 4;
    gif->BytesDiscarded = 999;
    // A file of zero bytes shows its count and an empty bytes line.
    WebFile* pdf = files.Item("PDF");
    pdf->FilesRetrieved = 1;
    pdf->FilesWritten = 1;
    // This item exists without being requested, and collects files of unlisted types.
    WebFile* other = files.Item("OTHER");
    other->FilesRetrieved = 1;
    other->BytesReceived = 20;
    other->FilesWritten = 1;
    other->BytesWritten = 20;

    // The totals add up only the rows shown: 2 + 1 + 1 = 4 files and 300 + 0 + 20 = 320 bytes. The
    // discarded cell reads 1 and 50, without the 4 and 999 of gif.
    QCOMPARE(RunStatistics::RowTexts(files, RunStatisticsKind::Web),
             (QStringList{row({"htm", "2\r300", "1\r50", "2\r300"}),
                          row({"pdf", "1\r", "\r", "1\r"}), row({"Other", "1\r20", "\r", "1\r20"}),
                          row({"Total:", "4\r320", "1\r50", "4\r320"})}));
}

// News rows have a single number column and depend on written files only, so the five retrieved
// files under "OTHER" produce no row.
void tst_RunStatistics::newsRowsCountWrittenFiles() {
    WebFiles files = WebFiles::ForFileTypes({"jpg"});
    files.Item("JPG")->FilesWritten = 3;
    files.Item("JPG")->BytesWritten = 30;
    files.Item("OTHER")->FilesRetrieved = 5; // not a news row
    QCOMPARE(RunStatistics::RowTexts(files, RunStatisticsKind::News),
             (QStringList{row({"jpg", "3\r30"}), row({"Total:", "3\r30"})}));
    // An attachment of no listed type counts under "Other", and in the total.
    files.Item("OTHER")->FilesWritten = 1;
    // The total becomes 3 + 1 = 4 files and 30 + 1000 = 1030 bytes, both numbers grouped as the
    // system does it.
    files.Item("OTHER")->BytesWritten = 1000;
    QCOMPARE(RunStatistics::RowTexts(files, RunStatisticsKind::News),
             (QStringList{row({"jpg", "3\r30"}), row({"Other", "1\r" + grouped(1000)}),
                          row({"Total:", "4\r" + grouped(1030)})}));
    QCOMPARE(RunStatistics::ColumnHeadings(RunStatisticsKind::News),
             QStringList({"File Type", "Files Written\rBytes Written"}));
    QCOMPARE(RunStatistics::Caption(RunStatisticsKind::News, "P"),
             QString("\rProject P Attachment Summary\r"));
    QCOMPARE(RunStatistics::Caption(RunStatisticsKind::Web, "P"), QString("\rP Summary\r"));
}

void tst_RunStatistics::numbersAreGroupedAndZeroIsEmpty() {
    QCOMPARE(RunStatistics::FormatCount(0), QString());
    QCOMPARE(RunStatistics::FormatCount(999), QString("999"));
    QCOMPARE(RunStatistics::FormatCount(1234567), grouped(1234567));
    const QString separator = QLocale::system().groupSeparator();
    // Some locales have no group separator. Where there is one, 1234567 must contain it twice.
    if (!separator.isEmpty()) {
        QCOMPARE(RunStatistics::FormatCount(1234567).count(separator), 2);
    }
}

void tst_RunStatistics::listIsColouredAndPaintedByRow() {
    MList list;
    // Has to match the separator used in the row texts, or the list would not split them into
    // columns.
    list.setDelimiter(RunStatistics::ListDelimiter());
    RunStatisticsList statistics(&list, RunStatisticsKind::Web);
    const QStringList types{"htm", "gif", "pdf", "zip"};
    // Comes before ShowFilesObject(), which takes the icons for its painter from the ones loaded
    // here.
    statistics.ShowIcons(types);
    WebFiles files = WebFiles::ForFileTypes(types);
    files.Item("HTM")->FilesRetrieved = 1;
    files.Item("PDF")->FilesRetrieved = 1;
    files.Item("ZIP")->FilesRetrieved = 1;
    statistics.ShowFilesObject(files, types);

    QCOMPARE(list.ListCount(), 4); // three types and the total
    // Shading alternates from the first row, so rows 0 and 2 are coloured, and 1 and 3 are not.
    QCOMPARE(list.RowBackColor(0), RunStatistics::OddRowColor());
    QCOMPARE(list.RowSecondColor(0), RunStatistics::OddRowColor());
    QVERIFY(list.RowBackColor(1) != RunStatistics::OddRowColor());
    QCOMPARE(list.RowBackColor(2), RunStatistics::OddRowColor());
    QVERIFY(list.RowBackColor(3) != RunStatistics::OddRowColor());

    // The painter holds the icons of the types that have a row, in row order.
    auto painter = std::dynamic_pointer_cast<CDraw>(list.Columns(0).PaintObject());
    QVERIFY(painter);
    QCOMPARE(painter->m_PicturesCollection.size(), 3);
    // Gif has no files and is skipped, so index 1 of the painter, counted from 0, is pdf, the
    // third type counted from 1. Equal cache keys mean that both are the same picture.
    QCOMPARE(painter->m_PicturesCollection.at(1).cacheKey(),
             statistics.picture_filetype(3).cacheKey());

    // A refill starts from nothing, with a new painter.
    statistics.ShowFilesObject(WebFiles::ForFileTypes(types), types);
    QCOMPARE(list.ListCount(), 1);
    // The old painter is still held by the local pointer, so a new one cannot reuse its address
    // and the comparison is reliable.
    QVERIFY(list.Columns(0).PaintObject() != painter);
    QCOMPARE(list.RowBackColor(0), RunStatistics::OddRowColor());
}

// Icons stop at 50 types. Type 51 still gets a row, but no picture.
void tst_RunStatistics::typesBeyondTheIconsShowNone() {
    MList list;
    RunStatisticsList statistics(&list, RunStatisticsKind::Web);
    QStringList types;
    for (int i = 1; i <= 51; ++i) {
        types << QString("t%1").arg(i);
    }
    statistics.ShowIcons(types);
    QVERIFY(statistics.picture_filetype(51).isNull());
    WebFiles files = WebFiles::ForFileTypes(types);
    files.Item("T50")->FilesRetrieved = 1;
    files.Item("T51")->FilesRetrieved = 1;
    statistics.ShowFilesObject(files, types);
    // The rows are t50, t51 and the total; only t50 adds a picture to the painter.
    QCOMPARE(list.ListCount(), 3);
    auto painter = std::dynamic_pointer_cast<CDraw>(list.Columns(0).PaintObject());
    QVERIFY(painter);
    QCOMPARE(painter->m_PicturesCollection.size(), 1);
}

// Unlike the loader tests, these need a full QApplication, because they create a list widget and
// pictures.
QTEST_MAIN(tst_RunStatistics)
#include "tst_runstatistics.moc"
