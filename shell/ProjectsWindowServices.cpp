/*
 * Joins the projects window, the main window and the built-in browser without making them know
 * each other. One adapter gives child windows the main window's menus and child area, another
 * turns main window commands into calls on the projects window, and a callback lists the files
 * shown there. All are put in place by the registration function at the end.
 */
#include "ProjectsWindowServices.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QTreeWidget>

#include "BrowserHost.h"
#include "FT_CATEGORIES.h"
#include "MainWindow.h"
#include "NET_BROWSER.h"
#include "WebSearch.h"
#include "WindowServices.h"
#include "frmProjects.h"
#include "modProjects.h"

namespace {

class MainWindowHost final : public IBrowserHost {
public:
    explicit MainWindowHost(frmMain* main) : main_(main) {}

    QAction* Item(const QString& name) override { return main_ ? main_->Item(name) : nullptr; }

    void PopupMenu(const QString& menuName, const QString& defaultItem) override {
        QMenu* menu = main_ ? main_->Menu(menuName) : nullptr;
        if (!menu) {
            return;
        }
        if (!defaultItem.isEmpty()) {
            // The default item is set only when one is named; otherwise the menu keeps the default
            // it had from an earlier call.
            menu->setDefaultAction(main_->Item(defaultItem));
        }
        menu->popup(QCursor::pos());
    }

    void ShowChildWindow(QWidget* window) override {
        QMdiArea* area = main_ ? main_->mdiArea() : nullptr;
        if (!area) {
            window->show();
            return;
        }
        // A window shown before already has its frame as parent. Reusing that frame avoids
        // wrapping the window a second time.
        auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget());
        if (!sub) {
            sub = area->addSubWindow(window);
        }
        sub->show();
        window->show();
        area->setActiveSubWindow(sub);
    }

private:
    // Becomes null when the main window is destroyed, which is why each method tests it before
    // use.
    QPointer<frmMain> main_;
};

class ProjectsService final : public WindowServices::ProjectsWindowService {
public:
    void Focus() override { frmProjects::ShowInstance(); }
    void New_Project(QString& title) override {
        frmProjects* window = frmProjects::Loaded();
        if (!window) {
            window = frmProjects::ShowInstance();
        }
        // The pointer's shape is read before the call, since the editor may change it while the
        // project is made.
        const QCursor* cursor = QApplication::overrideCursor();
        const bool busy = cursor && cursor->shape() == Qt::WaitCursor;
        window->New_Project(title);
        // The editor restores the pointer when it first activates; without
        // one nothing would.
        if (busy && !ProjectEditor()) {
            QApplication::restoreOverrideCursor();
        }
    }
    void ShowViewer() override {
        if (frmProjects* window = frmProjects::Loaded()) {
            window->ShowViewer();
        }
    }
    void DeleteSelection() override { modProjects::DeleteSelection(); }
    void MarkNewsgroupRead(int newsgroupId) override {
        modProjects::MarkNewsgroupRead(newsgroupId);
    }
    void MarkNewsgroupUnread(int newsgroupId) override {
        modProjects::MarkNewsgroupUnread(newsgroupId);
    }
    void ShowFileTypeCategories() override { ::ShowFileTypeCategories(); }
};

// Gives one entry per top-level row, in display order, with its key and whether it is selected.
// The list is empty while the projects window isn't loaded.
QList<WebSearch::FileListItem> FileListItems() {
    QList<WebSearch::FileListItem> items;
    frmProjects* window = frmProjects::Loaded();
    if (!window) {
        return items;
    }
    QTreeWidget* list = window->IDLV_FilesView;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        items.append({item->data(0, frmProjects::KeyRole).toString(), item->isSelected()});
    }
    return items;
}

} // namespace

void RegisterProjectsWindowServices(frmMain* main) {
    // A repeated call replaces the host with one for the new main window; the service below holds
    // no window and can stay.
    static MainWindowHost* host = nullptr;
    delete host;
    host = new MainWindowHost(main);
    SetBrowserHost(host);
    static ProjectsService service;
    WindowServices::Services().projects = &service;
    WebSearch::SetFileListSource(&FileListItems);
    RegisterBrowserWindow();
    WebSearch::SetBrowserWindow([] { NET_BROWSER::ShowInstance(); });
}
