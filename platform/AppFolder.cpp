#include "AppFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "Settings.h"

QString AppFolder() {
    QString folder = qEnvironmentVariable("WENDRIN_HOME");
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                 QStringLiteral("/Wendrin");
    }
    folder = QDir::cleanPath(QDir(folder).absolutePath());
    QDir().mkpath(folder);
    return folder;
}

QString ConfigFolder() {
    return QFileInfo(Settings::store().fileName()).absolutePath();
}
