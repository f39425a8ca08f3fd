/*
 * Checks what the driver reports about the pole side, the east and west limits and the flip hour
 * angle. The tables script the controller's replies, including partial and absent ones, and
 * compare the result code, the outputs and the commands sent. The limits are read twice per row,
 * once from the controller object and once through the driver, because the driver hides the read's
 * failure from the host. A last test covers the unlinked driver.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "host/result_codes.h"
#include "support/linked_mount_test.h"

namespace {

using Commands = std::vector<std::string>;

struct LimitsMount : LinkedMountTest {};

// ---- Pier side

struct PierCase {
    const char* reply;  // null: the controller says nothing
    bool beyond;
    int result;
};

struct PierSide : LimitsMount, ::testing::WithParamInterface<PierCase> {};

TEST_P(PierSide, WestAnywhereInTheReplyMeansBeyondThePole)
{
    const PierCase& c = GetParam();
    if (c.reply)
        rig.wire->on(":Gm#", c.reply);
    // Starts as the opposite of the expected value, so the driver must write the output even when
    // the reply times out.
    bool beyond = !c.beyond;
    EXPECT_EQ(rig.mount->beyondThePole(beyond), c.result);
    EXPECT_EQ(beyond, c.beyond);
    EXPECT_EQ(sent(), (Commands{":Gm#"}));
    expectLockClean();
}

INSTANTIATE_TEST_SUITE_P(Limits, PierSide,
                         ::testing::Values(PierCase{"W#", true, Result::Ok},
                                           PierCase{"E#", false, Result::Ok},
                                           PierCase{"N#", false, Result::Ok},
                                           PierCase{"#", false, Result::Ok},
                                           // partial replies: the '#' never comes
                                           PierCase{"W", true, Result::Timeout},
                                           PierCase{"E", false, Result::Timeout},
                                           PierCase{nullptr, false, Result::Timeout}));

// ---- East and west limits

struct LimitCase {
    const char* east;  // null: no reply
    const char* west;
    double eastHours;
    double westHours;
    int result;  // of the controller's read; the host always gets 0
};

struct Limits : LimitsMount, ::testing::WithParamInterface<LimitCase> {};

TEST_P(Limits, DegreesBecomeHoursAndUnreadableBecomesZero)
{
    const LimitCase& c = GetParam();
    if (c.east)
        rig.wire->on(":GXEe#", c.east);
    if (c.west)
        rig.wire->on(":GXEw#", c.west);

    // NaN equals nothing, so an output left unwritten fails the comparison even where zero is
    // expected.
    double east = std::numeric_limits<double>::quiet_NaN();
    double west = east;
    {
        HostLock hold(rig.mutex);  // as the driver would call it
        EXPECT_EQ(rig.onStep().getLimits(east, west), c.result);
    }
    EXPECT_DOUBLE_EQ(east, c.eastHours);
    EXPECT_DOUBLE_EQ(west, c.westHours);

    east = west = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(rig.mount->gemLimits(east, west), Result::Ok);
    EXPECT_DOUBLE_EQ(east, c.eastHours);
    EXPECT_DOUBLE_EQ(west, c.westHours);
    // Both limits are asked for in each row, east first: a failed east read does not stop the west
    // one.
    EXPECT_EQ(sent(), (Commands{":GXEe#", ":GXEw#", ":GXEe#", ":GXEw#"}));
    expectLockClean();
}

// Fifteen degrees make one hour, so -180 becomes -12. Leading blanks and trailing text are
// accepted, as in " +22.5e0 deg", which gives 1.5, but "inf" is unreadable. A silent east limit
// counts as CommandFailed, a silent west one as Timeout, and the readable limit is kept either
// way.
INSTANTIATE_TEST_SUITE_P(
    Limits, Limits,
    ::testing::Values(LimitCase{"30#", "15#", 2.0, 1.0, Result::Ok},
                      LimitCase{"-15#", "15#", -1.0, 1.0, Result::Ok},
                      LimitCase{"-180#", "180#", -12.0, 12.0, Result::Ok},
                      LimitCase{" +22.5e0 deg#", "7.5x#", 1.5, 0.5, Result::Ok},
                      LimitCase{"#", "15#", 0.0, 1.0, Result::CommandFailed},
                      LimitCase{"30#", "abc#", 2.0, 0.0, Result::CommandFailed},
                      LimitCase{"inf#", "-#", 0.0, 0.0, Result::CommandFailed},
                      LimitCase{nullptr, "15#", 0.0, 1.0, Result::CommandFailed},
                      LimitCase{"30#", nullptr, 2.0, 0.0, Result::Timeout}));

// ---- Flip hour angle and the pole question

TEST_F(LimitsMount, FlipHourAngleIsNegativeZeroWithoutAskingTheController)
{
    const int locksBefore = rig.mutex->lockCalls();
    const double angle = rig.mount->flipHourAngle();
    EXPECT_EQ(angle, 0.0);
    // Negative zero compares equal to 0.0, so the sign needs a test of its own.
    EXPECT_TRUE(std::signbit(angle));
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(rig.mutex->lockCalls(), locksBefore + 1);
    expectLockClean();
}

TEST(LimitsUnlinked, AnswersWithoutWriting)
{
    MountRig rig;
    rig.build();

    EXPECT_EQ(rig.mount->flipHourAngle(), 215.0);
    double east = 7.0, west = 8.0;
    // Unlike the linked driver, which reports Ok with zeros for unreadable limits, the unlinked
    // one returns NotLinked, leaves both outputs alone and takes no lock.
    EXPECT_EQ(rig.mount->gemLimits(east, west), Result::NotLinked);
    EXPECT_EQ(east, 7.0);
    EXPECT_EQ(west, 8.0);
    EXPECT_EQ(rig.mutex->lockCalls(), 0);

    // The pole question takes the lock before it tests the link.
    bool beyond = true;
    EXPECT_EQ(rig.mount->beyondThePole(beyond), Result::NotLinked);
    EXPECT_TRUE(beyond);
    EXPECT_EQ(rig.mutex->lockCalls(), 1);

    // Knowing about the pole needs no link, but takes and releases the lock.
    EXPECT_TRUE(rig.mount->knowsBeyondThePole());
    EXPECT_EQ(rig.mutex->lockCalls(), 2);
    EXPECT_TRUE(rig.mutex->balanced());
    EXPECT_TRUE(rig.journal->commands().empty());
}

}  // namespace
