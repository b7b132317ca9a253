// The projects window's file list once a column header was clicked: what one
// recorded file costs to join a list of 3,000 and of 5,000 rows, against a sort
// of the whole list after every file (as the list did before). Median of the
// files added, in milliseconds per file, the drawing of the list left out.
#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "AppState.h"
#include "TempProfile.h"
#include "frmProjects.h"

namespace {

constexpr int kAdded = 60;

QString Title(QRandomGenerator& random) {
    QString text;
    for (int i = 0; i < 12; ++i) {
        text += QChar(u'a' + int(random.bounded(26)));
    }
    return text;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Milliseconds per file added to a sorted list of `rows` rows.
double PerFile(int rows, bool sortWholeList) {
    frmProjects window;
    window.resize(900, 600);
    window.show();
    QApplication::processEvents();
    window.IDLV_FilesView->setColumnCount(2);
    QRandomGenerator random(rows);
    for (int i = 0; i < rows; ++i) {
        window.AddItem(IProjectsFileList::AtEnd, QStringLiteral("/w/%1.html").arg(i), Title(random),
                       {QStringLiteral("http://site.example/%1.html").arg(i)});
    }
    window.IDLV_Files_ColumnClick(0);
    QApplication::processEvents();
    std::vector<double> times;
    for (int i = 0; i < kAdded; ++i) {
        QElapsedTimer timer;
        timer.start();
        window.AddItem(IProjectsFileList::AtEnd, QStringLiteral("/n/%1.html").arg(i), Title(random),
                       {QStringLiteral("http://site.example/n%1.html").arg(i)});
        if (sortWholeList) {
            window.IDLV_FilesView->sortItems(0, Qt::AscendingOrder);
        }
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        // Drawn again between files, as during a run (not timed: the same for both).
        window.IDLV_FilesView->viewport()->repaint();
    }
    return Median(times);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    TempProfile profile;
    QString error;
    if (!profile.openFreshCatalogue(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    LoadFileTypes();
    std::printf("rows   sorted place (ms/file)   whole-list sort (ms/file)   ratio\n");
    for (const int rows : {3000, 5000}) {
        const double placed = PerFile(rows, false);
        const double sorted = PerFile(rows, true);
        std::printf("%5d   %22.3f   %25.3f   %5.1f\n", rows, placed, sorted,
                    placed > 0 ? sorted / placed : 0.0);
    }
    return 0;
}
