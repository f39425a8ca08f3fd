// The controller's own settings as each firmware generation answers them:
// reads, sets with their ranges and quantising, refusals and their `:GE#`
// reasons, the status characters, standby at power-up, and what a restart
// with the store keeps or drops.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "../../support/temp_folder.h"
#include "sim_rig.h"

namespace {

// Sends command strings to a simulated controller and compares its replies with those expected of
// each firmware, mostly from tables of rows. A test fills in rig.config, calls build() to power
// the controller up, then talks to it through send(). The controller keeps its state between
// sends, so a reply can depend on what was sent before. A second build() with the same storePath
// is the power cycle, and only what reached the store file survives it. Many refusals are checked
// twice, by the reply and by the :GE# code asked for straight after.
constexpr const char* kCurrent = "10.28u";
// The number before the dot matches the generation= line of a store file: 4 for this string, 10
// for kCurrent.
constexpr const char* kOlder = "4.24a";

// One row is a whole conversation with one controller. The steps run in order and a later reply
// may rest on an earlier set, so moving or dropping a step can change what the rest should expect.
struct Dialogue {
    const char* name;
    const char* firmware;
    std::vector<std::pair<const char*, const char*>> steps;  // command, expected reply
};

// googletest finds this by argument-dependent lookup and prints the row's name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const Dialogue& d, std::ostream* out) { *out << d.name; }

class SettingsDialogue : public ::testing::TestWithParam<Dialogue> {};

TEST_P(SettingsDialogue, AnswersAsTheFirmware) {
    SimRig rig;
    rig.config.firmware = GetParam().firmware;
    rig.build();
    // EXPECT rather than ASSERT, so the dialogue goes on after a mismatch. The command in the
    // message tells which step failed, though one failed set can make later steps fail too.
    for (const auto& [command, reply] : GetParam().steps) EXPECT_EQ(rig.send(command), reply) << command;
}

// Code 04 is a value out of range, 05 malformed text, 02 a command this generation does not know;
// :GE# itself leaves the code standing. Older meridian limits are cut to whole degrees of four
// minutes, towards zero: 30 is 7.5, kept as 7, read back as 28; 723 is cut to 180 and passes, 724
// is 181 and fails. Older backlash rounds to the nearest step: 100 / 2.8125 = 35.6, so 36 steps,
// read back as 101. The last three characters of :GU# are pulse rate, manual rate and error; :R7#
// changes only the second.
INSTANTIATE_TEST_SUITE_P(
    Generations, SettingsDialogue,
    ::testing::Values(
        Dialogue{"CurrentPowerUp",
                 kCurrent,
                 {{":Gh#", "-10*#"}, {":Go#", "80*#"}, {":GXE9#", "60#"}, {":GXEA#", "60#"},
                  {":GX95#", "0#"}, {":%BR#", "0#"}, {":%BD#", "0#"}, {":GX90#", "0.50#"},
                  {":GU#", "nNpHvEo160#"}, {":GE#", "00#"}}},
        Dialogue{"OlderPowerUp",
                 kOlder,
                 {{":Gh#", "-10*#"}, {":Go#", "80*#"}, {":GXE9#", "32#"}, {":GXEA#", "32#"},
                  {":GX95#", "0#"}, {":%BR#", "0#"}, {":GX90#", "1.00#"}, {":GU#", "nNpHEo260#"}}},
        Dialogue{"HorizonLimit",
                 kCurrent,
                 {{":Sh+5#", "1"}, {":Gh#", "+5*#"}, {":Sh-30#", "1"}, {":Gh#", "-30*#"},
                  {":Sh30#", "1"}, {":Gh#", "+30*#"}, {":Sh+0#", "1"}, {":Gh#", "+0*#"},
                  {":Sh31#", "0"}, {":GE#", "04#"}, {":GE#", "04#"}, {":Gh#", "+0*#"},
                  {":Sh-31#", "0"}, {":GE#", "04#"}, {":Sh2.5#", "0"}, {":GE#", "05#"},
                  {":Sh#", "0"}, {":GE#", "05#"}, {":Sh1-2#", "0"}, {":GE#", "05#"},
                  {":Sh+00005#", "1"}, {":Gh#", "+5*#"}, {":Sh+000005#", "0"}, {":GE#", "05#"}}},
        Dialogue{"OverheadLimit",
                 kOlder,
                 {{":So90#", "1"}, {":Go#", "90*#"}, {":So60#", "1"}, {":Go#", "60*#"},
                  {":So59#", "0"}, {":GE#", "04#"}, {":So91#", "0"}, {":So6x#", "0"},
                  {":GE#", "05#"}, {":Go#", "60*#"}}},
        Dialogue{"MeridianLimitsExact",
                 kCurrent,
                 {{":SXE9,30#", "1"}, {":GXE9#", "30#"}, {":SXEA,-10#", "1"}, {":GXEA#", "-10#"},
                  {":SXE9,1440#", "1"}, {":GXE9#", "1440#"}, {":SXE9,1441#", "0"}, {":GE#", "04#"},
                  {":SXEA,-1441#", "0"}, {":SXE9,12.7#", "1"}, {":GXE9#", "12#"},
                  {":SXE9,abc#", "1"}, {":GXE9#", "0#"}, {":SXE9;30#", "0"}, {":GE#", "05#"}}},
        Dialogue{"MeridianLimitsInWholeDegrees",
                 kOlder,
                 {{":SXE9,30#", "1"}, {":GXE9#", "28#"}, {":SXEA,10#", "1"}, {":GXEA#", "8#"},
                  {":SXEA,-10#", "1"}, {":GXEA#", "-8#"}, {":SXE9,723#", "1"}, {":GXE9#", "720#"},
                  {":SXE9,724#", "0"}, {":GE#", "04#"}, {":SXE9,-723#", "1"}, {":GXE9#", "-720#"}}},
        Dialogue{"AutomaticFlip",
                 kCurrent,
                 {{":SX95,1#", "1"}, {":GX95#", "1#"}, {":GU#", "nNpHvaEo160#"}, {":SX95,2#", "0"},
                  {":GE#", "04#"}, {":SX95,0#", "1"}, {":GX95#", "0#"}, {":SX95#", "0"},
                  {":GE#", "05#"}}},
        Dialogue{"FlipHomeModes",
                 kCurrent,
                 {{":SX94,0#", "1"}, {":GU#", "nNpHEo160#"}, {":SX98,0#", "1"}, {":GU#", "nNpHEo160#"},
                  {":SX94,2#", "1"}, {":GU#", "nNpHuEo160#"}, {":SX98,0#", "1"}, {":GU#", "nNpHvEo160#"},
                  {":SX98,1#", "1"}, {":GU#", "nNpHuEo160#"}, {":SX94,3#", "0"}, {":GE#", "04#"},
                  {":SX99,1#", "1"}, {":SX99,0#", "0"}, {":GE#", "04#"}}},
        Dialogue{"PauseToggleOnly",
                 kOlder,
                 {{":SX94,1#", "0"}, {":GE#", "02#"}, {":SX98,1#", "1"}, {":GU#", "nNpHuEo260#"},
                  {":SX98,0#", "1"}, {":GU#", "nNpHEo260#"}, {":SX98,2#", "0"}, {":GE#", "04#"},
                  {":SX99,1#", "0"}, {":GE#", "04#"}, {":SX95,1#", "1"}, {":GU#", "nNpHaEo260#"}}},
        Dialogue{"CompensationModesAndAxes",
                 kCurrent,
                 {{":Tr#", "1"}, {":GU#", "nNpHrsvEo160#"}, {":T2#", "1"}, {":GU#", "nNpHrvEo160#"},
                  {":To#", "1"}, {":GU#", "nNpHtsvEo160#"}, {":T2#", "1"}, {":GU#", "nNpHtvEo160#"},
                  {":T1#", "1"}, {":GU#", "nNpHtsvEo160#"}, {":TL#", ""}, {":GU#", "nNpHtsvEo160#"},
                  {":Tn#", "1"}, {":GU#", "nNpH(vEo160#"}, {":T2#", "1"}, {":GU#", "nNpH(vEo160#"},
                  {":Tr#", "1"}, {":GU#", "nNpHrsvEo160#"}}},
        Dialogue{"CompensationRemembersBothAxes",
                 kOlder,
                 {{":T2#", "1"}, {":GU#", "nNpHEo260#"}, {":Tr#", "1"}, {":GU#", "nNpHrEo260#"},
                  {":To#", "1"}, {":GU#", "nNpHtEo260#"}, {":T1#", "1"}, {":GU#", "nNpHtsEo260#"},
                  {":T2#", "1"}, {":GU#", "nNpHtEo260#"}, {":TL#", ""}, {":GU#", "nNpHEo260#"},
                  {":Tr#", "1"}, {":GU#", "nNpHrEo260#"}, {":Tn#", "1"}, {":Tr#", "1"},
                  {":GU#", "nNpHrsEo260#"}}},
        Dialogue{"BacklashExact",
                 kCurrent,
                 {{":$BR100#", "1"}, {":%BR#", "100#"}, {":$BD3600#", "1"}, {":%BD#", "3600#"},
                  {":$BD3601#", "0"}, {":GE#", "04#"}, {":$BR-1#", "0"}, {":GE#", "04#"},
                  {":$BR1.5#", "0"}, {":GE#", "05#"}, {":$BX10#", "0"}, {":GE#", "02#"},
                  {":%BX#", "0"}, {":%BR#", "100#"}}},
        Dialogue{"BacklashInWholeSteps",  // 1280 steps a degree: 2.8125" a step
                 kOlder,
                 {{":$BR100#", "1"}, {":%BR#", "101#"}, {":$BD5#", "1"}, {":%BD#", "6#"},
                  {":$BD3600#", "1"}, {":%BD#", "3600#"}}},
        Dialogue{"GuideAndPulseRates",
                 kCurrent,
                 {{":R0#", ""}, {":GU#", "nNpHvEo000#"}, {":GX90#", "0.25#"}, {":R7#", ""},
                  {":GU#", "nNpHvEo070#"}, {":RG#", ""}, {":GU#", "nNpHvEo220#"}, {":RF#", ""},
                  {":GU#", "nNpHvEo270#"}}},
        Dialogue{"OlderLacksTheFindRate",
                 kOlder,
                 {{":RF#", "0"}, {":GE#", "02#"}, {":GU#", "nNpHEo260#"}, {":RS#", ""},
                  {":GU#", "nNpHEo280#"}}},
        Dialogue{"LastErrorIsTheLastCommands",
                 kCurrent,
                 {{":ZZ#", "0"}, {":GE#", "02#"}, {":Gh#", "-10*#"}, {":GE#", "00#"},
                  {":Sr99:00:00#", "0"}, {":GE#", "05#"}, {":hP#", "0"}, {":GE#", "17#"},
                  {":GE#", "17#"}}}),
    [](const ::testing::TestParamInfo<Dialogue>& p) { return std::string(p.param.name); });

// At power-up the motors are in standby: a park is refused until something
// has moved or tracked the mount; each of these wakes them.
class StandbyWake : public ::testing::TestWithParam<std::vector<const char*>> {};

TEST_P(StandbyWake, ParkIsRefusedUntilTheMotorsWake) {
    SimRig rig;
    rig.build();
    EXPECT_EQ(rig.send(":hP#"), "0");
    // Has to come straight after the refused park, since the next accepted command would replace
    // the 17.
    EXPECT_EQ(rig.send(":GE#"), "17#");
    // The replies are not checked here because they differ: :Mn# and :hC# send none, :Te# sends 1,
    // an accepted :MS# sends 0. A command that failed to wake the motors shows up below, as a park
    // still refused.
    for (const char* command : GetParam()) rig.send(command);
    rig.send(":Q#");  // ends a goto, a move or homing
    rig.send(":Qn#");
    EXPECT_EQ(rig.send(":hP#"), "1") << GetParam().front();
}

// The last row needs its two coordinates before :MS#, and its goto is accepted in standby because
// a fresh controller stands at home. No name generator is given, so the tests are numbered, and
// the first command in the failure message tells the rows apart.
INSTANTIATE_TEST_SUITE_P(
    Wakers, StandbyWake,
    ::testing::Values(std::vector<const char*>{":Te#"}, std::vector<const char*>{":Mn#"},
                      std::vector<const char*>{":hC#"}, std::vector<const char*>{":hR#"},
                      std::vector<const char*>{":Sr01:00:00#", ":Sd+30*00:00#", ":MS#"}));

TEST(SimStandby, AGotoFromAwayFromHomeIsRefusedUntilTheMotorsWake) {
    SimRig rig;
    rig.build();
    ASSERT_EQ(rig.send(":Sr01:00:00#"), "1");
    ASSERT_EQ(rig.send(":Sd+30*00:00#"), "1");
    ASSERT_EQ(rig.send(":CM#"), "N/A#");  // a sync leaves home without moving a motor
    // Reply 3 is the standby refusal. The same target is accepted with 0 once :Te# has woken the
    // motors, so the coordinates are not what stopped it.
    EXPECT_EQ(rig.send(":MS#"), "3");
    ASSERT_EQ(rig.send(":Te#"), "1");
    EXPECT_EQ(rig.send(":MS#"), "0");
}

TEST(SimLimits, TheHorizonLimitSetByCommandRefusesGotos) {
    SimRig rig;
    rig.build();
    // Wakes the motors, so that the standby refusal, 3, cannot get in the way of the limit replies
    // 1 and 2 below.
    rig.send(":Te#");
    // At 45 N on the meridian, declination -50 stands 5 degrees below the horizon.
    ASSERT_EQ(rig.send(":Sr00:00:00#"), "1");
    ASSERT_EQ(rig.send(":Sd-50*00:00#"), "1");
    // Altitude on the meridian is 90 - |45 - declination|, here 90 - 95 = -5. That is under a
    // limit of 0 but over the -6 set next, so one target tests both sides.
    ASSERT_EQ(rig.send(":Sh+0#"), "1");
    EXPECT_EQ(rig.send(":MS#"), "1");
    ASSERT_EQ(rig.send(":Sh-6#"), "1");
    EXPECT_EQ(rig.send(":MS#"), "0");
    // Ends the goto just accepted, so that the next one is asked for with no slew under way. The
    // right ascension is not sent again: it is still the one on the meridian.
    rig.send(":Q#");
    // Declination +40 on the meridian stands at 85 degrees.
    ASSERT_EQ(rig.send(":Sd+40*00:00#"), "1");
    // The target's 85 degrees are over 80 and under 90. Reply 2 is the overhead refusal, where the
    // horizon gave 1.
    ASSERT_EQ(rig.send(":So80#"), "1");
    EXPECT_EQ(rig.send(":MS#"), "2");
    ASSERT_EQ(rig.send(":So90#"), "1");
    EXPECT_EQ(rig.send(":MS#"), "0");
}

// A restart with the same store: what the firmware keeps in its memory comes
// back, what it holds only while running is back at its power-up value.
struct RestartCase {
    const char* name;
    const char* firmware;
    // Each of these must answer 1, as the test asserts. A command without a reply, such as :R0#,
    // cannot go here, so the pulse rate is tested separately.
    std::vector<const char*> sets;
    std::vector<std::pair<const char*, const char*>> afterRestart;
};

void PrintTo(const RestartCase& c, std::ostream* out) { *out << c.name; }

class SimRestart : public ::testing::TestWithParam<RestartCase> {};

TEST_P(SimRestart, KeepsWhatTheMemoryKeeps) {
    // Declared before the rig, so it is destroyed after it and outlives the controller that keeps
    // its store there.
    ScratchFolder folder("onstep-sim-store");
    ASSERT_TRUE(folder.ok());
    SimRig rig;
    rig.config.firmware = GetParam().firmware;
    rig.config.storePath = folder.file("controller.nv");
    rig.build();
    for (const char* command : GetParam().sets) ASSERT_EQ(rig.send(command), "1") << command;
    // The config is unchanged, so the new controller gets the same storePath and finds the file
    // the first one wrote.
    rig.build();  // power cycle
    for (const auto& [command, reply] : GetParam().afterRestart)
        EXPECT_EQ(rig.send(command), reply) << command;
}

// Both generations run this list, so a command belongs here only if both answer it with 1:
// :SX98,1# does, while the older one refuses :SX94,1#. The values bring out the rounding: 524
// minutes is an odd 131 degrees, and 120 and 240 arcseconds are not whole backlash steps. The
// settings from :SX95,1# on leave no trace in the replies after a restart.
const std::vector<const char*> kEverySetting = {
    ":Sh-5#", ":So85#", ":SXE9,524#", ":SXEA,-20#", ":$BR120#", ":$BD240#", ":SX95,1#",
    ":SX98,1#", ":Tr#", ":T2#", ":Te#"};

// Older backlash: 120 / 2.8125 = 42.7, kept as 43 steps and read as 121; 240 / 2.8125 = 85.3, kept
// as 85 steps and read as 239. The :SXEA limit of -20 is 5 degrees, below the 60 where odd degrees
// are lost, so it comes back whole. The :GU# text shows what was dropped: no a, no r, and in the
// current row v where :SX98,1# had put u. :hP# answers 0 because the motors are in standby again.
INSTANTIATE_TEST_SUITE_P(
    Store, SimRestart,
    ::testing::Values(
        RestartCase{"Current",
                    kCurrent,
                    kEverySetting,
                    {{":Gh#", "-5*#"}, {":Go#", "85*#"}, {":GXE9#", "524#"}, {":GXEA#", "-20#"},
                     {":%BR#", "120#"}, {":%BD#", "240#"}, {":GX95#", "0#"},
                     {":GU#", "nNpHvEo160#"}, {":hP#", "0"}}},
        // Beyond 60 degrees the older memory keeps even degrees: 131 comes back 130.
        RestartCase{"Older",
                    kOlder,
                    kEverySetting,
                    {{":Gh#", "-5*#"}, {":Go#", "85*#"}, {":GXE9#", "520#"}, {":GXEA#", "-20#"},
                     {":%BR#", "121#"}, {":%BD#", "239#"}, {":GX95#", "0#"},
                     {":GU#", "nNpHEo260#"}}}),
    [](const ::testing::TestParamInfo<RestartCase>& p) { return std::string(p.param.name); });

TEST(SimRestartPulseRate, ThePulseGuideRateComesBackTheManualRateDoesNot) {
    ScratchFolder folder("onstep-sim-store");
    ASSERT_TRUE(folder.ok());
    SimRig rig;
    rig.config.storePath = folder.file("controller.nv");
    rig.build();
    // The order matters: :R0# sets both the pulse and the manual rate, :R8# the manual one alone.
    // Sent the other way round, :R0# would pull the manual rate down to 0 as well.
    rig.send(":R0#");
    rig.send(":R8#");
    ASSERT_EQ(rig.send(":GU#"), "nNpHvEo080#");
    rig.build();
    // The pulse digit stays 0 where a fresh controller shows 1, so a lost value would be noticed;
    // the manual digit falls from 8 back to 6.
    EXPECT_EQ(rig.send(":GU#"), "nNpHvEo060#");
}

// A store written by the other firmware line, or holding values out of range.
struct StoreFileCase {
    const char* name;
    const char* firmware;
    const char* contents;
    const char* horizon;   // :Gh# after power-up
    const char* overhead;  // :Go#
    const char* east;      // :GXE9#
    // Normally 0; it is ? when the older firmware had to reset a stored value.
    char statusError;      // last character of :GU# before its '#'
};

void PrintTo(const StoreFileCase& c, std::ostream* out) { *out << c.name; }

class SimStoreFile : public ::testing::TestWithParam<StoreFileCase> {};

TEST_P(SimStoreFile, PowersUpFromIt) {
    ScratchFolder folder("onstep-sim-store");
    ASSERT_TRUE(folder.ok());
    const StoreFileCase& c = GetParam();
    {
        // The inner block closes the stream, and so flushes it, before build() reads the file.
        std::ofstream out(folder.file("controller.nv"));
        out << c.contents;
    }
    SimRig rig;
    rig.config.firmware = c.firmware;
    rig.config.storePath = folder.file("controller.nv");
    rig.build();
    EXPECT_EQ(rig.send(":Gh#"), c.horizon);
    EXPECT_EQ(rig.send(":Go#"), c.overhead);
    EXPECT_EQ(rig.send(":GXE9#"), c.east);
    const std::string status = rig.send(":GU#");
    // The last character is the closing #, so the one wanted is second from the end: in
    // nNpHvEo160#, 11 characters long, index 9.
    EXPECT_EQ(status[status.size() - 2], c.statusError) << status;
}

// Two ways with bad values: the current firmware moves them to the nearest bound, 50 to 30 and 20
// to 60, while the older one goes back to its power-up -10 and 80, except that the meridian limit
// becomes 0, not the power-up 32. With generation=10 under the older firmware, horizon=5 and
// meridian-east=30 are ignored although both are in range. An unreadable line costs only itself:
// overhead=70 still counts after two of them.
INSTANTIATE_TEST_SUITE_P(
    Contents, SimStoreFile,
    ::testing::Values(
        StoreFileCase{"Missing", kCurrent, "", "-10*#", "80*#", "60#", '0'},
        StoreFileCase{"OtherGeneration", kOlder, "generation=10\nhorizon=5\nmeridian-east=30\n",
                      "-10*#", "80*#", "32#", '0'},
        StoreFileCase{"CurrentClampsOutOfRange", kCurrent,
                      "generation=10\nhorizon=50\noverhead=20\nmeridian-east=400\n", "+30*#", "60*#",
                      "1440#", '0'},
        StoreFileCase{"OlderResetsOutOfRange", kOlder,
                      "generation=4\nhorizon=50\noverhead=20\nmeridian-east=150\n", "-10*#", "80*#",
                      "0#", '?'},
        StoreFileCase{"UnreadableLinesSkipped", kCurrent,
                      "generation=10\nhorizon=abc\ngarbage\noverhead=70\n", "-10*#", "70*#", "60#",
                      '0'}),
    [](const ::testing::TestParamInfo<StoreFileCase>& p) { return std::string(p.param.name); });

}  // namespace
