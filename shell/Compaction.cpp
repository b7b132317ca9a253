/*
 * Carries out the compaction command: it asks whether something holds the catalogue, compacts,
 * runs the start-up initialisation again and reports the sizes. The initialisation follows a
 * failed compaction as well as a successful one. Hooks kept in function-local statics can replace
 * the check, the initialisation and the program's exit; an empty hook means the built-in
 * behaviour. The main window reaches the command through a service object registered in
 * WindowServices.
 */
#include "Compaction.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>
#include <QWidget>

#include "AppState.h"
#include "Catalogue.h"
#include "Dialogs.h"
#include "RetrievalComponents.h"
#include "WindowServices.h"

namespace Compaction {
namespace {

std::function<bool()>& initHook() {
    static std::function<bool()> f;
    return f;
}

std::function<void()>& fatalExitHook() {
    static std::function<void()> f;
    return f;
}

std::function<QString()>& openWindowsHook() {
    static std::function<QString()> f;
    return f;
}

// The start-up failure message of the main window: the catalogue is gone.
QString fatalMessage() {
    return QStringLiteral("Wendrin was unable to initialize the program.  Please contact ") +
           QStringLiteral("\n") + QStringLiteral("the Wendrin developers") +
           QStringLiteral(" for assistance at ") + QStringLiteral("the project's issue tracker");
}

// Finds the reader by its object name, so renaming that window would silently disable this check.
// A reader that exists but is hidden does not count.
bool newsReaderShown() {
    const QList<QWidget*> widgets = QApplication::allWidgets();
    for (const QWidget* w : widgets) {
        if (w->objectName() == QLatin1String("frmNewsReader") && w->isVisible()) {
            return true;
        }
    }
    return false;
}

// The catalogue's bytes on disk, its write-ahead log included.
qint64 catalogueBytes() {
    const QString path = Catalogue::Path();
    if (path.isEmpty()) {
        return 0;
    }
    // QFileInfo gives size 0 for a file that does not exist, so a missing log adds nothing.
    return QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size();
}

class CompactionService final : public WindowServices::CompactionService {
public:
    // The qualified name is needed: unqualified, the call would find this method itself and
    // recurse without end.
    void MI_TOOLS_COMPACT_Click() override { Compaction::MI_TOOLS_COMPACT_Click(); }
};

} // namespace

QString CompactionErrorMessage(const QString& description) {
    return QStringLiteral("The database could not be compacted due to the following error:") +
           QStringLiteral("\n\n") + description;
}

QString CompactedMessage(qint64 bytesBefore, qint64 bytesAfter) {
    const QLocale locale;
    return QStringLiteral("The database was compacted.") + QStringLiteral("\n") +
           QStringLiteral("It took %1 KB and now takes %2 KB.")
               .arg(locale.toString((bytesBefore + 1023) / 1024),
                    locale.toString((bytesAfter + 1023) / 1024));
}

QString RefusedMessage() {
    return QStringLiteral("The database cannot be compacted while a retrieval component or the "
                          "News Reader is open.") +
           QStringLiteral("\n") +
           QStringLiteral("Please close it, or wait until it is finished, and try again.");
}

// A component that is not there counts as closed. Several open windows are joined, as in "Web
// Retrieval, News Reader"; callers here only test whether the text is empty.
QString WindowsHoldingCatalogue() {
    QStringList open;
    using namespace RetrievalComponents;
    if (Web() && Web()->IsOpen()) {
        open << QStringLiteral("Web Retrieval");
    }
    if (News() && News()->IsOpen()) {
        open << QStringLiteral("News Retrieval");
    }
    if (Search() && Search()->IsOpen()) {
        open << QStringLiteral("Search Engine Retrieval");
    }
    if (newsReaderShown()) {
        open << QStringLiteral("News Reader");
    }
    return open.join(QStringLiteral(", "));
}

bool MI_TOOLS_COMPACT_Click() {
    // Closing the catalogue under a running component or the reader would
    // pull it from under their work.
    const QString holding = openWindowsHook() ? openWindowsHook()() : WindowsHoldingCatalogue();
    if (!holding.isEmpty()) {
        Dialogs::MsgBox(RefusedMessage(), Dialogs::vbInformation);
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Measured before the compaction replaces the file; the size after it is read only once the
    // catalogue has been initialised again.
    const qint64 bytesBefore = catalogueBytes();
    QString error;
    const bool compacted = Catalogue::Compact(CompactedCatalogueFilePath(), &error);
    if (!compacted) {
        // The wait cursor is lifted while the message box waits for the user and set again for the
        // initialisation, so the single restore after it balances both paths.
        QApplication::restoreOverrideCursor();
        Dialogs::MsgBox(CompactionErrorMessage(error), Dialogs::vbCritical);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    // The whole start-up state again: result tables, file types, dial-up
    // texts, folders and connection settings.
    const bool initFailed = initHook() ? initHook()() : InitApplication();
    QApplication::restoreOverrideCursor();
    // True means failure here, the reverse of the usual reading.
    if (initFailed) {
        Dialogs::MsgBox(fatalMessage(), Dialogs::vbCritical);
        if (fatalExitHook()) {
            fatalExitHook()();
        } else {
            QCoreApplication::exit(1);
        }
        return false;
    }
    // Reached only with a working catalogue, after a failed compaction too; the scheduler may be
    // absent.
    if (auto* scheduler = WindowServices::Services().scheduleMaster) {
        scheduler->Reload();
    }
    if (compacted) {
        // A command that ran says so.
        Dialogs::MsgBox(CompactedMessage(bytesBefore, catalogueBytes()), Dialogs::vbInformation);
    }
    return compacted;
}

void SetInitHook(std::function<bool()> init) {
    initHook() = std::move(init);
}

void SetFatalExitHook(std::function<void()> exit) {
    fatalExitHook() = std::move(exit);
}

void SetOpenWindowsHook(std::function<QString()> check) {
    openWindowsHook() = std::move(check);
}

void RegisterCompactionService() {
    // Static, so the registered pointer stays valid after this function returns; registering again
    // sets the same object.
    static CompactionService service;
    WindowServices::Services().compaction = &service;
}

} // namespace Compaction
