#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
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
    // The status reply from now on; null: the status query times out.
    void status(const char* reply)
    {
        if (reply)
            rig.wire->on(":GU#", reply);
        else
            rig.wire->silent(":GU#");
    }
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

// The controller's answer to :hP#: "0" is a refusal, no character a time-out;
// either way nothing more is sent.
struct StartParkCase {
    const char* reply;  // null: no reply character
    int result;
};

struct StartPark : ParkMount, ::testing::WithParamInterface<StartParkCase> {};

TEST_P(StartPark, SendsOnlyTheParkCommandAndReportsARefusal)
{
    if (GetParam().reply)
        rig.wire->on(":hP#", GetParam().reply);
    EXPECT_EQ(rig.mount->startPark(0.0, 0.0), GetParam().result);
    EXPECT_EQ(sent(), (Commands{":hP#"}));
    expectLockClean();
}

INSTANTIATE_TEST_SUITE_P(Park, StartPark,
                         ::testing::Values(StartParkCase{"1", Result::Ok},
                                           StartParkCase{"0", Result::CommandFailed},
                                           StartParkCase{nullptr, Result::CommandFailed}));

// Polls that answer from the status: the park poll ends when 'I' is gone and
// succeeded only if 'P' shows then; homing is done when 'H' shows and 'h' has
// gone ('H' comes a moment early); every unpark poll, done or not, switches
// tracking on (its refusal unheeded) and reads the status again, and a failed
// query ends it with its code.
struct StatusPollCase {
    const char* name;
    std::function<int(MountRig&, bool&)> poll;
    bool hostCall;      // through the driver object, under its lock
    const char* reply;  // null: the status query times out
    int result;
    bool flag;
    Commands commands = {":GU#"};
};

struct StatusPoll : ParkMount, ::testing::WithParamInterface<StatusPollCase> {};

TEST_P(StatusPoll, AnswersFromTheFreshStatus)
{
    const StatusPollCase& c = GetParam();
    status(c.reply);
    bool flag = !c.flag;
    EXPECT_EQ(c.poll(rig, flag), c.result);
    EXPECT_EQ(flag, c.flag);
    EXPECT_EQ(sent(), c.commands);
    if (c.hostCall)
        expectLockClean();
}

const auto ParkPollCall = [](MountRig& r, bool& complete) {
    return r.mount->isCompletePark(complete);
};
const auto HomingPollCall = [](MountRig& r, bool& done) { return r.onStep().isHomingDone(done); };
const auto UnparkPollCall = [](MountRig& r, bool& done) { return r.mount->isCompleteUnpark(done); };
const auto UnparkPollTrackingRefused = [](MountRig& r, bool& done) {
    r.wire->on(":Te#", "0");
    return r.mount->isCompleteUnpark(done);
};
const Commands UnparkPollCommands = {":GU#", ":TQ#", ":Te#", ":GU#"};

INSTANTIATE_TEST_SUITE_P(
    Park, StatusPoll,
    ::testing::Values(
        StatusPollCase{"ParkUnderWay", ParkPollCall, true, Parking, Result::Ok, false},
        StatusPollCase{"Parked", ParkPollCall, true, Parked, Result::Ok, true},
        StatusPollCase{"ParkFailed", ParkPollCall, true, "nNFEo020#", Result::CommandFailed, true},
        StatusPollCase{"ParkNeverStarted", ParkPollCall, true, Unparked, Result::CommandFailed,
                       true},
        StatusPollCase{"ParkedThenNot", ParkPollCall, true, "nNPpEo020#", Result::CommandFailed,
                       true},
        StatusPollCase{"AtHome", HomingPollCall, false, AtHome, Result::Ok, true},
        StatusPollCase{"Homing", HomingPollCall, false, "nNphEo020#", Result::Ok, false},
        StatusPollCase{"HomingAtHome", HomingPollCall, false, "nNpHhEo020#", Result::Ok, false},
        StatusPollCase{"NotHome", HomingPollCall, false, Unparked, Result::Ok, false},
        StatusPollCase{"HomingStatusTimesOut", HomingPollCall, false, nullptr, Result::Timeout,
                       false},
        StatusPollCase{"UnparkStillParked", UnparkPollCall, true, Parked, Result::Ok, false,
                       UnparkPollCommands},
        StatusPollCase{"Unparked", UnparkPollCall, true, Unparked, Result::Ok, true,
                       UnparkPollCommands},
        StatusPollCase{"UnparkedTrackingRefused", UnparkPollTrackingRefused, true, Unparked,
                       Result::Ok, true, UnparkPollCommands},
        StatusPollCase{"UnparkStatusTimesOut", UnparkPollCall, true, nullptr, Result::Timeout,
                       true, UnparkPollCommands}),
    [](const ::testing::TestParamInfo<StatusPollCase>& p) { return std::string(p.param.name); });

