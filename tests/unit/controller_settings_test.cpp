/*
 * Checks how controller settings are read and changed, using scripted replies in place of a real
 * controller. A test scripts the wire, calls read() or apply(), then compares both the returned
 * values and the exact commands in the journal. The two halves are linked: apply() takes an
 * earlier reading and uses its generation, values and availability to decide what is sent and in
 * which form. Replies must be scripted before the call that consumes them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller/controller_settings.h"
#include "support/controller_rig.h"
#include "support/settings_controller.h"

namespace {

using Commands = std::vector<std::string>;
using namespace settings;

// The full read sequence in the order sent, the same for both firmware generations. Tests compare
// it element by element, so adding, dropping or moving a read means changing this list too.
const Commands AllReads = {":GVN#", ":GU#",   ":Gh#",   ":Go#", ":GXE9#",
                           ":GXEA#", ":GX95#", ":%BR#", ":%BD#"};

struct SettingsFixture : ::testing::Test, ControllerRig {
    ControllerSettings settings{onStep};

    // Takes a power-up reading for the given firmware, then clears the journal so that commands()
    // holds only what the test sends afterwards. The scripted replies stay in force, and later
    // read-backs rely on them.
    SettingsReading readAs(Firmware firmware)
    {
        scriptSettingsReads(wire, firmware);
        SettingsReading reading = settings.read();
        wire.clearJournal();
        return reading;
    }
    std::vector<ChangeResult> change(const SettingsReading& reading, Setting s, int value)
    {
        Wanted wanted;
        wanted[s] = value;
        return settings.apply(reading, wanted);
    }
};

// ---- Reading

TEST_F(SettingsFixture, PowerUpValuesOfBothGenerationsInOneBoundedRead)
{
    scriptSettingsReads(wire, Firmware::Current);
    const std::int64_t start = clock.elapsedMicros();
    SettingsReading x = settings.read();
    EXPECT_LT(clock.elapsedMicros() - start, 2000000);  // well within the 2 s allowed
    EXPECT_EQ(commands(), AllReads);
    EXPECT_EQ(x.generation, Generation::Current);
    // Indexed by Setting, in the order of SettingTable. Meridian limits are in minutes of time,
    // four to a degree, so the two 60s are 15 degrees.
    const int expectedX[SettingCount] = {-10, 80, 60, 60, 0, 1, 0, 0, 0, 0};
    for (int i = 0; i < SettingCount; ++i) {
        EXPECT_TRUE(x.values[i].available) << SettingTable[i].name << ": " << x.values[i].reason;
        EXPECT_EQ(x.values[i].value, expectedX[i]) << SettingTable[i].name;
    }

    wire.clearJournal();
    // Uses the same settings object again, which shows that the generation is determined on each
    // read and not kept from the first.
    SettingsReading four = readAs(Firmware::Older);
    EXPECT_EQ(four.generation, Generation::Older);
    // Older power-up: 8-degree meridian limits (32 min), flip visits home.
    const int expected4[SettingCount] = {-10, 80, 32, 32, 0, 1, 0, 0, 0, 0};
    for (int i = 0; i < SettingCount; ++i)
        EXPECT_EQ(four.values[i].value, expected4[i]) << SettingTable[i].name;
}

struct ReadCase {
    const char* label;
    Firmware firmware;
    const char* command;  // the read whose reply is replaced
    const char* reply;
    Setting setting;
    bool available;
    // Compared only when available is true; rows for missing settings carry 0 as a filler.
    int value;
};

struct ReadForms : SettingsFixture, ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadForms, EachReplyFormReadsAsTheFirmwareMeansIt)
{
    const ReadCase& c = GetParam();
    scriptSettingsReads(wire, c.firmware);
    // Must come after the full script, so that it replaces the default reply to this command.
    wire.on(c.command, c.reply);
    const SettingsReading r = settings.read();
    const SettingValue& v = r.values[c.setting];
    EXPECT_EQ(v.available, c.available) << v.reason;
    if (c.available)
        EXPECT_EQ(v.value, c.value);
    else
        EXPECT_FALSE(v.reason.empty());
    // A missing setting does not stop the reads after it.
    EXPECT_EQ(commands(), AllReads);
    EXPECT_TRUE(r.values[BacklashDec].available);
}

// Numeric replies need their '#': "0#" is the value 0, while a bare "0" means the setting is
// missing. Status replies are decoded by the letters before the last three characters. In
// "nNptsvEo160#" the 160 is set aside, t gives compensation mode 2 and s limits it to one axis
// (0); r without s gives mode 1 on both axes (1). For FlipHome, u is pause (2); with neither u nor
// v, current firmware goes direct (0) and older firmware visits home (1).
INSTANTIATE_TEST_SUITE_P(
    Settings, ReadForms,
    ::testing::Values(
        ReadCase{"HorizonPlusSingleDigit", Firmware::Current, ":Gh#", "+5*#", HorizonLimit, true, 5},
        ReadCase{"HorizonZero", Firmware::Older, ":Gh#", "+0*#", HorizonLimit, true, 0},
        ReadCase{"HorizonLow", Firmware::Older, ":Gh#", "-30*#", HorizonLimit, true, -30},
        ReadCase{"OverheadNone", Firmware::Current, ":Go#", "90*#", OverheadLimit, true, 90},
        ReadCase{"MeridianQuarterDegree", Firmware::Current, ":GXE9#", "30#", MeridianEast, true, 30},
        ReadCase{"MeridianNegative", Firmware::Older, ":GXEA#", "-20#", MeridianWest, true, -20},
        ReadCase{"MeridianBareZeroIsMissing", Firmware::Older, ":GXE9#", "0", MeridianEast, false, 0},
        ReadCase{"MeridianZeroWithFrame", Firmware::Older, ":GXE9#", "0#", MeridianEast, true, 0},
        ReadCase{"AutoFlipOn", Firmware::Current, ":GX95#", "1#", AutoFlip, true, 1},
        ReadCase{"BacklashBareZeroIsMissing", Firmware::Current, ":%BR#", "0", BacklashRa, false, 0},
        ReadCase{"BacklashValue", Firmware::Older, ":%BD#", "1802#", BacklashDec, true, 1802},
        ReadCase{"Unreadable", Firmware::Current, ":Gh#", "x*#", HorizonLimit, false, 0},
        // A number followed by what the firmware never sends there: line noise.
        ReadCase{"HorizonWithNoise", Firmware::Current, ":Gh#", "-10*Z#", HorizonLimit, false, 0},
        ReadCase{"BacklashWithNoise", Firmware::Current, ":%BR#", "12CrHE#", BacklashRa, false, 0},
        ReadCase{"MeridianWithDegreeMark", Firmware::Current, ":GXE9#", "30*#", MeridianEast, false, 0},
        ReadCase{"GarbledStatusIsNoFlipMode", Firmware::Current, ":GU#", "A,.5CrHE?Z#", FlipHome, false, 0},
        ReadCase{"GarbledStatusIsNoCompensation", Firmware::Current, ":GU#", "A,.5CrHE?Z#", Compensation, false, 0},
        ReadCase{"FlipPauseCurrent", Firmware::Current, ":GU#", "nNpuEo160#", FlipHome, true, 2},
        ReadCase{"FlipDirectCurrent", Firmware::Current, ":GU#", "nNpEo160#", FlipHome, true, 0},
        ReadCase{"FlipPauseOlder", Firmware::Older, ":GU#", "nNpuEo020#", FlipHome, true, 2},
        ReadCase{"ModelOneAxis", Firmware::Current, ":GU#", "nNptsvEo160#", Compensation, true, 2},
        ReadCase{"ModelOneAxisAxes", Firmware::Current, ":GU#", "nNptsvEo160#", CompensationAxes, true, 0},
        ReadCase{"RefractionBothAxes", Firmware::Older, ":GU#", "nNprEo020#", CompensationAxes, true, 1},
        ReadCase{"RefractionBoth", Firmware::Older, ":GU#", "nNprEo020#", Compensation, true, 1},
        // The last three characters are positions, not flags: an error code
        // character 's'-like punctuation never counts as one.
        ReadCase{"PositionalCharactersIgnored", Firmware::Current, ":GU#", "nNpvEo16;#", Compensation, true, 0}),
    [](const ::testing::TestParamInfo<ReadCase>& p) { return std::string(p.param.label); });

// FlipHome is unavailable here as well, although the status reply that would carry it was read.
// Only the three meridian and flip commands drop out of the sequence; both backlash reads still
// go.
TEST_F(SettingsFixture, OlderFirmwareOnAnotherMountHasNoMeridianSettingsAndIsNotAsked)
{
    scriptSettingsReads(wire, Firmware::Older);
    wire.on(":GU#", "nNpKo020#");  // fork mount
    const SettingsReading r = settings.read();
    for (Setting s : {MeridianEast, MeridianWest, AutoFlip, FlipHome})
        EXPECT_FALSE(r.values[s].available) << SettingTable[s].name;
    EXPECT_EQ(commands(), (Commands{":GVN#", ":GU#", ":Gh#", ":Go#", ":%BR#", ":%BD#"}));
}

// A cut-off reply is not treated as silence: something arrived, so the remaining reads still go
// out. A wholly silent command ends the sequence instead.
TEST_F(SettingsFixture, AnUnreadableStatusLosesOnlyWhatItCarries)
{
    scriptSettingsReads(wire, Firmware::Current);
    wire.on(":GU#", "nN");  // no '#' within the time-out
    const SettingsReading r = settings.read();
    EXPECT_EQ(commands(), AllReads);
    for (Setting s : {FlipHome, Compensation, CompensationAxes})
        EXPECT_FALSE(r.values[s].available);
    EXPECT_TRUE(r.values[HorizonLimit].available);
    EXPECT_TRUE(r.values[BacklashDec].available);
}

// The mount letter A costs each generation something different: older firmware loses both
// compensation settings, current firmware keeps the mode and loses only the choice of axes.
TEST_F(SettingsFixture, AltAzimuthMounts)
{
    scriptSettingsReads(wire, Firmware::Older);
    wire.on(":GU#", "nNpAo020#");
    SettingsReading r = settings.read();
    EXPECT_FALSE(r.values[Compensation].available);
    EXPECT_FALSE(r.values[CompensationAxes].available);

    scriptSettingsReads(wire, Firmware::Current);
    wire.on(":GU#", "nNprvAo160#");
    r = settings.read();
    EXPECT_TRUE(r.values[Compensation].available);
    EXPECT_EQ(r.values[Compensation].value, 1);
    EXPECT_FALSE(r.values[CompensationAxes].available);
}

// Bounds the cost of a dead line: 4 x 0.1 s + 2 s = 2.4 s fits under the 2.7 s checked, while a
// second time-out would exceed 4 s.
TEST_F(SettingsFixture, SilenceStopsTheReadAfterOneTimeOut)
{
    scriptSettingsReads(wire, Firmware::Current);
    wire.silent(":Go#");
    const std::int64_t start = clock.elapsedMicros();
    const SettingsReading r = settings.read();
    // Four commands paced 100 ms apart plus one 2 s time-out.
    EXPECT_LT(clock.elapsedMicros() - start, 2700000);
    EXPECT_EQ(commands(), (Commands{":GVN#", ":GU#", ":Gh#", ":Go#"}));
    EXPECT_TRUE(r.values[HorizonLimit].available);
    // The one asked went unanswered; the rest were never asked.
    EXPECT_EQ(r.values[OverheadLimit].reason, "the controller did not answer");
    // FlipHome and the compensation settings are left out because they come from the status reply,
    // which arrived before the silence.
    for (Setting s : {MeridianEast, MeridianWest, AutoFlip, BacklashRa, BacklashDec}) {
        EXPECT_FALSE(r.values[s].available);
        EXPECT_EQ(r.values[s].reason, "not asked: the controller stopped answering");
    }

    wire.clearJournal();
    wire.silent(":GVN#");
    const SettingsReading none = settings.read();
    EXPECT_EQ(commands(), (Commands{":GVN#"}));
    for (const SettingValue& v : none.values) {
        EXPECT_FALSE(v.available);
        EXPECT_EQ(v.reason, "not asked: the controller stopped answering");
    }
    // A change chosen from that reading is not sent, and says why.
    wire.clearJournal();
    // The value 1 is acceptable for both settings, so it is the failed reading that holds them
    // back and not a range check.
    for (Setting s : {HorizonLimit, Compensation}) {
        const std::vector<ChangeResult> results = change(none, s, 1);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].outcome, Outcome::NotSent);
        EXPECT_EQ(results[0].reason, "not sent: the controller stopped answering");
    }
    EXPECT_TRUE(commands().empty());
}

// ---- Changing

struct SetCase {
    const char* label;
    Firmware firmware;
    Setting setting;
    int value;
    // Needs at least two entries, since the test takes size() - 2 as the set command. Backlash
    // rows have a status read in front.
    Commands sent;         // the set and its read-back last
    const char* readBack;  // reply to the read-back
    Outcome outcome;
    int kept;
};

struct SetForms : SettingsFixture, ::testing::WithParamInterface<SetCase> {};

TEST_P(SetForms, SentAsTheFirmwareTakesItAndReadBack)
{
    const SetCase& c = GetParam();
    const SettingsReading r = readAs(c.firmware);
    // Scripted after readAs, so the initial reading keeps its power-up values and only the
    // read-back sees the new reply. "1" is the controller's acceptance.
    wire.on(c.sent[c.sent.size() - 2], "1");
    wire.on(c.sent.back(), c.readBack);
    const std::vector<ChangeResult> results = change(r, c.setting, c.value);
    EXPECT_EQ(commands(), c.sent);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].setting, c.setting);
    EXPECT_EQ(results[0].outcome, c.outcome) << results[0].reason;
    EXPECT_EQ(results[0].value, c.kept);
}

// The flip mode is encoded per generation: current firmware takes the value itself (2 sends
// :SX94,2#), older firmware only a pause switch, so 2 sends :SX98,1# and 1 sends :SX98,0#. A
// horizon limit carries its sign even when positive. The outcome rests on the read-back and not on
// the "1": 90 sent and 87 read back gives TakenAs with 87.
INSTANTIATE_TEST_SUITE_P(
    Settings, SetForms,
    ::testing::Values(
        SetCase{"HorizonNegative", Firmware::Current, HorizonLimit, -5, {":Sh-5#", ":Gh#"}, "-5*#", Outcome::Taken, -5},
        SetCase{"HorizonPositive", Firmware::Older, HorizonLimit, 5, {":Sh+5#", ":Gh#"}, "+5*#", Outcome::Taken, 5},
        SetCase{"OverheadNone", Firmware::Current, OverheadLimit, 90, {":So90#", ":Go#"}, "90*#", Outcome::Taken, 90},
        // Older alt-az builds clamp to 87 and still answer 1.
        SetCase{"OverheadClamped", Firmware::Older, OverheadLimit, 90, {":So90#", ":Go#"}, "87*#", Outcome::TakenAs, 87},
        SetCase{"MeridianEastMinutes", Firmware::Current, MeridianEast, 120, {":SXE9,120#", ":GXE9#"}, "120#", Outcome::Taken, 120},
        SetCase{"MeridianWestNegative", Firmware::Older, MeridianWest, -20, {":SXEA,-20#", ":GXEA#"}, "-20#", Outcome::Taken, -20},
        SetCase{"AutoFlip", Firmware::Current, AutoFlip, 1, {":SX95,1#", ":GX95#"}, "1#", Outcome::Taken, 1},
        SetCase{"FlipPauseCurrent", Firmware::Current, FlipHome, 2, {":SX94,2#", ":GU#"}, "nNpuEo160#", Outcome::Taken, 2},
        SetCase{"FlipDirectCurrent", Firmware::Current, FlipHome, 0, {":SX94,0#", ":GU#"}, "nNpEo160#", Outcome::Taken, 0},
        SetCase{"FlipPauseOlder", Firmware::Older, FlipHome, 2, {":SX98,1#", ":GU#"}, "nNpuEo020#", Outcome::Taken, 2},
        SetCase{"FlipVisitOlder", Firmware::Older, FlipHome, 1, {":SX98,0#", ":GU#"}, "nNpEo020#", Outcome::Taken, 1},
        // Backlash only after a status read shows the mount still; the older
        // firmware keeps it in whole steps.
        SetCase{"BacklashQuantised", Firmware::Older, BacklashRa, 100, {":GU#", ":$BR100#", ":%BR#"}, "101#", Outcome::TakenAs, 101},
        SetCase{"BacklashDec", Firmware::Current, BacklashDec, 30, {":GU#", ":$BD30#", ":%BD#"}, "30#", Outcome::Taken, 30}),
    [](const ::testing::TestParamInfo<SetCase>& p) { return std::string(p.param.label); });

struct RefusalCase {
    const char* code;
    const char* reason;
};

struct Refusals : SettingsFixture, ::testing::WithParamInterface<RefusalCase> {};

// After a "0" the read-back is skipped and :GE# goes out at once, because the controller forgets
// the reason with the next command.
TEST_P(Refusals, ABareZeroIsExplainedByTheLastError)
{
    const SettingsReading r = readAs(Firmware::Current);
    // 30 is still within range and reaches the wire; ValuesNotSentWhenTheyCannotBeTaken shows 31
    // being held back.
    wire.on(":Sh+30#", "0");
    wire.on(":GE#", GetParam().code);
    const std::vector<ChangeResult> results = change(r, HorizonLimit, 30);
    EXPECT_EQ(commands(), (Commands{":Sh+30#", ":GE#"}));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].outcome, Outcome::Refused);
    EXPECT_EQ(results[0].reason, GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, Refusals,
    ::testing::Values(RefusalCase{"04#", "out of range"}, RefusalCase{"05#", "bad form"},
                      RefusalCase{"02#", "not on this mount or firmware build"},
                      RefusalCase{"22#", "mount moving"},
                      RefusalCase{"17#", "the mount is in standby"},
                      RefusalCase{"99#", "refused (reason code \"99\" unknown)"}));

// This test scripts no reply to :GE#. The change itself was answered with "0", so the outcome
// stays Refused and does not become NoAnswer.
TEST_F(SettingsFixture, RefusalWithASilentReasonSaysSo)
{
    const SettingsReading r = readAs(Firmware::Older);
    wire.on(":SX95,1#", "0");
    const std::vector<ChangeResult> results = change(r, AutoFlip, 1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].outcome, Outcome::Refused);
    EXPECT_EQ(results[0].reason, "refused (no reason given)");
}

TEST_F(SettingsFixture, ValuesNotSentWhenTheyCannotBeTaken)
{
    SettingsReading r = readAs(Firmware::Older);
    // Edited by hand to show that apply() judges availability by the reading it is given, and
    // passes that reading's reason on to the result.
    r.values[MeridianWest] = SettingValue{false, 0, "not on this controller"};
    Wanted wanted;
    wanted[HorizonLimit] = 31;   // out of range
    wanted[MeridianWest] = 40;   // not on this controller
    wanted[FlipHome] = 0;        // the older generation has no go-direct mode
    const std::vector<ChangeResult> results = settings.apply(r, wanted);
    EXPECT_TRUE(commands().empty());
    ASSERT_EQ(results.size(), 3u);
    for (const ChangeResult& result : results)
        EXPECT_EQ(result.outcome, Outcome::NotSent);
    // Index 1 because results follow table order: HorizonLimit, MeridianWest, FlipHome.
    EXPECT_EQ(results[1].reason, "not on this controller");
}

// The two compensation settings are handled as one exchange: a mode command, an axes command, then
// a single status read that confirms both.
TEST_F(SettingsFixture, CompensationModeFirstThenAxesThenStatus)
{
    for (Firmware firmware : {Firmware::Current, Firmware::Older}) {
        const SettingsReading r = readAs(firmware);
        wire.on(":Tr#", "1");
        wire.on(":T2#", "1");
        // r without s reads as mode 1 on both axes, which matches both wanted values. The reading
        // taken before this line had compensation off.
        wire.on(":GU#", firmware == Firmware::Current ? "nNprvEo160#" : "nNprEo020#");
        Wanted wanted;
        wanted[Compensation] = 1;
        wanted[CompensationAxes] = 1;
        const std::vector<ChangeResult> results = settings.apply(r, wanted);
        EXPECT_EQ(commands(), (Commands{":Tr#", ":T2#", ":GU#"}));
        ASSERT_EQ(results.size(), 2u);
        EXPECT_EQ(results[0].outcome, Outcome::Taken);
        EXPECT_EQ(results[1].outcome, Outcome::Taken);
        wire.clearJournal();
    }
}

// Only the axes are wanted, yet the mode is sent too, taken from the reading: 0 becomes :Tn#. The
// status read back still shows compensation off, so the accepted :T2# ends as TakenAs.
TEST_F(SettingsFixture, BothAxesWhileCompensationIsOffIsNotKept)
{
    const SettingsReading r = readAs(Firmware::Current);
    wire.on(":Tn#", "1");
    wire.on(":T2#", "1");
    const std::vector<ChangeResult> results = change(r, CompensationAxes, 1);
    EXPECT_EQ(commands(), (Commands{":Tn#", ":T2#", ":GU#"}));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].outcome, Outcome::TakenAs);
    EXPECT_EQ(results[0].reason, "both axes apply only while compensation is on");
}

// A refused mode command ends the exchange: :T2# is not sent, and the single :GE# reply explains
// both results.
TEST_F(SettingsFixture, CompensationRefusedOnBothSettings)
{
    const SettingsReading r = readAs(Firmware::Older);
    wire.on(":To#", "0");
    wire.on(":GE#", "02#");
    Wanted wanted;
    wanted[Compensation] = 2;
    wanted[CompensationAxes] = 1;
    const std::vector<ChangeResult> results = settings.apply(r, wanted);
    EXPECT_EQ(commands(), (Commands{":To#", ":GE#"}));
    ASSERT_EQ(results.size(), 2u);
    for (const ChangeResult& result : results) {
        EXPECT_EQ(result.outcome, Outcome::Refused);
        EXPECT_EQ(result.reason, "not on this mount or firmware build");
    }
}

// One fresh status read guards both backlash settings, whatever the earlier reading showed.
// Without N neither is sent; with N each set is followed by its own read-back, and the status is
// not asked again.
TEST_F(SettingsFixture, BacklashOnlyWhileStill)
{
    const SettingsReading r = readAs(Firmware::Current);
    wire.on(":GU#", "pvEo160#");  // no N: a goto is under way
    Wanted wanted;
    wanted[BacklashRa] = 60;
    wanted[BacklashDec] = 60;
    const std::vector<ChangeResult> results = settings.apply(r, wanted);
    EXPECT_EQ(commands(), (Commands{":GU#"}));
    ASSERT_EQ(results.size(), 2u);
    for (const ChangeResult& result : results)
        EXPECT_EQ(result.outcome, Outcome::NotSent);

    wire.clearJournal();
    wire.on(":GU#", "nNpvEo160#");
    wire.on(":$BR60#", "1");
    wire.on(":%BR#", "60#");
    wire.on(":$BD60#", "1");
    wire.on(":%BD#", "60#");
    settings.apply(r, wanted);
    EXPECT_EQ(commands(), (Commands{":GU#", ":$BR60#", ":%BR#", ":$BD60#", ":%BD#"}));
}

// After a time-out nothing more goes out, not even the read-back. NoAnswer marks the command that
// was sent without a reply, so its effect is unknown; NotSent marks changes that never reached the
// wire.
TEST_F(SettingsFixture, SilenceDuringChangesStopsTheRest)
{
    const SettingsReading r = readAs(Firmware::Current);
    wire.silent(":Sh+5#");
    Wanted wanted;
    wanted[HorizonLimit] = 5;
    wanted[OverheadLimit] = 85;
    wanted[BacklashDec] = 10;
    const std::vector<ChangeResult> results = settings.apply(r, wanted);
    EXPECT_EQ(commands(), (Commands{":Sh+5#"}));
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].outcome, Outcome::NoAnswer);
    EXPECT_EQ(results[1].outcome, Outcome::NotSent);
    EXPECT_EQ(results[2].outcome, Outcome::NotSent);
}

TEST_F(SettingsFixture, ChangesGoInTableOrder)
{
    const SettingsReading r = readAs(Firmware::Current);
    for (const char* set : {":SXEA,40#", ":Sh-5#", ":$BR5#", ":SX95,1#"})
        wire.on(set, "1");
    // Assigned in the reverse of the expected order, so the sequence checked below cannot come
    // from the order of assignment.
    Wanted wanted;
    wanted[BacklashRa] = 5;
    wanted[AutoFlip] = 1;
    wanted[MeridianWest] = 40;
    wanted[HorizonLimit] = -5;
    settings.apply(r, wanted);
    EXPECT_EQ(commands(), (Commands{":Sh-5#", ":Gh#", ":SXEA,40#", ":GXEA#", ":SX95,1#", ":GX95#",
                                    ":GU#", ":$BR5#", ":%BR#"}));
}

// The number before the point decides the generation: 10 is Current, 4 and 5 are Older. Meridian
// minutes are divided by four for display, so 30 gives 7.5 and -60 gives -15 without decimals. -2
// gives -0.5, where the sign must survive although the whole degrees are 0.
TEST(SettingsText, GenerationsAndValues)
{
    EXPECT_EQ(generationOf("10.28u"), Generation::Current);
    EXPECT_EQ(generationOf("4.24k"), Generation::Older);
    EXPECT_EQ(generationOf("5.1v"), Generation::Older);
    EXPECT_EQ(generationOf(""), Generation::Unknown);
    EXPECT_EQ(describeValue(MeridianEast, 30), "7.5 degrees");
    EXPECT_EQ(describeValue(MeridianWest, -2), "-0.5 degrees");
    EXPECT_EQ(describeValue(MeridianWest, -60), "-15 degrees");
    EXPECT_EQ(describeValue(OverheadLimit, 90), "90 degrees (none)");
    EXPECT_EQ(describeValue(FlipHome, 2), "pause at home");
}

}  // namespace
