// Pointing and motion through the whole chain: goto, sync, abort, park and
// unpark, tracking kinds, manual moves, pulse guiding, and the pier side and
// axis limits on both sides of the meridian.

#include <cmath>

#include "e2e_rig.h"

using namespace e2e;

namespace {

constexpr double StartLst = 6.0;  // the simulator's sidereal time at power-up

double wrap24(double hours)
{
    return std::fmod(std::fmod(hours, 24.0) + 24.0, 24.0);
}

// A simulator whose sky starts at a known sidereal time, with fast gotos and
// axis-1 limits of +-45 degrees (3 h) about the meridian.
class E2eMotion : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig.up({"--clock-set", "--lst", std::to_string(StartLst), "--slew-rate", "60",
                            "--latitude", "45", "--axis1-min", "-45", "--axis1-max", "45"}));
    }

    SlewToInterface& slewTo() { return rig.need<SlewToInterface>(InterfaceId::SlewTo); }

    // Starts a goto and waits for its end (at most 20 s); the last result.
    int gotoAndWait(double ra, double dec)
    {
        const int started = slewTo().startSlewTo(ra, dec);
        if (started != Result::Ok)
            return started;
        const int waited = Rig::waitFor(
            [this](bool& complete) { return slewTo().isCompleteSlewTo(complete); }, 20.0);
        if (waited != Result::Ok)
            return waited;
        return slewTo().endSlewTo();
    }

    // Two readings `ms` apart; how far the mount moved, in arcseconds.
    void drift(int ms, double& raMoved, double& decMoved)
    {
        const Position before = rig.position();
        pauseMs(ms);
        const Position after = rig.position();
        ASSERT_EQ(before.result, Result::Ok);
        ASSERT_EQ(after.result, Result::Ok);
        raMoved = raArcsec(after.ra, before.ra, before.dec);
        decMoved = decArcsec(after.dec, before.dec);
    }

    // Sidereal tracking on, synced to a point an hour west of the meridian.
    void trackingAt(double dec)
    {
        auto& rates = rig.need<TrackingRatesInterface>(InterfaceId::TrackingRates);
        ASSERT_EQ(rates.siderealTrackingOn(), Result::Ok);
        ASSERT_EQ(rig.need<SyncMountInterface>(InterfaceId::SyncMount)
                      .syncMount(wrap24(StartLst - 1.0), dec),
                  Result::Ok);
    }

    Rig rig;
};

}  // namespace

TEST_F(E2eMotion, GotoCompletesWithinArcsecondsOfTheTarget)
{
    const double ra = wrap24(StartLst + 1.5), dec = 21.25;
    const Clock::time_point start = Clock::now();
    ASSERT_EQ(gotoAndWait(ra, dec), Result::Ok);
    const double took = secondsSince(start);
    const Position at = rig.position();
    ASSERT_EQ(at.result, Result::Ok);
    EXPECT_LT(raArcsec(at.ra, ra, dec), 3.0) << at.ra;
    EXPECT_LT(decArcsec(at.dec, dec), 3.0) << at.dec;
    // 70 degrees at 60 degrees a second, polled every 100 ms: not an instant, not forever.
    EXPECT_GT(took, 0.5);
    EXPECT_LT(took, 10.0);
}

TEST_F(E2eMotion, SyncMovesTheReportedPosition)
{
    auto& sync = rig.need<SyncMountInterface>(InterfaceId::SyncMount);
    ASSERT_EQ(rig.need<TrackingRatesInterface>(InterfaceId::TrackingRates).siderealTrackingOn(),
              Result::Ok);
    const double ra = wrap24(StartLst - 0.75), dec = 33.5;
    ASSERT_EQ(sync.syncMount(ra, dec), Result::Ok);
    EXPECT_TRUE(sync.isSynced());
    const Position at = rig.position();
    ASSERT_EQ(at.result, Result::Ok);
    EXPECT_LT(raArcsec(at.ra, ra, dec), 3.0) << at.ra;
    EXPECT_LT(decArcsec(at.dec, dec), 3.0) << at.dec;
}

