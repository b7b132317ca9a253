/*
 * Answers the program's prompts from a queue of steps that the expect methods fill in order. Each
 * prompt method logs the prompt, then asks take() for the step at the front and turns it into an
 * answer. When take() finds no match it fails the test, and the prompt method falls back to a
 * declining answer.
 */
#include "ScriptedDialogs.h"

#include <QDialog>
#include <QTest>

ScriptedDialogs::ScriptedDialogs() {
    previous_ = Dialogs::CurrentAnswerer();
    Dialogs::SetAnswerer(this);
}

ScriptedDialogs::~ScriptedDialogs() { Dialogs::SetAnswerer(nullptr); }

ScriptedDialogs& ScriptedDialogs::expectMsgBox(const QString& contains, int result) {
    pending_.append({Kind::MsgBox, contains, result, {}, true, {}});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::expectInput(const QString& contains, const QString& answer,
                                              bool accepted) {
    pending_.append({Kind::Input, contains, 0, answer, accepted, {}});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::expectFile(const QString& path) {
    pending_.append({Kind::File, {}, 0, path, true, {}});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::expectDialog(std::function<int(QDialog*)> handler) {
    pending_.append({Kind::Dialog, {}, 0, {}, true, std::move(handler)});
    return *this;
}

void ScriptedDialogs::allowAnyMsgBox(int result) {
    anyMsgBox_ = true;
    anyResult_ = result;
}

QStringList ScriptedDialogs::messages() const { return messages_; }

bool ScriptedDialogs::take(Kind kind, const QString& prompt, Step* step) {
    // Only the front step is tried, so prompts must come in the scripted order. File and Dialog
    // steps hold an empty text, which every prompt contains, so for them the kind alone decides.
    if (!pending_.isEmpty() && pending_.front().kind == kind &&
        prompt.contains(pending_.front().contains)) {
        *step = pending_.takeFirst();
        return true;
    }
    // A matching front step wins over the blanket answer. If the front step expects "Delete" and
    // the prompt is "Saved", the blanket result is given and the "Delete" step stays queued.
    if (kind == Kind::MsgBox && anyMsgBox_) {
        step->result = anyResult_;
        return true;
    }
    const QString expected = pending_.isEmpty()
                                 ? QStringLiteral("nothing")
                                 : QStringLiteral("a step containing \"%1\"").arg(pending_.front().contains);
    const QByteArray why = QStringLiteral("Unexpected prompt \"%1\" (expected %2)")
                               .arg(prompt, expected)
                               .toUtf8();
    // qFail records the failure but returns here, so the caller must still produce an answer.
    QTest::qFail(why.constData(), __FILE__, __LINE__);
    return false;
}

int ScriptedDialogs::msgBox(const QString& prompt, int style, const QString& title) {
    // Logged before matching, so unexpected prompts appear in the log too.
    log_ << QStringLiteral("msgbox: %1: %2").arg(title, prompt);
    messages_ << prompt;
    lastStyle_ = style;
    Step step;
    if (take(Kind::MsgBox, prompt, &step)) {
        return step.result;
    }
    switch (style & Dialogs::kButtonMask) {
    case Dialogs::vbYesNo: return Dialogs::vbNo;
    case Dialogs::vbOKOnly: return Dialogs::vbOK;
    default: return Dialogs::vbCancel;
    }
}

Dialogs::InputResult ScriptedDialogs::inputBox(const QString& prompt, const QString& title,
                                               const QString&) {
    log_ << QStringLiteral("input: %1: %2").arg(title, prompt);
    Step step;
    if (take(Kind::Input, prompt, &step)) {
        // A declined input returns empty text, even if the step has some.
        return {step.accepted ? step.text : QString(), step.accepted};
    }
    return {};
}

QString ScriptedDialogs::fileDialog(const Dialogs::FileDialogRequest& request) {
    log_ << QStringLiteral("file: %1").arg(request.caption);
    Step step;
    if (take(Kind::File, request.caption, &step)) {
        return step.text;
    }
    return {};
}

int ScriptedDialogs::execDialog(QDialog* dialog) {
    log_ << QStringLiteral("dialog: %1").arg(dialog ? dialog->windowTitle() : QString());
    Step step;
    if (take(Kind::Dialog, dialog ? dialog->windowTitle() : QString(), &step)) {
        // The handler runs in place of the dialog's own exec(), so it must do what the user would;
        // a step with an empty handler counts as rejected.
        return step.handler ? step.handler(dialog) : QDialog::Rejected;
    }
    return QDialog::Rejected;
}
