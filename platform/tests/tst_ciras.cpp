/*
 * Dials through a small shell script that takes the place of nmcli, then checks the signals that
 * come back and the calls the script wrote down. A test builds an NmcliRas on the script's path,
 * steers the script with FAKE_NMCLI_* environment variables, and dials. It then waits in the event
 * loop for RASConnectionStatus and reads the log file. The script and the log live in a temporary
 * folder made anew for each test, while the environment belongs to the whole process and has to be
 * reset. The parsing and error-code tests call static functions and need no script.
 */
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "CIRAS.h"
#include "Wait.h"

using CIRASLib::NmcliRas;

namespace {

// A stand-in for nmcli: notes every argument on its own line (so an entry
// name with blanks shows as one argument), copies any password file it is
// given, and answers as NetworkManager would.
const char* const kFakeNmcli = R"SH(#!/bin/sh
log="$FAKE_NMCLI_LOG"
echo "---" >> "$log"
for a in "$@"; do printf '[%s]\n' "$a" >> "$log"; done
case "$*" in
"-t -f NAME,TYPE connection show --active")
    [ -n "$FAKE_NMCLI_LIST_FAIL" ] && exit 8
    printf 'Home Wi\\:Fi:802-11-wireless\n'
    [ -n "$FAKE_NMCLI_ACTIVE" ] && printf '%s:gsm\n' "$FAKE_NMCLI_ACTIVE"
    ;;
"-t -f NAME,TYPE connection show")
    [ -n "$FAKE_NMCLI_LIST_FAIL" ] && exit 8
    printf 'Dial ISP:gsm\nHome Wi\\:Fi:802-11-wireless\nDSL:pppoe\nMy\\:Modem:cdma\n'
    ;;
"-g connection.type connection show id "*)
    echo gsm
    ;;
"-e no -g gsm.username connection show id "*)
    [ -n "$FAKE_NMCLI_USER_UNREADABLE" ] && exit 10
    if [ -f "$log.user" ]; then cat "$log.user"; else printf 'saved: user\n'; fi
    ;;
"connection modify id "*)
    case "$*" in
    *"saved: user"*) [ -n "$FAKE_NMCLI_SLOW_RESTORE" ] && sleep 1 ;;
    esac
    printf '%s\n' "$6" > "$log.user"
    echo "[modified]" >> "$log"
    ;;
"connection up id "*)
    prev=""
    for a in "$@"; do
        if [ "$prev" = "passwd-file" ]; then echo "file: $(cat "$a")" >> "$log"; fi
        prev="$a"
    done
    if [ -n "$FAKE_NMCLI_UP_FAIL" ]; then
        echo "Error: Connection activation failed: Secrets were required, but not provided." >&2
        exit 4
    fi
    ;;
esac
exit 0
)SH";

} // namespace

// Qt Test runs init() before and cleanup() after each test function, and again for each data row,
// so no row sees the log or the saved user name of another.
class TestCIRAS : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void parseEntries_data();
    void parseEntries();
    void errorFor_data();
    void errorFor();
    void listsOnlyDialingConnections();
    void unreadableListing();
    void dialBringsTheEntryUpAsOneArgument();
    void passwordGoesThroughAPrivateFile();
    void userNameIsSetOnTheConnectionFirst_data();
    void userNameIsSetOnTheConnectionFirst();
    void redialWhileTheNameIsPutBack();
    void passwordWithALineBreakIsRefused();
    void failedDialReportsItsCode();
    void hangUpTakesDownOnlyWhatItBroughtUp();
    void missingProgram();
    void emptyBackendHasNoEntries();

private:
    // Empty as long as the script has not run, since its first call creates the log.
    QStringList logLines() const;
    // Loads the stand-in's dialling entry into ras and names it, with
    // userName (when given) in place of the one saved with the entry.
    static void chooseEntry(NmcliRas& ras, const QString& userName = {});
    // The user name the stand-in's connection holds now.
    QString savedUserName() const;
    // Owns the folder that holds the script, the log and the user name file; resetting it deletes
    // all three.
    std::unique_ptr<QTemporaryDir> dir_;
    QString program_;
    // Also the stem of the file in which the script keeps the connection's user name: this path
    // plus ".user".
    QString log_;
};

