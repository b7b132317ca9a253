/*
 * Carries out the main window's web commands by passing work to the project editor, the projects
 * window, the browser window or the desktop's browser. The file list and the browser window are
 * reached through callbacks stored by the two setters, so those must be registered before the
 * commands have any effect. The registered service object only forwards to the functions of this
 * namespace.
 */
#include "WebSearch.h"

#include <QApplication>
#include <QSqlQuery>
#include <QVariant>

#include "Catalogue.h"
#include "ErrorReport.h"
#include "NetProject.h"
#include "WindowServices.h"

namespace WebSearch {
namespace {

// A function-local static is constructed on first use, so the setter can run at any point of
// start-up.
std::function<QList<FileListItem>()>& fileListSource() {
    static std::function<QList<FileListItem>()> f;
    return f;
}

std::function<void()>& browserWindow() {
    static std::function<void()> f;
    return f;
}

QList<FileListItem> fileListItems() {
    return fileListSource() ? fileListSource()() : QList<FileListItem>();
}

class WebSearchService final : public WindowServices::WebSearchService {
public:
    // The qualified name is needed: an unqualified call would find this method itself and recurse.
    void button_search_Click() override { WebSearch::button_search_Click(); }
    void Browser() override { WebSearch::Browser(); }
    void OpenPageInDefaultBrowser() override { WebSearch::OpenPageInDefaultBrowser(); }
    void GoToSiteOnWeb() override { WebSearch::GoToSiteOnWeb(); }
};

} // namespace

void SetFileListSource(std::function<QList<FileListItem>()> items) {
    fileListSource() = std::move(items);
}

void SetBrowserWindow(std::function<void()> focus) {
    browserWindow() = std::move(focus);
}

void button_search_Click() {
    WindowServices::Registry& services = WindowServices::Services();
    // The editor is prepared first because New_Project shows it. A missing editor is reported, yet
    // the project is still created.
    if (auto* editor = services.projectEditor) {
        editor->SetMode(true);
        editor->SetProjectType(3); // search-engine work only
        editor->SetTag(QStringLiteral("SEARCH"));
    } else {
        ReportError(QStringLiteral("The project editor is not available."));
    }
    if (auto* projects = services.projects) {
        // A named variable, since New_Project takes a non-const reference.
        QString title = QStringLiteral("Search Project");
        // The hourglass stays until the project editor first activates.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        projects->New_Project(title);
    } else {
        ReportError(QStringLiteral("The projects window is not available."));
    }
}

void Browser() {
    if (browserWindow()) {
        browserWindow()();
    }
}

void OpenPageInDefaultBrowser() {
    // One file that cannot be opened does not stop the others.
    for (const FileListItem& item : fileListItems()) {
        if (item.Selected && !item.Key.isEmpty()) {
            OpenAddress(QUrl::fromLocalFile(item.Key));
        }
    }
}

void GoToSiteOnWeb() {
    QString key;
    // No break, so the last selected item wins: with items 2 and 5 selected, the key of 5 is used.
    for (const FileListItem& item : fileListItems()) {
        if (item.Selected) {
            key = item.Key;
        }
    }
    if (key.isEmpty()) {
        return;
    }
    QString sql;
    // The current view decides which column holds the selected file's name; other views have no
    // address to look up.
    switch (CurrentProject().SearchEngineView) {
    case SearchViewResultPages:
        sql = QStringLiteral("SELECT URL FROM SearchEngineResults WHERE FileName = ? "
                             "ORDER BY SearchEnginesFound");
        break;
    case SearchViewSummaryPages:
        sql = QStringLiteral("SELECT URL FROM SearchEngineResults WHERE SummaryFileName = ? "
                             "ORDER BY SearchEnginesFound");
        break;
    default:
        return;
    }
    // Failures are skipped without a word: nothing recorded, nothing opened.
    QSqlQuery q(Catalogue::Db());
    if (!q.prepare(sql)) {
        return;
    }
    q.addBindValue(key);
    // Several rows can match one file; only the first in SearchEnginesFound order is used.
    if (!q.exec() || !q.next()) {
        return;
    }
    const QString address = q.value(0).toString().trimmed();
    // The address is already copied, so the statement is released before the browser is opened.
    q.finish();
    if (!address.isEmpty()) {
        OpenAddress(QUrl(address, QUrl::TolerantMode));
    }
}

void RegisterWebSearchService() {
    static WebSearchService service;
    WindowServices::Services().webSearch = &service;
}

} // namespace WebSearch
