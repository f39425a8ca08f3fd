// How long a position read and a goto take on a line as slow as a real
// 9600 bit/s one (the simulator delays every byte by 10/9600 s each way).
// The figures are printed and recorded with the test's result.

#include <cstdio>

#include "e2e_rig.h"

using namespace e2e;

TEST(E2eTiming, PositionReadAndGotoAt9600Baud)
{
    Rig rig;
    ASSERT_TRUE(rig.up({"--clock-set", "--baud", "9600", "--lst", "6"}));

    constexpr int Reads = 5;
    double total = 0.0;
    for (int i = 0; i < Reads; ++i) {
        const Clock::time_point start = Clock::now();
        const Position at = rig.position();
        total += secondsSince(start);
        ASSERT_EQ(at.result, Result::Ok);
    }
    const double readMs = total / Reads * 1000.0;

    // From the pole to the equator an hour east of the meridian: 90 degrees of declination.
    auto& slewTo = rig.need<SlewToInterface>(InterfaceId::SlewTo);
    const double ra = 7.0, dec = 0.0;
    const Clock::time_point start = Clock::now();
    ASSERT_EQ(slewTo.startSlewTo(ra, dec), Result::Ok);
    ASSERT_EQ(Rig::waitFor([&](bool& complete) { return slewTo.isCompleteSlewTo(complete); }, 30.0),
              Result::Ok);
    ASSERT_EQ(slewTo.endSlewTo(), Result::Ok);
    const double gotoS = secondsSince(start);
    const Position at = rig.position();
    ASSERT_EQ(at.result, Result::Ok);
    EXPECT_LT(decArcsec(at.dec, dec), 3.0);

    std::printf("at 9600 bit/s: position read %.0f ms, 90-degree goto %.2f s\n", readMs, gotoS);
    RecordProperty("position_read_ms", std::to_string(readMs));
    RecordProperty("goto_90_degrees_s", std::to_string(gotoS));
    // Two queries, paced 100 ms apart, each reply about 15 ms on the wire.
    EXPECT_GT(readMs, 100.0);
    EXPECT_LT(readMs, 1000.0);
    // About 3 s of slewing, seen through the completion polls.
    EXPECT_GT(gotoS, 2.0);
    EXPECT_LT(gotoS, 10.0);
}
