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
    if (!IsAllowedAddress(url)) {
        return false;
    }
    if (url.isLocalFile() && !IsPageOrPicture(url.toLocalFile())) {
        const int answer =
            Dialogs::MsgBox(OpenFileQuestion(url.toLocalFile()),
                            Dialogs::vbYesNo | Dialogs::vbQuestion | Dialogs::vbDefaultButton2);
        if (answer != Dialogs::vbYes) {
            return false;
        }
    }
    return openUrlHook() ? openUrlHook()(url) : QDesktopServices::openUrl(url);
}

} // namespace WebSearch
