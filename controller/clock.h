#pragma once
// The one seam through which the controller object reads time, sleeps and
// yields: the product uses a monotonic clock and real sleeps, unit tests a
// virtual clock that advances on every sleep.

#include <cstdint>

class CommandClock {
public:
    virtual ~CommandClock() = default;
    // Microseconds since an arbitrary fixed origin; never goes backwards for
    // the product clock.
    virtual std::int64_t nowMicros() = 0;
    virtual void sleepMs(int milliseconds) = 0;
    virtual void yieldThread() = 0;
    // Microseconds since 1970-01-01 00:00 UTC, for the time of day in traces;
    // the system clock unless a test clock says otherwise.
    virtual std::int64_t wallMicros();
};

// The product clock: std::chrono::steady_clock, std::this_thread::sleep_for.
CommandClock& monotonicClock();
