/*
 * Exercises the dial-on-demand gate and the frmRAS window behind it against a scripted RAS object,
 * so no real line is needed. A test sets the fixture's fields, calls install() and then the gate;
 * the gate shows the window through the dialogs seam, where a callback plays the person while
 * scripted statuses arrive through the event loop. Outcomes are read from the gate's result, the
 * window's ErrorMsg() and the numbers of dials and hang-ups. The window is a shared instance that
 * stays loaded after it hides, so a test can inspect it after the gate has returned, and cleanup
 * has to tear it down. The later tests cover the connection count that decides when the line is
 * dropped.
 */
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <memory>

#include "AppState.h"
#include "Catalogue.h"
#include "DialOnDemand.h"
#include "DialUpService.h"
#include "RasTexts.h"
#include "ScriptedDialogs.h"
#include "DialUpTestSupport.h"
#include "ScriptedRas.h"
#include "Secrets.h"
#include "TempProfile.h"
#include "Wait.h"

namespace {

// "2:0,2:678;8192:0": the statuses of dial 1, then of dial 2.
QList<QList<ScriptedRas::Status>> parseDials(const QString& text) {
    QList<QList<ScriptedRas::Status>> dials;
    // Skipping empty parts makes an empty text mean no dials at all, not one dial without
    // statuses.
    const QStringList perDial = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& dial : perDial) {
        QList<ScriptedRas::Status> statuses;
        const QStringList items = dial.split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString& item : items) {
            const QStringList parts = item.split(QLatin1Char(':'));
            // Each item needs both numbers, state before error: "2:678" becomes state 2 with error
            // 678. An item without a colon would put at(1) out of range.
            statuses.append({parts.at(0).toInt(), parts.at(1).toInt()});
        }
        dials.append(statuses);
    }
    return dials;
}

// What the scripted modal show of the dial-up window saw.
struct ShowSeen {
    // Stays false if the gate returns without opening the window.
    bool shown = false;
    bool stayed = false; // still up after the last redial failed
    // Taken before Cancel is clicked, so it is the text the person was left looking at.
    QString statusWhenFailed;
};

// Plays the modal show: shows the window and waits (bounded) until it hides
// itself or the last redial has failed; a window that stays is cancelled.
std::function<int(QDialog*)> playModalShow(ShowSeen& seen) {
    // Holds seen by reference, so the caller's object has to outlive the gate call.
    return [&seen](QDialog* d) {
        seen.shown = true;
        auto* f = qobject_cast<frmRAS*>(d);
        d->show();
        // Wait::Until has to let events through, since the statuses and redials arrive while it
        // waits. The 5000 limit keeps a window that neither hides nor fails from hanging the test.
        Wait::Until([&] { return !d->isVisible() || f->AttemptFailed(); }, 5000);
        if (d->isVisible()) {
            Wait::Pause(30); // nothing more happens by itself
            seen.stayed = d->isVisible();
            seen.statusWhenFailed = f->lbl_Status->text();
            // Ends the show for a window that waits for the person; without it the gate would be
            // left with a visible window.
            f->button_Cancel->click();
        }
        // The same 0 is returned for success and failure, so the gate must take its outcome from
        // the window and not from this value.
        return 0;
    };
}

} // namespace

// The fields below form the script for one test. Tests change them and call install() again before
// they use the gate.
class TestDialUp : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void gate_data();
    void gate();
    void statusDisplay_data();
    void statusDisplay();
    void animationRunsUpAndDown();
    void credentialsFromTheRasTable_data();
    void credentialsFromTheRasTable();
    void cancelKeepsAFailureAndStopsTheQueuedRedial();
    void cancelWithoutFailure();
    void escDoesNotCancel();
    void unloadDuringTheAttemptAbandonsTheWork();
    void secondGateWaitsForTheSameOutcome();
    void secondGateDuringTheListingDialsOnce_data();
    void secondGateDuringTheListingDialsOnce();
    void unattendedWaiterGivesUpWhenTheLastRedialFailed();
    void isRasConnectedSeesOnlyWhatIsActiveNow();
    void connectionsCount();
    void lineUseHoldsOneCountPerWindow();
    void closingLastWindowHangsUp();

