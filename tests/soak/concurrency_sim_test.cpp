// Four host threads on one driver linked to the simulator over a real
// pseudo-terminal, for a few seconds: every call succeeds, the host mutex ends
// balanced, and no byte is written without it. Under ThreadSanitizer any data
// race in the driver fails the run.
//
// Each thread pauses a millisecond between calls, as a host polling the mount
// does; without the pause an unfair mutex lets one thread take it back again
// and again on a loaded machine.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "host/result_codes.h"
#include "sim_driver.h"
#include "support/host_threads.h"

namespace {

using Dir = MountDriverInterface::MoveDir;

TEST(ConcurrentHostOnSimulator, FourThreadsForThreeSecondsWithoutARaceOrALockSlip)
{
    soak::SimProcess sim({});
    ASSERT_FALSE(sim.port().empty()) << "the simulator did not start";
    soak::SimMount rig(10);
    rig.usePort(sim.port());
    X2Mount& m = *rig.mount;
    ASSERT_EQ(m.establishLink(), Result::Ok);

    constexpr int CallsEach = 5;
    HostThreads threads({
        [&m](int) {
            double ra = -1.0, dec = -100.0;
            return m.raDec(ra, dec, false) == Result::Ok && ra >= 0.0 && ra < 24.0 &&
                   dec >= -90.0 && dec <= 90.0;
        },
        [&m](int) {
            bool complete = false;
            return m.isCompleteSlewTo(complete) == Result::Ok;
        },
        [&m](int) {
            bool on = false;
            double raRate = 0.0, decRate = 0.0;
            return m.isLinked() && m.trackingRates(on, raRate, decRate) == Result::Ok;
        },
        [&m](int i) {
            return m.startOpenLoopMove(static_cast<Dir>(i % 4), 2) == Result::Ok &&
                   m.endOpenLoopMove() == Result::Ok;
        },
    });
    // At least three seconds, then on (up to 30 s) until each made its calls.
    using std::chrono::seconds;
    threads.run({seconds(3), seconds(30), CallsEach, std::chrono::milliseconds(1)});

    for (std::size_t t = 0; t < threads.size(); ++t) {
        EXPECT_EQ(threads.wrong(t), 0) << "thread " << t << ", of " << threads.calls(t);
        EXPECT_GE(threads.calls(t), CallsEach) << "thread " << t;
    }
    EXPECT_TRUE(rig.mutex->balanced());
    EXPECT_EQ(rig.mutex->unmatchedUnlocks(), 0);
    EXPECT_EQ(rig.unlockedWrites.load(), 0);
    EXPECT_TRUE(m.isLinked());
    EXPECT_EQ(m.terminateLink(), Result::Ok);
    std::printf("four threads: %d, %d, %d, %d calls\n", threads.calls(0), threads.calls(1),
                threads.calls(2), threads.calls(3));
}

}  // namespace
