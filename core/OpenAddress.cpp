/*
 * Passes an address through a check of its scheme and, for local files, a check of the extension
 * before the desktop gets it. OpenAddressResult holds this sequence and reports which step ended
 * it; OpenAddress reduces that to true or false, and OpenStoredFile adds a message for one of the
 * failures. A replaceable hook stands in for the desktop call when it is set.
 */
#include "OpenAddress.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QSet>

#include "Dialogs.h"

namespace WebSearch {
namespace {

std::function<bool(const QUrl&)>& openUrlHook() {
    static std::function<bool(const QUrl&)> f;
    return f;
}

} // namespace

void SetOpenUrlHook(std::function<bool(const QUrl&)> open) {
    openUrlHook() = std::move(open);
}

bool IsPageOrPicture(const QString& path) {
    static const QSet<QString> kinds = {
        // pages
        QStringLiteral("htm"), QStringLiteral("html"), QStringLiteral("shtml"),
        QStringLiteral("asp"),
        // pictures
        QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("jpe"), QStringLiteral("gif"),
        QStringLiteral("png"), QStringLiteral("bmp"), QStringLiteral("tif"), QStringLiteral("tiff"),
        QStringLiteral("ico"), QStringLiteral("webp")};
    // The part after the last dot decides, in any letter case: "INDEX.HTM" is a page, but
    // "page.html.exe" counts as "exe" and leads to the question.
    return kinds.contains(QFileInfo(path).suffix().toLower());
}

bool IsAllowedAddress(const QUrl& url) {
    if (!url.isValid()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("file")) {
        return !url.toLocalFile().isEmpty();
    }
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

QString OpenFileQuestion(const QString& path) {
    return QStringLiteral("\"") + QFileInfo(path).fileName() +
           QStringLiteral("\" is not a web page or a picture.") + QStringLiteral("\n\n") +
           QStringLiteral("Opening it starts the program your desktop uses for this kind of "
                          "file. Open it anyway?");
}

bool OpenAddress(const QUrl& url) {
    return OpenAddressResult(url) == OpenResult::Opened;
}

OpenResult OpenAddressResult(const QUrl& url) {
    if (!IsAllowedAddress(url)) {
        return OpenResult::Refused;
    }
    // Web addresses skip the question whatever their path ends in; it concerns local files alone.
    if (url.isLocalFile() && !IsPageOrPicture(url.toLocalFile())) {
        const int answer =
            Dialogs::MsgBox(OpenFileQuestion(url.toLocalFile()),
                            Dialogs::vbYesNo | Dialogs::vbQuestion | Dialogs::vbDefaultButton2);
        if (answer != Dialogs::vbYes) {
            return OpenResult::Declined;
        }
    }
    // An empty std::function counts as false, so passing one to SetOpenUrlHook brings the desktop
    // call back.
    const bool opened = openUrlHook() ? openUrlHook()(url) : QDesktopServices::openUrl(url);
    return opened ? OpenResult::Opened : OpenResult::NoProgram;
}

QString NoProgramMessage(const QString& path) {
    const QFileInfo info(path);
    // "notes.xyz" is described as ".xyz" files; a name like "README" has no suffix and needs the
    // other wording.
    const QString type = info.suffix().isEmpty()
                             ? QStringLiteral("files without an extension")
                             : QStringLiteral("\".") + info.suffix() + QStringLiteral("\" files");
    return QStringLiteral("\"") + info.fileName() +
           QStringLiteral("\" could not be opened: no program is set up on this computer to "
                          "open ") +
           type + QStringLiteral(".");
}

bool OpenStoredFile(const QString& path) {
    if (path.isEmpty()) {
        return false;
    }
    const OpenResult result = OpenAddressResult(QUrl::fromLocalFile(path));
    // A refused or declined file returns false without this message; after declining, the user
    // already knows why nothing opened.
    if (result == OpenResult::NoProgram) {
        Dialogs::MsgBox(NoProgramMessage(path), Dialogs::vbInformation);
    }
    return result == OpenResult::Opened;
}

} // namespace WebSearch
