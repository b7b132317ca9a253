/*
 * Copies, moves, deletes and renames lists of files and folders, asking questions and showing
 * progress in the style of the Windows shell. The four public operations go through
 * DoFileOperation, which turns the properties into flags, pairs each source with its target and
 * hands the work to a FileOpRun item by item. That object keeps two outcomes apart: a failure is
 * reported and the next item follows, while an abort ends the run. Symbolic links are handled as
 * items of their own, so the code tests isSymLink() beside isDir(), which follows links.
 */
#include "CSHFileOp.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProgressDialog>

#include "Dialogs.h"

namespace {

// The default progress window: a QProgressDialog, shown only in a widget application.
class DialogProgress final : public FileOpProgress {
public:
    void Start(const QString& title, int total, QWidget* parent) override {
        // Widgets need a QApplication. Without one dialog_ stays null, and Step then lets the
        // operation go on unseen.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            return;
        }
        title_ = title;
        dialog_ = new QProgressDialog(parent ? parent : Dialogs::DialogParent());
        dialog_->setWindowTitle(title.isEmpty() ? Dialogs::ProductTitle() : title);
        dialog_->setWindowModality(Qt::WindowModal);
        // The window stays hidden for work expected to take less than half a second.
        dialog_->setMinimumDuration(500);
        dialog_->setRange(0, total);
        dialog_->setValue(0);
    }
    bool Step(int index, const QString& path) override {
        if (!dialog_) {
            return true;
        }
        // A caller's title replaces the per-item names; without one, the label follows the current
        // item.
        if (title_.isEmpty()) {
            dialog_->setLabelText(QFileInfo(path).fileName());
        }
        // With a modal dialog setValue also processes pending events, which is how a click on
        // Cancel is noticed while the operation keeps this thread busy.
        dialog_->setValue(index);
        return !dialog_->wasCanceled();
    }
    void Finish() override {
        // The QPointer becomes null if the parent has already destroyed the dialog, so it is not
        // deleted twice.
        if (dialog_) {
            delete dialog_.data();
        }
    }

private:
    QPointer<QProgressDialog> dialog_;
    QString title_;
};

FileOpProgress*& InstalledProgress() {
    // Returned by reference, so SetProgress can assign through the call. Null means that
    // DoFileOperation uses its own DialogProgress.
    static FileOpProgress* progress = nullptr;
    return progress;
}

bool Exists(const QFileInfo& info) {
    // exists() follows a link and is false when its target is gone. The second test keeps a
    // dangling link visible, both as a source and as something occupying a target name.
    return info.exists() || info.isSymLink();
}

QString DisplayName(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    // A path ending in a slash has an empty file name, so "/a/b/" is shown whole.
    return name.isEmpty() ? path : name;
}

// One run of a file operation: the options as flags, the answers given so far, the outcome.
class FileOpRun {
public:
    FileOpRun(int code, int flags) : code_(code), flags_(flags) {}

    // Stops the remaining items; set by a refused question, a cancelled prompt or the progress
    // window.
    bool aborted = false;
    // Remembers that at least one item went wrong; the others are still tried.
    bool failed = false;

    bool confirm() const { return !(flags_ & CSHFileOp::FOF_NOCONFIRMATION); }
    bool renameOnCollision() const { return flags_ & CSHFileOp::FOF_RENAMEONCOLLISION; }

    void Fail(const QString& path, const QString& reason) {
        failed = true;
        // The three-argument form of arg() fills the places in one pass, so a "%1" inside a file
        // name is not taken for a placeholder. The message appears whatever the confirmation and
        // silent flags say.
        Dialogs::MsgBox(QStringLiteral("Cannot %1 %2: %3").arg(Verb(), DisplayName(path), reason),
                        Dialogs::vbOKOnly | Dialogs::vbCritical, ErrorTitle());
    }

