// Goto, sync and abort: target commands and their refusal, the goto answer
// table, completion polling, sync replies, bad targets, and the host side.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "host/result_codes.h"
#include "support/controller_rig.h"
#include "support/mount_rig.h"
#include "support/test_access.h"

namespace {

using Commands = std::vector<std::string>;
using Access = OnStepTestAccess;

const std::string Sr = ":Sr05:30:00.0000#";
const std::string Sd = ":Sd-16*42:58.018#";

ScriptedReply answer(const std::string& bytes)
{
    ScriptedReply reply;
    reply.bytes = bytes;
    return reply;
}

// Host-side fixture with a driver that is built and linked before the test body. The tests compare
// whole command lists, so the journal must hold no commands from linking when they start.
struct GotoHost : ::testing::Test {
    MountRig rig;
    void SetUp() override
    {
        rig.build();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against an
        // unlinked driver.
        ASSERT_EQ(rig.link(), Result::Ok);
    }
    Commands commands() const { return rig.journal->commands(); }
};

// ---- the goto of the overview, end to end

TEST_F(GotoHost, GotoExampleByteForByteThenPollsToCompletion)
{
    // A reply set with `on` stands for repeated use until it is set again, as :GU# is below; one
    // set with `once` is used up.
    rig.wire->on(Sr, "1");
    rig.wire->on(Sd, "1");
    rig.wire->on(":MS#", "0");

    EXPECT_EQ(rig.mount->startSlewTo(5.5, -16.716116), Result::Ok);
    EXPECT_EQ(commands(), (Commands{":R6#", Sr, Sd, ":MS#"}));
    EXPECT_TRUE(Access::slewing(rig.onStep()));
    // The rate command reads no reply and the next command waits 100 ms for it.
    const auto& writes = rig.journal->writes;
    // Measured from the end of the :R6# write to the start of the :Sr write, in microseconds:
    // 100000 is the 100 ms pause.
    EXPECT_GE(writes[1].startMicros - writes[0].endMicros, 100000);

    // Starts as true, so the first poll must actively write false for the check below to pass.
    bool complete = true;
    rig.wire->on(":GU#", "pEW020#");  // still slewing
    EXPECT_EQ(rig.mount->isCompleteSlewTo(complete), Result::Ok);
    EXPECT_FALSE(complete);
    rig.wire->on(":GU#", "nNpHEo020#");
    EXPECT_EQ(rig.mount->isCompleteSlewTo(complete), Result::Ok);
    EXPECT_TRUE(complete);
    EXPECT_EQ(rig.mount->endSlewTo(), Result::Ok);

    // The list still ends with the two polls, which shows that endSlewTo sends nothing.
    EXPECT_EQ(commands(), (Commands{":R6#", Sr, Sd, ":MS#", ":GU#", ":GU#"}));
    EXPECT_EQ(rig.journal->unlockedWrites, 0);
    EXPECT_TRUE(rig.mutex->balanced());
}

TEST_F(GotoHost, RefusedGotoReachesHostAndNextPollStillAsks)
{
    rig.wire->on(Sr, "1");
    rig.wire->on(Sd, "1");
    rig.wire->on(":MS#", "1");
    EXPECT_EQ(rig.mount->startSlewTo(5.5, -16.716116), Result::GotoBelowHorizon);
    // The flag stays set after a refusal, so the next poll asks for the status instead of
    // answering from the flag.
    EXPECT_TRUE(Access::slewing(rig.onStep()));

    rig.wire->clearJournal();
    bool complete = false;
    EXPECT_EQ(rig.mount->isCompleteSlewTo(complete), Result::Ok);
    EXPECT_TRUE(complete);
    EXPECT_EQ(commands(), (Commands{":GU#"}));
}

// ---- every answer to the goto commands

struct GotoAnswerCase {
    const char* name;
    ScriptedReply reply;
    int result;
};

// Write and read results are given separately so that a case can fail at either step; ReadError
// also delivers "0" to show that the error outweighs a good answer.
ScriptedReply failing(int writeResult, int readResult, const std::string& bytes = "")
{
    ScriptedReply reply;
    reply.bytes = bytes;
    reply.writeResult = writeResult;
    reply.readResult = readResult;
    return reply;
}

// The answer is read as a number: " +4" gives 4 and so GotoParked. Numbers outside 0 to 6,
// oversized ones and text without digits all become GotoStandby, the same result as 3. Silence, a
// reply 2500 ms late and a bare "#" count as a started goto. Write and read errors become
// CommandFailed whatever their code.
const GotoAnswerCase GotoAnswers[] = {
    {"Zero", answer("0"), Result::Ok},
    {"One", answer("1"), Result::GotoBelowHorizon},
    {"Two", answer("2"), Result::GotoAboveOverhead},
    {"Three", answer("3"), Result::GotoStandby},
    {"Four", answer("4"), Result::GotoParked},
    {"Five", answer("5"), Result::GotoInProgress},
    {"Six", answer("6"), Result::GotoOutsideLimits},
    {"Seven", answer("7"), Result::GotoStandby},
    {"Nine", answer("9"), Result::GotoStandby},
    {"Negative", answer("-1"), Result::GotoStandby},
    {"LeadingSpaceAndPlus", answer(" +4"), Result::GotoParked},
    {"HugeNumber", answer("99999999999999999999"), Result::GotoStandby},
    {"EmptyAfterTrim", answer("#"), Result::Ok},
    {"NoAnswerInTime", answer(""), Result::Ok},
    {"AnswerAfterTimeout", [] { auto r = answer("1"); r.delayMs = 2500; return r; }(), Result::Ok},
    {"NonNumeric", answer("X"), Result::GotoStandby},
    {"SignOnly", answer("-"), Result::GotoStandby},
    {"WriteError", failing(3, 0), Result::CommandFailed},
    {"NotConnectedWrite", failing(Result::NotConnected, 0), Result::CommandFailed},
    {"ReadError", failing(0, 7, "0"), Result::CommandFailed},
};

class GotoAnswer : public ::testing::TestWithParam<GotoAnswerCase> {};

// Sends the goto command alone, without setting a target. Each variant has its own rig, so each
// journal must hold exactly one command.
TEST_P(GotoAnswer, MapsTheSameForEquatorialAndAltAzGoto)
{
    const GotoAnswerCase& c = GetParam();
    ControllerRig eq;
    eq.wire.on(":MS#", c.reply);
    EXPECT_EQ(eq.onStep.slewTargetRaDecEpochNow(), c.result);
    EXPECT_EQ(eq.commands(), (Commands{":MS#"}));

    ControllerRig altAz;
    altAz.wire.on(":MA#", c.reply);
    EXPECT_EQ(altAz.onStep.slewTargetAltAszEpochNow(), c.result);
    EXPECT_EQ(altAz.commands(), (Commands{":MA#"}));
}

INSTANTIATE_TEST_SUITE_P(Answers, GotoAnswer, ::testing::ValuesIn(GotoAnswers),
                         [](const auto& tc) { return std::string(tc.param.name); });

// ---- target commands: any delivered reply but "0" is acceptance; a refusal
// or a failure stops everything after it

struct TargetCase {
    const char* name;
    ScriptedReply raReply;
    ScriptedReply decReply;
    int result;          // of the goto
    // Ends at the command that was refused or failed; a success runs on to :MS#.
    Commands sent;       // after the rate command
};

// A reply starting with "0" refuses, so "0#" does too, while "A" and "#" accept. Unlike the goto
// command, a target command that gets no answer fails, with Timeout. Write errors pass through
// unchanged, as NotConnected and 3 show.
const TargetCase TargetCases[] = {
    {"Accepted", answer("1"), answer("1"), Result::Ok, {Sr, Sd, ":MS#"}},
    {"OtherCharacterAccepted", answer("A"), answer("#"), Result::Ok, {Sr, Sd, ":MS#"}},
    {"RaRefused", answer("0"), answer("1"), Result::CommandFailed, {Sr}},
    {"DecRefused", answer("1"), answer("0"), Result::CommandFailed, {Sr, Sd}},
    {"RaRefusedWithMore", answer("0#"), answer("1"), Result::CommandFailed, {Sr}},
    {"RaTimesOut", answer(""), answer("1"), Result::Timeout, {Sr}},
    {"RaWriteFails", failing(Result::NotConnected, 0), answer("1"), Result::NotConnected, {Sr}},
    {"DecTimesOut", answer("1"), answer(""), Result::Timeout, {Sr, Sd}},
    {"DecWriteFails", answer("1"), failing(3, 0), 3, {Sr, Sd}},
};

class GotoTarget : public ::testing::TestWithParam<TargetCase> {};

TEST_P(GotoTarget, GotoStopsAtRefusalOrFailure)
{
    const TargetCase& c = GetParam();
    ControllerRig rig;
    // Gives the leading :R6# that is put in front of `sent` below.
    rig.onStep.setGoToSlewRate(6);
    rig.wire.on(Sr, c.raReply);
    rig.wire.on(Sd, c.decReply);
    rig.wire.on(":MS#", "0");

    EXPECT_EQ(rig.onStep.startSlewTo(5.5, -16.716116), c.result);
    Commands expected{":R6#"};
    expected.insert(expected.end(), c.sent.begin(), c.sent.end());
    EXPECT_EQ(rig.commands(), expected);
    // Only a goto command that went out marks the mount slewing.
    EXPECT_EQ(Access::slewing(rig.onStep), c.result == Result::Ok);
}

// Runs the same table as the goto, because both set the target in the same way. The differences
// are that sync sends no rate command and finishes with :CM#.
TEST_P(GotoTarget, SyncStopsAtRefusalOrFailure)
{
    const TargetCase& c = GetParam();
    ControllerRig rig;
    // Values other than the target and the initial zeros, so the end of the test can tell a kept
    // pair from a replaced or cleared one.
    Access::lastRa(rig.onStep) = 1.0;
    Access::lastDec(rig.onStep) = 2.0;
    rig.wire.on(Sr, c.raReply);
    rig.wire.on(Sd, c.decReply);
    rig.wire.on(":CM#", "N/A#");

    EXPECT_EQ(rig.onStep.syncTo(5.5, -16.716116), c.result);
    Commands expected = c.sent;
    // The successful rows end in :MS#, written for the goto, so that last command is swapped; the
    // failing rows stop earlier and fit as they are.
    if (c.result == Result::Ok)
        expected.back() = ":CM#";
    EXPECT_EQ(rig.commands(), expected);
    const bool synced = c.result == Result::Ok;
    EXPECT_EQ(Access::lastRa(rig.onStep), synced ? 5.5 : 1.0);
    EXPECT_EQ(Access::lastDec(rig.onStep), synced ? -16.716116 : 2.0);
}

INSTANTIATE_TEST_SUITE_P(Replies, GotoTarget, ::testing::ValuesIn(TargetCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

struct AltAzCase {
    const char* name;
    ScriptedReply azReply;
    ScriptedReply altReply;
    int result;
    Commands sent;
};

// Azimuth 270 and altitude 0 as sent: azimuth has three digits and no sign, altitude has a sign
// and two digits.
const std::string Sz = ":Sz270*00:00#";
const std::string Sa = ":Sa+00*00:00#";

const AltAzCase AltAzCases[] = {
    {"Accepted", answer("1"), answer("1"), Result::Ok, {Sz, Sa}},
    {"OtherCharacterAccepted", answer("#"), answer("x"), Result::Ok, {Sz, Sa}},
    {"AzimuthRefused", answer("0"), answer("1"), Result::CommandFailed, {Sz}},
    {"AltitudeRefused", answer("1"), answer("0"), Result::CommandFailed, {Sz, Sa}},
    {"AzimuthTimesOut", answer(""), answer("1"), Result::Timeout, {Sz}},
    {"AltitudeWriteFails", answer("1"), failing(3, 0), 3, {Sz, Sa}},
};

class AltAzTarget : public ::testing::TestWithParam<AltAzCase> {};

// The call takes altitude first, but azimuth is sent first, so a refused azimuth leaves the
// altitude unsent. No goto command follows: setTargetAltAz only sets the target.
TEST_P(AltAzTarget, AzimuthFirstThenAltitude)
{
    const AltAzCase& c = GetParam();
    ControllerRig rig;
    rig.wire.on(Sz, c.azReply);
    rig.wire.on(Sa, c.altReply);
    EXPECT_EQ(rig.onStep.setTargetAltAz(0.0, 270.0), c.result);
    EXPECT_EQ(rig.commands(), c.sent);
}

INSTANTIATE_TEST_SUITE_P(Replies, AltAzTarget, ::testing::ValuesIn(AltAzCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

// ---- bad targets are refused before any command

struct BadGotoTarget {
    const char* name;
    double ra, dec;
};

// NaN needs its own cases because every ordered comparison with it is false, so a test such as ra
// < 0 || ra > 24 would let it through.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// The finite values lie just 0.001 outside the range, while TargetsOnTheBoundsAreSent covers the
// bounds themselves; together they pin the limits as inclusive.
const BadGotoTarget BadTargets[] = {
    {"RaNaN", NaN, 0.0},       {"DecNaN", 12.0, NaN},      {"RaInfinite", Inf, 0.0},
    {"DecMinusInfinite", 12.0, -Inf}, {"RaNegative", -0.001, 0.0}, {"RaAbove24", 24.001, 0.0},
    {"DecAbove90", 12.0, 90.001},     {"DecBelowMinus90", 12.0, -90.001},
};

// WithParamInterface adds GetParam without a second ::testing::Test base, so the set-up of
// GotoHost is kept.
class BadTargetRefused : public GotoHost, public ::testing::WithParamInterface<BadGotoTarget> {};

TEST_P(BadTargetRefused, GotoAndSyncSendNothing)
{
    const BadGotoTarget& t = GetParam();
    EXPECT_EQ(rig.mount->startSlewTo(t.ra, t.dec), Result::CommandFailed);
    EXPECT_EQ(rig.mount->syncMount(t.ra, t.dec), Result::CommandFailed);
    // Not even :R6# may appear: the target has to be checked before the rate command, which
    // otherwise goes first.
    EXPECT_TRUE(rig.journal->writes.empty());
    EXPECT_FALSE(Access::slewing(rig.onStep()));
    EXPECT_EQ(Access::lastRa(rig.onStep()), 0.0);
    EXPECT_TRUE(rig.mutex->balanced());
}

INSTANTIATE_TEST_SUITE_P(Targets, BadTargetRefused, ::testing::ValuesIn(BadTargets),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(GotoHost, TargetsOnTheBoundsAreSent)
{
    rig.wire->on(":Sr24:00:00.0000#", "1");
    rig.wire->on(":Sd+90*00:00.000#", "1");
    rig.wire->on(":Sr00:00:00.0000#", "1");
    rig.wire->on(":Sd-90*00:00.000#", "1");
    rig.wire->on(":MS#", "0");
    rig.wire->on(":CM#", "N/A#");
    EXPECT_EQ(rig.mount->startSlewTo(24.0, 90.0), Result::Ok);
    EXPECT_EQ(rig.mount->syncMount(0.0, -90.0), Result::Ok);
    // (24 h may be written as 00:00:00.0000: the writer normalises it.)
    const Commands sent = commands();
    // Four commands of the goto and three of the sync. The size is asserted before indexing, and
    // entries 1 and 4, the right ascensions, are left unchecked because 24 h has two accepted
    // spellings.
    ASSERT_EQ(sent.size(), 7u);
    EXPECT_EQ(sent[2], ":Sd+90*00:00.000#");
    EXPECT_EQ(sent[3], ":MS#");
    EXPECT_EQ(sent[5], ":Sd-90*00:00.000#");
    EXPECT_EQ(sent[6], ":CM#");
}

// ---- completion polling

TEST(SlewCompletion, NotSlewingIsCompleteWithoutAsking)
{
    // A fresh controller object is not slewing, so the poll answers from the flag and leaves the
    // wire alone.
    ControllerRig rig;
    bool complete = false;
    EXPECT_EQ(rig.onStep.isSlewToComplete(complete), Result::Ok);
    EXPECT_TRUE(complete);
    EXPECT_TRUE(rig.commands().empty());
}

TEST(SlewCompletion, FailedStatusQueryIsReportedAndNotComplete)
{
    ControllerRig rig;
    // Access returns a reference, so the flag can be set directly without running a goto first.
    Access::slewing(rig.onStep) = true;
    bool complete = true;
    // The status query is sent once and not repeated; its failure goes to the caller, and
    // `complete` is written as false even then.
    EXPECT_EQ(rig.onStep.isSlewToComplete(complete), Result::Timeout);  // :GU# unanswered
    EXPECT_FALSE(complete);
    EXPECT_EQ(rig.commands(), (Commands{":GU#"}));
}

TEST(SlewCompletion, StatusLetterNEndsTheSlew)
{
    ControllerRig rig;
    Access::slewing(rig.onStep) = true;
    rig.wire.once(":GU#", "pEW020#");
    rig.wire.once(":GU#", "pEW020#");
    rig.wire.once(":GU#", "NpEW020#");
    bool complete = false;
    int polls = 0;
    // The bound keeps a poll that never completes from hanging the test; the count of 3 below
    // shows that the first two replies did not end the slew.
    while (!complete && polls < 10) {
        ASSERT_EQ(rig.onStep.isSlewToComplete(complete), Result::Ok);
        ++polls;
    }
    EXPECT_EQ(polls, 3);
    EXPECT_TRUE(complete);
    // Once complete, further polls ask nothing.
    EXPECT_EQ(rig.onStep.isSlewToComplete(complete), Result::Ok);
    // The fourth call added no command: completion cleared the slewing flag, so the poll again
    // answers without asking.
    EXPECT_EQ(rig.commands().size(), 3u);
}

// ---- sync replies

struct SyncCase {
    const char* name;
    ScriptedReply reply;
    // The controller class reports details such as Timeout or the port's code 3; the host gets
    // CommandFailed for each of these failures.
    int controllerResult;
    int hostResult;
    bool remembered;  // the sync position replaced the remembered pair
};

// The remembered pair changes once :CM# gets a reply that belongs to it. This includes the refusal
// "E1#", which fails the call yet replaces the pair. A garbled, late or absent reply leaves the
// pair alone.
const SyncCase SyncCases[] = {
    {"NotApplicableIsSuccess", answer("N/A#"), Result::Ok, Result::Ok, true},
    {"ErrorCodeIsRefusal", answer("E1#"), Result::CommandFailed, Result::CommandFailed, true},
    {"EmptyIsSuccess", answer("#"), Result::Ok, Result::Ok, true},
    // A reply the firmware never gives to :CM#: neither synced nor refused.
    {"GarbledIsAFailedRead", answer("NqA#"), Result::CommandFailed, Result::CommandFailed, false},
    {"LateStatusIsAFailedRead", answer("nNpHEo020#"), Result::CommandFailed, Result::CommandFailed, false},
    {"NoReply", answer(""), Result::Timeout, Result::CommandFailed, false},
    {"WriteFails", failing(3, 0), 3, Result::CommandFailed, false},
};

class SyncReply : public ::testing::TestWithParam<SyncCase> {};

// Plays the same reply to the controller class directly and then, on a second rig, through the
// host interface, so neither run can affect the other's journal or remembered position.
TEST_P(SyncReply, ControllerAndHostResults)
{
    const SyncCase& c = GetParam();
    {
        ControllerRig rig;
        rig.wire.on(Sr, "1");
        rig.wire.on(Sd, "1");
        rig.wire.on(":CM#", c.reply);
        EXPECT_EQ(rig.onStep.syncTo(5.5, -16.716116), c.controllerResult);
        EXPECT_EQ(rig.commands(), (Commands{Sr, Sd, ":CM#"}));
        // 0.0 is the starting value of the remembered pair, so it stands for "not replaced" here.
        EXPECT_EQ(Access::lastRa(rig.onStep), c.remembered ? 5.5 : 0.0);
        EXPECT_EQ(Access::lastDec(rig.onStep), c.remembered ? -16.716116 : 0.0);
    }
    MountRig host;
    host.build();
    ASSERT_EQ(host.link(), Result::Ok);
    host.wire->on(Sr, "1");
    host.wire->on(Sd, "1");
    host.wire->on(":CM#", c.reply);
    EXPECT_EQ(host.mount->syncMount(5.5, -16.716116), c.hostResult);
    EXPECT_EQ(host.journal->unlockedWrites, 0);
    EXPECT_TRUE(host.mutex->balanced());
}

INSTANTIATE_TEST_SUITE_P(Replies, SyncReply, ::testing::ValuesIn(SyncCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

// ---- abort and the fixed answers

TEST_F(GotoHost, AbortSendsStopAndLeavesSlewingToThePoll)
{
    Access::slewing(rig.onStep()) = true;
    EXPECT_EQ(rig.mount->abort(), Result::Ok);
    EXPECT_EQ(commands(), (Commands{":Q#"}));
    // Abort only sends the stop. With the flag still set, the next isCompleteSlewTo asks the
    // controller whether the motion has ended.
    EXPECT_TRUE(Access::slewing(rig.onStep()));

    rig.wire->on(":Q#", failing(3, 0));
    EXPECT_EQ(rig.mount->abort(), Result::CommandFailed);
    // Called on the controller class directly, the same failure keeps the port's code 3; the host
    // call above turned it into CommandFailed.
    EXPECT_EQ(rig.onStep().Abort(), 3);
}

TEST_F(GotoHost, LinkedFixedAnswers)
{
    EXPECT_TRUE(rig.mount->isSynced());  // before any sync too
    EXPECT_TRUE(rig.mount->needsRefactionAdjustments());
    EXPECT_EQ(rig.mount->mountType(), 0);
    EXPECT_TRUE(commands().empty());
    EXPECT_TRUE(rig.mutex->balanced());
}

// The driver is built but not linked. The calls that would reach the controller must see this
// before they take the mutex, hence the zero lock count at the end.
TEST(GotoUnlinked, HostOperationsAnswerWithoutLockOrWrite)
{
    MountRig rig;
    rig.build();
    rig.wire->on(":MS#", "0");
    bool complete = true;
    EXPECT_EQ(rig.mount->startSlewTo(5.5, 10.0), Result::NotLinked);
    EXPECT_EQ(rig.mount->isCompleteSlewTo(complete), Result::NotLinked);
    // The refused poll leaves the caller's value as it was passed in.
    EXPECT_TRUE(complete);
    EXPECT_EQ(rig.mount->syncMount(5.5, 10.0), Result::NotLinked);
    EXPECT_EQ(rig.mount->abort(), Result::NotLinked);
    EXPECT_FALSE(rig.mount->isSynced());
    EXPECT_FALSE(rig.mount->needsRefactionAdjustments());
    // endSlewTo and mountType give the same answers with and without a link, while isSynced and
    // needsRefactionAdjustments change from false to true once linked.
    EXPECT_EQ(rig.mount->endSlewTo(), Result::Ok);
    EXPECT_EQ(rig.mount->mountType(), 0);
    EXPECT_EQ(rig.mutex->lockCalls(), 0);
    EXPECT_TRUE(rig.journal->writes.empty());
}

}  // namespace
