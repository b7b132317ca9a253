/*
 * Checks that settings are stored by section and key in an ini file, and that passwords survive
 * Protect and Unprotect. A TempProfile opens each test, so values saved by one do not reach the
 * next.
 */
#include <QFile>
#include <QTest>

#include "AppFolder.h"
#include "Secrets.h"
#include "Settings.h"
#include "TempProfile.h"

// The settings store and the protected form of stored passwords.
class tst_Settings : public QObject {
    Q_OBJECT
private slots:
    void roundTripBySectionAndKey();
    void keptInTheIniFile();
    void passwordForm_data();
    void passwordForm();
    void protectedValueIsNotPlainAndKeyIsPrivate();
    void tamperedValueGivesNothing();
};

// A missing key gives an empty string or the caller's fallback. Deleting one key must leave the
// other section alone.
void tst_Settings::roundTripBySectionAndKey() {
    TempProfile profile;
    QCOMPARE(Settings::GetSetting("Connection", "Type"), QString());
    QCOMPARE(Settings::GetSetting("Connection", "Type", "x"), QStringLiteral("x"));
    Settings::SaveSetting("Connection", "Type", "NETWORK");
    Settings::SaveSetting("Options", "Show Tips at Startup", "1");
    QVERIFY(Settings::HasSetting("Connection", "Type"));
    QCOMPARE(Settings::GetSetting("Connection", "Type"), QStringLiteral("NETWORK"));
    QCOMPARE(Settings::GetSetting("Options", "Show Tips at Startup"), QStringLiteral("1"));
    Settings::DeleteSetting("Connection", "Type");
    QVERIFY(!Settings::HasSetting("Connection", "Type"));
    QCOMPARE(Settings::GetSetting("Options", "Show Tips at Startup"), QStringLiteral("1"));
}

void tst_Settings::keptInTheIniFile() {
    TempProfile profile;
    Settings::SaveSetting("Settings", "frmMainHeight", "6000");
    // Drops the open store, so the value read next has to come from the file.
    Settings::ResetStore();
    QCOMPARE(Settings::GetSetting("Settings", "frmMainHeight"), QStringLiteral("6000"));
    const QString file = Settings::store().fileName();
    QVERIFY(file.startsWith(profile.configFolder()));
    QVERIFY(file.endsWith("Wendrin/Wendrin.ini"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().contains("[Settings]"));
}

void tst_Settings::passwordForm_data() {
    QTest::addColumn<QString>("plain");
    QTest::newRow("ascii") << QStringLiteral("secret");
    QTest::newRow("spaces and quotes") << QStringLiteral(" a 'b' \"c\" ");
    QTest::newRow("unicode") << QStringLiteral("p\u00e4ss\u20ac");
    QTest::newRow("long") << QString(500, QLatin1Char('z'));
}

// The v1: prefix marks a protected value. Unprotect returns text without it unchanged, which keeps
// older plain entries readable.
void tst_Settings::passwordForm() {
    TempProfile profile;
    QFETCH(QString, plain);
    const QString stored = Secrets::Protect(plain);
    QVERIFY(stored.startsWith("v1:"));
    QCOMPARE(Secrets::Unprotect(stored), plain);
    // A value written before protection passes through as it stands.
    QCOMPARE(Secrets::Unprotect(plain), plain);
}

// Equal passwords must give different stored text, so two entries cannot be matched by comparing
// them.
void tst_Settings::protectedValueIsNotPlainAndKeyIsPrivate() {
    TempProfile profile;
    const QString a = Secrets::Protect("hunter2");
    const QString b = Secrets::Protect("hunter2");
    QVERIFY(!a.contains("hunter2"));
    QVERIFY(a != b); // a fresh nonce every time
    const QFileInfo key(Secrets::KeyFilePath());
    QVERIFY(key.exists());
    // Masks out all but the read and write bits of group and others, which must be clear; the
    // owner's bits are not looked at.
    QCOMPARE(key.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup |
                                  QFile::WriteOther),
             QFileDevice::Permissions());
}

void tst_Settings::tamperedValueGivesNothing() {
    TempProfile profile;
    QString stored = Secrets::Protect("hunter2");
    // Index 10 lies behind the three-character prefix, so the protected part is hit. Choosing
    // between A and B guarantees that the character really changes.
    stored[10] = stored[10] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    QCOMPARE(Secrets::Unprotect(stored), QString());
    // A bare prefix with nothing behind it also gives an empty string, not the text itself.
    QCOMPARE(Secrets::Unprotect("v1:"), QString());
}

QTEST_MAIN(tst_Settings)
#include "tst_settings.moc"
