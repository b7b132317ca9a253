#include "AppFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <cstdlib>
#include <string>
#include <string_view>

#include "Settings.h"

namespace {

// Works the folder out once per setting of WENDRIN_HOME, which tests change
// between cases; true when it was worked out anew.
bool folderFor(QString& folder) {
    static std::string lastSetting;
    static QString cached;
    // Read in place and compared byte for byte: asked for several times per file a run
    // writes, where a copy of the environment's text would cost more than the rest.
    const char* raw = std::getenv("WENDRIN_HOME");
    const std::string_view setting = raw ? std::string_view(raw) : std::string_view();
    const bool fresh = cached.isEmpty() || setting != lastSetting;
    if (fresh) {
        QString f = QFile::decodeName(QByteArray(setting.data(), qsizetype(setting.size())));
        if (f.isEmpty()) {
            f = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                QStringLiteral("/Wendrin");
        }
        cached = QDir::cleanPath(QDir(f).absolutePath());
        lastSetting = std::string(setting);
    }
    folder = cached;
    return fresh;
}

} // namespace

QString AppFolder() {
    // Called for every file a run writes: the folder is made when it is worked
    // out, and again when it has gone meanwhile.
    QString folder;
    if (folderFor(folder) || !QFileInfo::exists(folder)) {
        QDir().mkpath(folder);
    }
    return folder;
}

QString AppFolderPath() {
    QString folder;
    folderFor(folder);
    return folder;
}

QString ConfigFolder() {
    return QFileInfo(Settings::store().fileName()).absolutePath();
}
