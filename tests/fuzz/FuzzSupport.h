#pragma once
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <cstdint>

// What the fuzz targets share: the application object, a throw-away data
// folder with a fresh catalogue, the input as text, and the failure that
// libFuzzer records as a finding.
namespace FuzzSupport {

// Makes the application object once; with a catalogue, also a data folder of
// its own (WENDRIN_HOME) and a fresh catalogue in it.
void Start(bool withCatalogue);

// As Start, with a widgets application object instead, for the targets that
// show windows (offscreen). Only one of the two is ever called in a process.
void StartWidgets(bool withCatalogue);

// Whether a property that today's code is known not to keep, because its
// fault is being mended elsewhere, is checked as well. Such a property is
// named; it is checked when WENDRIN_FUZZ_PENDING lists its name (separated
// by commas) or is "all". Without it, the target fuzzes what holds today,
// so the CI run stays meaningful while the mend is under way.
bool Pending(const char* property);

// Runs the event loop until the condition holds or ms milliseconds have
// passed; whether it holds. The loop sleeps until an event comes (a socket's
// data, a timer), so a request and its answer take no longer than they need.
// Objects given to deleteLater() go on the way, as under a running loop.
bool WaitFor(const std::function<bool()>& condition, int ms);

// The files below folder (not the folders themselves), as paths relative to
// it, sorted; hidden files included.
QStringList FilesBelow(const QString& folder);

// The input as Latin-1 text, one character per byte, as pages are held.
QString Latin1(const uint8_t* data, size_t size);

// The text up to the first line feed (without it), and the rest.
void SplitFirstLine(const QString& input, QString& first, QString& rest);

// Whether path lies strictly below folder, judged without PathGuard: both
// made absolute against "/" and normalised by std::filesystem, once as written
// and once with every "\" read as "/"; inside only under both readings.
bool LexicallyInside(const QString& folder, const QString& path);

// Reports the property that does not hold, with the text that shows it, and
// aborts, so that libFuzzer keeps the input.
[[noreturn]] void Fail(const char* property, const QString& detail);

} // namespace FuzzSupport

#define FUZZ_CHECK(condition, detail)                                                              \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            FuzzSupport::Fail(#condition, detail);                                                 \
        }                                                                                          \
    } while (false)
