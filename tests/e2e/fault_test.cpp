// A misbehaving controller through the whole chain: silent, garbled, dropped
// and chattering replies, and a line that vanishes.

#include <cstdio>
#include <functional>
#include <set>

#include "e2e_rig.h"

using namespace e2e;

namespace {

// Longest any single host call may take against a controller that has gone
// quiet: the driver's own time-outs, with room for a loaded machine.
constexpr double CallBoundS = 8.0;

// Runs `call`, answers its result and how long it took.
int timed(const std::function<int()>& call, double& seconds)
{
    const Clock::time_point start = Clock::now();
    const int result = call();
    seconds = secondsSince(start);
    return result;
}

// Links, retrying: under random faults the first exchange may be lost too.
::testing::AssertionResult linkWithRetries(Rig& rig, int tries)
{
    for (int i = 0; i < tries; ++i)
        if (rig.driver().establishLink() == Result::Ok)
            return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no link in " << tries << " tries";
}

}  // namespace

TEST(E2eFaults, SilentControllerGivesErrorsWithinTheTimeOutsAndNeverHangs)
{
    Rig rig;
    // The two link commands and one position read are answered, then nothing more.
    ASSERT_TRUE(rig.up({"--silent-after", "4"}));
    const Position known = rig.position();
    ASSERT_EQ(known.result, Result::Ok);
    EXPECT_LT(decArcsec(known.dec, 90.0), 1.0);

    // A silent controller: the position read answers the remembered position,
    // everything that needs a reply fails; each within its time-outs.
    double took = 0.0;
    Position at;
    at.result = timed([&] { return rig.driver().raDec(at.ra, at.dec, false); }, took);
    EXPECT_EQ(at.result, Result::Ok);
    EXPECT_DOUBLE_EQ(at.ra, known.ra);
    EXPECT_DOUBLE_EQ(at.dec, known.dec);
    EXPECT_LT(took, CallBoundS);

    bool flag = false;
    auto& rates = rig.need<TrackingRatesInterface>(InterfaceId::TrackingRates);
    auto& slewTo = rig.need<SlewToInterface>(InterfaceId::SlewTo);
    auto& gem = rig.need<AsymmetricalEquatorialInterface>(InterfaceId::AsymmetricalEquatorial);
    const std::vector<std::pair<const char*, std::function<int()>>> calls = {
        {"startSlewTo", [&] { return slewTo.startSlewTo(5.0, 20.0); }},
        {"beyondThePole", [&] { return gem.beyondThePole(flag); }},
        {"siderealTrackingOn", [&] { return rates.siderealTrackingOn(); }},
    };
    // The completion poll and the rate report have answers of their own for a
    // failed status query; they only have to come back in time.
    for (const auto& call : {std::function<int()>([&] { return slewTo.isCompleteSlewTo(flag); }),
                             std::function<int()>([&] {
                                 double a = 0.0, b = 0.0;
                                 return rates.trackingRates(flag, a, b);
                             })}) {
        timed(call, took);
        EXPECT_LT(took, CallBoundS);
    }
    for (const auto& call : calls) {
        const int result = timed(call.second, took);
        EXPECT_NE(result, Result::Ok) << call.first << " succeeded without a reply";
        EXPECT_LT(took, CallBoundS) << call.first;
    }
    timed([&] { return rig.driver().terminateLink(); }, took);
    EXPECT_LT(took, CallBoundS);
    EXPECT_FALSE(rig.driver().isLinked());
}

TEST(E2eFaults, LinkToAControllerThatNeverAnswersFailsInTime)
{
    Rig rig;
    ASSERT_TRUE(rig.startSim({"--silent-after", "0"}));
    ASSERT_TRUE(rig.load());
    double took = 0.0;
    const int result = timed([&] { return rig.driver().establishLink(); }, took);
    EXPECT_NE(result, Result::Ok);
    EXPECT_LT(took, CallBoundS);
    EXPECT_FALSE(rig.driver().isLinked());
}

// Garbled and dropped replies: every call returns in time with an error or a
// position that is the mount's (it rests at the pole), never a made-up one.
struct NoiseCase {
    const char* name;
    const char* garble;
    const char* drop;
};

void PrintTo(const NoiseCase& noise, std::ostream* out) { *out << noise.name; }

class E2eNoise : public ::testing::TestWithParam<NoiseCase> {};