TEST(E2eAbort, AbortDuringAGotoStopsTheMountShortOfTheTarget)
{
    Rig rig;
    ASSERT_TRUE(rig.up({"--clock-set", "--lst", "6", "--slew-rate", "10"}));
    auto& slewTo = rig.need<SlewToInterface>(InterfaceId::SlewTo);
    const double dec = 0.0;
    ASSERT_EQ(slewTo.startSlewTo(wrap24(StartLst + 2.0), dec), Result::Ok);
    pauseMs(800);
    bool complete = true;
    ASSERT_EQ(slewTo.isCompleteSlewTo(complete), Result::Ok);
    EXPECT_FALSE(complete);
    ASSERT_EQ(rig.driver().abort(), Result::Ok);
    ASSERT_EQ(slewTo.isCompleteSlewTo(complete), Result::Ok);
    EXPECT_TRUE(complete);

    const Position stopped = rig.position();
    pauseMs(1000);
    const Position later = rig.position();
    ASSERT_EQ(stopped.result, Result::Ok);
    ASSERT_EQ(later.result, Result::Ok);
    EXPECT_GT(std::fabs(stopped.dec - dec), 30.0) << "the goto from the pole ran to its end";
    EXPECT_LT(decArcsec(later.dec, stopped.dec), 2.0) << "still moving after the abort";
}

TEST_F(E2eMotion, ParkRefusesGotosUntilUnparked)
{
    auto& park = rig.need<ParkInterface>(InterfaceId::Park);
    auto& unpark = rig.need<UnparkInterface>(InterfaceId::Unpark);
    const double unusedAz = 0.0, unusedAlt = 0.0;
    // Out of the power-up standby first, or the controller refuses the park.
    ASSERT_EQ(rig.need<TrackingRatesInterface>(InterfaceId::TrackingRates).siderealTrackingOn(),
              Result::Ok);
    ASSERT_EQ(park.startPark(unusedAz, unusedAlt), Result::Ok);
    ASSERT_EQ(Rig::waitFor([&](bool& complete) { return park.isCompletePark(complete); }, 20.0),
              Result::Ok);
    ASSERT_EQ(park.endPark(), Result::Ok);
    EXPECT_TRUE(park.isParked());

    const double ra = wrap24(StartLst + 1.0), dec = 20.0;
    EXPECT_EQ(slewTo().startSlewTo(ra, dec), Result::GotoParked);

    ASSERT_EQ(unpark.startUnpark(), Result::Ok);
    ASSERT_EQ(
        Rig::waitFor([&](bool& complete) { return unpark.isCompleteUnpark(complete); }, 20.0),
        Result::Ok);
    ASSERT_EQ(unpark.endUnpark(), Result::Ok);
    EXPECT_FALSE(park.isParked());
    EXPECT_EQ(gotoAndWait(ra, dec), Result::Ok);
}

// Pier side and axis limits: targets either side of the meridian, inside and
// beyond the +-3 h limits.
struct SideCase {
    const char* name;
    double hourAngle;
    int started;      // what startSlewTo answers
    bool beyondPole;  // pier side once there (west of the pier looking east)
};

void PrintTo(const SideCase& side, std::ostream* out) { *out << side.name; }

class E2eMeridian : public E2eMotion, public ::testing::WithParamInterface<SideCase> {};

TEST_P(E2eMeridian, PierSideAndLimitsFollowTheHourAngle)
{
    const SideCase& side = GetParam();
    auto& gem = rig.need<AsymmetricalEquatorialInterface>(InterfaceId::AsymmetricalEquatorial);
    double east = 0.0, west = 0.0;
    ASSERT_EQ(gem.gemLimits(east, west), Result::Ok);
    EXPECT_DOUBLE_EQ(east, -3.0);
    EXPECT_DOUBLE_EQ(west, 3.0);

    const double ra = wrap24(StartLst - side.hourAngle), dec = 20.0;
    const int result = gotoAndWait(ra, dec);
    ASSERT_EQ(result, side.started);
    if (result != Result::Ok)
        return;
    bool beyond = !side.beyondPole;
    ASSERT_EQ(gem.beyondThePole(beyond), Result::Ok);
    EXPECT_EQ(beyond, side.beyondPole);
}

