// Position readout: the two queries, their single retry, the remembered
// position, and the host's raDec on top of it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/result_codes.h"
#include "support/controller_rig.h"
#include "support/mount_rig.h"
#include "support/test_access.h"

namespace {

using Commands = std::vector<std::string>;
using Access = OnStepTestAccess;

// Outside the range of hours (0 to 24) and of declination (-90 to 90), so no reading can be
// mistaken for an output left alone.
constexpr double Untouched = 99.0;  // what the outputs hold before the call
// The remembered pair differs from the (0, 0) of a fresh controller object and from every scripted
// reading, so a match shows where the value came from.
constexpr double RememberedRa = 3.25;
constexpr double RememberedDec = -7.5;

ScriptedReply answer(const std::string& bytes)
{
    ScriptedReply reply;
    reply.bytes = bytes;
    return reply;
}
const ScriptedReply Silent = answer("");
const ScriptedReply WriteFails = ControllerRig::failingWrite(3);

// One readout: the scripted replies, then what must hold afterwards. Outputs and remembered pair
// are listed apart because they differ when a reply is empty: the outputs keep 99 while the
// remembered pair stays as it was.
struct ReadoutCase {
    const char* name;
    std::vector<ScriptedReply> raReplies;   // one per :GRH# sent, in order
    std::vector<ScriptedReply> decReplies;  // one per :GDH# sent, in order
    int result;
    double ra, dec;                         // the outputs after the call
    double lastRa, lastDec;                 // the remembered pair after the call
    Commands commands;
};

const Commands RaDec{":GRH#", ":GDH#"};

// A query that times out or cannot be written is sent once more; a reply that arrives but cannot
// be used is not. Unreadable text falls back to the remembered value with Ok, while a bare "#"
// gives CommandFailed. Without a usable RA, :GDH# is never sent. Worked values: 12:34:56.7890 is
// 12 + 34/60 + 56.789/3600 = 12.5824413889, and -00*30:00 is -0.5, so the sign has to survive a
// zero degree field.
const ReadoutCase ReadoutCases[] = {
    {"BothRead", {answer("12:34:56.7890#")}, {answer("-16*42:58.018#")}, Result::Ok,
     12.5824413889, -16.7161161111, 12.5824413889, -16.7161161111, RaDec},
    {"RaFailsTwiceGivesRememberedPair", {Silent, Silent}, {}, Result::Ok, RememberedRa,
     RememberedDec, RememberedRa, RememberedDec, {":GRH#", ":GRH#"}},
    {"RaRetrySucceeds", {WriteFails, answer("05:30:00#")}, {answer("+45*30:00#")}, Result::Ok,
     5.5, 45.5, 5.5, 45.5, {":GRH#", ":GRH#", ":GDH#"}},
    {"DecFailsTwiceKeepsNewRa", {answer("05:30:00#")}, {Silent, WriteFails}, Result::Ok, 5.5,
     RememberedDec, 5.5, RememberedDec, {":GRH#", ":GDH#", ":GDH#"}},
    {"DecRetrySucceeds", {answer("05:30:00#")}, {Silent, answer("-00*30:00#")}, Result::Ok, 5.5,
     -0.5, 5.5, -0.5, {":GRH#", ":GDH#", ":GDH#"}},
    {"RaShortFormSkipsDec", {answer("12:34.5#")}, {}, Result::Ok, RememberedRa, RememberedDec,
     RememberedRa, RememberedDec, {":GRH#"}},
    {"RaUnreadable", {answer("x:00:00#")}, {}, Result::Ok, RememberedRa, RememberedDec,
     RememberedRa, RememberedDec, {":GRH#"}},
    {"RaEmptyIsReported", {answer("#")}, {}, Result::CommandFailed, Untouched, Untouched,
     RememberedRa, RememberedDec, {":GRH#"}},
    {"DecEmptyIsReportedRaKept", {answer("05:30:00#")}, {answer("#")}, Result::CommandFailed, 5.5,
     Untouched, 5.5, RememberedDec, RaDec},
    {"DecUnreadableKeepsNewRa", {answer("05:30:00#")}, {answer("45:30#")}, Result::Ok, 5.5,
     RememberedDec, 5.5, RememberedDec, RaDec},
    {"NegativeDecBelowOneDegree", {answer("00:00:00.0000#")}, {answer("-00*30:00.000#")},
     Result::Ok, 0.0, -0.5, 0.0, -0.5, RaDec},
};

class Readout : public ::testing::TestWithParam<ReadoutCase> {};

TEST_P(Readout, FollowsRetryAndRememberRules)
{
    const ReadoutCase& c = GetParam();
    ControllerRig rig;
    Access::lastRa(rig.onStep) = RememberedRa;
    Access::lastDec(rig.onStep) = RememberedDec;
    // Replies are queued per command and used up in order, so the second entry answers the retry.
    for (const auto& r : c.raReplies)
        rig.wire.once(":GRH#", r);
    for (const auto& r : c.decReplies)
        rig.wire.once(":GDH#", r);

    double ra = Untouched, dec = Untouched;
    EXPECT_EQ(rig.onStep.getRaAndDec(ra, dec), c.result);
    // The expected values are rounded to ten decimals, hence a tolerance rather than equality.
    EXPECT_NEAR(ra, c.ra, 1e-9);
    EXPECT_NEAR(dec, c.dec, 1e-9);
    EXPECT_NEAR(Access::lastRa(rig.onStep), c.lastRa, 1e-9);
    EXPECT_NEAR(Access::lastDec(rig.onStep), c.lastDec, 1e-9);
    // The exact command list catches a surplus retry, or a declination query sent after RA has
    // failed.
    EXPECT_EQ(rig.commands(), c.commands);
}

INSTANTIATE_TEST_SUITE_P(Cases, Readout, ::testing::ValuesIn(ReadoutCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

// Both writes fail, so no wait for a reply is mixed into the measured gap.
TEST(ReadoutTiming, RetryWaitsTwoHundredMillisecondsAndYields)
{
    ControllerRig rig;
    rig.wire.once(":GRH#", WriteFails);
    rig.wire.once(":GRH#", WriteFails);
    const int yieldsBefore = rig.clock.yields;
    double ra = 0, dec = 0;
    EXPECT_EQ(rig.onStep.getRaAndDec(ra, dec), Result::Ok);

    const auto& writes = rig.wire.journal()->writes;
    ASSERT_EQ(writes.size(), 2u);
    // Measured from the end of the first write to the start of the second, in the rig's own clock,
    // which is why an exact 200000 microseconds can be demanded.
    EXPECT_EQ(writes[1].startMicros - writes[0].endMicros, 200000);
    EXPECT_GT(rig.clock.yields, yieldsBefore);
}

TEST(ReadoutTiming, SilentControllerIsBoundedByTwoTimeoutsAndThePause)
{
    ControllerRig rig;
    double ra = Untouched, dec = Untouched;
    const auto start = rig.clock.nowMicros();
    EXPECT_EQ(rig.onStep.getRaAndDec(ra, dec), Result::Ok);
    EXPECT_EQ(ra, 0.0);  // a fresh controller object remembers (0 h, 0 degrees)
    EXPECT_EQ(dec, 0.0);
    const auto elapsed = rig.clock.nowMicros() - start;
    EXPECT_GE(elapsed, 200000);
    // Two time-outs of 2 s, the 0.2 s pause and 0.1 s of slack: 4.3 s at most.
    EXPECT_LE(elapsed, 2 * 2000000 + 200000 + 100000);
}

// ---- host side

struct ReadoutHost : ::testing::Test {
    MountRig rig;
    // A failed link is a fatal failure here, so the test body is then skipped.
    void SetUp() override
    {
        rig.build();
        ASSERT_EQ(rig.link(), Result::Ok);
    }
};

TEST_F(ReadoutHost, GoodRepliesUnderTheLock)
{
    rig.wire->on(":GRH#", "18:36:56.3364#");
    rig.wire->on(":GDH#", "+38*47:01.280#");
    // Counted after linking, so the difference covers raDec alone: one lock spans both queries.
    const int locksBefore = rig.mutex->lockCalls();
    double ra = 0, dec = 0;
    EXPECT_EQ(rig.mount->raDec(ra, dec, false), Result::Ok);
    // 18 + 36/60 + 56.3364/3600 = 18.615649.
    EXPECT_NEAR(ra, 18.615649, 1e-9);
    EXPECT_NEAR(dec, 38.7836888889, 1e-9);
    EXPECT_EQ(rig.mutex->lockCalls(), locksBefore + 1);
    EXPECT_TRUE(rig.mutex->balanced());
    EXPECT_EQ(rig.journal->unlockedWrites, 0);
}

TEST_F(ReadoutHost, EmptyReplyIsCommandFailed)
{
    rig.wire->on(":GRH#", "#");
    double ra = Untouched, dec = Untouched;
    EXPECT_EQ(rig.mount->raDec(ra, dec, true), Result::CommandFailed);
    EXPECT_EQ(ra, Untouched);
    EXPECT_EQ(dec, Untouched);
    EXPECT_TRUE(rig.mutex->balanced());
}

// Nothing is scripted for :GRH#, so both attempts fail and the host receives the initial pair with
// Ok.
TEST_F(ReadoutHost, SilentControllerOnFreshDriverGivesOrigin)
{
    double ra = Untouched, dec = Untouched;
    EXPECT_EQ(rig.mount->raDec(ra, dec, false), Result::Ok);
    EXPECT_EQ(ra, 0.0);
    EXPECT_EQ(dec, 0.0);
}

// A sync replaces the remembered pair, refused by the controller or not, so a
// read that fails right after it reports the sync position.
class RememberedAfterSync : public ReadoutHost,
                            public ::testing::WithParamInterface<std::pair<const char*, int>> {};

// The arguments 10.5 and 20.25 go out as 10:30:00.0000 and +20*15:00.000. With "E1#" syncMount
// returns CommandFailed, yet the later read must still give the new pair.
TEST_P(RememberedAfterSync, FailedReadReportsSyncPosition)
{
    rig.wire->on(":Sr10:30:00.0000#", "1");
    rig.wire->on(":Sd+20*15:00.000#", "1");
    rig.wire->on(":CM#", GetParam().first);
    EXPECT_EQ(rig.mount->syncMount(10.5, 20.25), GetParam().second);

    double ra = Untouched, dec = Untouched;
    EXPECT_EQ(rig.mount->raDec(ra, dec, false), Result::Ok);  // :GRH# unanswered
    // Both numbers are exact in binary, so plain equality holds.
    EXPECT_EQ(ra, 10.5);
    EXPECT_EQ(dec, 20.25);
}

INSTANTIATE_TEST_SUITE_P(Replies, RememberedAfterSync,
                         ::testing::Values(std::make_pair("N/A#", Result::Ok),
                                           std::make_pair("E1#", Result::CommandFailed)));

// A valid RA reply is scripted so that an attempted read would have something to find; the
// untouched outputs and empty journal show that the link check comes first.
TEST(HostReadoutUnlinked, AnswersNotLinkedWithoutLockOrWrite)
{
    MountRig rig;
    rig.build();
    rig.wire->on(":GRH#", "05:30:00#");
    double ra = Untouched, dec = Untouched;
    EXPECT_EQ(rig.mount->raDec(ra, dec, false), Result::NotLinked);
    EXPECT_EQ(ra, Untouched);
    EXPECT_EQ(dec, Untouched);
    EXPECT_EQ(rig.mutex->lockCalls(), 0);
    EXPECT_TRUE(rig.journal->writes.empty());
}

}  // namespace
