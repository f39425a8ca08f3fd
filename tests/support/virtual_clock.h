#pragma once
// A clock for unit tests: time advances only when the code under test sleeps
// (or a test advances it), so every timestamp is exact and no test waits.

#include <cstdint>
#include <vector>

#include "controller/clock.h"

class VirtualClock final : public CommandClock {
public:
    static constexpr std::int64_t Origin = 1000000000;  // arbitrary, in microseconds
    // The wall clock reads 2026-12-24T19:32:00.000Z at Origin and runs with it.
    static constexpr std::int64_t WallOrigin = 1798140720000000;

    std::int64_t nowMicros() override { return now_; }
    void sleepMs(int milliseconds) override
    {
        sleeps.push_back(milliseconds);
        if (milliseconds > 0)
            now_ += static_cast<std::int64_t>(milliseconds) * 1000;
    }
    void yieldThread() override { ++yields; }
    std::int64_t wallMicros() override { return WallOrigin + (now_ - Origin); }

    void advanceMicros(std::int64_t micros) { now_ += micros; }
    void advanceMs(std::int64_t ms) { now_ += ms * 1000; }
    std::int64_t elapsedMicros() const { return now_ - Origin; }

    std::vector<int> sleeps;  // every sleep, in order, in milliseconds
    int yields = 0;

private:
    std::int64_t now_ = Origin;
};
