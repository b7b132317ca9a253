/*
 * Asks the user through message boxes, text prompts, file pickers and modal dialogs, all by way of
 * one replaceable Answerer. The free functions at the end fill in what is missing and pass the
 * call to CurrentAnswerer(), which is the installed object or, without one, the Qt implementation
 * here. The installed answerer and the parent widget are state shared by the whole program, held
 * in function-local statics.
 */
#include "Dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace Dialogs {
namespace {

// A QPointer turns null when its widget is destroyed, so a dialog opened after that gets no parent
// instead of a dangling one.
QPointer<QWidget>& parentWidget() {
    static QPointer<QWidget> p;
    return p;
}

class QtAnswerer final : public Answerer {
public:
    // `style` packs three choices into one number: the icon, the set of buttons and which button
    // is the default. Each is masked out separately, and the answer goes back as a vb result code,
    // not as Qt's button value.
    int msgBox(const QString& prompt, int style, const QString& title) override {
        QMessageBox box(DialogParent());
        box.setWindowTitle(title);
        // Without this Qt guesses the format, and a prompt containing something like markup would
        // be rendered instead of shown as written.
        box.setTextFormat(Qt::PlainText);
        box.setText(prompt);
        switch (style & kIconMask) {
        case vbCritical: box.setIcon(QMessageBox::Critical); break;
        case vbQuestion: box.setIcon(QMessageBox::Question); break;
        case vbExclamation: box.setIcon(QMessageBox::Warning); break;
        case vbInformation: box.setIcon(QMessageBox::Information); break;
        default: break;
        }
        struct Choice {
            QMessageBox::StandardButton button;
            int result;
        };
        // The order matters: the default button is picked by its position in this list, and the
        // first entry is the last fallback for the result.
        QList<Choice> choices;
        switch (style & kButtonMask) {
        case vbOKCancel: choices = {{QMessageBox::Ok, vbOK}, {QMessageBox::Cancel, vbCancel}}; break;
        case vbAbortRetryIgnore:
            choices = {{QMessageBox::Abort, vbAbort},
                       {QMessageBox::Retry, vbRetry},
                       {QMessageBox::Ignore, vbIgnore}};
            break;
        case vbYesNoCancel:
            choices = {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}, {QMessageBox::Cancel, vbCancel}};
            break;
        case vbYesNo: choices = {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}}; break;
        case vbRetryCancel: choices = {{QMessageBox::Retry, vbRetry}, {QMessageBox::Cancel, vbCancel}}; break;
        default: choices = {{QMessageBox::Ok, vbOK}}; break;
        }
        QMessageBox::StandardButtons buttons;
        for (const auto& c : choices) {
            buttons |= c.button;
        }
        box.setStandardButtons(buttons);
        // The shift makes a zero-based position: with Yes and No, masked bits of 256 give 1, which
        // is No. 512 gives 2, past the end of that pair, so the first button, Yes, becomes the
        // default.
        int defaultIndex = (style & kDefaultMask) >> 8;
        if (defaultIndex >= int(choices.size())) {
            defaultIndex = 0;
        }
        box.setDefaultButton(choices.at(defaultIndex).button);
        // Esc picks Cancel, or No, or the only button, as the old boxes did.
        const int clicked = box.exec();
        for (const auto& c : choices) {
            if (clicked == c.button) {
                return c.result;
            }
        }
        for (const auto& c : choices) {
            if (c.result == vbCancel || c.result == vbNo) {
                return c.result;
            }
        }
        // Reached when the result matched no button and the set has neither Cancel nor No; for
        // Abort, Retry, Ignore that gives Abort.
        return choices.front().result;
    }

    InputResult inputBox(const QString& prompt, const QString& title,
                         const QString& defaultText) override {
        bool ok = false;
        const QString text = QInputDialog::getText(DialogParent(), title, prompt,
                                                   QLineEdit::Normal, defaultText, &ok);
        // The flag tells an accepted empty text from a cancelled prompt, since both carry an empty
        // string.
        return {ok ? text : QString(), ok};
    }

    QString fileDialog(const FileDialogRequest& r) override {
        switch (r.kind) {
        case FileDialogKind::Open:
            return QFileDialog::getOpenFileName(DialogParent(), r.caption, r.directory, r.filter);
        case FileDialogKind::Save:
            // The program asks its own question about a file that exists;
            // the dialog's would make it ask twice.
            return QFileDialog::getSaveFileName(DialogParent(), r.caption, r.directory, r.filter,
                                                nullptr, QFileDialog::DontConfirmOverwrite);
        case FileDialogKind::Folder:
            return QFileDialog::getExistingDirectory(DialogParent(), r.caption, r.directory);
        }
        return {};
    }

    int execDialog(QDialog* dialog) override { return dialog->exec(); }
};

QtAnswerer& defaultAnswerer() {
    static QtAnswerer a;
    return a;
}

// Returns a reference to the pointer itself, so that SetAnswerer() can assign through it.
Answerer*& installed() {
    static Answerer* a = nullptr;
    return a;
}

QString titleOr(const QString& title) { return title.isEmpty() ? ProductTitle() : title; }

} // namespace

QString ProductTitle() { return QStringLiteral("Wendrin"); }

// Only the pointer is kept and nothing here deletes it, so the answerer must stay alive while
// installed. Passing null brings the Qt implementation back.
void SetAnswerer(Answerer* answerer) { installed() = answerer; }

Answerer* CurrentAnswerer() {
    return installed() ? installed() : static_cast<Answerer*>(&defaultAnswerer());
}

int MsgBox(const QString& prompt, int style, const QString& title) {
    return CurrentAnswerer()->msgBox(prompt, style, titleOr(title));
}

InputResult InputBox(const QString& prompt, const QString& title, const QString& defaultText) {
    return CurrentAnswerer()->inputBox(prompt, titleOr(title), defaultText);
}

// The three file functions share one fileDialog() call and differ in the kind they pass. Unlike
// MsgBox() and InputBox(), they hand on an empty caption as it is, without putting the product
// title in its place.
QString GetOpenFileName(const QString& caption, const QString& directory, const QString& filter) {
    return CurrentAnswerer()->fileDialog({FileDialogKind::Open, caption, directory, filter});
}

QString GetSaveFileName(const QString& caption, const QString& directory, const QString& filter) {
    return CurrentAnswerer()->fileDialog({FileDialogKind::Save, caption, directory, filter});
}

QString GetExistingDirectory(const QString& caption, const QString& directory) {
    return CurrentAnswerer()->fileDialog({FileDialogKind::Folder, caption, directory, {}});
}

// A null dialog counts as rejected and never reaches the answerer, so execDialog() can use its
// pointer unchecked.
int ExecDialog(QDialog* dialog) {
    if (!dialog) {
        return QDialog::Rejected;
    }
    return CurrentAnswerer()->execDialog(dialog);
}

void SetDialogParent(QWidget* parent) { parentWidget() = parent; }

QWidget* DialogParent() { return parentWidget().data(); }

} // namespace Dialogs
