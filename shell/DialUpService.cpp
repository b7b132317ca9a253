#include "DialUpService.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSqlQuery>
#include <QVBoxLayout>

#include "AppState.h"
#include "Catalogue.h"
#include "Dialogs.h"
#include "Secrets.h"
#include "Wait.h"

namespace {

QPointer<frmRAS>& instance() {
    static QPointer<frmRAS> p;
    return p;
}

// A frame of the dialling animation: a computer, a line with `frame` pulses
// on it, and the network it calls.
QPixmap animationFrame(int frame) {
    QPixmap pixmap(120, 36);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::darkGray, 2));
    p.setBrush(QColor(210, 210, 210));
    p.drawRect(4, 6, 22, 16);
    p.drawRect(8, 24, 14, 4);
    p.setBrush(QColor(120, 170, 230));
    p.drawEllipse(QPointF(104, 18), 12, 12);
    p.drawLine(30, 18, 90, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 140, 40));
    for (int i = 0; i < frame; ++i) {
        p.drawEllipse(QPointF(38 + i * 14, 18), 4, 4);
    }
    return pixmap;
}

const QString kConnected = QStringLiteral("Connected");

} // namespace

frmRAS* frmRAS::Instance() {
    if (!instance()) {
        instance() = new frmRAS();
    }
    return instance();
}

bool frmRAS::IsLoaded() {
    return !instance().isNull();
}

void frmRAS::Unload() {
    frmRAS* f = instance();
    if (!f) {
        return;
    }
    f->unloading_ = true;
    f->Timer1.stop();
    f->Timer2.stop();
    f->RAS->HangUp();
    QCoreApplication::processEvents();
    instance() = nullptr;
    f->hide();
    f->deleteLater();
}

frmRAS::frmRAS() : QDialog(Dialogs::DialogParent()) {
    setObjectName(QStringLiteral("frmRAS"));
    setWindowTitle(QStringLiteral("Dialing"));
    // A fixed dialog without a control box; it is owned by the main window,
    // so it has no task bar button of its own.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    ras_ = CIRASLib::CreateRas();
    RAS = ras_.get();
    connect(RAS, &CIRASLib::CIRAS::RASConnectionStatus, this, &frmRAS::RAS_RASConnectionStatus);

    list_connections = new QListWidget(this);
    list_connections->setObjectName(QStringLiteral("list_connections"));
    list_connections->hide();

    auto* pictures = new QGridLayout;
    for (int i = 1; i <= 4; ++i) {
        Image_ras[i] = new QLabel(this);
        Image_ras[i]->setObjectName(QStringLiteral("Image_ras%1").arg(i));
        Image_ras[i]->setPixmap(animationFrame(i));
        Image_ras[i]->hide();
        pictures->addWidget(Image_ras[i], 0, 0); // all four in one place
    }
    pictures->setRowMinimumHeight(0, 36);
    pictures->setColumnMinimumWidth(0, 120);

    lbl_Status = new QLabel(this);
    lbl_Status->setObjectName(QStringLiteral("lbl_Status"));
    lbl_Status->setTextFormat(Qt::PlainText);
    lbl_Status->setMinimumWidth(240);

    button_Cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    button_Cancel->setObjectName(QStringLiteral("button_Cancel"));
    connect(button_Cancel, &QPushButton::clicked, this, &frmRAS::button_Cancel_Click);
    button_Dial = new QPushButton(QStringLiteral("Dial"), this);
    button_Dial->setObjectName(QStringLiteral("button_Dial"));
    button_Dial->hide();
    connect(button_Dial, &QPushButton::clicked, this, &frmRAS::button_Dial_Click);

    auto* top = new QHBoxLayout;
    top->addLayout(pictures);
    top->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lbl_Status, 1);
    bottom->addWidget(button_Cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(bottom);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    Timer1.setSingleShot(true);
    Timer1.setInterval(1);
    connect(&Timer1, &QTimer::timeout, this, &frmRAS::Timer1_Timer);
    Timer2.setInterval(TimerHook::Scaled(500));
    connect(&Timer2, &QTimer::timeout, this, &frmRAS::AnimationStep);
}

frmRAS::~frmRAS() {
    if (instance() == this) {
        instance() = nullptr;
    }
}

void frmRAS::setConnections(int count) {
    if (count >= 0 && count <= 255) {
        Connections_ = count;
    }
    if (Connections_ == 0) {
        RAS->HangUp();
        QCoreApplication::processEvents();
    }
}

bool frmRAS::ListEntriesIntoList() {
    list_connections->clear();
    QStringList names;
    const bool ok = RAS->ListEntries(names);
    list_connections->addItems(names);
    return ok;
}

void frmRAS::BeginAttempt(bool unattended) {
    attemptActive_ = true;
    attemptFailed_ = false;
    listing_ = true;
    ++attemptNumber_;
    unattended_ = unattended;
}