private:
    std::unique_ptr<TempProfile> profile_;
    std::unique_ptr<ScriptedDialogs> dialogs_;
    // No test changes this list, which is why init does not reset it with the other fields.
    QStringList entries_{QStringLiteral("ISP")};
    // Connections that the scripted listing reports as already up.
    QStringList active_;
    // Dial script in the form that parseDials reads, one group of statuses for each dial.
    QString dials_;
    bool listingFails_ = false;
    // Runs while the active connections are being listed, which lets a test enter the gate a
    // second time at that moment.
    std::function<void()> duringListing_;

    // The lambda reads the fields when it runs, so they must be set before anything makes use of
    // the scripted object.
    void install() {
        ScriptedRas::Install([this](ScriptedRas& ras) {
            ras.entries = entries_;
            ras.connections = active_;
            ras.dials = parseDials(dials_);
            ras.connectionsUnreadable = listingFails_;
            ras.duringListConnections = duringListing_;
        });
    }
};

// Sets up the common case, dial-up on with the entry "ISP" and nothing connected, so that a test
// only states how it differs.
void TestDialUp::init() {
    profile_ = std::make_unique<TempProfile>();
    QString error;
    QVERIFY2(profile_->openFreshCatalogue(&error), qPrintable(error));
    // Loaded before any window shows a status, because the expected labels and messages are made
    // from these texts.
    RemoteAccessServiceStatus::LoadRasStatusTexts();
    RemoteAccessServiceError::LoadRasErrorTexts();
    // The gate and LineUse reach the window through the registered service; cleanup takes the
    // registration back.
    RasService::Register();
    UseDialUp = true;
    ConnectionName = QStringLiteral("ISP");
    active_.clear();
    dials_.clear();
    listingFails_ = false;
    duringListing_ = nullptr;
    install();
    dialogs_ = std::make_unique<ScriptedDialogs>();
}

void TestDialUp::cleanup() {
    if (dialogs_) {
        QVERIFY2(dialogs_->allConsumed(), "a scripted prompt was never shown");
    }
    dialogs_.reset();
    // The dial-up side goes while its service is still registered and the catalogue still open.
    TearDownDialUp();
    RasService::Unregister();
    profile_.reset();
}

// Each row gives the situation, then the expected outcome. A successful dial leaves the line open,
// so hangUps counts only failures and the end of a failed attempt.
void TestDialUp::gate_data() {
    QTest::addColumn<bool>("attended");
    QTest::addColumn<bool>("useDialUp");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("active");
    QTest::addColumn<QString>("dials");
    QTest::addColumn<bool>("goesOn");
    QTest::addColumn<bool>("windowShown");
    QTest::addColumn<int>("dialCount");
    QTest::addColumn<int>("hangUps");
    QTest::addColumn<QString>("errorMsg");
    QTest::addColumn<bool>("stayedForCancel");
    QTest::addColumn<QString>("status");

    const QStringList none;
    QTest::newRow("dial-up off") << true << false << "ISP" << none << "" << true << false << 0 << 0
                                 << "" << false << QString();
    // An entry that is already up lets the work go on without a window or a dial.
    QTest::newRow("already connected") << true << true << "ISP" << QStringList{"ISP"} << "" << true
                                       << false << 0 << 0 << "" << false << QString();
    QTest::newRow("no entry chosen") << true << true << "" << none << "" << false << true << 0 << 0
                                     << "No Dial Up Networking connection." << false << QString();
    // Three dials are one first try and two redials. Each failure hangs up once and the cancel at
    // the end once more, which makes 4. The window stays up after the third failure until the
    // person closes it.
    QTest::newRow("678 three times")
        << true << true << "ISP" << none << "2:0,2:678;2:0,2:678;2:0,2:678" << false << true << 3
        << 4 << "No Answer" << true << "Connecting...";
    QTest::newRow("751 with state 2")
        << true << true << "ISP" << none << "2:751;2:751;2:751" << false << true << 3 << 4 << " 751"
        << true << "Connecting... / Error:  751";
    // No hang-up is expected, since the caller is about to use the line.
    QTest::newRow("first dial connects") << true << true << "ISP" << none << "2:0,5:0,8192:0"
                                         << true << true << 1 << 0 << "" << false << "Connected";
    // The failed first dial accounts for the single hang-up; the second dial connects and the
    // window closes by itself.
    QTest::newRow("a redial that connects") << true << true << "ISP" << none << "2:678;2:0,8192:0"
                                            << true << true << 2 << 1 << "" << false << "Connected";
    // With nobody present neither the window nor a message appears, only the error text is left
    // behind.
    QTest::newRow("scheduled: no entry chosen") << false << true << "" << none << "" << false
                                                << false << 0 << 0
                                                << "No Dial Up Networking connection." << false
                                                << QString();
    // The same three dials and four hang-ups as for an attended run, but the window closes without
    // waiting for a Cancel.
    QTest::newRow("scheduled: gives up after the last redial")
        << false << true << "ISP" << none << "2:678;2:678;2:678" << false << true << 3 << 4
        << "No Answer" << false << "Connecting...";
}

