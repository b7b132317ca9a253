/*
 * Holds the pointers through which the browser windows reach the main window and one another; a
 * getter answers nullptr until its setter has been called, so callers test it before use.
 */
#include "BrowserHost.h"

#include <QWidget>

namespace {
// Not owned here: nothing deletes these, so a registered object must outlive its registration.
IBrowserHost* host = nullptr;
IArticleViewer* articleViewer = nullptr;
IPageViewer* pageViewer = nullptr;
IProjectEditor* projectEditor = nullptr;
IProjectsTree* projectsTree = nullptr;
} // namespace

IBrowserHost* BrowserHost() {
    return host;
}

void SetBrowserHost(IBrowserHost* h) {
    host = h;
}

void ShowInHost(QWidget* window) {
    if (host) {
        host->ShowChildWindow(window);
    } else {
        window->show();
    }
}

IArticleViewer* ArticleViewer() {
    return articleViewer;
}

void SetArticleViewer(IArticleViewer* viewer) {
    articleViewer = viewer;
}

IPageViewer* PageViewer() {
    return pageViewer;
}

void SetPageViewer(IPageViewer* viewer) {
    pageViewer = viewer;
}

IProjectEditor* ProjectEditor() {
    return projectEditor;
}

void SetProjectEditor(IProjectEditor* editor) {
    projectEditor = editor;
}

IProjectsTree* ProjectsTree() {
    return projectsTree;
}

void SetProjectsTree(IProjectsTree* tree) {
    projectsTree = tree;
}