void frmRAS::EndAttempt() {
    attemptActive_ = false;
    listing_ = false;
    unattended_ = false;
}

void frmRAS::button_Dial_Click() {
    NoEntryFlag_ = false;
    if (ConnectionName.isEmpty()) {
        Dialogs::MsgBox(QStringLiteral("You have not selected the Dial Up Networking connection to "
                                       "use when connecting to the Internet.") +
                            QStringLiteral("\r\n\r\n") +
                            QStringLiteral("Please select Configuration from the View menu to "
                                           "configure the Dial Up Networking."),
                        Dialogs::vbInformation);
        NoEntryFlag_ = true;
        return;
    }
    RAS->LoadEntryParams(ConnectionName);
    RAS->setEntryName(ConnectionName);

    // The program's own credentials for the entry, unless it is to dial with
    // those saved with the entry. A failed read leaves the entry's own.
    QSqlQuery q(Catalogue::Db());
    if (Catalogue::Exec(q,
                        QStringLiteral("SELECT UseDefault, UserName, Password FROM RAS "
                                       "WHERE Connection = ?"),
                        {ConnectionName}) &&
        q.next() && !q.value(0).toBool()) {
        RAS->setUserName(q.value(1).toString());
        RAS->setPassword(Secrets::Unprotect(q.value(2).toString()));
    }

    setWindowTitle(QStringLiteral("Connection to ") + ConnectionName);
    RAS->Dial();
}

void frmRAS::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) {
        return;
    }
    if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
    Form_Activate();
}

void frmRAS::Form_Activate() {
    AnimationDirection_ = 1;
    AnimationFrame_ = 0;
    Timer2.start();
    AnimationStep();
    list_connections->clear();
    RetryCount_ = 0;
    ErrorMsg_.clear();
    if (NoEntryFlag_) {
        ErrorMsg_ = QStringLiteral("No Dial Up Networking connection.");
        NoEntryFlag_ = false;
        // From the next turn: a modal show that has not started waiting yet
        // must still see the window go.
        QMetaObject::invokeMethod(this, &QWidget::hide, Qt::QueuedConnection);
    }
}

void frmRAS::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (!event->spontaneous()) {
        EndAttempt();
    }
}

void frmRAS::closeEvent(QCloseEvent* event) {
    if (event->spontaneous() && !unloading_) {
        event->ignore(); // no control box: only Cancel ends an attempt
        return;
    }
    if (!unloading_ && instance() == this) {
        // Closed by the program along with its other windows.
        unloading_ = true;
        Timer1.stop();
        Timer2.stop();
        RAS->HangUp();
        QCoreApplication::processEvents();
        instance() = nullptr;
        deleteLater();
    }
    QDialog::closeEvent(event);
}

void frmRAS::reject() {
    // Esc does not cancel the attempt; only the Cancel button does.
}

bool frmRAS::ShowRasStatus(int S, int E) {
    QString T;
    bool success = true;
    const QString number = QStringLiteral(" ") + QString::number(E);
    if (E > 600) {
        if (E <= kRasErrorTextCount - 1) {
            T = QStringLiteral("Error: ") + RasErrorText[E];
            ErrorMsg_ = RasErrorText[E];
        } else {
            T = QStringLiteral("Error: ") + number;
            ErrorMsg_ = number;
        }
        success = false;
        lbl_Status->setText(T);
        RAS->HangUp();
    }
    const auto byState = [&](int index, const QString& separator) {
        T = RasStatusText[index];
        if (E > kRasErrorTextCount - 1) {
            T += separator + number;
            success = false;
        }
        lbl_Status->setText(T);
    };
    if (S == CIRASLib::RASCS_Connected) {
        byState(23, QStringLiteral("/ Error: "));
    } else if (S == CIRASLib::RASCS_Interactive) {
        byState(19, QStringLiteral(" / Error: "));
    } else if (S >= 0 && S <= 24) {
        byState(S, QStringLiteral(" / Error: "));
    }
    if (T == kConnected) {
        Timer2.stop();
        AnimationDirection_ = 1;
        AnimationFrame_ = 0;
        for (int i = 1; i <= 4; ++i) {
            Image_ras[i]->hide();
        }
        // The line is up: a failure of an earlier dial of this attempt no
        // longer holds the work back.
        if (success) {
            ErrorMsg_.clear();
        }
        hide();
    }
    return success;
}

void frmRAS::RAS_RASConnectionStatus(int state, int error) {
    if (ShowRasStatus(state, error)) {
        return;
    }
    if (RetryCount_ >= 2) {
        attemptFailed_ = true;
        if (unattended_) {
            // Nobody is there to press Cancel: the attempt ends here, with
            // the failure's text kept for the caller.
            Timer2.stop();
            RAS->HangUp();
            hide();
        }
        return;
    }
    ++RetryCount_;
    Timer1.start();
}

