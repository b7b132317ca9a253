/*
 * Waits by running a nested event loop in short turns, with the end conditions tested between
 * turns, and keeps one process-wide factor for scaling timer lengths.
 */
#include "Wait.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace Wait {

Outcome Until(const std::function<bool()>& done, int timeoutMs, const std::function<bool()>& stop) {
    QDeadlineTimer deadline = timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                            : QDeadlineTimer(timeoutMs);
    QEventLoop loop;
    // A short tick wakes the loop so the conditions are looked at even when
    // no event arrives.
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
    tick.start();
    for (;;) {
        // The order decides ties: done wins over stop, and both win over an expired deadline, so a
        // condition already met returns at once even with a time-out of 0.
        if (done && done()) {
            return Outcome::Done;
        }
        if (stop && stop()) {
            return Outcome::Stopped;
        }
        if (deadline.hasExpired()) {
            return Outcome::TimedOut;
        }
        loop.exec();
    }
}

void Pause(int ms) {
    // Clamped because a negative time-out would wait for ever.
    Until({}, std::max(ms, 0));
}

} // namespace Wait

namespace TimerHook {
namespace {
double& factor() {
    static double f = 1.0;
    return f;
}
} // namespace

void SetScale(double f) { factor() = f > 0 ? f : 1.0; }
double Scale() { return factor(); }
int Scaled(int ms) { return std::max(0, int(std::lround(ms * factor()))); }

} // namespace TimerHook
