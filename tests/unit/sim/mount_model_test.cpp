// The mount model in virtual time: gotos and their refusals, abort,
// tracking and its drift, manual moves, park, unpark and home, pier side.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sim/formats.h"
#include "sim_rig.h"

namespace {

class SimMount : public ::testing::Test {
protected:
    void SetUp() override { rig.build(); }

    // Target given as hour angle (at the current sidereal time) and declination.
    std::string gotoHa(double haHours, double dec) {
        double ra = std::fmod(rig.model->lst() - haHours + 48.0, 24.0);
        EXPECT_EQ(rig.send(":Sr" + sim::formatRa(ra) + "#"), "1");
        EXPECT_EQ(rig.send(":Sd" + sim::formatDec(dec) + "#"), "1");
        return rig.send(":MS#");
    }

    // Seconds while the status shows the letter, in 10 ms steps, at most limit.
    double runWhile(char letter, double limit = 60.0) {
        double t = 0;
        while (rig.send(":GU#").find(letter) != std::string::npos && t < limit) {
            rig.advance(0.01);
            t += 0.01;
        }
        return t;
    }

    // Seconds until the status shows 'N' again, in 10 ms steps, at most limit.
    double runToEnd(double limit = 60.0) {
        double t = 0;
        while (rig.slewing() && t < limit) {
            rig.advance(0.01);
            t += 0.01;
        }
        return t;
    }

    double raSeconds() {  // right ascension read from the controller, in seconds of time
        std::string r = rig.send(":GRH#");
        double h = 0;
        EXPECT_TRUE(sim::parseRa(r.substr(0, r.size() - 1), h)) << r;
        return h * 3600.0;
    }

