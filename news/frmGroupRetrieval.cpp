/*
 * Fetches a news server's group list behind a modal dialog that starts its work once shown and
 * closes when the list is stored. Form_Activate reads the login, lets Logon connect and
 * authenticate, and starts the listing; after that the signals of the NewsControl drive the
 * window. Signal handlers and waits meet in flags such as connected_, timedOut_ and cancelled_,
 * which Logon polls while events run. Cancel, Escape, a failed logon and the normal end all pass
 * through Unload, which does its work once.
 */
#include "frmGroupRetrieval.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "AnimationControl.h"
#include "Catalogue.h"
#include "CatalogueValues.h"
#include "Dialogs.h"
#include "NewsControl.h"
#include "PaintPacer.h"
#include "Secrets.h"
#include "UseNetLookups.h"
#include "Wait.h"

namespace {

constexpr int kTimeoutMs = 25000;

void info(const QString& text) {
    Dialogs::MsgBox(text, Dialogs::vbInformation);
}

// The hourglass for the length of one wait.
class Hourglass {
public:
    Hourglass() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    // Override cursors stack, so each one set needs one restore; the destructor also gives it on
    // the early returns in Logon.
    ~Hourglass() { QApplication::restoreOverrideCursor(); }
};

} // namespace

frmGroupRetrieval::frmGroupRetrieval(QWidget* parent)
    : QDialog(parent ? parent : Dialogs::DialogParent()) {
    setObjectName(QStringLiteral("frmGroupRetrieval"));
    setWindowTitle(QStringLiteral("Newsgroup List Retrieval"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    News = new NewsControl(this);
    TimeoutTimer = new QTimer(this);
    TimeoutTimer->setInterval(TimerHook::Scaled(kTimeoutMs));
    button_cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    button_cancel->setObjectName(QStringLiteral("button_cancel"));
    SSPanel2 = new QFrame(this);
    SSPanel2->setFrameShape(QFrame::StyledPanel);
    StatusBar = new QStatusBar(SSPanel2);
    StatusBar->setSizeGripEnabled(false);
    statusText_ = new QLabel(StatusBar);
    // Status texts contain host and user names; as plain text, a "<" in them is not taken for
    // markup.
    statusText_->setTextFormat(Qt::PlainText);
    StatusBar->addWidget(statusText_, 1);
    Progress = new QProgressBar(SSPanel2);
    Progress->setRange(0, 100);
    Progress->setValue(0);

    auto* panel = new QHBoxLayout(SSPanel2);
    panel->setContentsMargins(2, 2, 2, 2);
    panel->addWidget(StatusBar, 1);
    panel->addWidget(Progress);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(button_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addSpacing(80); // room for the animation at 20, 20
    layout->addLayout(buttons);
    layout->addWidget(SSPanel2);
    resize(420, 170);

    connect(button_cancel, &QPushButton::clicked, this, &frmGroupRetrieval::button_cancel_Click);
    // A tick is a timeout only when no data came since the tick before. With an unscaled interval,
    // data at 1 s makes the tick at 25 s pass and the one at 50 s time out, so silence is noticed
    // after 25 to 50 s.
    connect(TimeoutTimer, &QTimer::timeout, this, [this] {
        if (!dataSeen_)
            timedOut_ = true;
        dataSeen_ = false;
    });
    connect(News, &NewsControl::Connected, this, [this] { connected_ = true; });
    connect(News, &NewsControl::Disconnected, this, [this] {
        connected_ = false;
        authenticated_ = false;
    });
    connect(News, &NewsControl::Authenticated, this, [this] { authenticated_ = true; });
    // The count of groups and the progress change with every batch of lines.
    pacer_ = new PaintPacer(this);
    connect(News, &NewsControl::IncomingData, this, [this] { dataSeen_ = true; });
    connect(News, &NewsControl::GroupsReceived, this, [this](int count) {
        SetStatus(QStringLiteral("Groups received: ") + QString::number(count));
    });
    // The transfer is over but the list is not yet stored, so the window stays open until
    // FinishedParsingGroups.
    connect(News, &NewsControl::FinishedRetrievingGroups, this, [this] {
        animation_.reset();
        SetStatus(QStringLiteral("Sorting groups..."));
    });
    connect(News, &NewsControl::XOVERStatus, this, [this](int percent) {
        // Capped so that a value above 100 still meets the test for 100 below and ends the phase.
        percent = qMin(percent, 100);
        pacer_->SetValue(Progress, percent);
        if (percent == 100) {
            TimeoutTimer->stop();
            pacer_->SetValue(Progress, 0);
            SetStatus(QStringLiteral("Sorting headers"));
        }
        // Lets the window repaint and Cancel be clicked during the work. It stays last, since a
        // click handled here may already have unloaded the dialog.
        QCoreApplication::processEvents();
    });
    // Keeps the first error of the listing, as later ones may only follow from it. Errors during
    // Logon are left out, because Logon shows its own messages, and so are those after a cancel.
    connect(News, &NewsControl::Error, this, [this](const QString& text) {
        if (listing_ && !cancelled_ && failure_.isEmpty())
            failure_ = text;
    });
    // The list is stored, as far as it came: the window closes as Cancel closes it. A list cut
    // short is a failure told as the others are, not a silent close over part of it.
    connect(News, &NewsControl::FinishedParsingGroups, this, [this] {
        // Cleared before the message box and the disconnect, so an error arriving during either is
        // not recorded as a failure of the list.
        listing_ = false;
        if (!failure_.isEmpty() && !cancelled_)
            info(QStringLiteral("Not completed: ") + failure_);
        button_cancel_Click();
    });

    // Load: one more user of a dial-up line, and the catalogue for the control's rows.
    line_.Take();
    News->setDatabase(Catalogue::Db());
}

// Covers a dialog destroyed without having been closed; after a normal end unloaded_ turns this
// call into nothing.
frmGroupRetrieval::~frmGroupRetrieval() {
    Unload();
}

QString frmGroupRetrieval::StatusText() const {
    return statusText_->text();
}

void frmGroupRetrieval::SetStatus(const QString& text) {
    pacer_->SetText(statusText_, text);
}

void frmGroupRetrieval::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window can be shown more than once, but the retrieval must start only once.
    if (activated_)
        return;
    activated_ = true;
    // Centres the dialog on its owner: with the owner's centre at 500, 400 and a size of 420 by
    // 170, the corner goes to 291, 316.
    if (QWidget* owner = parentWidget())
        move(owner->geometry().center() - rect().center());
    // Once the window is up and its own loop runs.
    QTimer::singleShot(0, this, &frmGroupRetrieval::Form_Activate);
}

void frmGroupRetrieval::Form_Activate() {
    // The call was queued, so the dialog may have been closed before it runs.
    if (unloaded_)
        return;
    QSqlQuery q(Catalogue::Db());
    if (q.prepare(QStringLiteral("SELECT UserName, Password FROM NewsServers WHERE NewsServer = ? "
                                 "ORDER BY NewsServerID LIMIT 1"))) {
        q.addBindValue(newsServer_);
        if (q.exec() && q.next()) {
            userName_ = CatalogueValue::Text(q.value(0));
            const QString stored = CatalogueValue::Text(q.value(1));
            password_ = stored.isEmpty() ? QString() : Secrets::Unprotect(stored);
        }
    }
    // Ends the read before Logon, which may wait for a long time with events running.
    q.finish();
    if (!Logon()) {
        Unload();
        return;
    }
    failure_.clear();
    // Set before the request, so an error raised inside ListGroups is already recorded.
    listing_ = true;
    News->ListGroups();
    ShowDownloadAnimation();
    update();
}

// Returns true once the server is ready for ListGroups. Both waits let events run, so Cancel can
// unload the dialog while this method is still active; it then returns false without a message,
// and the caller's Unload does nothing more.
bool frmGroupRetrieval::Logon() {
    // The server's own port and TLS, as the run and the reader use them; 119 (563 over TLS)
    // when no port is stored.
    const qint32 serverId = UseNetModule::GetNewsServerID(newsServer_);
    const quint16 stored = UseNetModule::GetServerPort(serverId);
    const bool secure = UseNetModule::ServerUsesTLS(serverId);
    News->setUseTLS(secure);
    News->setPort(stored ? stored : (secure ? 563 : 119));
    News->setHost(newsServer_);
    // Cleared before Connect: a signal may arrive during that call or the event processing after
    // it, and clearing later would lose it.
    connected_ = false;
    timedOut_ = false;
    TimeoutTimer->start();
    News->Connect();
    QCoreApplication::processEvents();
    {
        Hourglass hourglass;
        SetStatus(QStringLiteral("Connecting to ") + News->Host());
        Wait::Until(
            [this] {
                // A TLS failure ends the wait at once instead of letting it run into the timeout.
                return timedOut_ || connected_ || cancelled_ || !News->SecureFailure().isEmpty();
            },
            -1);
    }
    TimeoutTimer->stop();
    if (cancelled_) {
        cancelled_ = false;
        connected_ = false;
        return false;
    }
    // Tested before the timeout, so the user gets the specific reason rather than the general one.
    if (!connected_ && !News->SecureFailure().isEmpty()) {
        info(News->SecureFailure());
        return false;
    }
    if (timedOut_) {
        info(QStringLiteral("Could not connect to host."));
        connected_ = false;
        return false;
    }
    News->setUserName(userName_);
    News->setPassword(password_);
    if (!News->UserName().isEmpty()) {
        authenticated_ = false;
        News->Authenticate();
        Hourglass hourglass;
        // Authentication gets a full interval of its own, whatever the connecting took.
        timedOut_ = false;
        TimeoutTimer->start();
        SetStatus(QStringLiteral("Authenticating ") + News->UserName());
        Wait::Until([this] { return timedOut_ || authenticated_ || cancelled_; }, -1);
        TimeoutTimer->stop();
        if (cancelled_) {
            cancelled_ = false;
            connected_ = false;
            authenticated_ = false;
            return false;
        }
    } else {
        // No stored user name: the server is used without logging on.
        authenticated_ = true;
    }
    // Reached with the flag off when the wait timed out; a cancel has already returned above.
    if (!authenticated_) {
        info(QStringLiteral("Could not authenticate user."));
        connected_ = false;
        authenticated_ = false;
        return false;
    }
    return true;
}

void frmGroupRetrieval::ShowDownloadAnimation() {
    animation_ = std::make_unique<CAnimate>();
    animation_->setParent(this);
    animation_->Move(20, 20);
    animation_->setAutoPlay(true);
    animation_->setCenter(false);
    animation_->setTransparent(true);
    // Without the clip no animation is shown and the retrieval goes on all the same.
    animation_->setResourceID(CAnimate::kDownloadClip);
}

// Also the normal end of a retrieval. cancelled_ is set before the disconnect so that errors
// caused by breaking the connection are ignored and a wait in Logon ends.
void frmGroupRetrieval::button_cancel_Click() {
    cancelled_ = true;
    News->Disconnect();
    Unload();
}

void frmGroupRetrieval::Unload() {
    if (unloaded_)
        return;
    // Set before the steps below, so a call that arrives during them returns at once and the line
    // taken in the constructor is released once.
    unloaded_ = true;
    TimeoutTimer->stop();
    animation_.reset();
    line_.Release();
    // Ends the modal loop. The result is Rejected even after a complete list, so it says nothing
    // about success.
    done(QDialog::Rejected);
}

void frmGroupRetrieval::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // QDialog would answer Escape with reject(), which hides the window without disconnecting.
        button_cancel_Click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmGroupRetrieval::closeEvent(QCloseEvent* event) {
    // No close box; a close from elsewhere ends the retrieval as Cancel does.
    button_cancel_Click();
    event->accept();
}

void ShowGroupRetrieval(const QString& newsServer) {
    RetrieveGroupList(newsServer);
}

QString RetrieveGroupList(const QString& newsServer) {
    frmGroupRetrieval dialog;
    dialog.setNewsServer(newsServer);
    Dialogs::ExecDialog(&dialog);
    // Read while the dialog still exists; it is destroyed on return.
    return dialog.Failure();
}
