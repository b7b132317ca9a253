/*
 * Reads and writes text settings through one QSettings object that is built on first access and
 * kept until ResetStore. Section and key are joined with a slash, which QSettings turns into an
 * INI group and a key in it.
 */
#include "Settings.h"

#include <memory>

namespace Settings {
namespace {
std::unique_ptr<QSettings>& instance() {
    static std::unique_ptr<QSettings> s;
    return s;
}
QString keyOf(const QString& section, const QString& key) {
    return section + QLatin1Char('/') + key;
}
} // namespace

QSettings& store() {
    auto& s = instance();
    if (!s) {
        s = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                        QStringLiteral("Wendrin"), QStringLiteral("Wendrin"));
    }
    return *s;
}

QString GetSetting(const QString& section, const QString& key, const QString& defaultValue) {
    const QVariant v = store().value(keyOf(section, key));
    return v.isValid() ? v.toString() : defaultValue;
}

void SaveSetting(const QString& section, const QString& key, const QString& value) {
    store().setValue(keyOf(section, key), value);
    // Writes the change out now instead of at a later turn of the event loop.
    store().sync();
}

void DeleteSetting(const QString& section, const QString& key) {
    store().remove(keyOf(section, key));
    store().sync();
}

bool HasSetting(const QString& section, const QString& key) {
    return store().contains(keyOf(section, key));
}

QString NetworkCAFile() {
    return GetSetting(QStringLiteral("Network"), QStringLiteral("CAFile")).trimmed();
}

// References obtained from store() dangle after this.
void ResetStore() { instance().reset(); }

} // namespace Settings
