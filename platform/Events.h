#pragma once

// A long routine's turn of the event loop, so that its window stays
// responsive. Held back while a catalogue transaction is open
// (Catalogue::InTransaction): an event run then could act on its half-done
// writes. True when events ran.
namespace Events {
bool DoEvents();

// The least time between two turns of DoEventsDue.
inline constexpr int kDueIntervalMs = 10;
// DoEvents, unless a turn of DoEventsDue ran less than kDueIntervalMs ago: for routines that
// ask once every so many links, and run one after another for every page, so that a page
// pays one turn, not one per routine. True when events ran.
bool DoEventsDue();
} // namespace Events
