#pragma once
#include <QSettings>
#include <QString>

// The per-user settings store: an INI file, organisation and application
// "Wendrin", read and written by section and key as text.
namespace Settings {

// The one store every setting goes through.
QSettings& store();

QString GetSetting(const QString& section, const QString& key, const QString& defaultValue = {});
void SaveSetting(const QString& section, const QString& key, const QString& value);
void DeleteSetting(const QString& section, const QString& key);
bool HasSetting(const QString& section, const QString& key);

// [Network] CAFile: the path of one file of CA certificates (PEM) trusted besides the
// system's trust store, for the web and for news over TLS; "" when not set. No window
// shows it.
QString NetworkCAFile();

// Drops the cached store so the next access re-reads the file (tests move the
// settings to a temporary folder between cases).
void ResetStore();

} // namespace Settings
