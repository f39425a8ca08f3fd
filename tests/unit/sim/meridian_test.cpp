// Meridian limits at work: tracking stops at the west limit, or the mount
// flips to the other side of the pier (direct, through home, or waiting at
// home for the go-on), and gotos take the side that the limits allow.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "sim/formats.h"
#include "sim_rig.h"

namespace {

class SimMeridian : public ::testing::Test {
protected:
    void build(const char* firmware = "10.28u") {
        rig.config.firmware = firmware;
        rig.build();
    }

    // A goto to this hour angle (at the current sidereal time), run to its end.
    std::string gotoHa(double haHours, double dec) {
        targetRa = std::fmod(rig.model->lst() - haHours + 48.0, 24.0);
        EXPECT_EQ(rig.send(":Sr" + sim::formatRa(targetRa) + "#"), "1");
        EXPECT_EQ(rig.send(":Sd" + sim::formatDec(dec) + "#"), "1");
        const std::string answer = rig.send(":MS#");
        runWhileSlewing();
        return answer;
    }

    void runWhileSlewing(double limit = 120.0) {
        for (double t = 0; rig.slewing() && t < limit; t += 0.05) rig.advance(0.05);
    }

    bool tracking() { return rig.send(":GU#").find('n') == std::string::npos; }
    double raHours() {
        const std::string r = rig.send(":GRH#");
        double h = 0;
        EXPECT_TRUE(sim::parseRa(r.substr(0, r.size() - 1), h)) << r;
        return h;
    }

    SimRig rig;
    double targetRa = 0;
};

TEST_F(SimMeridian, TrackingStopsAtTheWestLimit) {
    build();
    ASSERT_EQ(gotoHa(-0.5, 20.0), "0");
    ASSERT_EQ(rig.send(":Gm#"), "W#");
    // 15 degrees (1 h) past the meridian: 1.5 sidereal hours of tracking.
    const double toLimit = 1.5 * 3600.0 / 1.00273790935;
    rig.advance(toLimit - 5.0);
    EXPECT_TRUE(tracking());
    rig.advance(10.0);
    const std::string s = rig.send(":GU#");
    EXPECT_FALSE(tracking()) << s;
    EXPECT_EQ(s.substr(s.size() - 2), "7#") << "the meridian limit as the general error";
    EXPECT_NEAR(rig.model->hourAngle(), 1.0, 0.001);
    EXPECT_EQ(rig.send(":Gm#"), "W#");
}

TEST_F(SimMeridian, AWiderWestLimitTracksFurther) {
    build();
    ASSERT_EQ(rig.send(":SXEA,120#"), "1");  // 30 degrees
    ASSERT_EQ(gotoHa(-0.5, 20.0), "0");
    rig.advance(2.4 * 3600.0);
    EXPECT_TRUE(tracking());
    rig.advance(0.2 * 3600.0);
    EXPECT_FALSE(tracking());
    EXPECT_NEAR(rig.model->hourAngle(), 2.0, 0.001);
}

// The automatic flip: it ends on the east side of the pier on the target it
// was tracking, and tracks on.
struct FlipCase {
    const char* name;
    const char* firmware;
    const char* homeMode;   // set before the goto; null: the power-up mode
    bool waitsAtHome;
    const char* goOnReply;  // to :SX99,1# while waiting
};

void PrintTo(const FlipCase& c, std::ostream* out) { *out << c.name; }

class SimFlip : public SimMeridian, public ::testing::WithParamInterface<FlipCase> {};

TEST_P(SimFlip, EndsOnTheOtherSideOnTheSameTarget) {
    const FlipCase& c = GetParam();
    build(c.firmware);
    ASSERT_EQ(rig.send(":SX95,1#"), "1");
    ASSERT_EQ(rig.send(":SXEA,60#"), "1");  // 15 degrees on both lines
    if (c.homeMode) {
        ASSERT_EQ(rig.send(c.homeMode), "1");
    }
    ASSERT_EQ(gotoHa(-0.5, 20.0), "0");
    rig.advance(1.5 * 3600.0 / 1.00273790935 + 1.0);
    EXPECT_TRUE(rig.slewing()) << "flipping";
    EXPECT_EQ(rig.send(":Gm#"), "E#");
    if (c.waitsAtHome) {
        rig.advance(30.0);
        const std::string waiting = rig.send(":GU#");
        EXPECT_NE(waiting.find('w'), std::string::npos) << waiting;
        EXPECT_EQ(rig.send(":GDH#"), "+90*00:00.000#");
        rig.advance(60.0);
        EXPECT_NE(rig.send(":GU#").find('w'), std::string::npos) << "waits for the go-on";
        EXPECT_EQ(rig.send(":SX99,1#"), c.goOnReply);
    }
    runWhileSlewing();
    const std::string s = rig.send(":GU#");
    EXPECT_EQ(s.find('w'), std::string::npos) << s;
    EXPECT_TRUE(tracking()) << s;
    EXPECT_EQ(rig.send(":Gm#"), "E#");
    EXPECT_NEAR(raHours(), targetRa, 1e-4);
    EXPECT_EQ(rig.send(":GDH#"), "+20*00:00.000#");
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SimFlip,
    ::testing::Values(FlipCase{"Direct", "10.28u", ":SX94,0#", false, nullptr},
                      FlipCase{"VisitHome", "10.28u", nullptr, false, nullptr},
                      FlipCase{"PauseAtHome", "10.28u", ":SX94,2#", true, "1"},
                      FlipCase{"OlderPauseAtHome", "4.24a", ":SX98,1#", true, "0"},
                      FlipCase{"OlderWithoutPause", "4.24a", nullptr, false, nullptr}),
    [](const ::testing::TestParamInfo<FlipCase>& p) { return std::string(p.param.name); });

// A goto takes the side of the pier its hour angle falls on, unless the
// meridian limits forbid it there.
struct SideCase {
    const char* name;
    const char* east;  // :SXE9 minutes
    const char* west;  // :SXEA minutes
    double ha;
    const char* answer;
    const char* side;  // :Gm# after the goto
};

void PrintTo(const SideCase& c, std::ostream* out) { *out << c.name; }

class SimGotoSide : public SimMeridian, public ::testing::WithParamInterface<SideCase> {};

TEST_P(SimGotoSide, FollowsTheLimits) {
    const SideCase& c = GetParam();
    build();
    ASSERT_EQ(rig.send(std::string(":SXE9,") + c.east + "#"), "1");
    ASSERT_EQ(rig.send(std::string(":SXEA,") + c.west + "#"), "1");
    EXPECT_EQ(gotoHa(c.ha, 20.0), c.answer);
    EXPECT_EQ(rig.send(":Gm#"), c.side);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, SimGotoSide,
    ::testing::Values(SideCase{"EastOfTheMeridian", "60", "60", -0.2, "0", "W#"},
                      SideCase{"WestOfTheMeridian", "60", "60", 0.2, "0", "E#"},
                      // a negative west limit: stop 5 degrees before the meridian
                      SideCase{"WestLimitBeforeTheMeridian", "60", "-20", -0.2, "0", "E#"},
                      SideCase{"EastLimitBeforeTheMeridian", "-20", "60", 0.2, "0", "W#"},
                      SideCase{"NeitherSide", "-20", "-20", -0.2, "6", "N#"}),
    [](const ::testing::TestParamInfo<SideCase>& p) { return std::string(p.param.name); });

}  // namespace
