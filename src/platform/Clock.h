// The one clock of the program: monotonic milliseconds for elapsed times (a change of the system
// time or midnight must not stretch or cut a window or an interval) and the wall clock for the
// times of day shown and stored. Components take a `const Clock&`, so tests inject their own;
// the system clock lives for the whole program. Any thread.
#pragma once

#include <cstdint>
#include <ctime>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t monotonicMs() const = 0;   // CLOCK_MONOTONIC, as the event loop's timers
    virtual std::time_t wallTime() const = 0;  // seconds since the epoch
};

// The machine's clocks.
const Clock& systemClock();

}  // namespace platform
