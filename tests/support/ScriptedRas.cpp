/*
 * Plays back scripted dial-up events and records the calls made on it. Dial() picks the status
 * list for that dial and schedules emitNext(), which sends one status and schedules the next.
 * Dial() and HangUp() both raise generation_, which turns timers still waiting from an earlier
 * dial into no-ops.
 */
#include "ScriptedRas.h"

#include <utility>

#include <QPointer>
#include <QTimer>

namespace {
QPointer<ScriptedRas>& lastMade() {
    // A QPointer turns null when its object is destroyed, so last() never returns a dangling
    // pointer.
    static QPointer<ScriptedRas> p;
    return p;
}
} // namespace

ScriptedRas::ScriptedRas(QObject* parent) : CIRAS(parent) {}

ScriptedRas::~ScriptedRas() = default;

void ScriptedRas::Install(std::function<void(ScriptedRas&)> setUp) {
    CIRASLib::SetRasFactory([setUp]() -> std::unique_ptr<CIRASLib::CIRAS> {
        auto ras = std::make_unique<ScriptedRas>();
        if (setUp) {
            setUp(*ras);
        }
        lastMade() = ras.get();
        return ras;
    });
}

void ScriptedRas::Uninstall() {
    CIRASLib::SetRasFactory({});
    lastMade() = nullptr;
}

ScriptedRas* ScriptedRas::last() {
    return lastMade().data();
}

bool ScriptedRas::ListEntries(QStringList& names) {
    calls << QStringLiteral("ListEntries");
    names.clear();
    if (entriesUnreadable) {
        return false;
    }
    names = entries;
    return true;
}

bool ScriptedRas::ListConnections(QStringList& names) {
    calls << QStringLiteral("ListConnections");
    ++listConnectionsCount;
    // The list is what was active as the listing began.
    const QStringList active = connections;
    if (duringListConnections) {
        // Emptied before it runs, so a ListConnections call made from inside the hook does not run
        // it again.
        const std::function<void()> during = std::exchange(duringListConnections, nullptr);
        during();
    }
    names.clear();
    if (connectionsUnreadable) {
        return false;
    }
    names = active;
    return true;
}

void ScriptedRas::LoadEntryParams(const QString& entry) {
    calls << QStringLiteral("LoadEntryParams ") + entry;
    CIRAS::LoadEntryParams(entry);
}

void ScriptedRas::Dial() {
    calls << QStringLiteral("Dial");
    dialParams.append({entryName_, userName_, password_});
    // dialCount is still the number of earlier dials here, so the first dial takes dials[0].
    pending_ = dialCount < dials.size() ? dials.at(dialCount) : QList<Status>();
    ++dialCount;
    connecting_ = entryName_;
    const int generation = ++generation_;
    QTimer::singleShot(0, this, [this, generation] {
        // If Dial() made this 1 and HangUp() then made it 2, the timer holding 1 does nothing.
        if (generation == generation_) {
            emitNext();
        }
    });
}

void ScriptedRas::emitNext() {
    if (pending_.isEmpty()) {
        return;
    }
    const Status s = pending_.takeFirst();
    // The entry is added before the signal, so a slot that lists connections already finds it.
    if (s.first == CIRASLib::RASCS_Connected && s.second == 0 &&
        !connections.contains(connecting_)) {
        connections.append(connecting_);
    }
    // Read before the signal because a slot may hang up or dial again; pending_ then belongs to
    // the new dial, which has its own timer.
    const int generation = generation_;
    emit RASConnectionStatus(s.first, s.second);
    if (generation == generation_ && !pending_.isEmpty()) {
        QTimer::singleShot(0, this, [this, generation] {
            if (generation == generation_) {
                emitNext();
            }
        });
    }
}

void ScriptedRas::HangUp() {
    calls << QStringLiteral("HangUp");
    ++hangUpCount;
    ++generation_;
    pending_.clear();
    if (!connecting_.isEmpty()) {
        // The entry goes even if it was in the list before the dial.
        connections.removeAll(connecting_);
    }
}
