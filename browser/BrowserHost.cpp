#include "BrowserHost.h"

namespace {
IBrowserHost* host = nullptr;
IArticleViewer* articleViewer = nullptr;
IPageViewer* pageViewer = nullptr;
} // namespace

IBrowserHost* BrowserHost() {
    return host;
}

void SetBrowserHost(IBrowserHost* h) {
    host = h;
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
