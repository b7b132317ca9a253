#pragma once
#include <QTimer>

#include "Catalogue.h"

// Watches for turns of the event loop taken while a catalogue transaction is
// open. A zero timer fires at every turn and starts a transaction of its own,
// as a window or a scheduler timer writing rows would; when that cannot start,
// the turn came inside another one.
class TransactionWatch {
public:
    TransactionWatch() {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            ++turns;
            Catalogue::Transaction own;
            if (!own.active()) {
                ++turnsInTransaction;
            }
        });
        timer_.start();
    }
    void stop() { timer_.stop(); }

    int turns = 0;
    int turnsInTransaction = 0;

private:
    QTimer timer_;
};