    // Yes to a question, or true without asking when confirmations are off.
    bool Ask(const QString& prompt, const QString& title) {
        if (!confirm()) {
            return true;
        }
        if (Dialogs::MsgBox(prompt, Dialogs::vbYesNo | Dialogs::vbQuestion, title) ==
            Dialogs::vbYes) {
            return true;
        }
        // A refusal ends the whole run, not just the current item.
        aborted = true;
        return false;
    }

    // Makes the folder a copy or move needs, asking first when the options say so.
    bool MakeFolder(const QString& folder) {
        if (QFileInfo(folder).isDir()) {
            return true;
        }
        // Either of two flags suppresses the question: FOF_NOCONFIRMMKDIR here, or
        // FOF_NOCONFIRMATION inside Ask.
        if (!(flags_ & CSHFileOp::FOF_NOCONFIRMMKDIR) &&
            !Ask(QStringLiteral("The folder '%1' does not exist.\n\nDo you want to create it?")
                     .arg(QDir::toNativeSeparators(folder)),
                 QStringLiteral("Confirm Folder Create"))) {
            return false;
        }
        // mkpath also makes missing parent folders.
        if (!QDir().mkpath(folder)) {
            Fail(folder, QStringLiteral("The folder could not be created."));
            return false;
        }
        return true;
    }

    void Delete(const QStringList& items, bool toTrash);
    void Transfer(const QString& source, QString target);
    void Rename(const QString& source, const QString& dest);

private:
    QString Verb() const {
        switch (code_) {
        case CSHFileOp::FO_MOVE:
            return QStringLiteral("move");
        case CSHFileOp::FO_COPY:
            return QStringLiteral("copy");
        case CSHFileOp::FO_RENAME:
            return QStringLiteral("rename");
        default:
            return QStringLiteral("delete");
        }
    }
    QString ErrorTitle() const {
        switch (code_) {
        case CSHFileOp::FO_MOVE:
            return QStringLiteral("Error Moving File or Folder");
        case CSHFileOp::FO_COPY:
            return QStringLiteral("Error Copying File or Folder");
        case CSHFileOp::FO_RENAME:
            return QStringLiteral("Error Renaming File or Folder");
        default:
            return QStringLiteral("Error Deleting File or Folder");
        }
    }

    static QString CollisionName(const QString& target) {
        const QFileInfo info(target);
        const QDir folder = info.dir();
        QString candidate = folder.filePath(QStringLiteral("Copy of ") + info.fileName());
        // For "a.txt" the names tried are "Copy of a.txt", "Copy (2) of a.txt", "Copy (3) of
        // a.txt" and so on, until one is free.
        for (int n = 2; Exists(QFileInfo(candidate)); ++n) {
            // The number is filled in before the name, so percent signs in the name are not
            // substituted again.
            candidate =
                folder.filePath(QStringLiteral("Copy (%1) of %2").arg(n).arg(info.fileName()));
        }
        return candidate;
    }

    bool CopyTree(const QFileInfo& source, const QString& target);
    bool MoveTree(const QFileInfo& source, const QString& target);
    bool ReplaceFile(const QString& source, const QString& target, bool move);

    int code_;
    int flags_;
};

void FileOpRun::Delete(const QStringList& items, bool toTrash) {
    // Only asks; the deleting is done by the loop in DoFileOperation. One question covers the
    // whole list, and a refusal reaches that loop through aborted.
    if (items.size() == 1) {
        const QString name = DisplayName(items.first());
        QString prompt;
        if (toTrash) {
            prompt = QStringLiteral("Are you sure you want to move '%1' to the trash?").arg(name);
        } else if (QFileInfo(items.first()).isDir() && !QFileInfo(items.first()).isSymLink()) {
            // A link to a folder gets the plain wording below instead, because only the link would
            // go and not the folder's contents.
            prompt = QStringLiteral("Are you sure you want to remove the folder '%1' and all its "
                                    "contents?")
                         .arg(name);
        } else {
            prompt = QStringLiteral("Are you sure you want to delete '%1'?").arg(name);
        }
        if (!Ask(prompt, QStringLiteral("Confirm File Delete"))) {
            return;
        }
    } else if (items.size() > 1) {
        const QString prompt =
            toTrash ? QStringLiteral("Are you sure you want to move these %1 items to the trash?")
                    : QStringLiteral("Are you sure you want to delete these %1 items?");
        if (!Ask(prompt.arg(items.size()), QStringLiteral("Confirm Multiple File Delete"))) {
            return;
        }
    }
}

