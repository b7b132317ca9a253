#pragma once
#include <QString>

// One running copy of the program: a lock file in the per-user runtime
// folder (the temporary folder when there is none), named after the program.
// $WENDRIN_LOCK_DIR, or SetLockFolder, puts it elsewhere (tests do).
namespace SingleInstance {

void SetLockFolder(const QString& folder); // empty text: back to the default
QString LockFilePath();

// Takes the lock for the rest of the run. False when another running copy
// holds it. A lock left behind by a copy that is no longer running is taken
// over.
bool Acquire();
void Release();
bool IsHeld();

} // namespace SingleInstance
