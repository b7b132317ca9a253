#pragma once
#include <QDialog>
#include <QString>
#include <QTimer>
#include <array>
#include <memory>

#include "CIRAS.h"
#include "DialOnDemand.h"

class QLabel;
class QListWidget;
class QPushButton;

// The dial-up service: the "Dialing" window that owns the dial-up control,
// dials the configured phonebook entry with the credentials kept for it,
// shows the progress of the call, redials twice after a failure, reports the
// outcome in ErrorMsg and keeps the count of windows using the line, hanging
// up when it falls to 0. One instance, made on first use and kept (hidden
// between attempts) until the program closes its windows.
class frmRAS final : public QDialog {
    Q_OBJECT
public:
    // The one instance, made when needed.
    static frmRAS* Instance();
    static bool IsLoaded();
    // Hangs up and releases the instance; the next use makes a new one.
    static void Unload();

    // Outcome of the current connection attempt: "" while no failure is known.
    QString ErrorMsg() const { return ErrorMsg_; }
    void setErrorMsg(const QString& text) { ErrorMsg_ = text; }

    // Windows using the line, 0 to 255; a value outside that is refused.
    // Setting it to 0 hangs up.
    int Connections() const { return Connections_; }
    void setConnections(int count);

    // The public dial operation: starts an attempt for ConnectionName, or,
    // with none configured, says so and makes the next activation end the
    // attempt at once.
    void button_Dial_Click();
    void button_Cancel_Click();

    // Applies one status of the dial to the status line; false for a failure.
    bool ShowRasStatus(int state, int error);
    void RAS_RASConnectionStatus(int state, int error);
    void AnimationStep();

    // A connection attempt runs from the gate's dial to the window hiding.
    // An unattended attempt gives up by itself after its last redial failed
    // instead of waiting for Cancel.
    // An attempt begins with the listing of the active connections (which
    // can take seconds and lets events run) and counts as active from then.
    void BeginAttempt(bool unattended);
    void EndAttempt();
    bool AttemptActive() const { return attemptActive_; }
    bool AttemptFailed() const { return attemptFailed_; }
    // Whether the active attempt is still listing the connections; it ends the
    // listing with EndListing.
    bool AttemptListing() const { return attemptActive_ && listing_; }
    void EndListing() { listing_ = false; }
    // Counts the attempts begun, so that a caller can tell that another took
    // its attempt over.
    int AttemptNumber() const { return attemptNumber_; }

    int RetryCount() const { return RetryCount_; }
    bool NoEntryFlag() const { return NoEntryFlag_; }
    int AnimationFrame() const { return AnimationFrame_; }
    int AnimationDirection() const { return AnimationDirection_; }

    // The control and the window's parts.
    CIRASLib::CIRAS* RAS = nullptr;
    QListWidget* list_connections = nullptr;
    QLabel* lbl_Status = nullptr;
    std::array<QLabel*, 5> Image_ras{}; // pictures 1 to 4
    QPushButton* button_Cancel = nullptr;
    QPushButton* button_Dial = nullptr;
    QTimer Timer1; // one-shot timer of the automatic redial
    QTimer Timer2; // animation

    // Clears the hidden list and fills it with what the control lists.
    bool ListEntriesIntoList();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    frmRAS();
    ~frmRAS() override;
    void Form_Activate();
    void Timer1_Timer();
    void showFrame(int frame);

    std::unique_ptr<CIRASLib::CIRAS> ras_;
    QString ErrorMsg_;
    int Connections_ = 0;
    int RetryCount_ = 0;
    bool NoEntryFlag_ = false;
    int AnimationFrame_ = 0;
    int AnimationDirection_ = 1;
    bool attemptActive_ = false;
    bool attemptFailed_ = false;
    bool listing_ = false;
    int attemptNumber_ = 0;
    bool unattended_ = false;
    bool unloading_ = false;
};

namespace NewsModule {
// True when at least one dial-up connection is active. A list that cannot be
// read counts as no connection.
bool IsRasConnected();
} // namespace NewsModule

namespace RasService {
// The gate with UseDialUp set. A call made while an attempt is dialling
// waits for that attempt's outcome instead of dialling again; one made while
// an attempt is still listing the active connections takes that attempt
// over, and the caller that was listing returns its outcome. An unattended
// call with no entry chosen gives up at once, with the reason in ErrorMsg.
bool Gate(DialOnDemand::Attendance attendance);
// Puts the service behind DialOnDemand::DialOnDemandGate and LineUse.
void Register();
void Unregister();
} // namespace RasService
