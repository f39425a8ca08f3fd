// The controller's error state at its limits: set while tracking beyond the
// horizon, the overhead limit or the west meridian limit with the flip off, or
// on where the flip cannot be made. Tracking stops, the state holds while the
// mount stays beyond, and ends once it is within again. While it holds, park,
// goto and moves are refused.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "sim/formats.h"
#include "sim_rig.h"

namespace {

struct LimitCase {
    const char* name;
    const char* firmware;
    double ha, dec;           // where the goto ends (at 45 N), hour angle in hours
    const char* limit;        // the command that puts the mount beyond a limit
    double trackSeconds;      // then tracking this long
    char error;               // the status's last character
    const char* withinAgain;  // the command that brings the limit back past the mount
    const char* before;       // sent before the goto; null: nothing
    long axis1MaxDeg;
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

class SimLimitError : public ::testing::TestWithParam<LimitCase> {
protected:
    void SetUp() override {
        rig.config.firmware = GetParam().firmware;
        rig.config.axis1MaxDeg = GetParam().axis1MaxDeg;
        rig.build();
        if (GetParam().before) {
            EXPECT_EQ(rig.send(GetParam().before), "1");
        }
    }
    std::string gotoHa(double haHours, double dec) {
        const double ra = std::fmod(rig.model->lst() - haHours + 48.0, 24.0);
        EXPECT_EQ(rig.send(":Sr" + sim::formatRa(ra) + "#"), "1");
        EXPECT_EQ(rig.send(":Sd" + sim::formatDec(dec) + "#"), "1");
        const std::string answer = rig.send(":MS#");
        for (double t = 0; rig.slewing() && t < 60.0; t += 0.05) rig.advance(0.05);
        return answer;
    }
    std::string status() { return rig.send(":GU#"); }
    char error() {
        const std::string s = status();
        return s.size() >= 2 ? s[s.size() - 2] : '?';
    }
    SimRig rig;
};

TEST_P(SimLimitError, SetStopsTrackingHoldsRefusesAndEnds) {
    const LimitCase& c = GetParam();
    ASSERT_EQ(gotoHa(c.ha, c.dec), "0");
    ASSERT_EQ(error(), '0') << status();
    ASSERT_EQ(rig.send(c.limit), "1");
    rig.advance(c.trackSeconds);
    EXPECT_EQ(error(), c.error) << status();
    EXPECT_NE(status().find('n'), std::string::npos) << "tracking goes on: " << status();

    // Held while the mount stands beyond the limit, whatever is asked of it.
    rig.advance(30.0);
    EXPECT_EQ(error(), c.error);
    EXPECT_EQ(rig.send(":hP#"), "0");
    EXPECT_EQ(rig.send(":GE#"), "00#") << "the park's refusal leaves no reason";
    EXPECT_EQ(gotoHa(c.ha + 0.5, c.dec - 10.0), "6");
    const double dec = rig.model->dec();
    rig.send(":R5#");
    rig.send(":Mn#");
    rig.advance(1.0);
    rig.send(":Qn#");
    EXPECT_DOUBLE_EQ(rig.model->dec(), dec) << "a move was taken";
    EXPECT_EQ(error(), c.error);

    ASSERT_EQ(rig.send(c.withinAgain), "1");
    EXPECT_EQ(error(), '0') << status();
    EXPECT_EQ(rig.send(":hP#"), "1");
}

// At 45 N a declination of +30 on the meridian stands at altitude 75, and -40
// at 5. The flip is off at power-up; the west limit is 15 degrees past the meridian.
INSTANTIATE_TEST_SUITE_P(
    Limits, SimLimitError,
    ::testing::Values(
        LimitCase{"OverheadCurrent", "10.28u", 0.0, 30.0, ":So60#", 0.0, '<', ":So80#", nullptr,
                  180},
        LimitCase{"OverheadOlder", "4.24a", 0.0, 30.0, ":So60#", 0.0, '<', ":So80#", nullptr,
                  180},
        LimitCase{"HorizonCurrent", "10.28u", 0.0, -40.0, ":Sh+10#", 0.0, '2', ":Sh-10#",
                  nullptr, 180},
        LimitCase{"HorizonOlder", "4.24a", 0.0, -40.0, ":Sh+10#", 0.0, '2', ":Sh-10#", nullptr,
                  180},
        LimitCase{"MeridianCurrent", "10.28u", -0.1, 20.0, ":SXEA,60#", 1.2 * 3600.0, '7',
                  ":SXEA,180#", nullptr, 180},
        LimitCase{"MeridianOlder", "4.24a", -0.1, 20.0, ":SXEA,60#", 1.2 * 3600.0, '7',
                  ":SXEA,180#", nullptr, 180},
        // The flip is on but its goto would pass the axis-1 limit of 10 degrees.
        LimitCase{"FlipCannotBeMadeCurrent", "10.28u", -0.1, 20.0, ":SXEA,40#", 1.0 * 3600.0,
                  '7', ":SXEA,180#", ":SX95,1#", 10},
        LimitCase{"FlipCannotBeMadeOlder", "4.24a", -0.1, 20.0, ":SXEA,40#", 1.0 * 3600.0, '7',
                  ":SXEA,180#", ":SX95,1#", 10}),
    [](const ::testing::TestParamInfo<LimitCase>& p) { return std::string(p.param.name); });

// An overhead limit of 90 is none: tracking through the zenith sets nothing.
TEST(SimLimitNone, OverheadNinetyNeverStops) {
    SimRig rig;
    rig.config.latitude = 45.0;
    rig.build();
    rig.send(":So90#");
    rig.send(":Sr" + sim::formatRa(std::fmod(rig.model->lst() + 0.5, 24.0)) + "#");
    rig.send(":Sd+45*00:00#");
    ASSERT_EQ(rig.send(":MS#"), "0");
    for (double t = 0; rig.slewing() && t < 60.0; t += 0.05) rig.advance(0.05);
    rig.advance(3600.0);  // across the zenith
    const std::string s = rig.send(":GU#");
    EXPECT_EQ(s.substr(s.size() - 2), "0#") << s;
    EXPECT_EQ(s.find('n'), std::string::npos) << s;
}

}  // namespace