void frmRAS::Timer1_Timer() {
    Timer1.stop();
    RAS->Dial();
}

void frmRAS::AnimationStep() {
    if (AnimationDirection_ == 1) {
        ++AnimationFrame_;
        if (AnimationFrame_ == 5) {
            AnimationFrame_ = 3;
            AnimationDirection_ = 2;
        }
    } else {
        --AnimationFrame_;
        if (AnimationFrame_ == 0) {
            AnimationFrame_ = 1;
            AnimationDirection_ = 1;
        }
    }
    showFrame(AnimationFrame_);
}

void frmRAS::showFrame(int frame) {
    for (int i = 1; i <= 4; ++i) {
        Image_ras[i]->setVisible(i == frame);
    }
}

void frmRAS::button_Cancel_Click() {
    if (ErrorMsg_.isEmpty()) {
        ErrorMsg_ = QStringLiteral("User canceled connection");
    }
    // A redial already queued would dial again after the user said no.
    Timer1.stop();
    RAS->HangUp();
    hide();
}

// ---------------------------------------------------------------- module

namespace NewsModule {

bool IsRasConnected() {
    frmRAS* f = frmRAS::Instance();
    // Only what is active now counts, so the list starts empty.
    f->list_connections->clear();
    QStringList names;
    const bool readable = f->RAS->ListConnections(names);
    f->list_connections->addItems(names);
    QCoreApplication::processEvents();
    if (!readable) {
        return false;
    }
    return f->list_connections->count() > 0;
}

} // namespace NewsModule

namespace RasService {
namespace {

class Service final : public DialOnDemand::Service {
public:
    ~Service() override {
        if (DialOnDemand::RegisteredService() == this) {
            DialOnDemand::RegisterService(nullptr);
        }
    }
    bool Gate(DialOnDemand::Attendance attendance) override { return RasService::Gate(attendance); }
    // Once the application object is gone no window can be made; a count
    // given back then has no line left to hang up.
    int Connections() override {
        return QCoreApplication::instance() ? frmRAS::Instance()->Connections() : 0;
    }
    void SetConnections(int count) override {
        if (QCoreApplication::instance()) {
            frmRAS::Instance()->setConnections(count);
        }
    }
    QString LastError() override {
        return frmRAS::IsLoaded() ? frmRAS::Instance()->ErrorMsg() : QString();
    }
};

Service& service() {
    static Service s;
    return s;
}

} // namespace

bool Gate(DialOnDemand::Attendance attendance) {
    if (!UseDialUp) {
        return true;
    }
    const bool unattended = attendance == DialOnDemand::Attendance::Unattended;
    if (frmRAS::IsLoaded() && frmRAS::Instance()->AttemptActive() &&
        !frmRAS::Instance()->AttemptListing()) {
        // Another caller is already dialling: share its outcome.
        QPointer<frmRAS> f = frmRAS::Instance();
        Wait::Until([&] { return !f || !f->AttemptActive() || (unattended && f->AttemptFailed()); },
                    -1);
        if (!f || instance() != f || f->AttemptActive()) {
            return false;
        }
        return f->ErrorMsg().isEmpty();
    }
    // The attempt counts as under way before the listing starts: the listing
    // can take seconds and lets events run, and a second caller meanwhile
    // must not dial as well. That caller cannot wait for this listing (it
    // ends only once the caller has returned), so it takes the attempt over,
    // and this call returns the outcome it reached.
    QPointer<frmRAS> f = frmRAS::Instance();
    f->BeginAttempt(unattended);
    const int attempt = f->AttemptNumber();
    const bool connected = NewsModule::IsRasConnected();
    if (!f || instance() != f) {
        return false;
    }
    if (f->AttemptNumber() != attempt) {
        return !f->AttemptActive() && f->ErrorMsg().isEmpty();
    }
    f->EndListing();
    if (connected) {
        f->setErrorMsg(QString());
        f->EndAttempt();
        return true;
    }
    if (unattended && ConnectionName.isEmpty()) {
        // Nobody is there to read the message about the missing entry: the
        // reason goes back to the caller, and the work is given up.
        f->setErrorMsg(QStringLiteral("No Dial Up Networking connection."));
        f->EndAttempt();
        return false;
    }
    f->button_Dial_Click();
    if (f) {
        Dialogs::ExecDialog(f);
    }
    if (!f || instance() != f) {
        // The service was closed meanwhile (the program is closing its
        // windows): whatever the attempt had reached, the line is down.
        return false;
    }
    // The modal show may come back without the window having been shown.
    f->EndAttempt();
    return f->ErrorMsg().isEmpty();
}

void Register() {
    DialOnDemand::RegisterService(&service());
}

void Unregister() {
    if (DialOnDemand::RegisteredService() == &service()) {
        DialOnDemand::RegisterService(nullptr);
    }
}

} // namespace RasService
