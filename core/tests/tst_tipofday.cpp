/*
 * Opens the tip window on tip files of several shapes and checks its text, its random choice and
 * its start-up tick box. Each test sets up a TempProfile before it builds the window, because the
 * window reads the stored setting while it is constructed. Tip files are written to a temporary
 * folder and handed over by path; without a path the window loads its default file. The tests then
 * press the window's own controls and compare the label or the stored setting.
 */
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "Settings.h"
#include "TempProfile.h"
#include "TipOfDay.h"

// The tip-of-the-day window and its start-up setting.
class tst_TipOfDay : public QObject {
    Q_OBJECT
private slots:
    void openingKeepsTheSetting_data();
    void openingKeepsTheSetting();
    void clickingTheBoxStores();
    void missingFile();
    void emptyFile();
    void oneLineFile();
    void everyTipComesUp();
    void shippedTips();

private:
    // Returns the path of a file holding exactly these bytes. The file is closed on return, so the
    // window built from the path reads it complete; dir must stay alive until then, as its
    // destructor removes the folder.
    QString writeTips(QTemporaryDir& dir, const QByteArray& content) {
        const QString path = dir.filePath("TIPOFDAY.TXT");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }
    static const QString section;
    static const QString key;
};

// Section and key must match what the window itself uses, or a stored "0" would not untick the
// box.
const QString tst_TipOfDay::section = QStringLiteral("Options");
const QString tst_TipOfDay::key = QStringLiteral("Show Tips at Startup");

// The box is ticked unless the stored text says no: of these values 0 and False untick it, while
// an absent or unreadable one falls back to ticked.
void tst_TipOfDay::openingKeepsTheSetting_data() {
    QTest::addColumn<QString>("stored"); // "<absent>" for no key
    QTest::addColumn<bool>("ticked");
    QTest::newRow("absent") << "<absent>" << true;
    QTest::newRow("1") << "1" << true;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("False") << "False" << false;
    QTest::newRow("True") << "True" << true;
    QTest::newRow("unreadable") << "maybe" << true;
}

void tst_TipOfDay::openingKeepsTheSetting() {
    QFETCH(QString, stored);
    QFETCH(bool, ticked);
    TempProfile profile;
    if (stored != "<absent>") {
        Settings::SaveSetting(section, key, stored);
    }
    frmTip tip;
    QCOMPARE(tip.windowTitle(), QStringLiteral("Tip of the Day"));
    QCOMPARE(tip.chkLoadTipsAtStartup->isChecked(), ticked);
    // Setting the box from the stored value must not write back. An absent key stays absent, and
    // "maybe" is not turned into "1".
    if (stored == "<absent>") {
        QVERIFY(!Settings::HasSetting(section, key));
    } else {
        QCOMPARE(Settings::GetSetting(section, key), stored);
    }
}

void tst_TipOfDay::clickingTheBoxStores() {
    TempProfile profile;
    frmTip tip;
    // Showing the window gives the box its real size. The click goes to x = 6, near the left edge
    // where the indicator sits, since a click beyond the label of a wide box would not toggle it.
    // The profile is fresh, so the box starts ticked and the first click stores 0.
    tip.show();
    QTest::mouseClick(tip.chkLoadTipsAtStartup, Qt::LeftButton, {},
                      QPoint(6, tip.chkLoadTipsAtStartup->height() / 2));
    QCOMPARE(Settings::GetSetting(section, key), QStringLiteral("0"));
    QVERIFY(!frmTip::ShowTipsAtStartup());
    QTest::mouseClick(tip.chkLoadTipsAtStartup, Qt::LeftButton, {},
                      QPoint(6, tip.chkLoadTipsAtStartup->height() / 2));
    QCOMPARE(Settings::GetSetting(section, key), QStringLiteral("1"));
    QVERIFY(frmTip::ShowTipsAtStartup());
}

void tst_TipOfDay::missingFile() {
    TempProfile profile;
    QTemporaryDir dir;
    frmTip tip(nullptr, dir.filePath("nothing-here.txt"));
    const QString message =
        "That the TIPOFDAY.TXT file was not found? \r\n\r\nCreate a text file named TIPOFDAY.TXT "
        "using NotePad with 1 tip per line. Then place it in the same directory as the "
        "application. ";
    QCOMPARE(tip.lblTipText->text(), message);
    // With no tips to choose from, the button has to leave the message standing.
    tip.cmdNextTip->click();
    QCOMPARE(tip.lblTipText->text(), message);
    QVERIFY(!tip.LoadTips(QString()));
}

// An empty file is not a missing one: the label stays blank instead of showing the message.
void tst_TipOfDay::emptyFile() {
    TempProfile profile;
    QTemporaryDir dir;
    frmTip tip(nullptr, writeTips(dir, ""));
    QCOMPARE(tip.lblTipText->text(), QString());
    tip.cmdNextTip->click();
    QCOMPARE(tip.lblTipText->text(), QString());
}

void tst_TipOfDay::oneLineFile() {
    TempProfile profile;
    QTemporaryDir dir;
    frmTip tip(nullptr, writeTips(dir, "Only this one.\n"));
    // The final line break ends the one tip and does not start an empty second one.
    QCOMPARE(tip.Tips().size(), 1);
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(tip.lblTipText->text(), QStringLiteral("Only this one."));
        tip.cmdNextTip->click();
    }
}

void tst_TipOfDay::everyTipComesUp() {
    TempProfile profile;
    QTemporaryDir dir;
    frmTip tip(nullptr, writeTips(dir, "first\n\nthird\n"));
    QCOMPARE(tip.Tips(), QStringList({"first", "", "third"})); // empty lines count
    QSet<int> seen;
    // The choice is random, so the loop draws until all three tips were seen. With equal chances,
    // one given tip stays unseen in 300 draws with a probability of (2/3)^300, about 10^-53.
    for (int i = 0; i < 300 && seen.size() < 3; ++i) {
        tip.ShowRandomTip();
        // CurrentTip counts from 1, hence the minus one when it indexes the list.
        QVERIFY(tip.CurrentTip() >= 1 && tip.CurrentTip() <= 3);
        QCOMPARE(tip.lblTipText->text(), tip.Tips().at(tip.CurrentTip() - 1));
        seen.insert(tip.CurrentTip());
    }
    QCOMPARE(seen.size(), 3);
}

void tst_TipOfDay::shippedTips() {
    TempProfile profile;
    frmTip tip;
    QVERIFY(tip.Tips().size() >= 10);
    // An empty line counts as a tip, so a stray one in the default file would show up as a blank
    // window.
    for (const QString& t : tip.Tips()) {
        QVERIFY(!t.trimmed().isEmpty());
    }
    QVERIFY(tip.Tips().contains(tip.lblTipText->text()));
    QVERIFY(tip.cmdOK->isDefault());
}

QTEST_MAIN(tst_TipOfDay)
#include "tst_tipofday.moc"