void TestDialUp::gate() {
    QFETCH(bool, attended);
    QFETCH(bool, useDialUp);
    QFETCH(QString, entry);
    QFETCH(QStringList, active);
    QFETCH(QString, dials);
    QFETCH(bool, goesOn);
    QFETCH(bool, windowShown);
    QFETCH(int, dialCount);
    QFETCH(int, hangUps);
    QFETCH(QString, errorMsg);
    QFETCH(bool, stayedForCancel);
    QFETCH(QString, status);

    UseDialUp = useDialUp;
    ConnectionName = entry;
    active_ = active;
    dials_ = dials;
    install();
    // Only the attended row registers this message. A scheduled run that showed it would raise a
    // prompt nobody expected.
    if (entry.isEmpty() && attended) {
        dialogs_->expectMsgBox(QStringLiteral(
            "You have not selected the Dial Up Networking connection to use when connecting to "
            "the Internet.\r\n\r\nPlease select Configuration from the View menu to configure the "
            "Dial Up Networking."));
    }
    // Declared outside the branch because the callback writes to it during the gate call below.
    ShowSeen seen;
    // Registered only where a window is due, so cleanup also catches a window that was promised
    // and not shown.
    if (windowShown) {
        dialogs_->expectDialog(playModalShow(seen));
    }

    const bool result = DialOnDemand::DialOnDemandGate(
        attended ? DialOnDemand::Attendance::Attended : DialOnDemand::Attendance::Unattended);

    QCOMPARE(result, goesOn);
    QCOMPARE(seen.shown, windowShown);
    QCOMPARE(seen.stayed, stayedForCancel);
    if (!useDialUp) {
        QVERIFY(!frmRAS::IsLoaded()); // not even asked whether a line is up
        return;
    }
    QVERIFY(frmRAS::IsLoaded());
    frmRAS* f = frmRAS::Instance();
    ScriptedRas* ras = ScriptedRas::last();
    QVERIFY(ras);
    QCOMPARE(ras->dialCount, dialCount);
    QCOMPARE(ras->hangUpCount, hangUps);
    QCOMPARE(f->ErrorMsg(), errorMsg);
    QVERIFY(!f->isVisible());
    // A null status means that the row makes no claim about the label; an empty one would be
    // compared.
    if (!status.isNull()) {
        // A window that stayed is judged by the text noted before Cancel, any other by what the
        // label still shows.
        const QString shownStatus = stayedForCancel ? seen.statusWhenFailed : f->lbl_Status->text();
        QCOMPARE(shownStatus, status);
    }
    if (goesOn && windowShown) {
        QVERIFY(!f->Timer2.isActive()); // the animation stops with the connection
        for (int i = 1; i <= 4; ++i) {
            QVERIFY(!f->Image_ras[i]->isVisibleTo(f));
        }
    }
    if (dialCount > 0) {
        // The check for an active connection has to come before the dialling, or a line that is
        // already up would be dialled again.
        QCOMPARE(ras->calls.first(), QStringLiteral("ListConnections"));
        QVERIFY(ras->calls.contains(QStringLiteral("LoadEntryParams ISP")));
        QCOMPARE(ras->dialParams.first().entry, QStringLiteral("ISP"));
        QCOMPARE(f->windowTitle(), QStringLiteral("Connection to ISP"));
    }
}

