/*
 * Backs wall time with the system clock, which can be adjusted, and interval time with the steady
 * clock, which cannot run backwards.
 */
#include "controller/clock.h"

#include <chrono>
#include <thread>

std::int64_t CommandClock::wallMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

namespace {

class MonotonicClock final : public CommandClock {
public:
    std::int64_t nowMicros() override
    {
        using namespace std::chrono;
        return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    }
    void sleepMs(int milliseconds) override
    {
        if (milliseconds > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
    void yieldThread() override { std::this_thread::yield(); }
};

}  // namespace

CommandClock& monotonicClock()
{
    // Built on first use, with initialisation that C++ makes thread-safe; callers share this one
    // object and do not own it.
    static MonotonicClock clock;
    return clock;
}