INSTANTIATE_TEST_SUITE_P(
    Sides, E2eMeridian,
    ::testing::Values(SideCase {"East", -1.5, Result::Ok, true},
                      SideCase {"West", 1.5, Result::Ok, false},
                      SideCase {"EastBeyondTheLimit", -4.0, Result::GotoOutsideLimits, false},
                      SideCase {"WestBeyondTheLimit", 4.0, Result::GotoOutsideLimits, false}),
    [](const ::testing::TestParamInfo<SideCase>& param) { return param.param.name; });

// Tracking kinds: what trackingRates reports and how the sky moves.
struct TrackingCase {
    const char* name;
    bool on;
    double raRate;         // asked (lunar and solar)
    bool reportedOn;
    double reportedRa;
    double driftArcsecPerS;  // how fast RA changes; negative: not checked
};

void PrintTo(const TrackingCase& kind, std::ostream* out) { *out << kind.name; }

class E2eTracking : public E2eMotion, public ::testing::WithParamInterface<TrackingCase> {};

TEST_P(E2eTracking, TrackingRatesReportsTheKindTheControllerRuns)
{
    const TrackingCase& kind = GetParam();
    trackingAt(30.0);  // off the pole, where right ascension shows the sky's turn
    auto& rates = rig.need<TrackingRatesInterface>(InterfaceId::TrackingRates);
    const std::string name = kind.name;
    const bool ignoreRates = false, on = true;
    const double noDecRate = 0.0;
    int result = Result::Ok;
    if (name == "Sidereal")
        result = rates.siderealTrackingOn();
    else if (name == "Off")
        result = rates.trackingOff();
    else
        result = rates.setTrackingRates(on, ignoreRates, kind.raRate, noDecRate);
    ASSERT_EQ(result, Result::Ok);

    bool reportedOn = !kind.reportedOn;
    double raRate = -1.0, decRate = -1.0;
    ASSERT_EQ(rates.trackingRates(reportedOn, raRate, decRate), Result::Ok);
    EXPECT_EQ(reportedOn, kind.reportedOn);
    EXPECT_NEAR(raRate, kind.reportedRa, 1e-6);
    EXPECT_DOUBLE_EQ(decRate, 0.0);

    if (kind.driftArcsecPerS >= 0.0) {
        double raMoved = 0.0, decMoved = 0.0;
        drift(2000, raMoved, decMoved);
        EXPECT_NEAR(raMoved / 2.0, kind.driftArcsecPerS, 1.5);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, E2eTracking,
    ::testing::Values(TrackingCase {"Sidereal", true, 0.0, true, 0.0, 0.0},
                      TrackingCase {"Off", false, 0.0, false, 15.0410681, 15.041},
                      TrackingCase {"Lunar", true, 0.5490, false, 0.5490, -1.0},
                      TrackingCase {"Solar", true, 0.0411, false, 0.0411, -1.0}),
    [](const ::testing::TestParamInfo<TrackingCase>& param) { return param.param.name; });

// Manual moves at rate 7 (48 times sidereal, 12 arcminutes a second).
struct MoveCase {
    const char* name;
    MountDriverInterface::MoveDir direction;
    double decSign;  // +1 north, -1 south, 0 for east and west
    double raSign;   // +1 east (RA grows), -1 west, 0 for north and south
};

void PrintTo(const MoveCase& move, std::ostream* out) { *out << move.name; }

class E2eMove : public E2eMotion, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(E2eMove, ManualMoveChangesThePositionAndStops)
{
    const MoveCase& move = GetParam();
    trackingAt(30.0);
    auto& mover = rig.need<OpenLoopMoveInterface>(InterfaceId::OpenLoopMove);
    const Position before = rig.position();
    ASSERT_EQ(before.result, Result::Ok);
    ASSERT_EQ(mover.startOpenLoopMove(move.direction, 7), Result::Ok);
    pauseMs(1500);
    ASSERT_EQ(mover.endOpenLoopMove(), Result::Ok);
    const Position after = rig.position();
    ASSERT_EQ(after.result, Result::Ok);

    // About 18' in 1.5 s; the pacing of the commands makes it somewhat more.
    const double decMoved = (after.dec - before.dec) * 3600.0;
    double raMovedHours = std::fmod(after.ra - before.ra + 36.0, 24.0) - 12.0;
    const double raMoved = raMovedHours * 15.0 * 3600.0 * std::cos(before.dec * M_PI / 180.0);
    if (move.decSign != 0.0) {
        EXPECT_GT(decMoved * move.decSign, 600.0) << decMoved;
        EXPECT_LT(decMoved * move.decSign, 2400.0) << decMoved;
        EXPECT_LT(std::fabs(raMoved), 5.0) << raMoved;
    } else {
        EXPECT_GT(raMoved * move.raSign, 600.0) << raMoved;
        EXPECT_LT(raMoved * move.raSign, 2400.0) << raMoved;
        EXPECT_LT(std::fabs(decMoved), 5.0) << decMoved;
    }

    double raDrift = 0.0, decDrift = 0.0;
    drift(1000, raDrift, decDrift);
    EXPECT_LT(raDrift, 2.0) << "still moving after the stop";
    EXPECT_LT(decDrift, 2.0) << "still moving after the stop";
}

INSTANTIATE_TEST_SUITE_P(
    Directions, E2eMove,
    ::testing::Values(MoveCase {"North", MountDriverInterface::North, 1.0, 0.0},
                      MoveCase {"South", MountDriverInterface::South, -1.0, 0.0},
                      MoveCase {"East", MountDriverInterface::East, 0.0, 1.0},
                      MoveCase {"West", MountDriverInterface::West, 0.0, -1.0}),
    [](const ::testing::TestParamInfo<MoveCase>& param) { return param.param.name; });

TEST(E2eGuide, PulseGuideMovesByTheGuideRateForThePulse)
{
    Rig rig;
    ASSERT_TRUE(rig.startSim({"--clock-set", "--lst", "6"}));
    ASSERT_TRUE(rig.store("GuideRate", "4"));  // 4 times sidereal: 60" a second
    ASSERT_TRUE(rig.load());
    ASSERT_TRUE(rig.link());
    ASSERT_EQ(rig.need<TrackingRatesInterface>(InterfaceId::TrackingRates).siderealTrackingOn(),
              Result::Ok);
    ASSERT_EQ(rig.need<SyncMountInterface>(InterfaceId::SyncMount).syncMount(5.0, 10.0),
              Result::Ok);

    auto& pulse = rig.need<PulseGuideInterface2>(InterfaceId::PulseGuide2);
    int rateIndex = -1;
    OpenLoopMoveInterface* mover = nullptr;
    ASSERT_EQ(pulse.useOpenLoopMoveInterface(rateIndex, &mover), Result::Ok);
    ASSERT_NE(mover, nullptr);
    EXPECT_EQ(rateIndex, 4);

    const Position before = rig.position();
    ASSERT_EQ(mover->startOpenLoopMove(MountDriverInterface::South, rateIndex), Result::Ok);
    pauseMs(1000);
    ASSERT_EQ(mover->endOpenLoopMove(), Result::Ok);
    const Position after = rig.position();
    ASSERT_EQ(before.result, Result::Ok);
    ASSERT_EQ(after.result, Result::Ok);
    // 60" for the second, and a little more for the commands' pacing.
    const double moved = (before.dec - after.dec) * 3600.0;
    EXPECT_GT(moved, 50.0);
    EXPECT_LT(moved, 120.0);
}
