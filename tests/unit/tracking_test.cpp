// Tracking: the rate table with its strict windows, the read-back of the
// rates, and the host's four tracking operations with their locking.

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "host/result_codes.h"
#include "support/controller_rig.h"
#include "support/linked_mount_test.h"
#include "support/test_access.h"

namespace {

using Commands = std::vector<std::string>;
using Access = OnStepTestAccess;

// The RA rate expected after tracking is switched off. It is compared with EXPECT_EQ, without
// tolerance, so it must be the very same double that the code under test stores.
constexpr double Sidereal = 15.0410681;
// Used only as an input. Every ordered comparison with NaN is false, so a rate that is NaN lies in
// no window and the request ends as sidereal.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

struct RateCase {
    const char* name;
    bool trackingOn;
    bool ignoreRates;
    double raRate, decRate;
    // The exact list in the order sent: the rate is chosen before :Te# switches tracking on.
    Commands commands;
    // The rates remembered after the call: the requested ones for lunar and solar, 0 and 0 for
    // sidereal, and the constant above with 0 for off.
    double lastRaRate, lastDecRate;
};

const Commands SiderealCmds{":TQ#", ":Te#"};
const Commands Lunar{":TL#", ":Te#"};
const Commands Solar{":TS#", ":Te#"};

// The windows exclude their edges. Lunar needs RA between 0.3 and 0.83 and Dec between -0.25 and
// 0.25; solar needs RA between 0.037 and 0.043 and Dec between -0.017 and 0.017. So RA 0.3001 with
// Dec -0.2499 sends :TL#, while RA 0.3 exactly falls through to :TQ# and the requested rates are
// forgotten. Both axes must fit: 0.5 with Dec 0.3 is sidereal too.
const RateCase RateCases[] = {
    // Row 1: off, whatever the rates.
    {"OffIgnoresRates", false, true, 0.5, 0.1, {":Td#"}, Sidereal, 0.0},
    // Row 2: sidereal, whatever the rates.
    {"OnIgnoresRates", true, true, 0.5, 0.1, SiderealCmds, 0.0, 0.0},
    // Row 3: lunar window; tracking comes on even with trackingOn false.
    {"LunarWithTrackingOff", false, false, 0.55, 0.0, Lunar, 0.55, 0.0},
    {"LunarInsideBounds", true, false, 0.3001, -0.2499, Lunar, 0.3001, -0.2499},
    {"LunarUpperEdgeInside", true, false, 0.8299, 0.2499, Lunar, 0.8299, 0.2499},
    {"LunarRaLowerBound", true, false, 0.3, 0.0, SiderealCmds, 0.0, 0.0},
    {"LunarRaUpperBound", true, false, 0.83, 0.0, SiderealCmds, 0.0, 0.0},
    {"LunarDecUpperBound", true, false, 0.5, 0.25, SiderealCmds, 0.0, 0.0},
    {"LunarDecLowerBound", true, false, 0.5, -0.25, SiderealCmds, 0.0, 0.0},
    {"LunarDecOutside", true, false, 0.5, 0.3, SiderealCmds, 0.0, 0.0},
    // Row 4: solar window.
    {"SolarInside", true, false, 0.041, 0.0169, Solar, 0.041, 0.0169},
    {"SolarNegativeDec", false, false, 0.041, -0.0169, Solar, 0.041, -0.0169},
    {"SolarDecUpperBound", true, false, 0.041, 0.017, SiderealCmds, 0.0, 0.0},
    {"SolarDecLowerBound", true, false, 0.041, -0.017, SiderealCmds, 0.0, 0.0},
    {"SolarRaLowerBound", true, false, 0.037, 0.0, SiderealCmds, 0.0, 0.0},
    {"SolarRaUpperBound", true, false, 0.043, 0.0, SiderealCmds, 0.0, 0.0},
    // Row 5: neither window.
    {"ZeroRates", true, false, 0.0, 0.0, SiderealCmds, 0.0, 0.0},
    {"RaNaN", true, false, NaN, 0.0, SiderealCmds, 0.0, 0.0},
    {"DecNaN", true, false, 0.5, NaN, SiderealCmds, 0.0, 0.0},
    {"SolarDecNaN", true, false, 0.041, NaN, SiderealCmds, 0.0, 0.0},
};

class RateTable : public ::testing::TestWithParam<RateCase> {};

TEST_P(RateTable, CommandsAndRememberedRates)
{
    const RateCase& c = GetParam();
    ControllerRig rig;
    rig.wire.on(":Te#", "1");
    rig.wire.on(":Td#", "1");
    // No row expects -1, so a rate the call failed to store cannot pass by accident, not even
    // where 0 is expected.
    Access::lastRaRate(rig.onStep) = -1.0;
    Access::lastDecRate(rig.onStep) = -1.0;
    EXPECT_EQ(rig.onStep.setTrackingRates(c.trackingOn, c.ignoreRates, c.raRate, c.decRate),
              Result::Ok);
    // No :GU# follows at this level. The check that tracking really started shows up only in the
    // host tests further down, which go through the mount.
    EXPECT_EQ(rig.commands(), c.commands);
    EXPECT_EQ(Access::lastRaRate(rig.onStep), c.lastRaRate);
    EXPECT_EQ(Access::lastDecRate(rig.onStep), c.lastDecRate);
}

INSTANTIATE_TEST_SUITE_P(Rows, RateTable, ::testing::ValuesIn(RateCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(RateResult, IsTheLastCommandsAndRatesAreKeptWhateverTheOutcome)
{
    // Nothing is scripted for :Te# yet, which is what makes the first call time out.
    ControllerRig rig;
    // :Te# unanswered: its time-out is the result; the rates are already set.
    EXPECT_EQ(rig.onStep.setTrackingRates(true, false, 0.55, 0.1), Result::Timeout);
    EXPECT_EQ(Access::lastRaRate(rig.onStep), 0.55);
    EXPECT_EQ(rig.commands(), Lunar);

    // A failed rate command does not stop :Te# and is not reported.
    rig.wire.clearJournal();
    // The write error 3 of :TS# is dropped because :Te# is still sent and its answer decides the
    // result.
    rig.wire.on(":TS#", ControllerRig::failingWrite(3));
    rig.wire.on(":Te#", "1");
    EXPECT_EQ(rig.onStep.setTrackingRates(true, false, 0.041, 0.0), Result::Ok);
    EXPECT_EQ(rig.commands(), Solar);

    rig.wire.clearJournal();
    rig.wire.on(":Td#", ControllerRig::failingWrite(Result::NotConnected));
    // Switching off sends one command, so its own write error is the result. The RA rate was 0.041
    // from the call before; finding the sidereal value afterwards shows it is stored even when
    // :Td# fails.
    EXPECT_EQ(rig.onStep.setTrackingRates(false, true, 0.0, 0.0), Result::NotConnected);
    EXPECT_EQ(Access::lastRaRate(rig.onStep), Sidereal);
}

TEST(RateTiming, RateCommandReadsNoReplyTrackingReadsOneCharacter)
{
    ControllerRig rig;
    ScriptedReply te;
    te.bytes = "1";
    // This delay comes after the second write, so it does not enter the gap measured below. It
    // shows that :Te# does wait for its character: the result is Ok although the "1" comes 40 ms
    // late.
    te.delayMs = 40;
    rig.wire.on(":Te#", te);
    EXPECT_EQ(rig.onStep.setTrackingRates(true, true, 0.0, 0.0), Result::Ok);
    const auto& writes = rig.wire.journal()->writes;
    ASSERT_EQ(writes.size(), 2u);
    // :TQ# waits only its 100 ms pause, not for a reply that never comes.
    EXPECT_EQ(writes[1].startMicros - writes[0].endMicros, 100000);
}

// ---- read-back

struct TrackRatesCase {
    const char* name;
    const char* status;  // :GU# reply; empty: unanswered
    bool tracking;
    double raRate, decRate;
};

// All rows follow a solar request at RA 0.041. A status with a lunar, solar or King character
// gives that remembered rate back with the flag false, so "Np(Eo020#" yields 0.041 and not a lunar
// rate: the character selects the case, not the number. Without such a character the flag is true
// and both rates are 0. Not tracking and an unanswered status look the same to the host.
const TrackRatesCase TrackRatesCases[] = {
    {"StatusUnanswered", "", false, Sidereal, 0.0},
    {"NotTracking", "nNpEo020#", false, Sidereal, 0.0},
    {"LunarKind", "Np(Eo020#", false, 0.041, 0.0},
    {"SolarKind", "NpOEo020#", false, 0.041, 0.0},
    {"KingKind", "NpkEo020#", false, 0.041, 0.0},
    {"DefaultKind", "NpEo020#", true, 0.0, 0.0},
};

class TrackRatesReadBack : public ::testing::TestWithParam<TrackRatesCase> {};

TEST_P(TrackRatesReadBack, HostTrackingRatesAfterSolarRequest)
{
    const TrackRatesCase& c = GetParam();
    MountRig rig;
    rig.build();
    ASSERT_EQ(rig.link(), Result::Ok);
    rig.wire->on(":Te#", "1");
    // Must be in place before the request, since the mount asks for the status after :Te# and
    // would not return Ok without a tracking answer. It is replaced below before the read-back.
    rig.wire->on(":GU#", "NpEo020#");  // tracking once started
    ASSERT_EQ(rig.mount->setTrackingRates(true, false, 0.041, 0.0), Result::Ok);

    if (*c.status)
        rig.wire->on(":GU#", c.status);
    else
        rig.wire->silent(":GU#");
    // The outputs start at values no row expects, so each one has to be written by the call.
    bool tracking = !c.tracking;
    double ra = -1.0, dec = -1.0;
    // Ok even in the row where the status goes unanswered: the failed read shows only in the
    // values returned.
    EXPECT_EQ(rig.mount->trackingRates(tracking, ra, dec), Result::Ok);
    EXPECT_EQ(tracking, c.tracking);
    EXPECT_EQ(ra, c.raRate);
    EXPECT_EQ(dec, c.decRate);
    // Only the last command is checked, because the journal may also hold the traffic of linking
    // and holds that of the solar request.
    EXPECT_EQ(rig.journal->commands().back(), ":GU#");
    EXPECT_EQ(rig.journal->unlockedWrites, 0);
    EXPECT_TRUE(rig.mutex->balanced());
}

INSTANTIATE_TEST_SUITE_P(Answers, TrackRatesReadBack, ::testing::ValuesIn(TrackRatesCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

// ---- host operations

struct TrackingHost : LinkedMountTest {
    void SetUp() override
    {
        LinkedMountTest::SetUp();
        answerTrackingSwitches();
        // Without a status that shows tracking, every start in these tests would be reported as
        // failed. Tests that need another answer script :GU# again.
        rig.wire->on(":GU#", "NpEo020#");  // tracking once started
    }
};

TEST_F(TrackingHost, SiderealOnTakesTheLockTwice)
{
    // Counted from here, since linking may have taken the lock already.
    const int before = rig.mutex->lockCalls();
    EXPECT_EQ(rig.mount->siderealTrackingOn(), Result::Ok);
    EXPECT_EQ(rig.journal->commands(), (Commands{":TQ#", ":Te#", ":GU#"}));
    EXPECT_EQ(rig.mutex->lockCalls(), before + 2);
    // Depth 2 means the second lock is taken while the first is still held, so the host's mutex
    // has to allow the same thread to lock it again.
    EXPECT_EQ(rig.mutex->maxDepth(), 2);
    EXPECT_TRUE(rig.mutex->balanced());
    EXPECT_EQ(rig.journal->unlockedWrites, 0);
}

TEST_F(TrackingHost, TrackingOffTakesTheLockTwice)
{
    const int before = rig.mutex->lockCalls();
    EXPECT_EQ(rig.mount->trackingOff(), Result::Ok);
    // Switching off is not followed by :GU#, unlike a start.
    EXPECT_EQ(rig.journal->commands(), (Commands{":Td#"}));
    EXPECT_EQ(Access::lastRaRate(rig.onStep()), Sidereal);
    EXPECT_EQ(rig.mutex->lockCalls(), before + 2);
    EXPECT_EQ(rig.mutex->maxDepth(), 2);
    EXPECT_TRUE(rig.mutex->balanced());
}

// The answer to the command that switches tracking on or off: "0" to :Te#
// (refused while parked) is 206, no character the time-out; :Td# is not judged.
// A start is then checked in the status: still 'n' (the controller without
// its date and time answers 1 and starts nothing) is 206 too.
struct SwitchAnswer {
    const char* name;
    std::function<int(X2Mount&)> call;
    const char* command;
    const char* reply;  // null: no reply character
    int result;
    // Kept last with a default, so that rows which do not care about the status can leave it out.
    const char* status = "NpEo020#";  // :GU# after it; null: unanswered
};

struct TrackingSwitchAnswer : TrackingHost, ::testing::WithParamInterface<SwitchAnswer> {};

TEST_P(TrackingSwitchAnswer, ReachesTheHost)
{
    const SwitchAnswer& c = GetParam();
    if (c.reply)
        rig.wire->on(c.command, c.reply);
    else
        rig.wire->silent(c.command);
    if (c.status)
        rig.wire->on(":GU#", c.status);
    else
        rig.wire->silent(":GU#");
    EXPECT_EQ(c.call(*rig.mount), c.result);
    const Commands sent = rig.journal->commands();
    // The std::string makes this compare the text; two const char pointers would compare
    // addresses. The null test has to come before reply[0], because unanswered rows carry no
    // reply.
    const bool started = c.command == std::string(":Te#") && c.reply && c.reply[0] == '1';
    // The status is asked after a start the controller took, and only then.
    EXPECT_EQ(sent.back(), started ? ":GU#" : c.command);
    EXPECT_TRUE(rig.mutex->balanced());
    EXPECT_EQ(rig.journal->unlockedWrites, 0);
}

const auto SiderealOn = [](X2Mount& m) { return m.siderealTrackingOn(); };
const auto TrackingOnRates = [](X2Mount& m) { return m.setTrackingRates(true, true, 0.0, 0.0); };
// Passes false for tracking on purpose: rates inside the lunar window start tracking all the same,
// so this call is judged like any other start.
const auto LunarRates = [](X2Mount& m) { return m.setTrackingRates(false, false, 0.55, 0.0); };
const auto OffRates = [](X2Mount& m) { return m.trackingOff(); };

// A start passes two gates. "0" to :Te# fails at the first with CommandFailed. "1" followed by
// "nNp(Eo020#" fails at the second, since 'n' means not tracking even though the lunar rate was
// accepted. An unanswered status gives Timeout, an unreadable one CommandFailed. For :Td# only
// silence is an error: "0" is Ok, and so is a status that would still show tracking.
INSTANTIATE_TEST_SUITE_P(
    Answers, TrackingSwitchAnswer,
    ::testing::Values(SwitchAnswer{"SiderealOnTaken", SiderealOn, ":Te#", "1", Result::Ok},
                      SwitchAnswer{"SiderealOnRefused", SiderealOn, ":Te#", "0",
                                   Result::CommandFailed},
                      SwitchAnswer{"SiderealOnUnanswered", SiderealOn, ":Te#", nullptr,
                                   Result::Timeout},
                      SwitchAnswer{"TrackingOnRefused", TrackingOnRates, ":Te#", "0",
                                   Result::CommandFailed},
                      SwitchAnswer{"LunarRefused", LunarRates, ":Te#", "0", Result::CommandFailed},
                      SwitchAnswer{"LunarUnanswered", LunarRates, ":Te#", nullptr,
                                   Result::Timeout},
                      SwitchAnswer{"SiderealOnNotStarted", SiderealOn, ":Te#", "1",
                                   Result::CommandFailed, "nNpHEo020#"},
                      SwitchAnswer{"LunarNotStarted", LunarRates, ":Te#", "1",
                                   Result::CommandFailed, "nNp(Eo020#"},
                      SwitchAnswer{"TrackingOnStatusUnanswered", TrackingOnRates, ":Te#", "1",
                                   Result::Timeout, nullptr},
                      SwitchAnswer{"TrackingOnStatusUnreadable", TrackingOnRates, ":Te#", "1",
                                   Result::CommandFailed, "12:34:56#"},
                      SwitchAnswer{"OffAnswered0", OffRates, ":Td#", "0", Result::Ok},
                      SwitchAnswer{"OffWhileStillTracking", OffRates, ":Td#", "1", Result::Ok,
                                   "NpEo020#"},
                      SwitchAnswer{"OffUnanswered", OffRates, ":Td#", nullptr, Result::Timeout}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(HostTrackingUnlinked, AnswersNotLinkedWithoutLockOrWrite)
{
    MountRig rig;
    rig.build();
    // Both commands would be answered if they were sent, so NotLinked can only come from the link
    // check and not from a silent wire.
    rig.wire->on(":Te#", "1");
    rig.wire->on(":GU#", "NpEo020#");
    bool tracking = true;
    double ra = -1.0, dec = -1.0;
    EXPECT_EQ(rig.mount->setTrackingRates(true, true, 0.0, 0.0), Result::NotLinked);
    EXPECT_EQ(rig.mount->trackingRates(tracking, ra, dec), Result::NotLinked);
    EXPECT_EQ(rig.mount->siderealTrackingOn(), Result::NotLinked);
    EXPECT_EQ(rig.mount->trackingOff(), Result::NotLinked);
    // The output arguments must stay as the caller set them when the call is turned away.
    EXPECT_TRUE(tracking);
    EXPECT_EQ(ra, -1.0);
    EXPECT_EQ(dec, -1.0);
    EXPECT_EQ(rig.mutex->lockCalls(), 0);
    EXPECT_TRUE(rig.journal->writes.empty());
    // trackingOff would have stored the sidereal rate here; 0 shows that the refused calls did not
    // touch the remembered rates.
    EXPECT_EQ(Access::lastRaRate(rig.onStep()), 0.0);
}

}  // namespace
