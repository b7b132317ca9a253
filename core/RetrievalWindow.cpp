/*
 * Takes a retrieval window through load, activation and unload, handing each stage to the
 * subclass's LoadRun, ActivateRun and UnloadRun. Showing it loads at once and queues an activation
 * for the event loop; later activations reach ActivateRun again, so that must bear repeats.
 * Closing unloads through closeEvent. Two flags, never reset, keep load and unload to one time
 * each.
 */
#include "RetrievalWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

#include "Dialogs.h"
#include "FormPlacement.h"
#include "HelpViewer.h"

RetrievalWindow::RetrievalWindow(QPointer<RetrievalWindow>& instance, int helpContextId,
                                 QWidget* parent)
    : QWidget(parent), instance_(instance), helpContextId_(helpContextId) {
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

RetrievalWindow::~RetrievalWindow() {
    // The slot may already hold a newer window, which must stay.
    if (instance_ == this) {
        instance_ = nullptr;
    }
}

void RetrievalWindow::ShowInMainWindow(RetrievalWindow* window) {
    if (!window->parentWidget()) {
        if (QWidget* main = Dialogs::DialogParent()) {
            if (auto* area = main->findChild<QMdiArea*>()) {
                QMdiSubWindow* sub = area->addSubWindow(window);
                // addSubWindow puts the window inside a frame, and the frame's own flags decide
                // its title bar and buttons.
                sub->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
            }
        }
    }
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget())) {
        sub->show();
    }
    window->show();
    window->activateWindow();
}

void RetrievalWindow::Form_Load() {
    if (loaded_) {
        return;
    }
    loaded_ = true;
    LoadFormPosition(this, true);
    LoadRun();
}

void RetrievalWindow::Form_Activate() {
    if (!unloaded_) {
        ActivateRun();
    }
}

void RetrievalWindow::Form_Unload() {
    if (unloaded_) {
        return;
    }
    // Set before UnloadRun, so a close that the run itself causes returns at the test above.
    unloaded_ = true;
    if (loaded_) {
        SaveFormPosition(this);
    }
    // The next run gets a fresh window.
    if (instance_ == this) {
        instance_ = nullptr;
    }
    UnloadRun();
}

void RetrievalWindow::button_help_Click() {
    ShowHelpTopic(helpContextId_);
}

void RetrievalWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Form_Load();
    // The first activation starts the run; where no window manager reports
    // activations (a test, a minimised main window) it comes from here.
    QTimer::singleShot(0, this, &RetrievalWindow::Form_Activate);
}

void RetrievalWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // An activation arriving before the first show is passed over, as the run is not loaded yet.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && loaded_) {
        Form_Activate();
    }
}

void RetrievalWindow::keyPressEvent(QKeyEvent* event) {
    // The key is used up by what it asks.
    if (event->key() == Qt::Key_Escape && EscapePressed()) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RetrievalWindow::closeEvent(QCloseEvent* event) {
    Form_Unload();
    event->accept();
}

void RetrievalWindow::CloseForm() {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        // Closing the frame closes this widget too; if close() below then brings a second
        // closeEvent, Form_Unload returns at once.
        sub->close();
    }
    close();
}

void RetrievalWindow::Release() {
    // Called once no routine of the run is on the stack any more.
    DeleteFormLater(this);
}
