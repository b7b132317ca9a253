#pragma once
#include <QString>

// The diagnostics switch: set from the command line ("ERRON") at start-up and
// never reset. With it on, every trapped error is shown.
extern bool ErrOn;

// Where every trapped error goes: shown as its description alone, in an OK
// box titled with the program's title, when ErrOn is set; otherwise dropped.
// The calling routine then carries on with its next step.
void ReportError(const QString& description);

// While a catalogue transaction is open, reports are kept and shown once the
// last one has ended: a message box must never wait with a transaction open,
// since the one connection is shared by every window. Calls nest.
void HoldErrorReports();
void ReleaseErrorReports();