// Copies a file or a whole folder; symbolic links are copied as links.
bool FileOpRun::CopyTree(const QFileInfo& source, const QString& target) {
    // Tested before isDir(), which would follow a link to a folder and copy the contents in place
    // of the link.
    if (source.isSymLink()) {
        // QFile::link does not overwrite, so an existing file or link has to go first. The result
        // is not checked here: if something still occupies the name, link() fails and that is
        // reported.
        QFile::remove(target);
        if (!QFile::link(source.symLinkTarget(), target)) {
            Fail(source.filePath(), QStringLiteral("The link could not be copied."));
            return false;
        }
        return true;
    }
    if (!source.isDir()) {
        return ReplaceFile(source.filePath(), target, false);
    }
    // An existing target folder is kept and filled, so its other files survive the copy.
    if (!QFileInfo(target).isDir() && !QDir().mkpath(target)) {
        Fail(source.filePath(), QStringLiteral("The folder could not be created."));
        return false;
    }
    bool ok = true;
    const QFileInfoList entries =
        QDir(source.filePath())
            .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // The recursive call stands to the left of "&& ok", so the remaining entries are still
        // copied after one has failed.
        ok = CopyTree(entry, QDir(target).filePath(entry.fileName())) && ok;
    }
    return ok;
}

// Moves a file or folder; a folder that meets an existing folder is merged into it.
bool FileOpRun::MoveTree(const QFileInfo& source, const QString& target) {
    const QFileInfo existing(target);
    // Both sides must be real folders to be merged. Each entry is moved on its own, so files
    // already in the target stay unless a source entry has the same name.
    if (source.isDir() && !source.isSymLink() && existing.isDir() && !existing.isSymLink()) {
        bool ok = true;
        const QFileInfoList entries = QDir(source.filePath())
                                          .entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                         QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& entry : entries) {
            ok = MoveTree(entry, QDir(target).filePath(entry.fileName())) && ok;
        }
        // The source folder is removed only when every entry has left it; after a failure it
        // remains with whatever could not be moved.
        if (ok) {
            QDir().rmdir(source.filePath());
        }
        return ok;
    }
    if (!source.isDir() || source.isSymLink()) {
        return ReplaceFile(source.filePath(), target, true);
    }
    // Within one file system this moves the whole tree in a single step, without touching its
    // files.
    if (QDir().rename(source.filePath(), target)) {
        return true;
    }
    // Another file system: copy, then remove the original.
    if (!CopyTree(source, target)) {
        return false;
    }
    // Reached only after a complete copy. If CopyTree failed, the original is left whole, and the
    // part already copied stays at the target.
    if (!QDir(source.filePath()).removeRecursively()) {
        Fail(source.filePath(), QStringLiteral("The original could not be removed."));
        return false;
    }
    return true;
}

