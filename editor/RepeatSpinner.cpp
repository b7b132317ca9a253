/*
 * Steps the number in a line edit on a press and repeats the step while the press is held. The
 * press changes the box once, notes its direction in tag_ and starts the timer with the long
 * delay; each tick then sets the short interval and steps again. The number is kept only in the
 * box and read afresh every time, so text changed between ticks counts.
 */
#include "RepeatSpinner.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>

#include "Wait.h"

RepeatSpinner::RepeatSpinner(QLineEdit* box, const QString& timerName, QWidget* parent)
    : QWidget(parent), box_(box), timer_(new QTimer(this)) {
    timer_->setObjectName(timerName);
    connect(timer_, &QTimer::timeout, this, &RepeatSpinner::Timer_Timer);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

bool RepeatSpinner::ReadNumber(const QString& text, int* value) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    // On failure, which includes a number too large for int, value stays untouched.
    if (ok) {
        *value = n;
    }
    return ok;
}

void RepeatSpinner::MouseDown(int, int, double, double y) {
    if (!box_) {
        return;
    }
    int n = 0;
    const bool number = ReadNumber(box_->text(), &n);
    if (y < height() / 2.0) {
        if (!number || n >= kMaximum) {
            // Leaving here keeps the timer from starting, so a press at the limit begins no
            // repeat.
            return;
        }
        box_->setText(QString::number(n + 1));
        tag_ = QStringLiteral("UP");
    } else {
        if (!number || n <= kMinimum) {
            return;
        }
        box_->setText(QString::number(n - 1));
        tag_ = QStringLiteral("DOWN");
    }
    timer_->setInterval(TimerHook::Scaled(kFirstRepeatMs));
    timer_->start();
}

void RepeatSpinner::MouseUp() {
    timer_->stop();
}

void RepeatSpinner::Timer_Timer() {
    // A new interval takes effect on the running timer, so the first tick ends the long delay.
    timer_->setInterval(TimerHook::Scaled(kRepeatMs));
    int n = 0;
    if (!box_ || !ReadNumber(box_->text(), &n)) {
        return;
    }
    // At a limit the text stays as it is, but the timer runs on until the release.
    if (tag_ == QLatin1String("UP") && n < kMaximum) {
        box_->setText(QString::number(n + 1));
    } else if (tag_ == QLatin1String("DOWN") && n > kMinimum) {
        box_->setText(QString::number(n - 1));
    }
}

QSize RepeatSpinner::sizeHint() const {
    const int h = box_ ? box_->sizeHint().height() : 22;
    return {std::max(16, h * 2 / 3), h};
}

void RepeatSpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int half = height() / 2;
    // The lower half takes the odd pixel: a height of 21 splits into 10 and 11.
    const QRect halves[2] = {QRect(0, 0, width(), half), QRect(0, half, width(), height() - half)};
    for (int i = 0; i < 2; ++i) {
        QStyleOptionButton button;
        button.initFrom(this);
        button.rect = halves[i];
        const bool down = (i == 0 && pressedHalf_ == 1) || (i == 1 && pressedHalf_ == -1);
        button.state |= down ? QStyle::State_Sunken : QStyle::State_Raised;
        style()->drawControl(QStyle::CE_PushButtonBevel, &button, &p, this);
        QStyleOption arrow;
        arrow.initFrom(this);
        arrow.rect = halves[i].adjusted(2, 1, -2, -1);
        style()->drawPrimitive(i == 0 ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown,
                               &arrow, &p, this);
    }
}

void RepeatSpinner::mousePressEvent(QMouseEvent* event) {
    const int button = event->button() == Qt::RightButton    ? 2
                       : event->button() == Qt::MiddleButton ? 4
                                                             : 1;
    int shift = 0;
    if (event->modifiers() & Qt::ShiftModifier) {
        shift |= 1;
    }
    if (event->modifiers() & Qt::ControlModifier) {
        shift |= 2;
    }
    if (event->modifiers() & Qt::AltModifier) {
        shift |= 4;
    }
    const QPointF at = event->position();
    // Set whatever MouseDown decides, so the half looks pressed even when the number cannot
    // change.
    pressedHalf_ = at.y() < height() / 2.0 ? 1 : -1;
    update();
    MouseDown(button, shift, at.x(), at.y());
}

void RepeatSpinner::mouseReleaseEvent(QMouseEvent*) {
    pressedHalf_ = 0;
    update();
    MouseUp();
}

void RepeatSpinner::changeEvent(QEvent* event) {
    // A spinner switched off while held stops repeating.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        // Qt sends a disabled widget no mouse release, so without this the ticks would go on.
        timer_->stop();
        pressedHalf_ = 0;
    }
    QWidget::changeEvent(event);
}
