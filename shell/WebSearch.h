#pragma once
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>

#include "OpenAddress.h"

// The main window's commands that lead to web pages: a new search project
// in the wizard, the built-in browser, stored pages in the desktop's
// browser, and the address a search result came from.
namespace WebSearch {

// One item of the projects window's file list. For website and search
// folders the key is the full local path of the retrieved file.
struct FileListItem {
    QString Key;
    bool Selected = false;
};

// Where the commands read the projects window's file list (its items in
// list order) and how they bring up the built-in browser window NET_BROWSER
// (loading and showing it when closed). Registered by the projects window
// and the browser window; a command whose source is missing does nothing.
void SetFileListSource(std::function<QList<FileListItem>()> items);
void SetBrowserWindow(std::function<void()> focus);

// button_search: a new search-engine project in the project wizard.
void button_search_Click();
// IDB_Browser, MI_View_Browser.
void Browser();
// mnu_web_default, mnu_search_opendefault: every selected file, in list order.
void OpenPageInDefaultBrowser();
// mnu_search_web: the address the last selected search page came from.
void GoToSiteOnWeb();

// Registers the four commands with the main window.
void RegisterWebSearchService();

} // namespace WebSearch
