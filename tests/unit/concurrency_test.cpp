// Host calls from four threads at once on one driver: every exchange runs
// whole under the host mutex, so no thread ever gets another's reply, the
// mutex ends balanced and no write happens without it. The ThreadSanitizer
// build runs this too and reports any data race.

#include <gtest/gtest.h>

#include <algorithm>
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
    std::atomic<bool> stop{false};
    std::atomic<int> finished{0};  // threads that left their loop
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

    // Runs `body` on a thread until stopped or 20000 rounds (the clock is
    // virtual: a round costs no real time). A yield after each call lets the
    // other threads at the mutex on a loaded machine.
    std::thread loop(int index, std::function<bool(int)> body)
    {
        return std::thread([this, index, body] {
            while (!go.load()) {
            }
            for (int i = 0; i < 20000 && !stop.load(); ++i) {
                if (!body(i))
                    ++wrong[index];
                ++calls[index];
                std::this_thread::yield();
            }
            ++finished;
        });
    }

    // Lets the threads run for two seconds, or until all have done their
    // rounds, then on (up to 30 s) until each has made `least` calls.
    void runFor(int least)
    {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        auto fewest = [this] {
            int n = calls[0].load();
            for (int t = 1; t < Threads; ++t)
                n = std::min(n, calls[t].load());
            return n;
        };
        go = true;
        while (finished.load() < Threads &&
               (Clock::now() < start + std::chrono::seconds(2) ||
                (fewest() < least && Clock::now() < start + std::chrono::seconds(30))))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        stop = true;
    }
};

TEST_F(ConcurrentHost, FourThreadsNeverShareAnExchangeAndLeaveTheLockBalanced)
{
    X2Mount& m = *rig.mount;
    std::vector<std::thread> threads;
    threads.push_back(loop(0, [&m](int) {
        double ra = 0.0, dec = 0.0;
        return m.raDec(ra, dec, false) == Result::Ok && ra == 5.5 &&
               std::abs(dec - (-(16.0 + 42.0 / 60.0 + 58.0 / 3600.0))) < 1e-9;
    }));
    threads.push_back(loop(1, [&m](int) {
        bool complete = false;
        return m.isCompleteSlewTo(complete) == Result::Ok && complete;
    }));
    threads.push_back(loop(2, [&m](int) {
        bool on = false;
        double raRate = 1.0, decRate = 1.0;
        return m.isLinked() && m.trackingRates(on, raRate, decRate) == Result::Ok && on;
    }));
    threads.push_back(loop(3, [&m](int i) {
        const Dir direction = static_cast<Dir>(i % 4);
        return m.startOpenLoopMove(direction, 3) == Result::Ok &&
               m.endOpenLoopMove() == Result::Ok;
    }));
    runFor(50);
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