// Puts one file at target, replacing a file there only once the new one is in place.
bool FileOpRun::ReplaceFile(const QString& source, const QString& target, bool move) {
    const QFileInfo existing(target);
    // A file never takes the place of a real folder. This matters inside merged trees, where
    // Transfer has checked only the topmost pair.
    if (existing.isDir() && !existing.isSymLink()) {
        Fail(source, QStringLiteral("A folder of that name already exists."));
        return false;
    }
    QString backup;
    // The old file is renamed aside first, because QFile's rename and copy both refuse an existing
    // target. The backup name must be free too: for "a.txt" it is "a.txt.replaced", then
    // "a.txt.replaced2".
    if (Exists(existing)) {
        backup = target + QStringLiteral(".replaced");
        for (int n = 2; Exists(QFileInfo(backup)); ++n) {
            backup = target + QStringLiteral(".replaced%1").arg(n);
        }
        if (!QFile::rename(target, backup)) {
            Fail(source, QStringLiteral("The existing file could not be replaced."));
            return false;
        }
    }
    QFile file(source);
    const bool done = move ? file.rename(target) : file.copy(target);
    if (!done) {
        const QString reason = file.errorString();
        // The new file did not arrive, so the old one is given its name back before the error is
        // shown.
        if (!backup.isEmpty()) {
            QFile::rename(backup, target);
        }
        Fail(source, reason);
        return false;
    }
    if (!backup.isEmpty()) {
        QFile::remove(backup);
    }
    return true;
}

void FileOpRun::Transfer(const QString& sourcePath, QString target) {
    const QFileInfo source(sourcePath);
    if (!Exists(source)) {
        Fail(sourcePath, QStringLiteral("The file or folder does not exist."));
        return;
    }
    // Both paths are made absolute and cleaned, because the checks below compare them as text.
    const QString from = QDir::cleanPath(source.absoluteFilePath());
    target = QDir::cleanPath(QFileInfo(target).absoluteFilePath());
    // The added slash limits the match to real subfolders: "/a/b" rejects "/a/b/c" but allows
    // "/a/bc". Copying a folder into itself would keep feeding the copy with its own output.
    if (source.isDir() && !source.isSymLink() && target.startsWith(from + QLatin1Char('/'))) {
        Fail(sourcePath,
             QStringLiteral("The destination folder is a subfolder of the source folder."));
        return;
    }
    // Needs the target's parent folder, not the target itself. On false the reason is already
    // recorded, as an abort or a failure.
    if (!MakeFolder(QFileInfo(target).absolutePath())) {
        return;
    }
    const QFileInfo existing(target);
    if (Exists(existing)) {
        const bool sameItem = target == from;
        // An item may meet itself only when it is copied with renaming on; "a.txt" then yields
        // "Copy of a.txt" beside it.
        if (sameItem && !(code_ == CSHFileOp::FO_COPY && renameOnCollision())) {
            Fail(sourcePath, QStringLiteral("The source and destination file names are the same."));
            return;
        }
        const bool sourceIsFolder = source.isDir() && !source.isSymLink();
        const bool targetIsFolder = existing.isDir() && !existing.isSymLink();
        // Tested before the checks on kind and replacement, since a free name leaves nothing to
        // replace and no question to ask.
        if (renameOnCollision()) {
            target = CollisionName(target);
        } else if (sourceIsFolder != targetIsFolder) {
            Fail(sourcePath, targetIsFolder
                                 ? QStringLiteral("A folder of that name already exists.")
                                 : QStringLiteral("A file of that name already exists."));
            return;
        } else if (confirm()) {
            const bool folder = existing.isDir() && !existing.isSymLink();
            const QString prompt =
                folder ? QStringLiteral("This folder already contains a folder named '%1'.\n\nIf "
                                        "the files in the existing folder have the same name as "
                                        "files in the folder you are moving or copying, they will "
                                        "be replaced. Do you still want to move or copy the "
                                        "folder?")
                       : QStringLiteral("This folder already contains a file named '%1'.\n\nWould "
                                        "you like to replace the existing file?");
            const int answer = Dialogs::MsgBox(prompt.arg(existing.fileName()),
                                               Dialogs::vbYesNoCancel | Dialogs::vbQuestion,
                                               folder ? QStringLiteral("Confirm Folder Replace")
                                                      : QStringLiteral("Confirm File Replace"));
            // No skips this item alone and sets neither flag, so the run can still end as a
            // success. Cancel, by contrast, stops everything.
            if (answer == Dialogs::vbNo) {
                return;
            }
            if (answer != Dialogs::vbYes) {
                aborted = true;
                return;
            }
        }
    }
    // The result of either call can be ignored, because each failing branch has already called
    // Fail.
    if (code_ == CSHFileOp::FO_MOVE) {
        MoveTree(source, target);
    } else {
        CopyTree(source, target);
    }
}

