/*
 * Builds a small frameless window in which a key, a click, the button and the timer all end in
 * close(), which also deletes the window. The constructor lays out logo, texts and a hidden
 * button, and prepares a timer that runs only after EnableTimer(). Mouse presses on the frame and
 * keys sent to the button are caught in eventFilter(); keys that reach the window itself go to
 * keyPressEvent().
 */
#include "Splash.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "Wait.h"

frmSplash::frmSplash(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmSplash"));
    // Closing deletes the object, so it must be created with new, and a plain pointer to it is not
    // usable afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);

    frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::Panel);
    frame->setFrameShadow(QFrame::Raised);
    frame->setLineWidth(2);
    frame->setAutoFillBackground(true);
    // The frame fills the dialog to its edges, so clicks land on it or on its labels, which pass
    // them up, and not on the dialog. Hence the filter.
    frame->installEventFilter(this);

    imgLogo = new QLabel(frame);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setPixmap(QPixmap(QStringLiteral(":/images/logo.png")));
    imgLogo->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    auto* product = new QLabel(QStringLiteral("Wendrin"), frame);
    QFont big = product->font();
    big.setPointSizeF(big.pointSizeF() * 2.2);
    big.setBold(true);
    product->setFont(big);

    auto* purpose = new QLabel(
        QStringLiteral("Websites, newsgroups and web searches,\nfetched for reading offline."),
        frame);

    lblVersion = new QLabel(VersionText(), frame);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));

    auto* notice = new QLabel(
        QStringLiteral("Provided as is, without warranty of any kind.\n"
                       "Keep within the terms of use of the sites and servers you fetch from."),
        frame);
    QFont small = notice->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    notice->setFont(small);
    notice->setWordWrap(true);

    button_ok = new QPushButton(QStringLiteral("&Close"), frame);
    button_ok->setObjectName(QStringLiteral("button_ok"));
    button_ok->setVisible(false);
    button_ok->installEventFilter(this);
    connect(button_ok, &QPushButton::clicked, this, &QDialog::close);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &QDialog::close);

    auto* text = new QVBoxLayout;
    text->addWidget(product);
    text->addWidget(purpose);
    text->addSpacing(8);
    text->addWidget(lblVersion);
    text->addStretch();
    text->addWidget(notice);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(button_ok);
    text->addLayout(buttonRow);

    auto* inner = new QHBoxLayout(frame);
    inner->setContentsMargins(18, 18, 18, 14);
    inner->setSpacing(18);
    inner->addWidget(imgLogo);
    inner->addLayout(text, 1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    setFixedSize(460, 240);
}

QString frmSplash::VersionText() {
    // With {0, 1, 0} this gives "Version 0.1.0".
    return QStringLiteral("Version %1.%2.%3")
        .arg(kProgramVersion.Major)
        .arg(kProgramVersion.Minor)
        .arg(kProgramVersion.Revision);
}

void frmSplash::EnableTimer() {
    // start() with a time replaces the interval set in the constructor; a second call begins the
    // wait again.
    Timer1->start(TimerHook::Scaled(1000));
}

void frmSplash::keyPressEvent(QKeyEvent*) {
    close();
}

void frmSplash::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // With no screen the window stays where it is. On a 1920 x 1080 screen at the origin the
    // centre is (959, 539), so the 460 x 240 window moves to (729, 419).
    if (const QScreen* s = screen()) {
        const QRect area = s->geometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

bool frmSplash::eventFilter(QObject* watched, QEvent* event) {
    if (watched == frame && event->type() == QEvent::MouseButtonPress) {
        close();
        return true;
    }
    // The window sees keys before its controls.
    if (watched == button_ok && event->type() == QEvent::KeyPress) {
        close();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
