#include "PaintPacer.h"

#include <QLabel>
#include <QProgressBar>

PaintPacer::PaintPacer(QObject* parent, int intervalMs)
    : QObject(parent), intervalMs_(qMax(1, intervalMs)) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &PaintPacer::Flush);
}

PaintPacer::~PaintPacer() {
    // Going with its window: what waits for the next paint may reach what has gone already,
    // and is dropped. A control that outlives the pacer must not stay unpainted.
    later_.clear();
    for (const QPointer<QWidget>& control : std::as_const(held_)) {
        if (control) {
            control->setUpdatesEnabled(true);
        }
    }
}

void PaintPacer::SetValue(QProgressBar* bar, int value) {
    if (!bar || bar->value() == value) {
        return;
    }
    Change(bar, [bar, value] { bar->setValue(value); });
}

void PaintPacer::SetText(QLabel* label, const QString& text) {
    if (!label || label->text() == text) {
        return;
    }
    Change(label, [label, &text] { label->setText(text); });
}

void PaintPacer::Change(QWidget* control, const std::function<void()>& change) {
    if (!control) {
        return;
    }
    Hold(control);
    change();
    Schedule();
}

void PaintPacer::Later(QWidget* control, std::function<void()> change) {
    if (!control) {
        return;
    }
    if (!timer_.isActive() && Due()) {
        Change(control, change);
        return;
    }
    Hold(control);
    for (auto& waiting : later_) {
        if (waiting.first == control) {
            waiting.second = std::move(change);
            return;
        }
    }
    later_.append({control, std::move(change)});
    Schedule();
}

bool PaintPacer::Due() const {
    return !sinceFlush_.isValid() || sinceFlush_.elapsed() >= intervalMs_;
}

void PaintPacer::Hold(QWidget* control) {
    for (const QPointer<QWidget>& held : std::as_const(held_)) {
        if (held == control) {
            return;
        }
    }
    // A control whose painting is held for another reason is left to that reason.
    if (!control->updatesEnabled()) {
        return;
    }
    // With updates disabled neither update() nor repaint() paints; enabling them again
    // asks for one paint through update().
    control->setUpdatesEnabled(false);
    held_.append(control);
}

void PaintPacer::Schedule() {
    if (timer_.isActive() || (held_.isEmpty() && later_.isEmpty())) {
        return;
    }
    const qint64 left = sinceFlush_.isValid() ? intervalMs_ - sinceFlush_.elapsed() : 0;
    if (left <= 0) {
        Flush();
    } else {
        timer_.start(int(left));
    }
}

void PaintPacer::Flush() {
    timer_.stop();
    // A change may ask for more; those wait for the paint after this one.
    const auto later = std::exchange(later_, {});
    for (const auto& [control, change] : later) {
        if (control) {
            change();
        }
    }
    if (held_.isEmpty()) {
        sinceFlush_.start();
        return;
    }
    const QList<QPointer<QWidget>> held = std::exchange(held_, {});
    for (const QPointer<QWidget>& control : held) {
        if (control) {
            control->setUpdatesEnabled(true);
        }
    }
    ++flushes_;
    sinceFlush_.start();
}
