/*
 * Points the process at a temporary home and settings folder for the object's lifetime, then puts
 * the old WENDRIN_HOME back.
 */
#include "TempProfile.h"

#include <QDir>
#include <QSettings>

#include "AppFolder.h"
#include "Catalogue.h"
#include "Settings.h"

TempProfile::TempProfile() {
    oldHome_ = qgetenv("WENDRIN_HOME");
    QDir().mkpath(dataFolder());
    QDir().mkpath(configFolder());
    qputenv("WENDRIN_HOME", QFile::encodeName(dataFolder()));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, configFolder());
    Settings::ResetStore();
}

TempProfile::~TempProfile() {
    // Members are destroyed after this body, so the catalogue is closed before dir_ removes the
    // folder its file is in.
    Catalogue::Close();
    Settings::ResetStore();
    if (oldHome_.isEmpty()) {
        qunsetenv("WENDRIN_HOME");
    } else {
        qputenv("WENDRIN_HOME", oldHome_);
    }
}

QString TempProfile::dataFolder() const { return dir_.path() + QStringLiteral("/data"); }

QString TempProfile::configFolder() const { return dir_.path() + QStringLiteral("/config"); }

bool TempProfile::openFreshCatalogue(QString* error) {
    return Catalogue::Create(AppFolder() + QStringLiteral("/Wendrin.db"), error);
}