// The rows mark the borders of the rules: codes 0 and 600 are no failure, while the codes from 601
// on are one and hang up. With a known state the label keeps that state's text, and the error text
// goes to ErrorMsg().
void TestDialUp::statusDisplay_data() {
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("errorMsg");
    QTest::addColumn<bool>("success");
    QTest::addColumn<bool>("hungUp");

    // The text statusDisplay puts on the label beforehand; a row that expects it says the label is
    // left alone.
    const QString before = QStringLiteral("before");
    QTest::newRow("connected") << 8192 << 0 << "Connected"
                               << "" << true << false;
    QTest::newRow("interactive") << 4096 << 0 << "Interactive"
                                 << "" << true << false;
    QTest::newRow("state 5") << 5 << 0 << "Authenticating..."
                             << "" << true << false;
    // There is no text for this state, and without an error nothing replaces the old label.
    QTest::newRow("state 8193 keeps the line") << 8193 << 0 << before << "" << true << false;
    QTest::newRow("state 25 keeps the line") << 25 << 0 << before << "" << true << false;
    QTest::newRow("code 600 is no failure") << 2 << 600 << "Connecting..."
                                            << "" << true << false;
    QTest::newRow("code 601") << 2 << 601 << "Connecting..."
                              << "ERROR_INVALID_PORT_HANDLE" << false << true;
    QTest::newRow("678 with state 2") << 2 << 678 << "Connecting..."
                                      << "No Answer" << false << true;
    // With no state text to show, the label carries the error instead.
    QTest::newRow("678 with an unknown state") << 8193 << 678 << "Error: No Answer"
                                               << "No Answer" << false << true;
    QTest::newRow("750 is the last text") << 9000 << 750 << "Error: ERROR_WRONG_MODULE"
                                          << "ERROR_WRONG_MODULE" << false << true;
    // 751 lies one past the last text, so the number itself, with a space before it, becomes the
    // message and is also added to the state text.
    QTest::newRow("751 with state 2") << 2 << 751 << "Connecting... / Error:  751"
                                      << " 751" << false << true;
    // The spacing around the slash differs between the states and is compared exactly, so a change
    // to it fails here.
    QTest::newRow("751 with connected") << 8192 << 751 << "Connected/ Error:  751"
                                        << " 751" << false << true;
    QTest::newRow("751 with interactive") << 4096 << 751 << "Interactive / Error:  751"
                                          << " 751" << false << true;
    QTest::newRow("751 with an unknown state") << 9000 << 751 << "Error:  751"
                                               << " 751" << false << true;
}

// Calls ShowRasStatus directly, without the gate or a shown window, so each row tests the mapping
// of one status alone.
void TestDialUp::statusDisplay() {
    QFETCH(int, state);
    QFETCH(int, error);
    QFETCH(QString, status);
    QFETCH(QString, errorMsg);
    QFETCH(bool, success);
    QFETCH(bool, hungUp);

    frmRAS* f = frmRAS::Instance();
    f->lbl_Status->setText(QStringLiteral("before"));
    QCOMPARE(f->ShowRasStatus(state, error), success);
    QCOMPARE(f->lbl_Status->text(), status);
    QCOMPARE(f->ErrorMsg(), errorMsg);
    // A failure hangs up exactly once, which the counts in the gate rows build on.
    QCOMPARE(ScriptedRas::last()->hangUpCount, hungUp ? 1 : 0);
}

// Steps the animation by hand instead of waiting for its timer.
void TestDialUp::animationRunsUpAndDown() {
    frmRAS* f = frmRAS::Instance();
    // One cycle is the seven steps 1, 2, 3, 4, 3, 2, 1. The next begins at 1 again, so frame 1
    // comes twice in a row at the seam.
    const QList<int> expected = {1, 2, 3, 4, 3, 2, 1, 1, 2, 3, 4, 3, 2, 1, 1};
    for (int frame : expected) {
        f->AnimationStep();
        QCOMPARE(f->AnimationFrame(), frame);
        for (int i = 1; i <= 4; ++i) {
            // Exactly one picture belongs to each step. The window is not shown here, hence
            // isVisibleTo().
            QCOMPARE(f->Image_ras[i]->isVisibleTo(f), i == frame);
        }
    }
}