// Leaves a runnable script, no log and no switches set. A failed QVERIFY here makes Qt Test skip
// the test function.
void TestCIRAS::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    program_ = dir_->filePath(QStringLiteral("nmcli"));
    log_ = dir_->filePath(QStringLiteral("calls.log"));
    QFile script(program_);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(kFakeNmcli);
    // Closed before any test runs it: the text must be flushed to disk, and Linux refuses to
    // execute a file that is still open for writing.
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("FAKE_NMCLI_LOG", QFile::encodeName(log_));
    // A switch set by an earlier test would otherwise still be in the environment and change the
    // script's answers here.
    qunsetenv("FAKE_NMCLI_LIST_FAIL");
    qunsetenv("FAKE_NMCLI_UP_FAIL");
    qunsetenv("FAKE_NMCLI_ACTIVE");
    qunsetenv("FAKE_NMCLI_USER_UNREADABLE");
    qunsetenv("FAKE_NMCLI_SLOW_RESTORE");
}

// Deletes the folder even if a script is still running in it, which is why tests that end on a
// late call pause first.
void TestCIRAS::cleanup() {
    qunsetenv("FAKE_NMCLI_LOG");
    dir_.reset();
}

// One call gives a "---" line and then one bracketed line per argument, so bringing up "Dial ISP"
// reads as ---, [connection], [up], [id], [Dial ISP].
QStringList TestCIRAS::logLines() const {
    QFile file(log_);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The user name is set last, so that it stands over whatever loading the entry brought in.
void TestCIRAS::chooseEntry(NmcliRas& ras, const QString& userName) {
    ras.LoadEntryParams(QStringLiteral("Dial ISP"));
    ras.setEntryName(QStringLiteral("Dial ISP"));
    if (!userName.isEmpty()) {
        ras.setUserName(userName);
    }
}

// Empty until a modify call has run. The script then stores its sixth argument: in "connection
// modify id X gsm.username N" that is N. Trimming drops the newline written after it.
QString TestCIRAS::savedUserName() const {
    QFile file(log_ + QStringLiteral(".user"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).trimmed();
}

void TestCIRAS::parseEntries_data() {
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("dialling kinds only")
        << QByteArray("A:gsm\nB:802-3-ethernet\nC:pppoe\nD:cdma\nE:adsl\nF:vpn\n")
        << QStringList{"A", "C", "D", "E"};
    // The C++ literal doubles the backslashes: the parser sees My\:ISP:gsm, where the escaped
    // colon belongs to the name and the next one ends it.
    QTest::newRow("escaped colon and backslash")
        << QByteArray("My\\:ISP:gsm\nback\\\\slash:pppoe\n")
        << QStringList{"My:ISP", "back\\slash"};
    // The last line has no newline at its end and must still be read.
    QTest::newRow("blank lines and a line without type")
        << QByteArray("\n  \nlonely\nX:gsm") << QStringList{"X"};
}

void TestCIRAS::parseEntries() {
    QFETCH(QByteArray, output);
    QFETCH(QStringList, names);
    QCOMPARE(NmcliRas::ParseEntries(output), names);
}

void TestCIRAS::errorFor_data() {
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("why");
    QTest::addColumn<int>("error");
    QTest::newRow("timeout") << 3 << QByteArray() << 638;
    QTest::newRow("NetworkManager not running") << 8 << QByteArray() << 633;
    QTest::newRow("no such connection") << 10 << QByteArray() << 623;
    // Exit code 4 covers several failures, so the message decides: missing secrets give 691, a
    // timeout gives 638 as exit code 3 does, and other text falls back to 635.
    QTest::newRow("secrets") << 4 << QByteArray("Secrets were required") << 691;
    QTest::newRow("activation timed out") << 4 << QByteArray("Activation timed out") << 638;
    QTest::newRow("other activation failure") << 4 << QByteArray("modem busy") << 635;
    QTest::newRow("anything else") << 1 << QByteArray() << 635;
}

void TestCIRAS::errorFor() {
    QFETCH(int, exitCode);
    QFETCH(QByteArray, why);
    QFETCH(int, error);
    QCOMPARE(NmcliRas::ErrorFor(exitCode, why), error);
}

void TestCIRAS::listsOnlyDialingConnections() {
    NmcliRas ras(program_);
    // Starts with an entry in it, to show that the call replaces the list and does not append to
    // it.
    QStringList names{QStringLiteral("stale")};
    QVERIFY(ras.ListEntries(names));
    // The script lists four connections. The wireless one is dropped, and My\:Modem comes back
    // without its backslash.
    QCOMPARE(names, (QStringList{"Dial ISP", "DSL", "My:Modem"}));
    QVERIFY(ras.ListConnections(names));
    QVERIFY(names.isEmpty()); // the wireless link is up, but it does not dial
    qputenv("FAKE_NMCLI_ACTIVE", "Dial ISP");
    QVERIFY(ras.ListConnections(names));
    QCOMPARE(names, QStringList{"Dial ISP"});
}

// The script exits with 8 for both listings. A failed listing must return false and still empty
// the caller's list, so old names are not taken for current ones.
void TestCIRAS::unreadableListing() {
    qputenv("FAKE_NMCLI_LIST_FAIL", "1");
    NmcliRas ras(program_);
    QStringList names{QStringLiteral("stale")};
    QVERIFY(!ras.ListEntries(names));
    QVERIFY(names.isEmpty());
    QVERIFY(!ras.ListConnections(names));
}

void TestCIRAS::dialBringsTheEntryUpAsOneArgument() {
    NmcliRas ras(program_);
    QSignalSpy status(&ras, &CIRASLib::CIRAS::RASConnectionStatus);
    chooseEntry(ras);
    ras.Dial();
    QCOMPARE(status.size(), 0); // never from inside Dial()
    // Returns after the first signal; the next line waits for the second.
    QVERIFY(status.wait(5000));
    QTRY_COMPARE_WITH_TIMEOUT(status.size(), 2, 5000);
    // The arguments are the state and the error code: 2 while dialling, then 8192 once the entry
    // is up, both without an error.
    QCOMPARE(status.at(0), (QVariantList{2, 0}));
    QCOMPARE(status.at(1), (QVariantList{8192, 0}));
    // Compares the whole log, so it also shows that loading the entry makes no nmcli call, and
    // that without a user name override nothing is read or modified.
    QCOMPARE(logLines(), (QStringList{"---", "[connection]", "[up]", "[id]", "[Dial ISP]"}));
}

void TestCIRAS::passwordGoesThroughAPrivateFile() {
    NmcliRas ras(program_);
    QSignalSpy status(&ras, &CIRASLib::CIRAS::RASConnectionStatus);
    chooseEntry(ras);
    // The blanks, the semicolon and the tilde would matter to a shell; the password has to arrive
    // unchanged.
    ras.setPassword(QStringLiteral("s3cret; rm -rf ~"));
    ras.Dial();
    QTRY_COMPARE_WITH_TIMEOUT(status.size(), 2, 5000);
    QCOMPARE(status.at(1), (QVariantList{8192, 0}));
    const QStringList lines = logLines();
    // The script prints the password file while the dial is running, which is the moment it has to
    // exist.
    QVERIFY(lines.contains(QStringLiteral("file: gsm.password:s3cret; rm -rf ~")));
    const int at = int(lines.indexOf(QStringLiteral("[passwd-file]")));
    // indexOf() gives -1 when the argument is missing, and the line after this one is read below.
    QVERIFY(at > 0);
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1Char('['))) {
            QVERIFY2(!line.contains(QLatin1String("s3cret")), "password on the command line");
        }
    }
    // The file is gone once the dial has finished.
    const QString file = lines.at(at + 1).mid(1).chopped(1);
    // The path was logged right after [passwd-file]; mid(1) and chopped(1) take off its brackets.
    // Polling allows for the file going a little later than the last status.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(file), 2000);
}