TEST_F(ParkMount, ParkPollWhoseStatusNeverComesPassesTheTimeOutAndLeavesTheFlag)
{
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
    status(GetParam().reply);
    EXPECT_EQ(rig.mount->isParked(), GetParam().parked);
    EXPECT_EQ(sent(), (Commands{":GU#"}));
    expectLockClean();
}

INSTANTIATE_TEST_SUITE_P(Park, IsParked,
                         ::testing::Values(ParkedCase{Parked, true}, ParkedCase{Unparked, false},
                                           ParkedCase{Parking, false}, ParkedCase{nullptr, false},
                                           ParkedCase{"P", false}));  // partial: time-out

// ---- Unpark

// Unpark and storing the park position answer alike: the command, then a
// status query that refreshes the snapshot whatever the answer; the query's
// failure first, then "0" as 206; no character is no refusal.
struct NumericThenStatusOp {
    const char* name;
    const char* command;
    std::function<int(MountRig&)> call;
    bool hostCall;  // through the driver object, under its lock
};

struct NumericThenStatusReply {
    const char* reply;   // to the command; null: none
    const char* status;  // null: the status query times out
    int result;
};

struct NumericThenStatus
    : ParkMount,
      ::testing::WithParamInterface<std::tuple<NumericThenStatusOp, NumericThenStatusReply>> {};

TEST_P(NumericThenStatus, RefusalIs206AndTheStatusIsStillRead)
{
    const NumericThenStatusOp& op = std::get<0>(GetParam());
    const NumericThenStatusReply& c = std::get<1>(GetParam());
    if (c.reply)
        rig.wire->on(op.command, c.reply);
    status(c.status);
    OnStepTestAccess::parked(rig.onStep()) = c.status == nullptr;
    // The driver object hands the host any failure as 206.
    const bool mapped = op.hostCall && c.result != Result::Ok;
    EXPECT_EQ(op.call(rig), mapped ? Result::CommandFailed : c.result);
    EXPECT_EQ(sent(), (Commands{op.command, ":GU#"}));
    if (c.status) {  // the snapshot is the fresh status
        EXPECT_EQ(OnStepTestAccess::parked(rig.onStep()), std::string(c.status) == Parked);
    }
    if (op.hostCall)
        expectLockClean();
}

INSTANTIATE_TEST_SUITE_P(
    Park, NumericThenStatus,
    ::testing::Combine(
        ::testing::Values(
            NumericThenStatusOp{"startUnpark", ":hR#",
                                [](MountRig& r) { return r.mount->startUnpark(); }, true},
            NumericThenStatusOp{"setCurentPosAsPark", ":hQ#",
                                [](MountRig& r) { return r.onStep().setCurentPosAsPark(); },
                                false}),
        ::testing::Values(NumericThenStatusReply{"1", Unparked, Result::Ok},
                          NumericThenStatusReply{"0", Parked, Result::CommandFailed},
                          NumericThenStatusReply{nullptr, Unparked, Result::Ok},
                          NumericThenStatusReply{"0", nullptr, Result::Timeout},
                          NumericThenStatusReply{"1", nullptr, Result::Timeout})),
    [](const auto& p) {
        return std::string(std::get<0>(p.param).name) + "_" + std::to_string(p.index);
    });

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

}  // namespace
