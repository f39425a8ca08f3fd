#pragma once
// Time source of the simulator. The mount model reads time only through this
// seam, so tests drive it in virtual time.

#include <chrono>

namespace sim {

class SimClock {
public:
    virtual ~SimClock() = default;
    // Seconds on a monotonic scale: drives every motion.
    virtual double monotonic() const = 0;
    // Seconds since 1970-01-01 00:00 UTC: seeds the controller's clock.
    virtual double unixTime() const = 0;
};

class SystemClock : public SimClock {
public:
    double monotonic() const override {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }
    double unixTime() const override {
        using namespace std::chrono;
        return duration<double>(system_clock::now().time_since_epoch()).count();
    }
};

// Clock that moves only when told to.
class ManualClock : public SimClock {
public:
    explicit ManualClock(double unixStart = 1.7e9) : unix0(unixStart) {}
    double monotonic() const override { return t; }
    double unixTime() const override { return unix0 + t; }
    void advance(double seconds) { t += seconds; }

private:
    double t = 0.0;
    double unix0;
};

}  // namespace sim
