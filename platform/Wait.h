#pragma once
#include <functional>

// Waiting "until a flag, a time-out or a stop": runs the event loop until
// done() is true, timeoutMs has passed (a negative value never times out) or
// stop() is true. Events keep flowing meanwhile, so the controls' signals
// arrive while a routine waits for them.
namespace Wait {
enum class Outcome { Done, TimedOut, Stopped };
Outcome Until(const std::function<bool()>& done, int timeoutMs,
              const std::function<bool()>& stop = {});
// Lets pending events run for about ms milliseconds.
void Pause(int ms);
} // namespace Wait

// Timers that measure time keep their values in the program; tests shorten
// them all through this one hook (a factor, 1 by default).
namespace TimerHook {
void SetScale(double factor);
double Scale();
int Scaled(int ms);
} // namespace TimerHook