void FileOpRun::Rename(const QString& sourcePath, const QString& dest) {
    const QFileInfo source(sourcePath);
    if (!Exists(source)) {
        Fail(sourcePath, QStringLiteral("The file or folder does not exist."));
        return;
    }
    // A bare new name stays in the item's own folder.
    QString target = dest.contains(QLatin1Char('/')) ? dest : source.dir().filePath(dest);
    // Unlike Transfer, a rename never replaces an existing item: it takes a collision name or
    // fails. It makes no folders either, so a target with a path needs its folder to exist.
    if (Exists(QFileInfo(target))) {
        if (!renameOnCollision()) {
            Fail(sourcePath, QStringLiteral("A file with the name you specified already exists. "
                                            "Specify a different file name."));
            return;
        }
        target = CollisionName(target);
    }
    // A link to a folder goes through QFile like a file, so the link itself is what gets renamed.
    const bool done = source.isDir() && !source.isSymLink() ? QDir().rename(sourcePath, target)
                                                            : QFile::rename(sourcePath, target);
    if (!done) {
        Fail(sourcePath, QStringLiteral("The name could not be changed."));
    }
}

} // namespace

void CSHFileOp::SetProgress(FileOpProgress* progress) {
    // The object is not owned or deleted here, so it must stay alive while it is installed.
    // Passing null brings back the default window.
    InstalledProgress() = progress;
}

int CSHFileOp::Flags() const {
    int flags = 0;
    if (AllowUndo) {
        flags += FOF_ALLOWUNDO;
    }
    if (SilentMode) {
        flags += FOF_SILENT;
    }
    if (RenameOnCollision) {
        flags += FOF_RENAMEONCOLLISION;
    }
    // The two Confirm properties are stored inverted: a flag is set when its question is to be
    // left out.
    if (!ConfirmOperation) {
        flags += FOF_NOCONFIRMATION;
    }
    if (!ConfirmMakeDir) {
        flags += FOF_NOCONFIRMMKDIR;
    }
    if (!IncludeDirectories) {
        flags += FOF_FILESONLY;
    }
    if (!CustomText.isEmpty()) {
        flags += FOF_SIMPLEPROGRESS;
    }
    // With two or more destinations each one is the full target name for the source at the same
    // index; a single one is a folder for all sources.
    if (dests_.size() > 1) {
        flags += FOF_MULTIDESTFILES;
    }
    return flags;
}

