#include "AppFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "Settings.h"

namespace {

// Works the folder out once per setting of WENDRIN_HOME, which tests change
// between cases; true when it was worked out anew.
bool folderFor(QString& folder) {
    static QString lastSetting;
    static QString cached;
    const QString setting = qEnvironmentVariable("WENDRIN_HOME");
    const bool fresh = cached.isEmpty() || setting != lastSetting;
    if (fresh) {
        QString f = setting;
        if (f.isEmpty()) {
            f = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                QStringLiteral("/Wendrin");
        }
        cached = QDir::cleanPath(QDir(f).absolutePath());
        lastSetting = setting;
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
