// Four host threads on one driver linked to the simulator over a real
// pseudo-terminal, for a few seconds: every call succeeds, the host mutex ends
// balanced, and no byte is written without it. Under ThreadSanitizer any data
// race in the driver fails the run.
//
// Each thread pauses a millisecond between calls, as a host polling the mount
// does; without the pause an unfair mutex lets one thread take it back again
// and again on a loaded machine. The run lasts at least three seconds and then
// goes on (up to 30 s) until every thread has made its share of calls.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "host/result_codes.h"
#include "sim_driver.h"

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

    constexpr int Threads = 4;
    constexpr int CallsEach = 5;
    std::atomic<bool> go{false};
    std::atomic<bool> stop{false};
    std::atomic<int> failed[Threads] = {};
    std::atomic<int> calls[Threads] = {};
    auto loop = [&](int index, std::function<bool(int)> body) {
        return std::thread([&, index, body] {
            while (!go.load()) {
            }
            for (int i = 0; !stop.load(); ++i) {
                if (!body(i))
                    ++failed[index];
                ++calls[index];
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    };
    auto fewestCalls = [&] {
        int fewest = calls[0].load();
        for (int t = 1; t < Threads; ++t)
            fewest = std::min(fewest, calls[t].load());
        return fewest;
    };
    std::vector<std::thread> threads;
    threads.push_back(loop(0, [&m](int) {
        double ra = -1.0, dec = -100.0;
        return m.raDec(ra, dec, false) == Result::Ok && ra >= 0.0 && ra < 24.0 &&
               dec >= -90.0 && dec <= 90.0;
    }));
    threads.push_back(loop(1, [&m](int) {
        bool complete = false;
        return m.isCompleteSlewTo(complete) == Result::Ok;
    }));
    threads.push_back(loop(2, [&m](int) {
        bool on = false;
        double raRate = 0.0, decRate = 0.0;
        return m.isLinked() && m.trackingRates(on, raRate, decRate) == Result::Ok;
    }));
    threads.push_back(loop(3, [&m](int i) {
        return m.startOpenLoopMove(static_cast<Dir>(i % 4), 2) == Result::Ok &&
               m.endOpenLoopMove() == Result::Ok;
    }));
    const double start = soak::wallSeconds();
    go = true;
    while (soak::wallSeconds() < start + 3.0 ||
           (fewestCalls() < CallsEach && soak::wallSeconds() < start + 30.0))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop = true;
    for (std::thread& t : threads)
        t.join();

    for (int t = 0; t < Threads; ++t) {
        EXPECT_EQ(failed[t].load(), 0) << "thread " << t << ", of " << calls[t].load();
        EXPECT_GE(calls[t].load(), CallsEach) << "thread " << t;
    }
    EXPECT_TRUE(rig.mutex->balanced());
    EXPECT_EQ(rig.mutex->unmatchedUnlocks(), 0);
    EXPECT_EQ(rig.unlockedWrites.load(), 0);
    EXPECT_TRUE(m.isLinked());
    EXPECT_EQ(m.terminateLink(), Result::Ok);
    std::printf("four threads: %d, %d, %d, %d calls\n", calls[0].load(), calls[1].load(),
                calls[2].load(), calls[3].load());
}

}  // namespace
