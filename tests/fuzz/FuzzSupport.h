#pragma once
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

// What the fuzz targets share: the application object, a throw-away data
// folder with a fresh catalogue, the input as text, and the failure that
// libFuzzer records as a finding.
namespace FuzzSupport {

// Makes the application object once; with a catalogue, also a data folder of
// its own (WENDRIN_HOME) and a fresh catalogue in it.
void Start(bool withCatalogue);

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
