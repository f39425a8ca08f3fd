// A long run of host calls against the simulator with its faults on (garbled
// and dropped replies, extra delay): every call returns within its bound, the
// process's memory stops growing once warmed up, the lock stays balanced,
// and afterwards the driver links to a healthy controller and works.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "host/result_codes.h"
#include "hostkit/basic_services.h"
#include "sim_driver.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ONSTEP_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ONSTEP_SANITIZED 1
#endif
#endif

namespace {

using Dir = MountDriverInterface::MoveDir;

constexpr int SpeedFactor = 20;    // driver time per wall-clock time
constexpr int Operations = 3000;
constexpr int WarmUp = 300;
// A host call makes at most five exchanges, each at most its 2 s time-out
// plus pacing and the last poll. The driver's clock runs twenty times faster
// than the wall clock, so on a loaded machine the delays of its sleeps count
// twenty times over: they are measured and allowed for, plus 50 ms of wall
// time for being held up anywhere else.
constexpr int MostExchanges = 5;
constexpr double ExchangeBoundMs = 2300.0;
constexpr double LoadSlackMs = 50.0 * SpeedFactor;

struct Figures {
    std::map<std::string, int> calls, failures;
    double longestMs = 0.0;
    std::string longestCall;
    int mostExchanges = 0;
};

}  // namespace

TEST(SoakOnFaultySimulator, ThousandsOfHostCallsStayBoundedAndLeaveTheDriverUsable)
{
    soak::SimMount rig(SpeedFactor);
    X2Mount& m = *rig.mount;
    Figures figures;
    long residentAfterWarmUp = 0;
    const double wallStart = soak::wallSeconds();
    {
        soak::SimProcess sim({"--clock-set", "--garble", "0.05", "--drop", "0.05", "--delay-ms",
                              "3", "--seed", "11", "--lst", "6"});
        ASSERT_FALSE(sim.port().empty()) << "the simulator did not start";
        rig.usePort(sim.port());
        for (int attempt = 0; attempt < 5 && m.establishLink() != Result::Ok; ++attempt) {
        }
        ASSERT_TRUE(m.isLinked());

        std::mt19937 random(2024);
        auto pick = [&random](double low, double high) {
            return std::uniform_real_distribution<double>(low, high)(random);
        };
        for (int i = 0; i < Operations; ++i) {
            if (i == WarmUp)
                residentAfterWarmUp = soak::residentKb();
            bool flag = false;
            double a = 0.0, b = 0.0;
            std::string name;
            int result = Result::Ok;
            const double start = rig.driverMs();
            const int writesBefore = rig.writes.load();
            const double delayBefore = rig.clock.delayedDriverMs();
            switch (random() % 12) {
            case 0: name = "raDec"; result = m.raDec(a, b, false); break;
            case 1: name = "isCompleteSlewTo"; result = m.isCompleteSlewTo(flag); break;
            case 2: name = "trackingRates"; result = m.trackingRates(flag, a, b); break;
            case 3:
                name = "startSlewTo";
                result = m.startSlewTo(pick(4.0, 8.0), pick(0.0, 60.0));
                break;
            case 4: name = "abort"; result = m.abort(); break;
            case 5:
                name = "setTrackingRates";
                result = m.setTrackingRates(random() % 4 != 0, random() % 2 == 0,
                                            pick(-1.0, 1.0), 0.0);
                break;
            case 6:
                name = "startOpenLoopMove";
                result = m.startOpenLoopMove(static_cast<Dir>(random() % 4),
                                             static_cast<int>(random() % 10));
                break;
            case 7: name = "endOpenLoopMove"; result = m.endOpenLoopMove(); break;
            case 8: name = "beyondThePole"; result = m.beyondThePole(flag); break;
            case 9: name = "gemLimits"; result = m.gemLimits(a, b); break;
            case 10: name = "isParked"; m.isParked(); break;
            default: {
                name = "deviceInfoFirmwareVersion";
                hostkit::HostText text;
                m.deviceInfoFirmwareVersion(text);
                break;
            }
            }
            const double took = rig.driverMs() - start;
            const int exchanges = rig.writes.load() - writesBefore;
            const double delayed = rig.clock.delayedDriverMs() - delayBefore;
            ++figures.calls[name];
            if (result != Result::Ok)
                ++figures.failures[name];
            figures.mostExchanges = std::max(figures.mostExchanges, exchanges);
            if (took > figures.longestMs) {
                figures.longestMs = took;
                figures.longestCall = name;
            }
            ASSERT_LE(exchanges, MostExchanges) << name << " at call " << i;
            ASSERT_LE(took - delayed, std::max(exchanges, 1) * ExchangeBoundMs + LoadSlackMs)
                << name << " at call " << i << ", " << exchanges << " exchanges, took " << took
                << " ms of which " << delayed << " ms held up by the machine";
            // A dropped link (none is expected from these faults) is taken up again.
            if (!m.isLinked())
                m.establishLink();
        }
        m.endOpenLoopMove();
        m.abort();
        m.terminateLink();
    }
    const long residentAtEnd = soak::residentKb();
    const double wallSecondsTaken = soak::wallSeconds() - wallStart;

    std::printf("soak: %d host calls in %.1f s (driver time x%d), longest %s %.0f ms, at most "
                "%d exchanges in a call\n",
                Operations, wallSecondsTaken, SpeedFactor, figures.longestCall.c_str(),
                figures.longestMs, figures.mostExchanges);
    std::printf("soak: resident memory %ld kB after %d calls, %ld kB after %d\n",
                residentAfterWarmUp, WarmUp, residentAtEnd, Operations);
    for (const auto& [name, count] : figures.calls)
        std::printf("soak:   %-26s %5d calls, %4d failed\n", name.c_str(), count,
                    figures.failures[name]);

    EXPECT_TRUE(rig.mutex->balanced());
    EXPECT_EQ(rig.unlockedWrites.load(), 0);
#ifndef ONSTEP_SANITIZED
    // The sanitizers' own bookkeeping grows with every allocation; under them
    // the leak checker stands in for this.
    EXPECT_LE(residentAtEnd - residentAfterWarmUp, 1024) << "kB grown after warm-up";
#endif

    // Still usable: a healthy controller links and a goto lands on its target.
    soak::SimProcess healthy({"--clock-set", "--lst", "6"});
    ASSERT_FALSE(healthy.port().empty());
    rig.usePort(healthy.port());
    ASSERT_EQ(m.establishLink(), Result::Ok);
    ASSERT_EQ(m.startSlewTo(6.5, 30.0), Result::Ok);
    bool complete = false;
    const double deadline = soak::wallSeconds() + 30.0;
    while (!complete && soak::wallSeconds() < deadline)
        ASSERT_EQ(m.isCompleteSlewTo(complete), Result::Ok);
    ASSERT_TRUE(complete);
    double ra = 0.0, dec = 0.0;
    ASSERT_EQ(m.raDec(ra, dec, false), Result::Ok);
    EXPECT_NEAR(ra, 6.5, 0.01);  // the sky turns while tracking: a few seconds of RA at most
    EXPECT_NEAR(dec, 30.0, 0.01);
    EXPECT_EQ(m.terminateLink(), Result::Ok);
    EXPECT_TRUE(rig.mutex->balanced());
    EXPECT_EQ(rig.unlockedWrites.load(), 0);
}
