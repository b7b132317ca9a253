#include "AppFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "Settings.h"

QString AppFolder() {
    // Called for every file a run writes: work the folder out (and make it)
    // once per setting of WENDRIN_HOME, which tests change between cases.
    static QString lastSetting;
    static QString folder;
    const QString setting = qEnvironmentVariable("WENDRIN_HOME");
    if (folder.isEmpty() || setting != lastSetting) {
        QString f = setting;
        if (f.isEmpty()) {
            f = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                QStringLiteral("/Wendrin");
        }
        folder = QDir::cleanPath(QDir(f).absolutePath());
        lastSetting = setting;
        QDir().mkpath(folder);
    } else if (!QFileInfo::exists(folder)) {
        QDir().mkpath(folder);
    }
    return folder;
}

QString ConfigFolder() {
    return QFileInfo(Settings::store().fileName()).absolutePath();
}
