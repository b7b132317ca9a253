#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

#include "CIRAS.h"

// A dial-up control for tests: a phonebook, a list of active connections and,
// for each dial in turn, the status events (state, error) it reports. The
// events of a dial arrive one per turn of the event loop, never from inside
// Dial(); a hang-up drops what is left of the dial. A dial whose statuses end
// in "connected" adds its entry to the active connections, and a hang-up
// removes it again.
//
// Install it with ScriptedRas::Install() so that the next dial-up service made
// uses it; the returned pointer stays valid while that service lives.
class ScriptedRas final : public CIRASLib::CIRAS {
    Q_OBJECT
public:
    using Status = QPair<int, int>; // state, error code

    explicit ScriptedRas(QObject* parent = nullptr);
    ~ScriptedRas() override;

    // Makes CIRASLib::CreateRas() hand out a new ScriptedRas, prepared by
    // `setUp`; `last()` reaches the most recent one. Uninstall() restores the
    // system's backend.
    static void Install(std::function<void(ScriptedRas&)> setUp = {});
    static void Uninstall();
    static ScriptedRas* last();

    QStringList entries;
    QStringList connections;
    bool entriesUnreadable = false;
    bool connectionsUnreadable = false;
    // The statuses of dial 1, 2, 3, ...; a dial beyond the list reports nothing.
    QList<QList<Status>> dials;
    // Runs once, inside the next ListConnections, as events run while the
    // system's listing takes its time; the listing still reports what was
    // active when it began.
    std::function<void()> duringListConnections;

    // What the program did with the control.
    int dialCount = 0;
    int hangUpCount = 0;
    int listConnectionsCount = 0;
    QStringList calls; // "ListEntries", "LoadEntryParams <entry>", "Dial", "HangUp", ...
    struct DialParams {
        QString entry;
        QString userName;
        QString password;
    };
    QList<DialParams> dialParams;

    bool ListEntries(QStringList& names) override;
    bool ListConnections(QStringList& names) override;
    void LoadEntryParams(const QString& entry) override;
    void Dial() override;
    void HangUp() override;

private:
    void emitNext();

    QList<Status> pending_;
    QString connecting_;
    int generation_ = 0;
};
