#pragma once
#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

// Every message box, question, input box, file dialog and modal form of the
// program goes through here. The default answerer shows Qt dialogs titled
// "Wendrin" with outside text shown as plain text; tests install a scripted
// answerer so that no test ever waits on a person.
namespace Dialogs {

// Buttons, icons and default button, combined with "+" or "|" as the
// program's message boxes always did.
enum MsgBoxStyle : int {
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbAbortRetryIgnore = 2,
    vbYesNoCancel = 3,
    vbYesNo = 4,
    vbRetryCancel = 5,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
    vbDefaultButton1 = 0,
    vbDefaultButton2 = 256,
    vbDefaultButton3 = 512,
};

// The button the user chose.
enum MsgBoxResult : int {
    vbOK = 1,
    vbCancel = 2,
    vbAbort = 3,
    vbRetry = 4,
    vbIgnore = 5,
    vbYes = 6,
    vbNo = 7,
};

inline constexpr int kButtonMask = 0x0F;
inline constexpr int kIconMask = 0xF0;
inline constexpr int kDefaultMask = 0xF00;

QString ProductTitle(); // "Wendrin"

struct InputResult {
    QString text;
    bool accepted = false;
};

enum class FileDialogKind { Open, Save, Folder };

struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::Open;
    QString caption;
    QString directory;
    QString filter;
};

// What stands behind the seam. The default shows real dialogs.
class Answerer {
public:
    virtual ~Answerer() = default;
    virtual int msgBox(const QString& prompt, int style, const QString& title) = 0;
    virtual InputResult inputBox(const QString& prompt, const QString& title,
                                 const QString& defaultText) = 0;
    // Returns the chosen path, or empty text when cancelled.
    virtual QString fileDialog(const FileDialogRequest& request) = 0;
    // Runs a modal form and returns its QDialog result code.
    virtual int execDialog(QDialog* dialog) = 0;
};

// Installs an answerer (nullptr restores the default). The caller keeps
// ownership.
void SetAnswerer(Answerer* answerer);
Answerer* CurrentAnswerer();

int MsgBox(const QString& prompt, int style = vbOKOnly, const QString& title = {});
InputResult InputBox(const QString& prompt, const QString& title = {},
                     const QString& defaultText = {});
QString GetOpenFileName(const QString& caption, const QString& directory = {},
                        const QString& filter = {});
QString GetSaveFileName(const QString& caption, const QString& directory = {},
                        const QString& filter = {});
QString GetExistingDirectory(const QString& caption, const QString& directory = {});
int ExecDialog(QDialog* dialog);

// The window dialogs are parented to (the main window once it exists).
void SetDialogParent(QWidget* parent);
QWidget* DialogParent();

} // namespace Dialogs