// Blank credentials in the dial parameters stand for the entry's own, so a missing row and
// UseDefault 1 must lead to the same dial.
void TestDialUp::credentialsFromTheRasTable_data() {
    QTest::addColumn<bool>("row");
    QTest::addColumn<int>("useDefault");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("password");

    QTest::newRow("no row: the entry's own") << false << 0 << ""
                                             << "";
    QTest::newRow("UseDefault: the entry's own") << true << 1 << ""
                                                 << "";
    QTest::newRow("the program's own") << true << 0 << "jane"
                                       << "s3cret";
}

void TestDialUp::credentialsFromTheRasTable() {
    QFETCH(bool, row);
    QFETCH(int, useDefault);
    QFETCH(QString, userName);
    QFETCH(QString, password);

    if (row) {
        QSqlQuery q(Catalogue::Db());
        // The name is found without regard to case.
        QVERIFY(Catalogue::Exec(q,
                                QStringLiteral("INSERT INTO RAS (Connection, UseDefault, UserName, "
                                               "Password) VALUES ('isp', ?, ?, ?)"),
                                {useDefault, userName, Secrets::Protect(password)}));
    }
    // A single status that connects at once, because only the parameters of the dial matter here.
    dials_ = QStringLiteral("8192:0");
    install();
    ShowSeen seen;
    dialogs_->expectDialog(playModalShow(seen));
    QVERIFY(DialOnDemand::DialOnDemandGate());
    const ScriptedRas* ras = ScriptedRas::last();
    QCOMPARE(ras->dialParams.size(), 1);
    QCOMPARE(ras->dialParams.first().userName, userName);
    // The table holds the protected form, so a match with the plain text shows that it was
    // unprotected before dialling.
    QCOMPARE(ras->dialParams.first().password, password);
}

// The second dial would succeed, so a redial that escaped the cancel would show up as a dialCount
// of 2 and a gate that goes on.
void TestDialUp::cancelKeepsAFailureAndStopsTheQueuedRedial() {
    dials_ = QStringLiteral("2:678;8192:0");
    install();
    dialogs_->expectDialog([](QDialog* d) {
        auto* f = qobject_cast<frmRAS*>(d);
        // Cancel right after the window has handled the failure, while its
        // redial is still queued.
        QObject::connect(ScriptedRas::last(), &CIRASLib::CIRAS::RASConnectionStatus, f,
                         [f](int, int error) {
                             // Slots run in the order they were connected, and the window was
                             // connected first, so its retry count is already 1 when this one sees
                             // the first failure.
                             if (error != 0 && f->RetryCount() == 1) {
                                 f->button_Cancel->click();
                             }
                         });
        d->show();
        Wait::Until([&] { return !d->isVisible(); }, 5000);
        // Gives the queued redial time to run, if it is still going to.
        Wait::Pause(30);
        return 0;
    });
    QVERIFY(!DialOnDemand::DialOnDemandGate());
    // The cancel must not replace the real reason with its own message.
    QCOMPARE(frmRAS::Instance()->ErrorMsg(), QStringLiteral("No Answer"));
    QCOMPARE(ScriptedRas::last()->dialCount, 1);
}

// The script stops at state 2, so the attempt is still open when Cancel comes. With no earlier
// failure to keep, the message names the cancel, and the hang-up is the last call made.
void TestDialUp::cancelWithoutFailure() {
    dials_ = QStringLiteral("2:0");
    install();
    dialogs_->expectDialog([](QDialog* d) {
        auto* f = qobject_cast<frmRAS*>(d);
        d->show();
        Wait::Until([&] { return f->lbl_Status->text() == QLatin1String("Connecting..."); }, 5000);
        f->button_Cancel->click();
        return 0;
    });
    QVERIFY(!DialOnDemand::DialOnDemandGate());
    QCOMPARE(frmRAS::Instance()->ErrorMsg(), QStringLiteral("User canceled connection"));
    QCOMPARE(ScriptedRas::last()->calls.last(), QStringLiteral("HangUp"));
}

// A QDialog normally rejects on Escape, which would drop a call by accident. The key goes to the
// window and to its button, since either may receive it.
void TestDialUp::escDoesNotCancel() {
    dials_ = QStringLiteral("2:0");
    install();
    bool stillUp = false;
    dialogs_->expectDialog([&stillUp](QDialog* d) {
        auto* f = qobject_cast<frmRAS*>(d);
        d->show();
        QTest::keyClick(d, Qt::Key_Escape);
        QTest::keyClick(f->button_Cancel, Qt::Key_Escape);
        // Noted before the real Cancel, which would change both conditions.
        stillUp = d->isVisible() && f->ErrorMsg().isEmpty();
        f->button_Cancel->click();
        return 0;
    });
    QVERIFY(!DialOnDemand::DialOnDemandGate());
    QVERIFY(stillUp);
}

