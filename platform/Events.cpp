/*
 * Gives pending Qt events a turn on request, and spaces the turns out for callers that ask often.
 */
#include "Events.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include "Catalogue.h"

namespace Events {

bool DoEvents() {
    if (Catalogue::InTransaction()) {
        return false;
    }
    QCoreApplication::processEvents();
    return true;
}

bool DoEventsDue() {
    static QElapsedTimer lastTurn;
    if (lastTurn.isValid() && lastTurn.elapsed() < kDueIntervalMs) {
        return false;
    }
    if (!DoEvents()) {
        return false;
    }
    // Started after the events ran; a refused turn leaves the clock alone.
    lastTurn.start();
    return true;
}

} // namespace Events
