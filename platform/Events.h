#pragma once

// A long routine's turn of the event loop, so that its window stays
// responsive. Held back while a catalogue transaction is open
// (Catalogue::InTransaction): an event run then could act on its half-done
// writes. True when events ran.
namespace Events {
bool DoEvents();
} // namespace Events