void TestDialUp::unloadDuringTheAttemptAbandonsTheWork() {
    dials_ = QStringLiteral("2:0");
    install();
    dialogs_->expectDialog([](QDialog* d) {
        auto* f = qobject_cast<frmRAS*>(d);
        d->show();
        Wait::Until([&] { return f->lbl_Status->text() == QLatin1String("Connecting..."); }, 5000);
        // The program closes its windows while the call is still going.
        frmRAS::Unload();
        return 0;
    });
    QVERIFY(!DialOnDemand::DialOnDemandGate());
    // The gate must also not load the window again while it finds its way out.
    QVERIFY(!frmRAS::IsLoaded());
}

void TestDialUp::secondGateWaitsForTheSameOutcome() {
    dials_ = QStringLiteral("2:0,5:0,8192:0");
    install();
    // Remains -1 if the callback never runs, which the comparison below then reports.
    int secondResult = -1;
    dialogs_->expectDialog([&secondResult](QDialog* d) {
        d->show();
        // Another piece of work asks for the line while this window is up
        // (a second modal show would be an unexpected prompt).
        secondResult = DialOnDemand::DialOnDemandGate() ? 1 : 0;
        Wait::Until([&] { return !d->isVisible(); }, 5000);
        return 0;
    });
    QVERIFY(DialOnDemand::DialOnDemandGate());
    QCOMPARE(secondResult, 1);
    QCOMPARE(ScriptedRas::last()->dialCount, 1);
}

// Both outcomes are needed, because the second caller has to receive a failure as well as a
// success.
void TestDialUp::secondGateDuringTheListingDialsOnce_data() {
    QTest::addColumn<QString>("dials");
    QTest::addColumn<bool>("goesOn");
    QTest::newRow("connects") << "2:0,5:0,8192:0" << true;
    QTest::newRow("fails") << "2:678;2:678;2:678" << false;
}

void TestDialUp::secondGateDuringTheListingDialsOnce() {
    QFETCH(QString, dials);
    QFETCH(bool, goesOn);
    dials_ = dials;
    // A scheduled run comes due while the first caller's listing of the active
    // connections is still running (nmcli can take seconds).
    int secondResult = -1;
    // Enters the gate before the first caller has learned whether a line is up, at which point no
    // dialling window has been shown yet.
    duringListing_ = [&secondResult] {
        secondResult =
            DialOnDemand::DialOnDemandGate(DialOnDemand::Attendance::Unattended) ? 1 : 0;
    };
    install();
    // One dialling window for both (a second modal show would be an
    // unexpected prompt).
    dialogs_->expectDialog([](QDialog* d) {
        // Waiting is enough here: both callers are unattended, so the window also closes itself
        // after the last failure.
        d->show();
        Wait::Until([&] { return !d->isVisible(); }, 5000);
        return 0;
    });
    QCOMPARE(DialOnDemand::DialOnDemandGate(DialOnDemand::Attendance::Unattended), goesOn);
    QCOMPARE(secondResult, goesOn ? 1 : 0);
    // One shared attempt makes 1 dial, or 3 when each fails; two separate attempts would reach
    // twice that.
    QCOMPARE(ScriptedRas::last()->dialCount, goesOn ? 1 : 3);
    QVERIFY(!frmRAS::Instance()->AttemptActive());
}

