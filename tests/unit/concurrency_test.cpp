// Host calls from four threads at once on one driver: every exchange runs
// whole under the host mutex, so no thread ever gets another's reply, the
// mutex ends balanced and no write happens without it. The ThreadSanitizer
// build runs this too and reports any data race.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "host/result_codes.h"
#include "support/host_threads.h"
#include "support/mount_rig.h"

namespace {

using Dir = MountDriverInterface::MoveDir;

struct ConcurrentHost : ::testing::Test {
    MountRig rig;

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
};

TEST_F(ConcurrentHost, FourThreadsNeverShareAnExchangeAndLeaveTheLockBalanced)
{
    X2Mount& m = *rig.mount;
    // A call that fails or gets another thread's answer counts as wrong.
    HostThreads threads({
        [&m](int) {
            double ra = 0.0, dec = 0.0;
            return m.raDec(ra, dec, false) == Result::Ok && ra == 5.5 &&
                   std::abs(dec - (-(16.0 + 42.0 / 60.0 + 58.0 / 3600.0))) < 1e-9;
        },
        [&m](int) {
            bool complete = false;
            return m.isCompleteSlewTo(complete) == Result::Ok && complete;
        },
        [&m](int) {
            bool on = false;
            double raRate = 1.0, decRate = 1.0;
            return m.isLinked() && m.trackingRates(on, raRate, decRate) == Result::Ok && on;
        },
        [&m](int i) {
            const Dir direction = static_cast<Dir>(i % 4);
            return m.startOpenLoopMove(direction, 3) == Result::Ok &&
                   m.endOpenLoopMove() == Result::Ok;
        },
    });
    // The clock is virtual, so a round costs no real time: two seconds or
    // 20000 rounds each, whichever comes first.
    using std::chrono::seconds;
    threads.run({seconds(2), seconds(30), 50, std::chrono::microseconds(0), 20000});

    for (std::size_t t = 0; t < threads.size(); ++t) {
        EXPECT_EQ(threads.wrong(t), 0) << "thread " << t << ", of " << threads.calls(t) << " calls";
        EXPECT_GE(threads.calls(t), 50) << "thread " << t;
    }
    EXPECT_TRUE(rig.mutex->balanced());
    EXPECT_EQ(rig.mutex->unmatchedUnlocks(), 0);
    EXPECT_EQ(rig.journal->unlockedWrites, 0);
}

}  // namespace
