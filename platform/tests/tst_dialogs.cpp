/*
 * Answers message boxes, input boxes and dialogs from a script, so that code which asks the user
 * can run unattended. A test queues the expected prompts on a ScriptedDialogs, makes the calls
 * through Dialogs or ReportError, then looks at the log, the last style and whether the queue is
 * used up. ErrOn and the two text tables are globals: tests set ErrOn themselves, and fill the
 * tables before reading them.
 */
#include <QDialog>
#include <QTest>

#include "Dialogs.h"
#include "ErrorReport.h"
#include "RasTexts.h"
#include "ScriptedDialogs.h"

// The dialogs seam, the ErrOn convention and the dial-up text tables.
class tst_Dialogs : public QObject {
    Q_OBJECT
private slots:
    void scriptedAnswersInOrder();
    void titleIsTheProductName();
    void reportErrorShowsOnlyWithErrOn();
    void rasTexts_data();
    void rasTexts();
    void rasTablesFilledExactly();
};

// The answers are used in the order they were queued, so the three calls below must come in that
// same order.
void tst_Dialogs::scriptedAnswersInOrder() {
    ScriptedDialogs script;
    script.expectMsgBox("Delete", Dialogs::vbYes)
        .expectInput("title", "My project")
        .expectDialog([](QDialog* d) {
            // The handler gets the very dialog passed to ExecDialog(), and its return value
            // becomes the result; the property proves that it ran.
            d->setProperty("seen", true);
            return int(QDialog::Accepted);
        });
    QCOMPARE(Dialogs::MsgBox("Delete this project?", Dialogs::vbYesNo | Dialogs::vbQuestion),
             int(Dialogs::vbYes));
    const auto input = Dialogs::InputBox("Enter the project title");
    QVERIFY(input.accepted);
    QCOMPARE(input.text, QStringLiteral("My project"));
    QDialog d;
    d.setWindowTitle("Schedule");
    QCOMPARE(Dialogs::ExecDialog(&d), int(QDialog::Accepted));
    QVERIFY(d.property("seen").toBool());
    QVERIFY(script.allConsumed());
    // Still the style of the message box, as the input box and the dialog after it leave this
    // value alone.
    QCOMPARE(script.lastStyle(), Dialogs::vbYesNo | Dialogs::vbQuestion);
}

void tst_Dialogs::titleIsTheProductName() {
    ScriptedDialogs script;
    script.expectMsgBox("x");
    Dialogs::MsgBox("x");
    // value(0) gives an empty string for an empty log, so a missing box fails the comparison and
    // does not assert.
    QCOMPARE(script.log().value(0), QStringLiteral("msgbox: Wendrin: x"));
}

void tst_Dialogs::reportErrorShowsOnlyWithErrOn() {
    ScriptedDialogs script;
    ErrOn = false;
    ReportError("quiet");
    QVERIFY(script.log().isEmpty());
    ErrOn = true;
    script.expectMsgBox("disk full");
    ReportError("disk full");
    // Switched off again before the checks, because a failing check returns at once and would
    // leave it on for later tests.
    ErrOn = false;
    QVERIFY(script.allConsumed());
    // The mask keeps the button bits only, so an icon in the style does not matter.
    QCOMPARE(script.lastStyle() & Dialogs::kButtonMask, int(Dialogs::vbOKOnly));
}

void tst_Dialogs::rasTexts_data() {
    QTest::addColumn<bool>("status");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::newRow("state 0") << true << 0 << "OpenPort";
    QTest::newRow("state 5 = 14") << true << 5 << "Authenticating...";
    QTest::newRow("state 14") << true << 14 << "Authenticating...";
    // Large state values do not index the table directly: 4096 sits at 19.
    QTest::newRow("paused 4096") << true << 19 << "Interactive";
    QTest::newRow("connected") << true << 23 << "Connected";
    QTest::newRow("disconnected") << true << 24 << "Disconnected";
    QTest::newRow("state 25 empty") << true << 25 << "";
    QTest::newRow("success") << false << 0 << "SUCCESS";
    QTest::newRow("error 1 empty") << false << 1 << "";
    QTest::newRow("error 599 empty") << false << 599 << "";
    QTest::newRow("pending") << false << 600 << "PENDING";
    QTest::newRow("601") << false << 601 << "ERROR_INVALID_PORT_HANDLE";
    QTest::newRow("602 own text") << false << 602 << "Port already open";
    QTest::newRow("644") << false << 644 << "WARNING_MSG_ALIAS_NOT_ADDED";
    QTest::newRow("677") << false << 677 << "Voice Answer";
    QTest::newRow("678") << false << 678 << "No Answer";
    QTest::newRow("679") << false << 679 << "No Carrier";
    QTest::newRow("691") << false << 691 << "Authentication failure";
    QTest::newRow("723") << false << 723 << "Phonenumber too long";
    QTest::newRow("750") << false << 750 << "ERROR_WRONG_MODULE";
}

// The tables are loaded again for each row, so loading has to be repeatable.
void tst_Dialogs::rasTexts() {
    RemoteAccessServiceStatus::LoadRasStatusTexts();
    RemoteAccessServiceError::LoadRasErrorTexts();
    QFETCH(bool, status);
    QFETCH(int, index);
    QFETCH(QString, text);
    QCOMPARE(status ? RasStatusText[index] : RasErrorText[index], text);
}

void tst_Dialogs::rasTablesFilledExactly() {
    RemoteAccessServiceStatus::LoadRasStatusTexts();
    RemoteAccessServiceError::LoadRasErrorTexts();
    int filled = 0;
    for (const QString& t : RasErrorText) {
        filled += t.isEmpty() ? 0 : 1;
    }
    // Together with the sampled rows this catches a text that was lost or added at an index not
    // sampled.
    QCOMPARE(filled, 152);
    // Indexes 0 to 24 must all have a text; rasTexts() checks that 25 is empty.
    for (int i = 0; i < 25; ++i) {
        QVERIFY(!RasStatusText[i].isEmpty());
    }
}

QTEST_MAIN(tst_Dialogs)
#include "tst_dialogs.moc"
