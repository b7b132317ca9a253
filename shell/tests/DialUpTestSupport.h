#pragma once
#include <QCoreApplication>
#include <QEvent>

#include "AppState.h"
#include "DialUpService.h"
#include "ScriptedRas.h"

// What every test that touches the dial-up line undoes after each case: the
// dialing window (deleted, not just closed), the scripted backend and the
// connection mode.
inline void TearDownDialUp() {
    frmRAS::Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ScriptedRas::Uninstall();
    UseDialUp = false;
    ConnectionName.clear();
}
