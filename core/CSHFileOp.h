#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The progress window of a file operation. The default shows a QProgressDialog; tests install
// their own to see whether progress is shown.
class FileOpProgress {
public:
    virtual ~FileOpProgress() = default;
    // title is the operation's custom text, or empty to show each item's name.
    virtual void Start(const QString& title, int total, QWidget* parent) = 0;
    // Before the item at index (0-based); returns false when the user cancelled.
    virtual bool Step(int index, const QString& path) = 0;
    virtual void Finish() = 0;
};

// Moves, copies, deletes or renames a list of files and folders the way the desktop shell
// does: with its confirmations, progress window, trash ("undo") and renaming on collision.
// Questions and error messages go through the dialogs seam.
class CSHFileOp {
public:
    // Shell operation codes.
    enum Operation { FO_MOVE = 1, FO_COPY = 2, FO_DELETE = 3, FO_RENAME = 4 };
    // Shell operation flags, as the options set them.
    enum Flag {
        FOF_MULTIDESTFILES = 1,
        FOF_SILENT = 4,
        FOF_RENAMEONCOLLISION = 8,
        FOF_NOCONFIRMATION = 16,
        FOF_ALLOWUNDO = 64,
        FOF_FILESONLY = 128,
        FOF_SIMPLEPROGRESS = 256,
        FOF_NOCONFIRMMKDIR = 512,
    };
    // The error of an operation called with no source paths (object-error base + 1000).
    static constexpr qint32 NoSourceFilesError = qint32(0x800403E8u);

    // True: deleted items go to the trash.
    bool AllowUndo = false;
    // False: folders a copy or move needs are made without asking.
    bool ConfirmMakeDir = true;
    // False: every question is answered with Yes.
    bool ConfirmOperation = true;
    // Not empty: the progress window shows this title instead of item names.
    QString CustomText;
    // False: wildcards match files only. Paths are taken literally here (no wildcards), so
    // this only sets FOF_FILESONLY in Flags().
    bool IncludeDirectories = true;
    // Owner of the progress window (the dialogs seam's parent when null).
    QWidget* ParentWnd = nullptr;
    // True: a copy or move onto an existing name gets a new name.
    bool RenameOnCollision = false;
    // True: no progress window.
    bool SilentMode = false;

    // Each returns true when every item succeeded and nothing was cancelled. The lists are
    // kept, so a second operation works on the same paths unless they are cleared.
    bool MoveFiles();
    bool CopyFiles();
    bool DeleteFiles();
    bool RenameFiles();

    void ClearSourceFiles();
    void AddSourceFile(const QString& sFilename);
    void ClearDestFiles();
    void AddDestFile(const QString& sFilename);

    // The flags the options give for an operation (FOF_MULTIDESTFILES included when there is
    // more than one destination).
    int Flags() const;
    // The error of the last operation: NoSourceFilesError with its text, or 0 and "".
    qint32 ErrNumber() const { return errNumber_; }
    QString ErrDescription() const { return errDescription_; }

    // Installs a progress window for every operation (nullptr restores the default). The
    // caller keeps ownership.
    static void SetProgress(FileOpProgress* progress);

private:
    bool DoFileOperation(Operation code);

    QStringList sources_;
    QStringList dests_;
    qint32 errNumber_ = 0;
    QString errDescription_;
};