bool CSHFileOp::DoFileOperation(Operation code) {
    // Cleared on each call. Within this method only an empty source list sets them; other failures
    // show up as message boxes and a false result.
    errNumber_ = 0;
    errDescription_.clear();
    if (sources_.isEmpty()) {
        errNumber_ = NoSourceFilesError;
        errDescription_ = QStringLiteral("No source files specified file operation");
        return false;
    }
    const int flags = Flags();
    FileOpRun run(code, flags);

    // Each item with the destination it goes to: a full target name with one destination
    // per source, otherwise the one destination folder.
    struct Item {
        QString path;
        QString target;
    };
    QList<Item> items;
    const bool multi = flags & FOF_MULTIDESTFILES;
    for (qsizetype i = 0; i < sources_.size(); ++i) {
        const QString& source = sources_[i];
        QString dest;
        if (multi || code == FO_RENAME) {
            // A source without a partner gets an empty target: with three sources and two
            // destinations, the third fails in the loop below. A rename always pairs by index,
            // even with a single destination.
            dest = i < dests_.size() ? dests_[i] : QString();
        } else if (!dests_.isEmpty()) {
            dest = dests_.first();
        }
        // "*", "?" and "[" are ordinary characters of a Linux file name (a mirrored
        // "page.php?id=1"): every path names exactly the one item acted on.
        QString target;
        if (!dest.isEmpty()) {
            // For a folder destination the source's own name is added: "/in/a.txt" with "/out"
            // becomes "/out/a.txt".
            target = multi || code == FO_RENAME
                         ? dest
                         : QDir(dest).filePath(QFileInfo(source).fileName());
        }
        items.append({source, target});
    }

    FileOpProgress* progress = InstalledProgress();
    DialogProgress defaultProgress;
    if (!progress) {
        progress = &defaultProgress;
    }

    // Asked before the progress window opens, so that a refused delete never shows one.
    if (code == FO_DELETE) {
        QStringList paths;
        for (const Item& item : items) {
            paths.append(item.path);
        }
        run.Delete(paths, flags & FOF_ALLOWUNDO);
    }
    const bool showProgress = !(flags & FOF_SILENT) && !run.aborted;
    if (showProgress) {
        progress->Start(flags & FOF_SIMPLEPROGRESS ? CustomText : QString(), int(items.size()),
                        ParentWnd);
    }
    for (qsizetype i = 0; i < items.size() && !run.aborted; ++i) {
        const Item& item = items[i];
        // Cancelling is noticed between items; an item already begun, even a large folder, is
        // finished first.
        if (showProgress && !progress->Step(int(i), item.path)) {
            run.aborted = true;
            break;
        }
        // Delete is handled before the empty-target test, since its items need no destination.
        if (code == FO_DELETE) {
            const QFileInfo info(item.path);
            if (!Exists(info)) {
                run.Fail(item.path, QStringLiteral("The file or folder does not exist."));
            } else if (flags & FOF_ALLOWUNDO) {
                // Trashing handles files and folders alike, so the kind of item matters only for
                // permanent removal.
                QFile file(item.path);
                if (!file.moveToTrash()) {
                    run.Fail(item.path, QStringLiteral("It could not be moved to the trash."));
                }
            } else if (info.isDir() && !info.isSymLink()) {
                if (!QDir(item.path).removeRecursively()) {
                    run.Fail(item.path, QStringLiteral("The folder or part of it could not be "
                                                       "removed."));
                }
            } else {
                // Links to folders arrive here as well, and remove() deletes the link without
                // touching the folder behind it.
                QFile file(item.path);
                if (!file.remove()) {
                    run.Fail(item.path, file.errorString());
                }
            }
        } else if (item.target.isEmpty()) {
            run.Fail(item.path, QStringLiteral("No destination was given."));
        } else if (code == FO_RENAME) {
            run.Rename(item.path, item.target);
        } else {
            run.Transfer(item.path, item.target);
        }
    }
    // Uses the same stored condition as Start, so the two calls stay paired even when the run was
    // aborted in between.
    if (showProgress) {
        progress->Finish();
    }
    return !run.failed && !run.aborted;
}

bool CSHFileOp::MoveFiles() {
    return DoFileOperation(FO_MOVE);
}

bool CSHFileOp::CopyFiles() {
    return DoFileOperation(FO_COPY);
}

bool CSHFileOp::DeleteFiles() {
    return DoFileOperation(FO_DELETE);
}

bool CSHFileOp::RenameFiles() {
    return DoFileOperation(FO_RENAME);
}

void CSHFileOp::ClearSourceFiles() {
    sources_.clear();
}

// Sources and destinations are matched by the order in which they were added, and both lists are
// kept after an operation until they are cleared.
void CSHFileOp::AddSourceFile(const QString& sFilename) {
    sources_.append(sFilename);
}

void CSHFileOp::ClearDestFiles() {
    dests_.clear();
}

void CSHFileOp::AddDestFile(const QString& sFilename) {
    dests_.append(sFilename);
}
