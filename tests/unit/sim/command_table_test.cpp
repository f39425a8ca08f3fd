// The interpreter's answers: reply kinds per command, refusals of malformed
// parameters, unknown commands, and the framing of the input stream.

#include <gtest/gtest.h>

#include "sim_rig.h"

namespace {

struct Row {
    const char* command;
    const char* reply;  // "" = no reply
};

class FreshControllerTable : public ::testing::TestWithParam<Row> {};

// A controller just powered up without a clock chip: at home, not tracking,
// not parked, site 0 0, time zone 0, date and time unset, sidereal time 0 h.
TEST_P(FreshControllerTable, Answers) {
    SimRig rig;
    rig.config.clockSet = false;
    rig.config.latitude = 0.0;
    rig.build();
    const Row& row = GetParam();
    EXPECT_EQ(rig.send(row.command), row.reply) << row.command;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, FreshControllerTable,
    ::testing::Values(
        Row{":GVN#", "10.28u#"}, Row{":GU#", "nNpHvEo160#"}, Row{":GDH#", "+90*00:00.000#"},
        Row{":GRH#", "06:00:00.0000#"}, Row{":Gm#", "N#"}, Row{":GXEe#", "-180#"},
        Row{":GXEw#", "180#"}, Row{":GG#", "+00:00#"}, Row{":GgH#", "+000*00:00.000#"},
        Row{":GtH#", "+00*00:00.000#"}, Row{":GC#", "01/01/00#"}, Row{":GVP#", "On-Step#"},
        // short forms
        Row{":GR#", "06:00:00#"}, Row{":GD#", "+90*00:00#"}, Row{":Gg#", "+000*00#"},
        Row{":Gt#", "+00*00#"},
        // no reply
        Row{":R6#", ""}, Row{":Q#", ""}, Row{":TQ#", ""}, Row{":TL#", ""}, Row{":TS#", ""},
        Row{":Mn#", ""}, Row{":Qw#", ""}, Row{":hC#", ""},
        // numeric replies without '#'
        Row{":Te#", "1"}, Row{":Td#", "1"}, Row{":hR#", "1"}, Row{":hQ#", "1"},
        // in standby until the motors first move: no park
        Row{":hP#", "0"},
        // no date and time yet: every goto and sync is refused
        Row{":MS#", "6"}, Row{":MA#", "6"}, Row{":CM#", "E6#"},
        Row{":Sr05:30:00.0000#", "1"}, Row{":Sr24:00:00#", "0"}, Row{":Sd-16*42:58.018#", "1"},
        Row{":Sd+10*05:60.000#", "0"}, Row{":Sd16*42:58#", "0"}, Row{":Sa+00*00:00#", "1"},
        Row{":Sz270*00:00#", "1"}, Row{":Sz90*00:00#", "0"}, Row{":Sg+048*51:24#", "1"},
        Row{":Sg+48*51:24#", "0"}, Row{":St-33*52:00#", "1"}, Row{":St-33*52#", "0"},
        Row{":SG-05:30#", "1"}, Row{":SG-5.5#", "1"}, Row{":SG-05:20#", "0"},
        Row{":SC03/05/24#", "1"}, Row{":SC3/5/24#", "0"}, Row{":SL21:04:07.250#", "1"},
        Row{":SL21:04#", "0"},
        // unknown, or a known command with trailing text: refused
        Row{":ZZ#", "0"}, Row{":GZ#", "0"}, Row{":GUX#", "0"}, Row{":R10#", "0"},
        Row{":Qx#", "0"}, Row{"GU#", "0"}));

TEST(SimCommands, OlderGenerationTimeZoneForms) {
    SimRig rig;
    rig.config.firmware = "4.24a";
    rig.build();
    EXPECT_EQ(rig.send(":GVN#"), "4.24a#");
    EXPECT_EQ(rig.send(":SG-5.5#"), "0");
    EXPECT_EQ(rig.send(":SG-05:30#"), "1");
    EXPECT_EQ(rig.send(":GG#"), "-05:30#");
    EXPECT_EQ(rig.send(":SG+05#"), "1");
    EXPECT_EQ(rig.send(":GG#"), "+05#");
}

TEST(SimCommands, SiteDateAndTimeReadBackInControllerForms) {
    SimRig rig;
    rig.build();
    // The time zone first, then the date and time, as the controller wants.
    EXPECT_EQ(rig.send(":Sg-071*03:32#"), "1");
    EXPECT_EQ(rig.send(":St-33*52:10#"), "1");
    EXPECT_EQ(rig.send(":SG+05#"), "1");
    EXPECT_EQ(rig.send(":SC03/05/24#"), "1");
    EXPECT_EQ(rig.send(":SL21:04:07.250#"), "1");
    EXPECT_EQ(rig.send(":GgH#"), "-071*03:32.000#");
    EXPECT_EQ(rig.send(":GtH#"), "-33*52:10.000#");
    EXPECT_EQ(rig.send(":GG#"), "+05:00#");
    EXPECT_EQ(rig.send(":GC#"), "03/05/24#");
    EXPECT_EQ(rig.send(":GLH#"), "21:04:07.2500#");
    rig.advance(3 * 3600.0);  // the clock runs on past midnight
    EXPECT_EQ(rig.send(":GC#"), "03/06/24#");
    EXPECT_EQ(rig.send(":GLH#"), "00:04:07.2500#");
    // Changing the zone keeps universal time: local time moves.
    EXPECT_EQ(rig.send(":SG+04#"), "1");
    EXPECT_EQ(rig.send(":GLH#"), "01:04:07.2500#");
    // February 31st rolls over into March.
    EXPECT_EQ(rig.send(":SC02/31/24#"), "1");
    EXPECT_EQ(rig.send(":GC#"), "03/02/24#");
}

TEST(SimCommands, TimeSetToTheMillisecondReadsBackAsSet) {
    SimRig rig;
    rig.build();
    ASSERT_EQ(rig.send(":SG+05#"), "1");
    ASSERT_EQ(rig.send(":SC03/05/24#"), "1");
    for (const char* time : {"07:07:07.007", "01:02:03.001", "12:34:56.789", "23:59:59.999"}) {
        ASSERT_EQ(rig.send(std::string(":SL") + time + "#"), "1") << time;
        EXPECT_EQ(rig.send(":GLH#"), std::string(time) + "0#");
    }
}

TEST(SimFraming, FragmentsBlanksAndLoneTerminators) {
    SimRig rig;
    rig.build();
    auto& p = *rig.processor;
    // An unterminated fragment joins the next command: one "0" for both.
    EXPECT_TRUE(p.feed(":Sr05:3").empty());
    auto joined = p.feed(":GU#");
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0].command, ":Sr05:3:GU#");
    EXPECT_EQ(joined[0].reply, "0");
    // Whatever the fragment was: a known command, an unknown one, a bare letter.
    for (const char* fragment : {":GR", ":Me", ":G", ":ZZ"}) {
        EXPECT_TRUE(p.feed(fragment).empty());
        auto lost = p.feed(":GU#");
        ASSERT_EQ(lost.size(), 1u) << fragment;
        EXPECT_EQ(lost[0].reply, "0") << fragment;
    }
    // A '#' sent to flush a fragment completes it and gets a reply of its own.
    EXPECT_TRUE(p.feed(":GR").empty());
    auto flushed = p.feed("#");
    ASSERT_EQ(flushed.size(), 1u);
    EXPECT_EQ(flushed[0].reply, "06:00:00#");  // the short right-ascension query
    EXPECT_TRUE(p.feed("#").empty());  // a lone '#' is dropped
    // Blanks, CR and LF are ignored; several commands in one read are all answered.
    auto several = p.feed(" :G U#\r\n:Sr05:30:00#:Sd+10*00:00#:MS#");
    ASSERT_EQ(several.size(), 4u);
    EXPECT_EQ(several[0].reply, "nNpHvEo160#");
    EXPECT_EQ(several[1].reply, "1");
    EXPECT_EQ(several[2].reply, "1");
    EXPECT_EQ(several[3].reply, "0");
    // An overlong frame is refused once its '#' comes.
    auto overlong = p.feed(":" + std::string(200, 'x') + "#");
    ASSERT_EQ(overlong.size(), 1u);
    EXPECT_EQ(overlong[0].reply, "0");
}

}  // namespace
