/*
 * Looks up a context id in a small table and loads the page found there into a text browser. Both
 * public show routines end in show(), which builds the window when there is none and otherwise
 * reuses the existing one. The window deletes itself when closed and the QPointer behind window()
 * then turns null, so testing that pointer tells whether there is a help window to use.
 */
#include "HelpViewer.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

namespace {

struct Topic {
    int id;
    const char* page;
};

constexpr Topic kTopics[] = {
    {10, "main.html"},           {210, "newsreader.html"},      {330, "webretrieval.html"},
    {350, "newsretrieval.html"}, {360, "searchretrieval.html"},
};

QString resourceUrl(const QString& page) {
    return QStringLiteral("qrc:/help/") + page;
}

class HelpWindow final : public QWidget {
public:
    HelpWindow() : QWidget(nullptr, Qt::Window) {
        setObjectName(QStringLiteral("frmHelp"));
        setWindowTitle(QStringLiteral("Wendrin Help"));
        // Closing must delete the window: if it were merely hidden, the QPointer would stay set
        // and HelpViewer::Window() would still return it.
        setAttribute(Qt::WA_DeleteOnClose);
        browser = new QTextBrowser(this);
        browser->setOpenExternalLinks(false);
        browser->setOpenLinks(true);
        auto* contents = new QPushButton(QStringLiteral("&Contents"), this);
        auto* back = new QPushButton(QStringLiteral("&Back"), this);
        auto* forward = new QPushButton(QStringLiteral("&Forward"), this);
        // The history is empty at first, so both buttons start disabled; the browser's
        // backwardAvailable and forwardAvailable signals switch them from then on.
        back->setEnabled(false);
        forward->setEnabled(false);
        connect(contents, &QPushButton::clicked, this,
                [this] { browser->setSource(QUrl(resourceUrl(HelpViewer::ContentsPage()))); });
        connect(back, &QPushButton::clicked, browser, &QTextBrowser::backward);
        connect(forward, &QPushButton::clicked, browser, &QTextBrowser::forward);
        connect(browser, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
        connect(browser, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(contents);
        buttons->addWidget(back);
        buttons->addWidget(forward);
        buttons->addStretch();
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(buttons);
        layout->addWidget(browser);
        resize(560, 480);
    }
    QTextBrowser* browser = nullptr;
};

QPointer<QWidget>& owner() {
    static QPointer<QWidget> w;
    return w;
}

QPointer<HelpWindow>& window() {
    static QPointer<HelpWindow> w;
    return w;
}

void show(const QString& page) {
    if (!window()) {
        window() = new HelpWindow;
    }
    HelpWindow* w = window();
    w->browser->setSource(QUrl(resourceUrl(page)));
    w->show();
    w->raise();
    w->activateWindow();
}

} // namespace

void InitHelp(QWidget* helpOwner) {
    owner() = helpOwner;
}

void QuitHelp() {
    if (window()) {
        window()->close();
    }
}

void ShowHelpTopic(int contextId) {
    const QString page = HelpViewer::PageForContext(contextId);
    // Id 330 loads "webretrieval.html"; an id missing from kTopics, such as 999, comes back as
    // empty text and loads "index.html" instead.
    show(page.isEmpty() ? HelpViewer::ContentsPage() : page);
}

void ShowHelpContents() {
    show(HelpViewer::ContentsPage());
}

namespace HelpViewer {

QString PageForContext(int contextId) {
    for (const Topic& t : kTopics) {
        if (t.id == contextId) {
            return QString::fromLatin1(t.page);
        }
    }
    return {};
}

QString ContentsPage() {
    return QStringLiteral("index.html");
}

QWidget* Window() {
    return window().data();
}

// Takes the last part of the browser's address, so "qrc:/help/main.html" gives "main.html". After
// a followed link this is the linked page, not the one first asked for. Without a window the
// result is empty.
QString CurrentPage() {
    if (!window()) {
        return {};
    }
    return window()->browser->source().fileName();
}

} // namespace HelpViewer
