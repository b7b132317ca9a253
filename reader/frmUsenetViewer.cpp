/*
 * Keeps one shared viewer window and shows stored articles in it. The object that
 * RegisterArticleViewer registers passes its calls to Instance(), which creates, places and loads
 * the window when none is open, so the article can be set before or after the window is shown.
 * Closing saves placement and splitter through Form_Unload, empties the shared pointer and only
 * then schedules the deletion, so the next call gets a new window.
 */
#include "frmUsenetViewer.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSplitter>
#include <QVBoxLayout>

#include "ArticleDisplay.h"
#include "BrowserHost.h"
#include "FormPlacement.h"
#include "Settings.h"

namespace {

const QString kSettings = QStringLiteral("Settings");
const QString kSplitterKey = QStringLiteral("frmUsenetViewerSplitter");

// A QPointer turns null by itself when the widget is destroyed, also if that happens without a
// close event.
QPointer<frmUsenetViewer>& TheViewer() {
    static QPointer<frmUsenetViewer> viewer;
    return viewer;
}

class Viewer final : public IArticleViewer {
public:
    void SetArticleCounter(qint32 articleIndex) override {
        frmUsenetViewer::Instance()->setArticleCounter(articleIndex);
    }
    void Show() override {
        frmUsenetViewer* viewer = frmUsenetViewer::Instance();
        ShowInHost(viewer);
        viewer->raise();
        viewer->activateWindow();
        // The keyboard goes with it, so that Esc closes it at once and does
        // not reach the projects window it was opened from.
        viewer->Display()->web1->setFocus(Qt::OtherFocusReason);
    }
};

} // namespace

frmUsenetViewer::frmUsenetViewer(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmUsenetViewer"));
    setWindowTitle(QStringLiteral("Usenet Viewer"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    display_ = new ArticleDisplay(QStringLiteral("SSPanel2"), this);
    display_->BodySplitter->setObjectName(QStringLiteral("SSSplitter2"));
    layout->addWidget(display_);
}

frmUsenetViewer* frmUsenetViewer::Instance() {
    if (!TheViewer()) {
        // Placed inside the child-window area first, so that its stored
        // placement applies to its frame there.
        TheViewer() = new frmUsenetViewer;
        if (IBrowserHost* host = BrowserHost()) {
            host->ShowChildWindow(TheViewer());
        }
        TheViewer()->Form_Load();
    }
    return TheViewer();
}

frmUsenetViewer* frmUsenetViewer::Loaded() {
    return TheViewer();
}

void frmUsenetViewer::setArticleCounter(const QVariant& value) {
    display_->setArticleCounter(value);
}

void frmUsenetViewer::Form_Load() {
    if (loaded_) {
        return;
    }
    loaded_ = true;
    LoadFormPosition(this, false);
    // The two columns are equally wide as designed; a stored width of the
    // picture column replaces that when it leaves room for the text.
    QSplitter* split = display_->BodySplitter;
    // With a width of 800, a stored 200 gives 600 and 200; a stored 800 fails total > stored and
    // gives 400 and 400, as do 0 and text that is no number.
    const int total = width();
    bool ok = false;
    const int twips = Settings::GetSetting(kSettings, kSplitterKey).toInt(&ok);
    const int stored = ok ? TwipsToPixelsX(twips, this) : 0;
    if (stored > 0 && total > stored) {
        split->setSizes({total - stored, stored});
    } else {
        split->setSizes({total / 2, total - total / 2});
    }
    display_->ResizeImage();
}

void frmUsenetViewer::Form_Unload() {
    if (unloaded_) {
        return;
    }
    unloaded_ = true;
    // The placement is not saved while this window or the top-level one around it is minimised;
    // the splitter width is saved either way.
    const bool minimised = window()->isMinimized() || isMinimized();
    if (!minimised) {
        SaveFormPosition(this);
    }
    const QList<int> sizes = display_->BodySplitter->sizes();
    if (sizes.size() == 2) {
        Settings::SaveSetting(kSettings, kSplitterKey,
                              QString::number(qRound(PixelsToTwipsX(sizes.at(1), this))));
    }
    // The deletion comes later, so the pointer is cleared now; otherwise Instance() could hand out
    // a window already closed. A second viewer built directly leaves it alone.
    if (TheViewer() == this) {
        TheViewer().clear();
    }
}

void frmUsenetViewer::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void frmUsenetViewer::closeEvent(QCloseEvent* event) {
    Form_Unload();
    event->accept();
    DeleteFormLater(this);
}

void RegisterArticleViewer() {
    // Static, so the registered pointer stays valid after this function returns.
    static Viewer viewer;
    SetArticleViewer(&viewer);
}
