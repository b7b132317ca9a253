/*
 * Keeps one process-wide pointer to the dial-up service and routes both the gate and each window's
 * share of the line through it.
 */
#include "DialOnDemand.h"

#include "AppState.h"

namespace DialOnDemand {
namespace {
// The reference lets RegisterService assign the pointer that every other function here reads; it
// stays null until then.
Service*& registered() {
    static Service* s = nullptr;
    return s;
}
} // namespace

void RegisterService(Service* service) {
    registered() = service;
}

Service* RegisteredService() {
    return registered();
}

bool DialOnDemandGate(Attendance attendance) {
    if (!UseDialUp) {
        return true;
    }
    Service* service = registered();
    return service && service->Gate(attendance);
}

LineUse::~LineUse() {
    Release();
}

void LineUse::Take() {
    if (held_ || !UseDialUp) {
        return;
    }
    Service* service = registered();
    if (!service) {
        return;
    }
    const int before = service->Connections();
    service->SetConnections(before + 1);
    // At the top of the count the value is refused; nothing is held then.
    held_ = service->Connections() == before + 1;
}

void LineUse::Release() {
    if (!held_) {
        return;
    }
    // Cleared before the count drops, so a Release() reached again from SetConnections gives
    // nothing back twice.
    held_ = false;
    if (Service* service = registered()) {
        service->SetConnections(service->Connections() - 1);
    }
}

} // namespace DialOnDemand
