#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "Dialogs.h"

// An answerer for the dialogs seam that replays a script. Each expected
// prompt names a piece of its text and the answer to give; a prompt that was
// not expected fails the running test (and is answered with Cancel/No/empty)
// instead of waiting for a person. Installed for its lifetime.
class ScriptedDialogs final : public Dialogs::Answerer {
public:
    ScriptedDialogs();
    ~ScriptedDialogs() override;

    // Expect a message box whose prompt contains `contains`; answer `result`.
    ScriptedDialogs& expectMsgBox(const QString& contains, int result = Dialogs::vbOK);
    ScriptedDialogs& expectInput(const QString& contains, const QString& answer,
                                 bool accepted = true);
    ScriptedDialogs& expectFile(const QString& path);
    // Expect a modal form; the handler drives it and returns its result code.
    ScriptedDialogs& expectDialog(std::function<int(QDialog*)> handler);
    // Every message box is answered with `result` without being expected.
    void allowAnyMsgBox(int result = Dialogs::vbOK);

    bool allConsumed() const { return pending_.isEmpty(); }
    int pendingCount() const { return int(pending_.size()); }
    // Every prompt shown, in order ("msgbox: <title>: <text>" and so on).
    const QStringList& log() const { return log_; }
    QStringList messages() const; // the prompt texts of message boxes only
    int lastStyle() const { return lastStyle_; }

    int msgBox(const QString& prompt, int style, const QString& title) override;
    Dialogs::InputResult inputBox(const QString& prompt, const QString& title,
                                  const QString& defaultText) override;
    QString fileDialog(const Dialogs::FileDialogRequest& request) override;
    int execDialog(QDialog* dialog) override;

private:
    enum class Kind { MsgBox, Input, File, Dialog };
    struct Step {
        Kind kind;
        QString contains;
        int result = 0;
        QString text;
        bool accepted = true;
        std::function<int(QDialog*)> handler;
    };
    bool take(Kind kind, const QString& prompt, Step* step);

    QList<Step> pending_;
    QStringList log_;
    QStringList messages_;
    Dialogs::Answerer* previous_ = nullptr;
    bool anyMsgBox_ = false;
    int anyResult_ = Dialogs::vbOK;
    int lastStyle_ = 0;
};
