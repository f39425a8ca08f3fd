#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "host/result_codes.h"
#include "support/linked_mount_test.h"

namespace {

using Commands = std::vector<std::string>;

// Status replies: parked, parking under way, unparked, unparked at home.
const char* const Parked = "nNPEo020#";
const char* const Parking = "nNIEo020#";
const char* const Unparked = "nNpEo020#";
const char* const AtHome = "nNpHEo020#";

struct ParkMount : LinkedMountTest {
    void SetUp() override
    {
        LinkedMountTest::SetUp();
        answerTrackingSwitches();
    }
    void status(const char* reply) { rig.wire->on(":GU#", reply); }
    void statusSilent() { rig.wire->silent(":GU#"); }
};

// ---- Park

TEST_F(ParkMount, ParkSendsOnlyTheParkCommandThenPollsTheStatus)
{
    rig.wire->on(":hP#", "1");
    EXPECT_EQ(rig.mount->startPark(123.0, -45.0), Result::Ok);
    EXPECT_EQ(sent(), (Commands{":hP#"}));

    bool complete = true;
    status(Parking);
    EXPECT_EQ(rig.mount->isCompletePark(complete), Result::Ok);
    EXPECT_FALSE(complete);
    status(Parked);
    EXPECT_EQ(rig.mount->isCompletePark(complete), Result::Ok);
    EXPECT_TRUE(complete);
    EXPECT_EQ(rig.mount->endPark(), Result::Ok);
    EXPECT_EQ(sent(), (Commands{":hP#", ":GU#", ":GU#"}));
    expectLockClean();
}

TEST_F(ParkMount, ParkPollWithoutParkingLetterIsCompleteEvenIfNeverStarted)
{
    bool complete = false;
    status(Unparked);
    EXPECT_EQ(rig.mount->isCompletePark(complete), Result::Ok);
    EXPECT_TRUE(complete);
}

TEST_F(ParkMount, ParkFailuresReachTheHost)
{
    // No reply character to :hP#: the transport's time-out becomes 206.
    EXPECT_EQ(rig.mount->startPark(0.0, 0.0), Result::CommandFailed);

    // A poll whose status never comes passes the time-out through and leaves the flag.
    statusSilent();
    for (bool before : {false, true}) {
        bool complete = before;
        EXPECT_EQ(rig.mount->isCompletePark(complete), Result::Timeout);
        EXPECT_EQ(complete, before);
    }
    expectLockClean();
}

struct ParkedCase {
    const char* reply;  // null: the status query times out
    bool parked;
};

struct IsParked : ParkMount, ::testing::WithParamInterface<ParkedCase> {};

TEST_P(IsParked, ReportsTheFreshStatusAndFalseOnFailure)
{
    if (GetParam().reply)
        status(GetParam().reply);
    else
        statusSilent();
    EXPECT_EQ(rig.mount->isParked(), GetParam().parked);
    EXPECT_EQ(sent(), (Commands{":GU#"}));
    expectLockClean();
}

INSTANTIATE_TEST_SUITE_P(Park, IsParked,
                         ::testing::Values(ParkedCase{Parked, true}, ParkedCase{Unparked, false},
                                           ParkedCase{Parking, false}, ParkedCase{nullptr, false},
                                           ParkedCase{"P", false}));  // partial: time-out

// ---- Unpark

TEST_F(ParkMount, UnparkSendsUnparkThenStatusAndIgnoresTheRefusalCharacter)
{
    rig.wire->on(":hR#", "0");
    status(Unparked);
    EXPECT_EQ(rig.mount->startUnpark(), Result::Ok);
    EXPECT_EQ(sent(), (Commands{":hR#", ":GU#"}));
    EXPECT_EQ(rig.mount->endUnpark(), Result::Ok);

    statusSilent();
    EXPECT_EQ(rig.mount->startUnpark(), Result::CommandFailed);
    expectLockClean();
}

struct UnparkPollCase {
    const char* reply;  // null: the status query times out
    int result;
    bool done;
};

struct UnparkPoll : ParkMount, ::testing::WithParamInterface<UnparkPollCase> {};

TEST_P(UnparkPoll, EveryPollSwitchesTrackingOnAndReadsTheStatusTwice)
{
    const UnparkPollCase& c = GetParam();
    if (c.reply)
        status(c.reply);
    else
        statusSilent();
    bool complete = !c.done;
    EXPECT_EQ(rig.mount->isCompleteUnpark(complete), c.result);
    EXPECT_EQ(complete, c.done);
    EXPECT_EQ(sent(), (Commands{":GU#", ":TQ#", ":Te#", ":GU#"}));
    expectLockClean();
}

INSTANTIATE_TEST_SUITE_P(Park, UnparkPoll,
                         ::testing::Values(UnparkPollCase{Parked, Result::Ok, false},
                                           UnparkPollCase{Unparked, Result::Ok, true},
                                           // A failed query ends the poll and reports its code.
                                           UnparkPollCase{nullptr, Result::Timeout, true}));

// ---- Unlinked host operations: 215 (isParked false), no lock, nothing written

struct UnlinkedCase {
    const char* name;
    std::function<int(X2Mount&)> call;
    int answer;
};

struct ParkUnlinkedOps : ::testing::TestWithParam<UnlinkedCase> {};

TEST_P(ParkUnlinkedOps, AnswerWithoutLockOrWrite)
{
    MountRig rig;
    rig.build();
    EXPECT_EQ(GetParam().call(*rig.mount), GetParam().answer);
    EXPECT_TRUE(rig.journal->commands().empty());
    EXPECT_EQ(rig.mutex->lockCalls(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Park, ParkUnlinkedOps,
    ::testing::Values(
        UnlinkedCase{"isParked", [](X2Mount& m) { return m.isParked() ? 1 : 0; }, 0},
        UnlinkedCase{"startPark", [](X2Mount& m) { return m.startPark(1.0, 2.0); }, Result::NotLinked},
        UnlinkedCase{"isCompletePark",
                     [](X2Mount& m) {
                         bool c = true;
                         const int r = m.isCompletePark(c);
                         return c ? r : -1;  // the flag stays untouched
                     },
                     Result::NotLinked},
        UnlinkedCase{"startUnpark", [](X2Mount& m) { return m.startUnpark(); }, Result::NotLinked},
        UnlinkedCase{"isCompleteUnpark",
                     [](X2Mount& m) {
                         bool c = true;
                         const int r = m.isCompleteUnpark(c);
                         return c ? r : -1;
                     },
                     Result::NotLinked}),
    [](const ::testing::TestParamInfo<UnlinkedCase>& c) { return std::string(c.param.name); });

// ---- Homing (dialog actions on the controller object)

struct HomeCase {
    const char* snapshot;  // status that was last read
    const char* now;       // what the controller would say if asked again
    Commands commands;
};

struct HomeMount : ParkMount, ::testing::WithParamInterface<HomeCase> {};

TEST_P(HomeMount, DecidesOnTheLastSnapshotWithoutRefreshing)
{
    const HomeCase& c = GetParam();
    status(c.snapshot);
    ASSERT_EQ(rig.onStep().getStatus(), Result::Ok);
    status(c.now);
    rig.wire->clearJournal();
    EXPECT_EQ(rig.onStep().homeMount(), Result::Ok);
    EXPECT_EQ(sent(), c.commands);
}

INSTANTIATE_TEST_SUITE_P(Park, HomeMount,
                         ::testing::Values(HomeCase{AtHome, Unparked, {}},
                                           HomeCase{Unparked, AtHome, {":hC#"}}));

TEST_F(ParkMount, HomeCommandReadsNoReply)
{
    status(Unparked);
    ASSERT_EQ(rig.onStep().getStatus(), Result::Ok);
    rig.wire->clearJournal();
    rig.wire->on(":hC#", "1");  // a stray character must not be waited for
    const auto before = rig.clock.nowMicros();
    const int readsBefore = rig.wire->readCalls;
    EXPECT_EQ(rig.onStep().homeMount(), Result::Ok);
    EXPECT_EQ(sent(), (Commands{":hC#"}));
    EXPECT_LE(rig.clock.nowMicros() - before, 200000);
    EXPECT_EQ(rig.wire->readCalls, readsBefore);
}

TEST_F(ParkMount, HomingDoneFollowsTheFreshStatus)
{
    bool done = false;
    status(AtHome);
    EXPECT_EQ(rig.onStep().isHomingDone(done), Result::Ok);
    EXPECT_TRUE(done);
    status(Unparked);
    EXPECT_EQ(rig.onStep().isHomingDone(done), Result::Ok);
    EXPECT_FALSE(done);
    statusSilent();
    done = true;
    EXPECT_EQ(rig.onStep().isHomingDone(done), Result::Timeout);
    EXPECT_FALSE(done);
}

// ---- Slew to a park position and store it

TEST_F(ParkMount, ParkPositionSlewStopsTrackingThenSlewsAltAz)
{
    rig.wire->on(":Sz270*00:00#", "1");
    rig.wire->on(":Sa+00*00:00#", "1");
    rig.wire->on(":MA#", "0");
    OnStepTestAccess::slewing(rig.onStep()) = false;
    EXPECT_EQ(rig.onStep().gotoParkPos(0.0, 270.0), Result::Ok);
    EXPECT_EQ(sent(), (Commands{":Td#", ":Sz270*00:00#", ":Sa+00*00:00#", ":MA#"}));
    EXPECT_TRUE(OnStepTestAccess::slewing(rig.onStep()));
}

TEST_F(ParkMount, ParkPositionSlewStopsAtTheFirstFailure)
{
    // No answer to :Td#: nothing after it.
    rig.wire->silent(":Td#");
    EXPECT_EQ(rig.onStep().gotoParkPos(0.0, 180.0), Result::Timeout);
    EXPECT_EQ(sent(), (Commands{":Td#"}));

    // A refused slew is returned and does not mark the mount slewing.
    rig.wire->on(":Td#", "1");
    rig.wire->on(":Sz180*00:00#", "1");
    rig.wire->on(":Sa+00*00:00#", "1");
    rig.wire->on(":MA#", "4");
    rig.wire->clearJournal();
    OnStepTestAccess::slewing(rig.onStep()) = false;
    EXPECT_EQ(rig.onStep().gotoParkPos(0.0, 180.0), Result::GotoParked);
    EXPECT_EQ(sent(), (Commands{":Td#", ":Sz180*00:00#", ":Sa+00*00:00#", ":MA#"}));
    EXPECT_FALSE(OnStepTestAccess::slewing(rig.onStep()));
}

struct BadTarget {
    double altitude;
    double azimuth;
};

struct ParkPositionRefused : ParkMount, ::testing::WithParamInterface<BadTarget> {};

TEST_P(ParkPositionRefused, BeforeAnythingIsSent)
{
    EXPECT_EQ(rig.onStep().gotoParkPos(GetParam().altitude, GetParam().azimuth),
              Result::CommandFailed);
    EXPECT_TRUE(sent().empty());
}

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();
INSTANTIATE_TEST_SUITE_P(Park, ParkPositionRefused,
                         ::testing::Values(BadTarget{90.001, 90.0}, BadTarget{-90.5, 90.0},
                                           BadTarget{NaN, 90.0}, BadTarget{Inf, 90.0},
                                           BadTarget{-Inf, 90.0}, BadTarget{0.0, NaN},
                                           BadTarget{0.0, Inf}));

TEST_F(ParkMount, ParkPositionAcceptsTheAltitudeBounds)
{
    rig.wire->on(":MA#", "0");
    for (double altitude : {90.0, -90.0}) {
        rig.wire->clearJournal();
        rig.onStep().gotoParkPos(altitude, 90.0);
        ASSERT_GE(sent().size(), 2u) << altitude;
        EXPECT_EQ(sent()[0], ":Td#");
    }
}

TEST_F(ParkMount, StoreParkPositionIgnoresItsCharacterAndReturnsTheStatus)
{
    rig.wire->on(":hQ#", "0");
    status(Unparked);
    EXPECT_EQ(rig.onStep().setCurentPosAsPark(), Result::Ok);
    EXPECT_EQ(sent(), (Commands{":hQ#", ":GU#"}));
    statusSilent();
    EXPECT_EQ(rig.onStep().setCurentPosAsPark(), Result::Timeout);
}

}  // namespace