void TestCIRAS::userNameIsSetOnTheConnectionFirst_data() {
    QTest::addColumn<bool>("savedReadable");
    QTest::addColumn<bool>("hangUpDuringDial");
    QTest::newRow("put back after the dial") << true << false;
    QTest::newRow("put back when the dial is abandoned") << true << true;
    QTest::newRow("saved name unreadable: nothing to put back") << false << false;
}

// Follows an override through a dial: read the saved name, write the override, bring the entry up,
// write the saved name back. Without a readable saved name the last step has to be left out.
void TestCIRAS::userNameIsSetOnTheConnectionFirst() {
    QFETCH(bool, savedReadable);
    QFETCH(bool, hangUpDuringDial);
    if (!savedReadable) {
        qputenv("FAKE_NMCLI_USER_UNREADABLE", "1");
    }
    NmcliRas ras(program_);
    QSignalSpy status(&ras, &CIRASLib::CIRAS::RASConnectionStatus);
    chooseEntry(ras, QStringLiteral("jane doe"));
    ras.Dial();
    const QString restore =
        QStringLiteral("--- [connection] [modify] [id] [Dial ISP] [gsm.username] [saved: user]");
    if (hangUpDuringDial) {
        // The script logs its arguments before it does anything else, so the hang-up lands while
        // the override is only just being written.
        QTRY_VERIFY_WITH_TIMEOUT(logLines().contains(QStringLiteral("[jane doe]")), 5000);
        ras.HangUp();
        // (The hang-up's own call may write its lines in between.)
        QTRY_VERIFY_WITH_TIMEOUT(logLines().contains(QStringLiteral("[saved: user]")), 5000);
        // The log line comes before the name is stored, so seeing the restore call in the log does
        // not yet mean that it has taken effect.
        QTRY_COMPARE_WITH_TIMEOUT(savedUserName(), QStringLiteral("saved: user"), 5000);
        Wait::Pause(100); // lets the stand-in exit before its folder goes
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(status.size(), 2, 5000);
    // The name of this dial goes on the connection before it comes up, and
    // the entry's own goes back afterwards.
    QTRY_VERIFY_WITH_TIMEOUT(
        logLines()
            .join(QLatin1Char(' '))
            .contains(QLatin1String("[gsm.username] [jane doe] [modified] --- [connection] [up]")),
        5000);
    if (savedReadable) {
        QTRY_VERIFY_WITH_TIMEOUT(logLines()
                                     .join(QLatin1Char(' '))
                                     .contains(QLatin1String("[up] [id] [Dial ISP] ") + restore),
                                 5000);
        // One modify for the override and one for the restore. Only after the second is the stored
        // name final.
        QTRY_COMPARE_WITH_TIMEOUT(logLines().count(QStringLiteral("[modified]")), 2, 5000);
        QCOMPARE(savedUserName(), QStringLiteral("saved: user"));
        Wait::Pause(100); // lets the stand-in exit before its folder goes
    } else {
        // A call that must not happen cannot be waited for; the pause gives a wrong restore time
        // to show up in the log.
        Wait::Pause(200);
        QVERIFY(!logLines().join(QLatin1Char(' ')).contains(QLatin1String("[saved: user]")));
    }
}

// The slow restore sleeps for a second before it stores the name, so "jane doe" is still on the
// connection when the second dial starts. A redial that took this for the saved name would put the
// override back for good.
void TestCIRAS::redialWhileTheNameIsPutBack() {
    qputenv("FAKE_NMCLI_UP_FAIL", "1");
    qputenv("FAKE_NMCLI_SLOW_RESTORE", "1");
    NmcliRas ras(program_);
    QSignalSpy status(&ras, &CIRASLib::CIRAS::RASConnectionStatus);
    chooseEntry(ras, QStringLiteral("jane doe"));
    ras.Dial();
    QTRY_COMPARE_WITH_TIMEOUT(status.size(), 2, 5000);
    ras.Dial(); // the automatic redial, while the saved name is still going back
    // Two signals per dial, hence four after the second.
    QTRY_COMPARE_WITH_TIMEOUT(status.size(), 4, 5000);
    // Both dials put back the name saved with the entry, never the override.
    QTRY_COMPARE_WITH_TIMEOUT(logLines().count(QStringLiteral("[saved: user]")), 2, 5000);
    QCOMPARE(logLines().count(QStringLiteral("[jane doe]")), 2);
    // Each dial modifies twice, to override and to restore, which makes four.
    QTRY_COMPARE_WITH_TIMEOUT(logLines().count(QStringLiteral("[modified]")), 4, 5000);
    QCOMPARE(savedUserName(), QStringLiteral("saved: user"));
    Wait::Pause(100); // lets the stand-in exit before its folder goes
}

// The password file holds one "setting:value" per line, so this password would add a second line,
// gsm.pin:1234. The dial must end with 691 before the entry is brought up.
void TestCIRAS::passwordWithALineBreakIsRefused() {
    NmcliRas ras(program_);
    QSignalSpy status(&ras, &CIRASLib::CIRAS::RASConnectionStatus);
    ras.setEntryName(QStringLiteral("Dial ISP"));
    ras.setPassword(QStringLiteral("x\ngsm.pin:1234"));
    ras.Dial();
    QTRY_COMPARE_WITH_TIMEOUT(status.size(), 2, 5000);
    QCOMPARE(status.at(1), (QVariantList{5, 691}));
    QVERIFY(!logLines().join(QLatin1Char(' ')).contains(QLatin1String("[up]")));
}

void TestCIRAS::failedDialReportsItsCode() {
    qputenv("FAKE_NMCLI_UP_FAIL", "1");
    NmcliRas ras(program_);
    QSignalSpy status(&ras, &CIRASLib::CIRAS::RASConnectionStatus);
    ras.setEntryName(QStringLiteral("Dial ISP"));
    ras.Dial();
    QTRY_COMPARE_WITH_TIMEOUT(status.size(), 2, 5000);
    // The script exits with 4 and says that secrets were required, which ErrorFor() turns into
    // 691.
    QCOMPARE(status.at(1), (QVariantList{2, 691}));
    // Nothing came up, so nothing is taken down.
    ras.HangUp();
    // Gives a wrongly started call time to reach the log before its absence is checked.
    Wait::Pause(200);
    QVERIFY(!logLines().join(QLatin1Char(' ')).contains(QLatin1String("[down]")));
}

void TestCIRAS::hangUpTakesDownOnlyWhatItBroughtUp() {
    NmcliRas ras(program_);
    QSignalSpy status(&ras, &CIRASLib::CIRAS::RASConnectionStatus);
    ras.HangUp(); // nothing dialled: harmless, no call
    Wait::Pause(100);
    QVERIFY(logLines().isEmpty());

    ras.setEntryName(QStringLiteral("Dial ISP"));
    ras.Dial();
    QTRY_COMPARE_WITH_TIMEOUT(status.size(), 2, 5000);
    ras.HangUp();
    QTRY_VERIFY_WITH_TIMEOUT(
        logLines()
            .join(QLatin1Char(' '))
            .contains(QLatin1String("--- [connection] [down] [id] [Dial ISP]")),
        5000);
    Wait::Pause(100); // lets the stand-in exit before its folder goes
}

void TestCIRAS::missingProgram() {
    // A path in the test's own folder where no file was made, so the process cannot start and
    // there is no exit code to translate.
    NmcliRas ras(dir_->filePath(QStringLiteral("no-such-nmcli")));
    QStringList names;
    QVERIFY(!ras.ListEntries(names));
    QSignalSpy status(&ras, &CIRASLib::CIRAS::RASConnectionStatus);
    ras.setEntryName(QStringLiteral("Dial ISP"));
    ras.Dial();
    QTRY_COMPARE_WITH_TIMEOUT(status.size(), 2, 5000);
    // The same 633 as when NetworkManager is not running.
    QCOMPARE(status.at(1), (QVariantList{2, 633}));
}

// Having no entries is a success here, unlike a listing that cannot be read. A dial still answers,
// with 623, and like NmcliRas only after Dial() has returned.
void TestCIRAS::emptyBackendHasNoEntries() {
    CIRASLib::EmptyRas ras;
    QStringList names{QStringLiteral("stale")};
    QVERIFY(ras.ListEntries(names));
    QVERIFY(names.isEmpty());
    QVERIFY(ras.ListConnections(names));
    QVERIFY(names.isEmpty());
    QSignalSpy status(&ras, &CIRASLib::CIRAS::RASConnectionStatus);
    ras.setEntryName(QStringLiteral("Old entry"));
    ras.Dial();
    QCOMPARE(status.size(), 0);
    QVERIFY(status.wait(2000));
    QCOMPARE(status.at(0), (QVariantList{0, 623}));
}

QTEST_MAIN(TestCIRAS)
#include "tst_ciras.moc"