// The person started the dialling and a scheduled run joins it. After the third failure the
// scheduled run must return, while the window stays for the person to read.
void TestDialUp::unattendedWaiterGivesUpWhenTheLastRedialFailed() {
    dials_ = QStringLiteral("2:678;2:678;2:678");
    install();
    int scheduledResult = -1;
    bool windowLeftForThePerson = false;
    dialogs_->expectDialog([&](QDialog* d) {
        auto* f = qobject_cast<frmRAS*>(d);
        d->show();
        scheduledResult =
            DialOnDemand::DialOnDemandGate(DialOnDemand::Attendance::Unattended) ? 1 : 0;
        // Checked before Cancel, to show that the waiter gave up without closing the window.
        windowLeftForThePerson = d->isVisible() && f->AttemptFailed();
        f->button_Cancel->click();
        return 0;
    });
    QVERIFY(!DialOnDemand::DialOnDemandGate(DialOnDemand::Attendance::Attended));
    QCOMPARE(scheduledResult, 0);
    QVERIFY(windowLeftForThePerson);
    QCOMPARE(ScriptedRas::last()->dialCount, 3);
}

// The hidden list is where the connections are gathered, so an item from an earlier listing must
// not count as an active line.
void TestDialUp::isRasConnectedSeesOnlyWhatIsActiveNow() {
    frmRAS* f = frmRAS::Instance();
    ScriptedRas* ras = ScriptedRas::last();
    f->list_connections->addItem(QStringLiteral("left over"));
    QVERIFY(!NewsModule::IsRasConnected());

    ras->connections = {QStringLiteral("ISP")};
    QVERIFY(NewsModule::IsRasConnected());
    // One item, not two: the left-over one was removed before the listing was added.
    QCOMPARE(f->list_connections->count(), 1);

    // A listing that cannot be read counts as not connected, even though an entry is scripted as
    // active.
    ras->connectionsUnreadable = true;
    QVERIFY(!NewsModule::IsRasConnected());
}

// The count stays within 0 to 255, and the line is dropped when it returns to 0.
void TestDialUp::connectionsCount() {
    frmRAS* f = frmRAS::Instance();
    ScriptedRas* ras = ScriptedRas::last();

    f->setConnections(f->Connections() - 1); // at 0: refused, hung up again
    QCOMPARE(f->Connections(), 0);
    QCOMPARE(ras->hangUpCount, 1);

    f->setConnections(2);
    // Going from 2 to 1 keeps the line, since one user remains; only the step to 0 below hangs up.
    f->setConnections(1);
    QCOMPARE(ras->hangUpCount, 1);
    f->setConnections(0);
    QCOMPARE(ras->hangUpCount, 2);

    f->setConnections(255);
    // 256 is beyond the range, so the earlier value stays.
    f->setConnections(256);
    QCOMPARE(f->Connections(), 255);
}

// Take and Release can each be called twice without counting twice, so a window may take the line
// whenever it is activated.
void TestDialUp::lineUseHoldsOneCountPerWindow() {
    DialOnDemand::Service* service = DialOnDemand::RegisteredService();
    QVERIFY(service);
    DialOnDemand::LineUse reader;
    reader.Take();
    reader.Take(); // activated again: still one count
    QCOMPARE(service->Connections(), 1);
    reader.Release();
    reader.Release();
    QCOMPARE(service->Connections(), 0);

    // With dial-up off there is no line to hold, so Take leaves both the object and the count as
    // they were.
    UseDialUp = false;
    DialOnDemand::LineUse overNetwork;
    overNetwork.Take();
    QVERIFY(!overNetwork.held());
    QCOMPARE(service->Connections(), 0);
}

void TestDialUp::closingLastWindowHangsUp() {
    ScriptedRas* ras = ScriptedRas::last();
    // Possibly no scripted object exists yet, because nothing has asked for the line; it is
    // fetched again after the first Take.
    QVERIFY(ras == nullptr || ras->hangUpCount == 0);
    // Held by pointer so that each can be destroyed at a chosen moment, as a closing window would
    // destroy its own.
    auto web = std::make_unique<DialOnDemand::LineUse>();
    auto news = std::make_unique<DialOnDemand::LineUse>();
    web->Take();
    news->Take();
    ras = ScriptedRas::last();
    QCOMPARE(frmRAS::Instance()->Connections(), 2);
    // Destroying the object gives its count back without a call to Release. The count drops from 2
    // to 1 and the line stays up until the last one goes.
    web.reset();
    QCOMPARE(ras->hangUpCount, 0);
    news.reset();
    QCOMPARE(frmRAS::Instance()->Connections(), 0);
    QCOMPARE(ras->hangUpCount, 1);
}

// The window and its labels need the application object created here.
QTEST_MAIN(TestDialUp)
#include "tst_dialup.moc"