TEST_P(E2eNoise, BadRepliesGiveErrorsOrTheTruePositionNeverACrash)
{
    const NoiseCase& noise = GetParam();
    Rig rig;
    ASSERT_TRUE(rig.startSim({"--seed", "7", "--garble", noise.garble, "--drop", noise.drop}));
    ASSERT_TRUE(rig.load());
    ASSERT_TRUE(linkWithRetries(rig, 10));

    // Until a declination got through, the remembered one is the fresh driver's 0.
    int good = 0;
    std::set<int> errors;
    for (int i = 0; i < 10; ++i) {
        double took = 0.0;
        Position at;
        at.result = timed([&] { return rig.driver().raDec(at.ra, at.dec, false); }, took);
        EXPECT_LT(took, CallBoundS);
        if (at.result == Result::Ok) {
            const bool trueDec = decArcsec(at.dec, 90.0) < 1.0;
            const bool rememberedZero = good == 0 && at.dec == 0.0;
            EXPECT_TRUE(trueDec || rememberedZero) << "a bad reply read as declination " << at.dec;
            good += trueDec ? 1 : 0;
            EXPECT_GE(at.ra, 0.0);
            EXPECT_LT(at.ra, 24.0);
        } else {
            errors.insert(at.result);
        }
        // The other readers survive the same noise.
        bool flag = false;
        double a = 0.0, b = 0.0;
        timed([&] {
            return rig.need<TrackingRatesInterface>(InterfaceId::TrackingRates)
                .trackingRates(flag, a, b);
        }, took);
        EXPECT_LT(took, CallBoundS);
        rig.need<ParkInterface>(InterfaceId::Park).isParked();
    }
    EXPECT_GT(good, 0) << "no reading got through";
    for (int code : errors)
        EXPECT_TRUE(code == Result::BadCoordinateText || code == Result::Timeout ||
                    code == Result::CommandFailed || code == Result::ReplyTooLong)
            << "unexpected code " << code;
    EXPECT_TRUE(rig.driver().isLinked());
}

INSTANTIATE_TEST_SUITE_P(Replies, E2eNoise,
                         ::testing::Values(NoiseCase {"Garbled", "0.3", "0"},
                                           NoiseCase {"Dropped", "0", "0.2"},
                                           NoiseCase {"GarbledAndDropped", "0.2", "0.15"}),
                         [](const ::testing::TestParamInfo<NoiseCase>& param) {
                             return param.param.name;
                         });

TEST(E2eFaults, ChatterAfterRepliesIsPurgedAndEveryAnswerIsRight)
{
    Rig rig;
    ASSERT_TRUE(rig.up({"--clock-set", "--chatter", "--lst", "6", "--slew-rate", "60"}));
    for (int i = 0; i < 5; ++i) {
        const Position at = rig.position();
        ASSERT_EQ(at.result, Result::Ok);
        EXPECT_LT(decArcsec(at.dec, 90.0), 1.0);
    }
    auto& slewTo = rig.need<SlewToInterface>(InterfaceId::SlewTo);
    const double ra = 7.0, dec = 25.0;
    ASSERT_EQ(slewTo.startSlewTo(ra, dec), Result::Ok);
    ASSERT_EQ(Rig::waitFor([&](bool& complete) { return slewTo.isCompleteSlewTo(complete); },
                           20.0),
              Result::Ok);
    ASSERT_EQ(slewTo.endSlewTo(), Result::Ok);
    const Position at = rig.position();
    ASSERT_EQ(at.result, Result::Ok);
    EXPECT_LT(raArcsec(at.ra, ra, dec), 3.0);
    EXPECT_LT(decArcsec(at.dec, dec), 3.0);
}

TEST(E2eFaults, HangUpUnlinksWith208AndANewSimulatorLinksAgain)
{
    Rig rig;
    // The port vanishes after the two link commands and one position read.
    ASSERT_TRUE(rig.up({"--hangup-after", "4"}));
    const Position known = rig.position();
    ASSERT_EQ(known.result, Result::Ok);
    pauseMs(500);
    rig.serialPort->writeResults.clear();

    // The next write answers 208: the driver is no longer linked, and the
    // read still gives the remembered position.
    const Position after = rig.position();
    ASSERT_FALSE(rig.serialPort->writeResults.empty());
    EXPECT_EQ(rig.serialPort->writeResults.front(), Result::NotConnected);
    EXPECT_FALSE(rig.driver().isLinked());
    EXPECT_EQ(after.result, Result::Ok);
    EXPECT_DOUBLE_EQ(after.dec, known.dec);

    // The cable back in: a new simulator on a new port.
    ASSERT_TRUE(rig.startSim());
    ASSERT_TRUE(rig.link());
    EXPECT_TRUE(rig.driver().isLinked());
    const Position again = rig.position();
    EXPECT_EQ(again.result, Result::Ok);
    EXPECT_LT(decArcsec(again.dec, 90.0), 1.0);
}
