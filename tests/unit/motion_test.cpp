/*
 * Drives open-loop moves through the driver object and compares the exact command texts that reach
 * the line. A start writes a rate command and then the direction's move command; the end call
 * writes the stop for the latest direction asked for. That direction and the rate index outlive
 * the call that set them, so the tests check what remains after a refused rate or a repeated stop.
 * Tests on the shared fixture start out linked, the others build their own rig and link it if they
 * need to. Rate names, the interface handed out for guiding and lock-free reads beside a moving
 * thread are covered as well.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/result_codes.h"
#include "support/linked_mount_test.h"

namespace {

using Dir = MountDriverInterface::MoveDir;
using Commands = std::vector<std::string>;

// GoogleTest does not allow TEST and TEST_F to share a suite name, so the tests below that build
// their own rig go under other names.
struct MotionMount : LinkedMountTest {};

// ---- Start and stop texts of every direction

struct DirectionCase {
    Dir direction;
    const char* start;
    const char* stop;
};

// The fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
struct MoveDirections : MotionMount, ::testing::WithParamInterface<DirectionCase> {};

TEST_P(MoveDirections, RateFirstThenStartThenStop)
{
    const DirectionCase& c = GetParam();
    const int rate = 2;
    EXPECT_EQ(rig.mount->startOpenLoopMove(c.direction, rate), Result::Ok);
    EXPECT_EQ(sent(), (Commands{":R2#", c.start}));
    EXPECT_EQ(rig.mount->endOpenLoopMove(), Result::Ok);
    // sent() accumulates, so the two commands of the start are expected again ahead of the stop.
    EXPECT_EQ(sent(), (Commands{":R2#", c.start, c.stop}));
    // Stopping does not reset the index: the last rate asked for stays readable.
    EXPECT_EQ(rig.mount->rateIndexOpenLoopMove(), 2);
    expectLockClean();
}

INSTANTIATE_TEST_SUITE_P(Motion, MoveDirections,
                         ::testing::Values(DirectionCase{Dir::North, ":Mn#", ":Qn#"},
                                           DirectionCase{Dir::South, ":Ms#", ":Qs#"},
                                           DirectionCase{Dir::East, ":Me#", ":Qe#"},
                                           DirectionCase{Dir::West, ":Mw#", ":Qw#"}));

// ---- A refused rate sends no move, but the stop still addresses the direction

struct RefusedRates : MotionMount, ::testing::WithParamInterface<int> {};

TEST_P(RefusedRates, NothingSentAndStopStillAddressesDirection)
{
    const int rate = GetParam();
    EXPECT_EQ(rig.mount->startOpenLoopMove(Dir::East, rate), Result::CommandFailed);
    EXPECT_TRUE(sent().empty());
    // The index is kept although the rate was refused, so this answers 10 or a negative number
    // just as it was passed in.
    EXPECT_EQ(rig.mount->rateIndexOpenLoopMove(), rate);
    EXPECT_EQ(rig.mount->endOpenLoopMove(), Result::Ok);
    EXPECT_EQ(sent(), (Commands{":Qe#"}));
    expectLockClean();
}

// 10 is the first index past the valid 0 to 9. The last value is the smallest int, written as a
// subtraction because 2147483648 does not fit an int literal.
INSTANTIATE_TEST_SUITE_P(Motion, RefusedRates, ::testing::Values(10, -1, -2147483647 - 1));

TEST(MotionController, UnsignedIndexAboveNineIsRefusedWithItsCode)
{
    MountRig rig;
    rig.build();
    ASSERT_EQ(rig.link(), Result::Ok);
    EXPECT_EQ(rig.onStep().startOpenLoopMove(Dir::North, 10u), Result::BadRateIndex);
    // 4294967295 is what -1 becomes as a 32-bit unsigned, so a negative index that got converted
    // is refused too.
    EXPECT_EQ(rig.onStep().startOpenLoopMove(Dir::North, 4294967295u), Result::BadRateIndex);
    EXPECT_TRUE(rig.journal->commands().empty());
    EXPECT_EQ(OnStepTestAccess::moveDirection(rig.onStep()), 0);
}

// ---- Which stop is sent

TEST_F(MotionMount, StopBeforeAnyStartSendsNothing)
{
    EXPECT_EQ(rig.mount->endOpenLoopMove(), Result::Ok);
    EXPECT_TRUE(sent().empty());
}

// A stop does not clear the remembered direction, so a second one is written again instead of
// being swallowed.
TEST_F(MotionMount, StoppingTwiceSendsTheSameStopTwice)
{
    ASSERT_EQ(rig.mount->startOpenLoopMove(Dir::North, 2), Result::Ok);
    EXPECT_EQ(rig.mount->endOpenLoopMove(), Result::Ok);
    EXPECT_EQ(rig.mount->endOpenLoopMove(), Result::Ok);
    EXPECT_EQ(sent(), (Commands{":R2#", ":Mn#", ":Qn#", ":Qn#"}));
}

// The second start replaces the remembered direction: North gets no :Qn#, neither when East starts
// nor at the end.
TEST_F(MotionMount, OnlyTheLatestDirectionIsStopped)
{
    ASSERT_EQ(rig.mount->startOpenLoopMove(Dir::North, 2), Result::Ok);
    ASSERT_EQ(rig.mount->startOpenLoopMove(Dir::East, 5), Result::Ok);
    EXPECT_EQ(rig.mount->endOpenLoopMove(), Result::Ok);
    EXPECT_EQ(sent(), (Commands{":R2#", ":Mn#", ":R5#", ":Me#", ":Qe#"}));
}

TEST_F(MotionMount, FailedWritesReachTheHostAs206)
{
    ASSERT_EQ(rig.mount->startOpenLoopMove(Dir::South, 1), Result::Ok);
    // The line fails with NotConnected, but the host must see the driver's own CommandFailed from
    // both calls.
    rig.wire->failAllWrites(Result::NotConnected);
    EXPECT_EQ(rig.mount->startOpenLoopMove(Dir::South, 1), Result::CommandFailed);
    EXPECT_EQ(rig.mount->endOpenLoopMove(), Result::CommandFailed);
    expectLockClean();
}

// ---- Rate names into the host's buffer

struct NameCase {
    int index;
    int size;
    int result;
    const char* text;  // what the buffer then starts with; null: untouched
};

struct RateNames : MotionMount, ::testing::WithParamInterface<NameCase> {};

TEST_P(RateNames, CopiedCutToFitOrLeftUntouched)
{
    const NameCase& c = GetParam();
    char buffer[32];
    // A known filler makes each stray write visible, a terminating zero included.
    std::memset(buffer, 'Z', sizeof buffer);
    EXPECT_EQ(rig.mount->rateNameFromIndexOpenLoopMove(c.index, buffer, c.size), c.result);
    std::size_t touched = 0;
    if (c.text) {
        EXPECT_STREQ(buffer, c.text);
        // The terminating zero counts as written: "0.2" touches 4 bytes, the empty text 1.
        touched = std::strlen(c.text) + 1;
    }
    // For a refused call touched is still 0, so the whole buffer must hold the filler.
    for (std::size_t i = touched; i < sizeof buffer; ++i)
        ASSERT_EQ(buffer[i], 'Z') << "byte " << i << " written";
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(rig.mutex->balanced());
}

// The size includes the terminating zero: 4 cuts "0.25x" to "0.2", and 1 leaves room for the zero
// alone. A size of 0 or below is refused, as is an index outside 0 to 9.
INSTANTIATE_TEST_SUITE_P(
    Motion, RateNames,
    ::testing::Values(NameCase{0, 4, Result::Ok, "0.2"}, NameCase{0, 32, Result::Ok, "0.25x"},
                      NameCase{4, 32, Result::Ok, "4x (Centering)"},
                      NameCase{9, 4, Result::Ok, "Max"}, NameCase{9, 1, Result::Ok, ""},
                      NameCase{10, 32, Result::CommandFailed, nullptr},
                      NameCase{-1, 32, Result::CommandFailed, nullptr},
                      NameCase{0, 0, Result::CommandFailed, nullptr},
                      NameCase{0, -5, Result::CommandFailed, nullptr}));

TEST(MotionUnlinked, RateListAnswersWithoutLinkUnderTheLock)
{
    MountRig rig;
    rig.build();
    EXPECT_EQ(rig.mount->rateCountOpenLoopMove(), 10);
    char buffer[8] = {};
    EXPECT_EQ(rig.mount->rateNameFromIndexOpenLoopMove(1, buffer, 8), Result::Ok);
    EXPECT_STREQ(buffer, "0.5x");
    // One lock for the count and one for the name.
    EXPECT_EQ(rig.mutex->lockCalls(), 2);
    EXPECT_TRUE(rig.mutex->balanced());
    EXPECT_TRUE(rig.mount->allowDiagonalMoves());
}

// ---- Pulse guiding hands out the open-loop interface

TEST(PulseGuide, HandsOutTheOpenLoopInterfaceAndGuideRateWithoutLock)
{
    MountRig rig;
    rig.storeInt("GuideRate", 5);
    rig.build();
    void* queried = nullptr;
    ASSERT_EQ(rig.mount->queryAbstraction(InterfaceId::OpenLoopMove, &queried), Result::Ok);
    ASSERT_NE(queried, nullptr);

    void* guideQueried = nullptr;
    ASSERT_EQ(rig.mount->queryAbstraction(InterfaceId::PulseGuide2, &guideQueried), Result::Ok);
    // The pointer went through void*, so the cast is valid only if queryAbstraction stored a
    // pointer to exactly this interface type.
    auto* guide = static_cast<PulseGuideInterface2*>(guideQueried);
    ASSERT_NE(guide, nullptr);

    // Starts at a value that is no rate, so the 5 below must have been written by the call.
    int rate = -1;
    OpenLoopMoveInterface* openLoop = nullptr;
    EXPECT_EQ(guide->useOpenLoopMoveInterface(rate, &openLoop), Result::Ok);
    EXPECT_EQ(rate, 5);
    // Base interfaces of one object can lie at different addresses; equal pointers show that both
    // roads lead to the same one.
    EXPECT_EQ(static_cast<void*>(openLoop), queried);
    // Must be checked before linking, because establishing the link takes the lock.
    EXPECT_EQ(rig.mutex->lockCalls(), 0);

    // Guiding through it moves the mount.
    ASSERT_EQ(rig.link(), Result::Ok);
    EXPECT_EQ(openLoop->startOpenLoopMove(Dir::West, rate), Result::Ok);
    EXPECT_EQ(openLoop->endOpenLoopMove(), Result::Ok);
    EXPECT_EQ(rig.journal->commands(), (Commands{":R5#", ":Mw#", ":Qw#"}));
}

// The rate index and the guide rate are answered without the lock while a
// host thread may be starting a move: the ThreadSanitizer build reports any
// unguarded access, and every answer is a rate that was actually asked for.
TEST_F(MotionMount, RateIndexReadWithoutLockWhileMovesStart)
{
    std::atomic<bool> done{false};
    std::thread mover([this, &done] {
        // Even passes ask for 5 and odd ones for 3; the last, 1999, is odd, which is why 3 is
        // expected at the end.
        for (int i = 0; i < 2000; ++i)
            rig.mount->startOpenLoopMove(Dir::North, i % 2 ? 3 : 5);
        done = true;
    });
    // Mismatches are counted and judged after the join: an ASSERT leaving the loop early would
    // destroy a joinable thread and end the program.
    int odd = 0;
    while (!done.load()) {
        const int index = rig.mount->rateIndexOpenLoopMove();
        int guide = -1;
        OpenLoopMoveInterface* openLoop = nullptr;
        rig.mount->useOpenLoopMoveInterface(guide, &openLoop);
        // 0 is the index before the first start has stored its own, and 2 is the guide rate when
        // none is stored in the settings.
        if ((index != 0 && index != 3 && index != 5) || guide != 2)
            ++odd;
    }
    mover.join();
    EXPECT_EQ(odd, 0);
    EXPECT_EQ(rig.mount->rateIndexOpenLoopMove(), 3);
    expectLockClean();
}

// ---- Unlinked: 215, no lock, nothing written

struct UnlinkedCase {
    const char* name;
    std::function<int(X2Mount&)> call;
};

struct MotionUnlinkedOps : ::testing::TestWithParam<UnlinkedCase> {};

TEST_P(MotionUnlinkedOps, Answer215WithoutLockOrWrite)
{
    MountRig rig;
    rig.build();
    EXPECT_EQ(GetParam().call(*rig.mount), Result::NotLinked);
    EXPECT_TRUE(rig.journal->commands().empty());
    EXPECT_EQ(rig.mutex->lockCalls(), 0);
    // Unlike a refused rate on a linked driver, a start without a link does not store its index:
    // the 3 asked for is not kept.
    EXPECT_EQ(X2MountTestAccess::openLoopRateIndex(*rig.mount), 0);
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Motion, MotionUnlinkedOps,
    ::testing::Values(UnlinkedCase{"start", [](X2Mount& m) { return m.startOpenLoopMove(Dir::North, 3); }},
                      UnlinkedCase{"end", [](X2Mount& m) { return m.endOpenLoopMove(); }}),
    [](const ::testing::TestParamInfo<UnlinkedCase>& c) { return std::string(c.param.name); });

}  // namespace