    SimRig rig;
};

TEST_F(SimMount, NinetyDegreeGotoTakesThreeSecondsAndEndsOnTarget) {
    // From home (hour angle -6 h, declination +90) to hour angle -6 h,
    // declination 0: 90 degrees on the declination axis at 30 degrees/s.
    EXPECT_EQ(rig.send(":Sr06:00:00.0000#"), "1");
    EXPECT_EQ(rig.send(":Sd+00*00:00.000#"), "1");
    EXPECT_EQ(rig.send(":MS#"), "0");
    std::string during = rig.send(":GU#");
    EXPECT_EQ(during.find('N'), std::string::npos) << during;
    EXPECT_EQ(during.find('H'), std::string::npos) << "left home: " << during;
    rig.advance(1.5);
    EXPECT_EQ(rig.send(":GDH#"), "+45*00:00.000#");  // half way
    double t = 1.5 + runToEnd();
    EXPECT_NEAR(t, 3.0, 0.02);
    EXPECT_EQ(rig.send(":GRH#"), "06:00:00.0000#");
    EXPECT_EQ(rig.send(":GDH#"), "+00*00:00.000#");
    // It tracks the target afterwards.
    rig.advance(60.0);
    EXPECT_EQ(rig.send(":GRH#"), "06:00:00.0000#");
    EXPECT_EQ(rig.send(":GU#"), "NpvEW160#");
}

TEST(SimMountRate, SlewRateIsConfigurable) {
    SimRig rig;
    rig.config.slewRateDegPerS = 10.0;
    rig.build();
    rig.send(":Sr06:00:00#");
    rig.send(":Sd+00*00:00#");
    ASSERT_EQ(rig.send(":MS#"), "0");
    rig.advance(8.9);
    EXPECT_TRUE(rig.slewing());
    rig.advance(0.2);
    EXPECT_FALSE(rig.slewing());
}

TEST_F(SimMount, AbortStopsTheGotoWhereItIs) {
    ASSERT_EQ(gotoHa(-6.0, 0.0), "0");
    rig.advance(1.0);
    EXPECT_EQ(rig.send(":Q#"), "");
    EXPECT_FALSE(rig.slewing());
    EXPECT_EQ(rig.send(":GDH#"), "+60*00:00.000#");
    rig.advance(2.0);
    EXPECT_EQ(rig.send(":GDH#"), "+60*00:00.000#");
}

TEST_F(SimMount, GotoRefusalsCarryTheControllersCodes) {
    EXPECT_EQ(gotoHa(0.0, -80.0), "1");  // below the horizon at 45 N
    ASSERT_EQ(gotoHa(-1.0, 20.0), "0");
    EXPECT_EQ(gotoHa(1.0, 20.0), "5");  // a goto is under way
    EXPECT_EQ(rig.send(":MA#"), "5");
    EXPECT_EQ(rig.send(":CM#"), "E5#");
    runToEnd();
    EXPECT_NEAR(rig.model->hourAngle(), -1.0, 0.01) << "the first goto went on";
    rig.send(":R2#");
    rig.send(":Me#");
    EXPECT_EQ(gotoHa(1.0, 20.0), "8");  // a manual move is under way
    rig.send(":Qe#");
    ASSERT_EQ(rig.send(":hP#"), "1");
    runToEnd();
    rig.advance(2.0);
    EXPECT_EQ(gotoHa(1.0, 20.0), "4");  // parked
    EXPECT_EQ(rig.send(":CM#"), "E4#");
    EXPECT_EQ(rig.send(":Sr05:00:00#") + rig.send(":Sd-80*00:00#"), "11");
    EXPECT_EQ(rig.send(":hR#"), "1");
    EXPECT_EQ(rig.send(":CM#"), "E1#");  // a sync below the horizon is refused too
}

TEST(SimMountLimits, AxisLimitsAreReportedAndEnforced) {
    SimRig rig;
    rig.config.axis1MinDeg = -30;
    rig.config.axis1MaxDeg = 45;
    rig.build();
    EXPECT_EQ(rig.send(":GXEe#"), "-30#");
    EXPECT_EQ(rig.send(":GXEw#"), "45#");
    // Sidereal time 0 h: right ascension 21 h is hour angle +3 h (45 degrees).
    rig.send(":Sd+20*00:00#");
    rig.send(":Sr21:00:10#");
    EXPECT_EQ(rig.send(":MS#"), "0");  // just inside the limit
    rig.send(":Q#");
    rig.send(":Sr20:30:00#");
    EXPECT_EQ(rig.send(":MS#"), "6");
    rig.send(":Sr02:30:00#");  // hour angle -2.5 h, -37.5 degrees
    EXPECT_EQ(rig.send(":MS#"), "6");
}

TEST_F(SimMount, PierSideFollowsTheHourAngle) {
    EXPECT_EQ(rig.send(":Gm#"), "N#");  // none yet at home
    ASSERT_EQ(gotoHa(2.0, 30.0), "0");
    runToEnd();
    EXPECT_EQ(rig.send(":Gm#"), "E#");
    EXPECT_NE(rig.send(":GU#").find("ET"), std::string::npos);
    ASSERT_EQ(gotoHa(-2.0, 30.0), "0");
    runToEnd();
    EXPECT_EQ(rig.send(":Gm#"), "W#");
    // Several letters at once, in the controller's order.
    rig.send(":TL#");
    rig.send(":R5#");
    rig.send(":Mn#");
    EXPECT_EQ(rig.send(":GU#"), "Npg(vEW150#");
    rig.send(":Qn#");
    // A sync puts the pointing, and so the side, where it is told.
    rig.send(":Sr" + sim::formatRa(std::fmod(rig.model->lst() - 1.0 + 24.0, 24.0)) + "#");
    EXPECT_EQ(rig.send(":CM#"), "N/A#");
    EXPECT_EQ(rig.send(":Gm#"), "E#");
}

TEST_F(SimMount, TrackingOffDriftsWithSiderealTimeAndRatesShowInStatus) {
    ASSERT_EQ(gotoHa(0.0, 10.0), "0");
    runToEnd();
    double before = raSeconds();
    rig.advance(100.0);
    EXPECT_NEAR(raSeconds() - before, 0.0, 1e-3);  // sidereal tracking holds it
    EXPECT_EQ(rig.send(":Td#"), "1");
    EXPECT_NE(rig.send(":GU#").find('n'), std::string::npos);
    before = raSeconds();
    rig.advance(100.0);
    EXPECT_NEAR(raSeconds() - before, 100.27379, 2e-3);
    // Selecting a rate does not start tracking.
    EXPECT_EQ(rig.send(":TL#"), "");
    std::string lunarOff = rig.send(":GU#");
    EXPECT_NE(lunarOff.find('n'), std::string::npos);
    EXPECT_NE(lunarOff.find('('), std::string::npos);
    EXPECT_EQ(rig.send(":Te#"), "1");
    before = raSeconds();
    rig.advance(100.0);
    EXPECT_NEAR(raSeconds() - before, 100.0 * 0.549 / 15.0, 2e-3);  // the Moon lags the stars
    rig.send(":TS#");
    std::string solar = rig.send(":GU#");
    EXPECT_NE(solar.find('O'), std::string::npos);
    EXPECT_EQ(solar.find('('), std::string::npos);
    before = raSeconds();
    rig.advance(100.0);
    EXPECT_NEAR(raSeconds() - before, 100.0 * 0.0410681 / 15.0, 2e-3);
    rig.send(":TQ#");
    std::string sidereal = rig.send(":GU#");
    EXPECT_EQ(sidereal.find('O'), std::string::npos);
    EXPECT_EQ(sidereal.find('n'), std::string::npos);
}

TEST_F(SimMount, ManualMovesRunAtTheSelectedRateUntilTheirStop) {
    ASSERT_EQ(gotoHa(0.0, 10.0), "0");
    runToEnd();
    double ra0 = raSeconds();
    rig.send(":R5#");  // 8x sidereal
    rig.send(":Me#");
    rig.send(":Mn#");
    EXPECT_NE(rig.send(":GU#").find('g'), std::string::npos);
    rig.advance(2.0);
    rig.send(":Qw#");  // :Qw# stops axis 1 as :Qe# does
    rig.advance(2.0);
    EXPECT_NEAR(raSeconds() - ra0, 8 * 2.0 * 15.0410681 / 15.0, 0.01);
    // Axis 2 is still moving: 4 s at 8x so far.
    EXPECT_EQ(rig.send(":GDH#"), sim::formatDec(10.0 + 8 * 4.0 * 15.0410681 / 3600.0) + "#");
    rig.send(":Qs#");
    EXPECT_EQ(rig.send(":GU#").find('g'), std::string::npos);
    // Without a stop a move ends by itself after about 10 s.
    rig.send(":R2#");
    rig.send(":Ms#");
    std::string dec0 = rig.send(":GDH#");
    rig.advance(30.0);
    double d0 = 0, d1 = 0;
    sim::parseSignedDegrees(dec0.substr(0, dec0.size() - 1), d0);
    std::string dec1 = rig.send(":GDH#");
    sim::parseSignedDegrees(dec1.substr(0, dec1.size() - 1), d1);
    EXPECT_NEAR((d0 - d1) * 3600.0, 10.0 * 15.0410681, 1.0);
}

TEST_F(SimMount, ParkUnparkAndSetPark) {
    ASSERT_EQ(gotoHa(1.0, 20.0), "0");
    runToEnd();
    ASSERT_EQ(rig.send(":hP#"), "1");
    std::string parking = rig.send(":GU#");
    EXPECT_NE(parking.find('I'), std::string::npos) << parking;
    EXPECT_NE(parking.find('n'), std::string::npos) << "tracking stops: " << parking;
    EXPECT_EQ(rig.send(":hP#"), "0");  // already under way
    // 105 degrees of hour angle back to the park position, then a second of settling.
    EXPECT_NEAR(runWhile('I'), 105.0 / 30.0 + 1.0, 0.05);
    std::string parked = rig.send(":GU#");
    EXPECT_NE(parked.find('P'), std::string::npos) << parked;
    EXPECT_EQ(parked.find('I'), std::string::npos) << parked;
    EXPECT_EQ(rig.send(":hP#"), "1");  // already parked
    EXPECT_EQ(rig.send(":Te#"), "0");
    EXPECT_EQ(rig.send(":hQ#"), "0");
    rig.send(":Mn#");
    EXPECT_EQ(rig.send(":GU#").find('g'), std::string::npos) << "no moves while parked";
    EXPECT_EQ(rig.send(":GDH#"), "+90*00:00.000#");

    EXPECT_EQ(rig.send(":hR#"), "1");
    std::string unparked = rig.send(":GU#");
    EXPECT_NE(unparked.find('p'), std::string::npos) << unparked;
    EXPECT_EQ(unparked.find('n'), std::string::npos) << "tracking comes on: " << unparked;
    EXPECT_EQ(rig.send(":hR#"), "0");  // not parked

    // A new park position: the current pointing.
    ASSERT_EQ(gotoHa(-2.0, 40.0), "0");
    runToEnd();
    ASSERT_EQ(rig.send(":Td#"), "1");
    std::string here = rig.send(":GDH#");
    EXPECT_EQ(rig.send(":hQ#"), "1");
    ASSERT_EQ(gotoHa(2.0, 10.0), "0");
    EXPECT_EQ(rig.send(":hQ#"), "0");  // not while moving
    runToEnd();
    ASSERT_EQ(rig.send(":hP#"), "1");
    runWhile('I');
    EXPECT_NE(rig.send(":GU#").find('P'), std::string::npos);
    EXPECT_EQ(rig.send(":GDH#"), here);
}

TEST_F(SimMount, AChosenSiderealTimeHoldsWhateverSiteDateAndTimeAreSet) {
    const double lst = rig.model->lst();
    const std::string ra = rig.send(":GRH#");
    for (const char* command : {":Sg+030*00:00#", ":SC07/14/25#", ":SL03:00:00#", ":SG-05#"})
        ASSERT_EQ(rig.send(command), "1") << command;
    EXPECT_NEAR(rig.model->lst(), lst, 1e-9);
    EXPECT_EQ(rig.send(":GRH#"), ra);
    EXPECT_EQ(rig.send(":GC#"), "07/14/25#");
}

// A sky that follows the controller's clock and site (no --lst).
class SimMountOnItsClock : public SimMount {
protected:
    void SetUp() override {
        rig.config.fixLst = false;
        SimMount::SetUp();
    }
};

TEST_F(SimMountOnItsClock, NewSiteOrClockLeavesTheAxesWhereTheyAre) {
    ASSERT_EQ(gotoHa(1.5, 20.0), "0");
    runToEnd();
    for (bool parked : {false, true}) {
        if (parked) {
            ASSERT_EQ(rig.send(":hP#"), "1");
            runWhile('I');
        }
        const char* date = parked ? ":SC01/02/27#" : ":SC07/14/25#";
        for (const char* command : {":Sg+030*00:00#", ":SL03:00:00#", date, ":Sg-100*30:00#"}) {
            double ha = rig.model->hourAngle();
            std::string ra = rig.send(":GRH#");
            ASSERT_EQ(rig.send(command), "1") << command;
            EXPECT_NEAR(rig.model->hourAngle(), ha, 1e-6) << command << (parked ? " parked" : "");
            EXPECT_NE(rig.send(":GRH#"), ra) << command << ": the sky position follows";
        }
    }
    ASSERT_EQ(rig.send(":hR#"), "1");
    EXPECT_EQ(rig.send(":GRH#"), sim::formatRa(rig.model->lst() + 6.0) + "#") << "unparked at the park position";
}

TEST_F(SimMount, AbortDuringParkLeavesParkFailed) {
    ASSERT_EQ(gotoHa(1.0, 20.0), "0");
    runToEnd();
    ASSERT_EQ(rig.send(":hP#"), "1");
    rig.advance(0.5);
    rig.send(":Q#");
    std::string s = rig.send(":GU#");
    EXPECT_NE(s.find('F'), std::string::npos) << s;
    EXPECT_EQ(s.find('I'), std::string::npos) << s;
    EXPECT_EQ(rig.send(":hR#"), "0");
}

TEST(SimMountPark, RefusalsWithoutParkPositionOrClock) {
    SimRig noPosition;
    noPosition.config.parkPositionSaved = false;
    noPosition.build();
    EXPECT_EQ(noPosition.send(":hP#"), "0");

    SimRig noClock;
    noClock.config.startParked = true;
    noClock.config.clockSet = false;
    noClock.build();
    EXPECT_NE(noClock.send(":GU#").find('P'), std::string::npos);
    EXPECT_EQ(noClock.send(":hR#"), "0");  // date and time not yet set
    noClock.send(":SC03/05/24#");
    EXPECT_EQ(noClock.send(":hR#"), "0");
    noClock.send(":SL21:04:07#");
    EXPECT_EQ(noClock.send(":hR#"), "1");
}

TEST_F(SimMount, HomingShowsAtHomeAMomentBeforeItEnds) {
    ASSERT_EQ(gotoHa(0.0, 0.0), "0");
    runToEnd();
    EXPECT_EQ(rig.send(":GU#").find('H'), std::string::npos);
    EXPECT_EQ(rig.send(":hC#"), "");
    std::string homing = rig.send(":GU#");
    EXPECT_NE(homing.find('h'), std::string::npos) << homing;
    EXPECT_EQ(rig.send(":Gm#"), "N#");
    // 90 degrees on both axes at 30 degrees/s, then 'H' and 'h' together.
    double t = 0, atHome = -1;
    std::string s;
    while ((s = rig.send(":GU#")).find('h') != std::string::npos && t < 10.0) {
        if (atHome < 0 && s.find('H') != std::string::npos) atHome = t;
        rig.advance(0.01);
        t += 0.01;
    }
    EXPECT_NEAR(atHome, 3.0, 0.05);
    EXPECT_NEAR(t, 3.0 + sim::kHomeSettleS, 0.05);
    EXPECT_NE(s.find('H'), std::string::npos) << s;
    EXPECT_NE(s.find('N'), std::string::npos) << s;
    EXPECT_NE(s.find('n'), std::string::npos) << s;
    EXPECT_EQ(rig.send(":GDH#"), "+90*00:00.000#");
    EXPECT_EQ(rig.send(":hR#"), "1");  // at home, not parked: nothing to unpark
}

TEST(SimMountPark, AParkSetToFailEndsWithFInsteadOfP) {
    SimRig rig;
    rig.config.parkFails = true;
    rig.build();
    rig.send(":Sr" + sim::formatRa(std::fmod(rig.model->lst() + 1.0, 24.0)) + "#");
    rig.send(":Sd+20*00:00#");
    ASSERT_EQ(rig.send(":MS#"), "0");
    rig.advance(10.0);
    ASSERT_EQ(rig.send(":hP#"), "1");
    EXPECT_NE(rig.send(":GU#").find('I'), std::string::npos);
    rig.advance(10.0);
    const std::string s = rig.send(":GU#");
    EXPECT_NE(s.find('F'), std::string::npos) << s;
    EXPECT_EQ(s.find('P'), std::string::npos) << s;
    EXPECT_EQ(s.find('I'), std::string::npos) << s;
    EXPECT_EQ(rig.send(":hR#"), "0");
}

// A controller without a clock: gotos and syncs are refused with 6 until
// both a date and a time have come; the site is not needed. Until then :Te#
// answers 1 and starts nothing: no tracking, the motors in standby.
struct ClockCase {
    std::vector<std::string> sent;
    const char* gotoAnswer;
};

class SimFreshClock : public ::testing::TestWithParam<ClockCase> {};

TEST_P(SimFreshClock, GotoAndTrackingNeedDateAndTime) {
    SimRig rig;
    rig.config.clockSet = false;
    rig.build();
    for (const std::string& command : GetParam().sent) ASSERT_EQ(rig.send(command), "1") << command;
    const bool clockSet = std::string(GetParam().gotoAnswer) == "0";
    ASSERT_EQ(rig.send(":Te#"), "1");
    EXPECT_EQ(rig.send(":GU#").find('n') == std::string::npos, clockSet);
    if (!clockSet) {
        EXPECT_EQ(rig.send(":hP#"), "0");  // still in standby
        EXPECT_EQ(rig.send(":GE#"), "17#");
    }
    rig.send(":Sr" + sim::formatRa(std::fmod(rig.model->lst() + 1.0, 24.0)) + "#");
    rig.send(":Sd+20*00:00#");
    const std::string answer = GetParam().gotoAnswer;
    EXPECT_EQ(rig.send(":CM#"), answer == "0" ? "N/A#" : "E" + answer + "#");
    EXPECT_EQ(rig.send(":MS#"), answer);
}

INSTANTIATE_TEST_SUITE_P(
    Clock, SimFreshClock,
    ::testing::Values(ClockCase{{}, "6"}, ClockCase{{":SC03/05/24#"}, "6"},
                      ClockCase{{":SL21:04:07#"}, "6"},
                      ClockCase{{":Sg+048*51:24#", ":St+45*00:00#", ":SG+00#"}, "6"},
                      ClockCase{{":SL21:04:07#", ":SC03/05/24#"}, "0"}));

TEST(SimFreshClockReadout, CountsFromMidnightOnTheFirstOfJanuary2000) {
    SimRig rig;
    rig.config = sim::MountConfig{};  // as powered up: no clock, site 0 0
    rig.build();
    EXPECT_EQ(rig.send(":GC#"), "01/01/00#");
    EXPECT_EQ(rig.send(":GLH#"), "00:00:00.0000#");
    rig.advance(3661.5);
    EXPECT_EQ(rig.send(":GL#"), "01:01:01#");
    EXPECT_EQ(rig.send(":GC#"), "01/01/00#");
    EXPECT_EQ(rig.send(":GtH#"), "+00*00:00.000#");
    EXPECT_EQ(rig.send(":GgH#"), "+000*00:00.000#");
    EXPECT_EQ(rig.send(":GG#"), "+00:00#");
}

TEST_F(SimMount, AltAzGotoStaysFixedToTheGround) {
    rig.send(":Td#");
    EXPECT_EQ(rig.send(":Sz180*00:00#"), "1");
    EXPECT_EQ(rig.send(":Sa+45*00:00#"), "1");
    ASSERT_EQ(rig.send(":MA#"), "0");
    runToEnd();
    // Due south at 45 degrees from 45 N: declination 0 on the meridian.
    EXPECT_EQ(rig.send(":GDH#"), "+00*00:00.000#");
    EXPECT_NEAR(rig.model->hourAngle(), 0.0, 1e-6);
    rig.advance(600.0);
    EXPECT_NEAR(rig.model->hourAngle(), 0.0, 1e-6);
    rig.send(":Sa-30*00:00#");
    EXPECT_EQ(rig.send(":MA#"), "1");
}

}  // namespace
