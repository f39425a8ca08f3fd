// Host calls from four threads at once on one driver: every exchange runs
// whole under the host mutex, so no thread ever gets another's reply, the
// mutex ends balanced and no write happens without it. The ThreadSanitizer
// build runs this too and reports any data race.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/result_codes.h"
#include "support/mount_rig.h"

namespace {

using Dir = MountDriverInterface::MoveDir;

struct ConcurrentHost : ::testing::Test {
    MountRig rig;
    static constexpr int Threads = 4;
    std::atomic<bool> go{false};
    // Per thread: calls that failed or got another thread's answer, and calls made.
    std::atomic<int> wrong[Threads] = {};
    std::atomic<int> calls[Threads] = {};

    void SetUp() override
    {
        rig.build();
        ASSERT_EQ(rig.link("NpHEo020#"), Result::Ok);  // tracking, not slewing
        // Every question has an answer no other question shares.
        rig.wire->on(":GRH#", "05:30:00.0000#");
        rig.wire->on(":GDH#", "-16*42:58.000#");
        for (const char* move : {":Mn#", ":Ms#", ":Me#", ":Mw#", ":Qn#", ":Qs#", ":Qe#", ":Qw#"})
            rig.wire->silent(move);
        rig.wire->clearJournal();
    }

    // Runs `body` on a thread until the wall-clock deadline or 20000 rounds,
    // whichever comes first (the clock is virtual: a round costs no real time).
    std::thread loop(int index, std::chrono::steady_clock::time_point until,
                     std::function<bool(int)> body)
    {
        return std::thread([this, index, until, body] {
            while (!go.load()) {
            }
            for (int i = 0; i < 20000 && std::chrono::steady_clock::now() < until; ++i) {
                if (!body(i))
                    ++wrong[index];
                ++calls[index];
            }
        });
    }
};

TEST_F(ConcurrentHost, FourThreadsNeverShareAnExchangeAndLeaveTheLockBalanced)
{
    X2Mount& m = *rig.mount;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    std::vector<std::thread> threads;
    threads.push_back(loop(0, until, [&m](int) {
        double ra = 0.0, dec = 0.0;
        return m.raDec(ra, dec, false) == Result::Ok && ra == 5.5 &&
               std::abs(dec - (-(16.0 + 42.0 / 60.0 + 58.0 / 3600.0))) < 1e-9;
    }));
    threads.push_back(loop(1, until, [&m](int) {
        bool complete = false;
        return m.isCompleteSlewTo(complete) == Result::Ok && complete;
    }));
    threads.push_back(loop(2, until, [&m](int) {
        bool on = false;
        double raRate = 1.0, decRate = 1.0;
        return m.isLinked() && m.trackingRates(on, raRate, decRate) == Result::Ok && on;
    }));
    threads.push_back(loop(3, until, [&m](int i) {
        const Dir direction = static_cast<Dir>(i % 4);
        return m.startOpenLoopMove(direction, 3) == Result::Ok &&
               m.endOpenLoopMove() == Result::Ok;
    }));
    go = true;
    for (std::thread& t : threads)
        t.join();

    for (int t = 0; t < Threads; ++t) {
        EXPECT_EQ(wrong[t].load(), 0) << "thread " << t << ", of " << calls[t].load() << " calls";
        EXPECT_GE(calls[t].load(), 50) << "thread " << t;
    }
    EXPECT_TRUE(rig.mutex->balanced());
    EXPECT_EQ(rig.mutex->unmatchedUnlocks(), 0);
    EXPECT_EQ(rig.journal->unlockedWrites, 0);
}

}  // namespace
