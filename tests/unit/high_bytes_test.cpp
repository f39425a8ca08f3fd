// Bytes from 0x80 up in controller replies. `char` is signed on x86 and
// unsigned on ARM: a reader that compares, indexes or widens bytes as `char`
// would treat these differently on the two, so every target runs these.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller/decimal_number.h"
#include "host/result_codes.h"
#include "support/controller_rig.h"
#include "support/scripted_controller.h"
#include "support/test_access.h"

namespace {

std::string byteText(int byte) { return std::string(1, static_cast<char>(byte)); }

bool isNumberStart(int byte)
{
    return (byte >= '0' && byte <= '9') || byte == '+' || byte == '-' || byte == '.' ||
           byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\v' ||
           byte == '\f';
}

// Every byte before a digit: only white space, a sign, a point or a digit
// lets a number start; after a number, no byte except a digit, a point or an
// exponent changes it.
TEST(HighBytes, EveryByteAroundADecimalNumber)
{
    for (int byte = 0; byte < 256; ++byte) {
        double value = -1.0;
        EXPECT_EQ(readDecimalNumber(byteText(byte) + "7", value), isNumberStart(byte)) << byte;

        value = -1.0;
        ASSERT_TRUE(readDecimalNumber("7" + byteText(byte) + "5", value)) << byte;
        const bool continues = (byte >= '0' && byte <= '9') || byte == '.' || byte == 'e' ||
                               byte == 'E';
        if (!continues) {
            EXPECT_EQ(value, 7.0) << byte;
        }
    }
}

// A degree sign in one of its 8-bit codes is no field mark, on every target.
TEST(HighBytes, CoordinateTextsWithEightBitMarks)
{
    OnStep onStep;
    for (const char* text : {"+45\xDF" "30:00", "+45\xB0" "30:00", "+45\xFF" "30:00"}) {
        double degrees = 1.0;
        EXPECT_EQ(onStep.convertDDMMSSToDecDeg(text, degrees), Result::BadCoordinateText) << text;
    }
    double degrees = 1.0;
    EXPECT_EQ(onStep.convertDDMMSSToDecDeg("+45*30:15\xDF", degrees), Result::Ok);
    EXPECT_NEAR(degrees, 45.5041666667, 5e-11);
    double hours = 1.0;
    EXPECT_EQ(onStep.convertHHMMSStToRa("\x80" "12:30:00", hours), Result::BadCoordinateText);
}

struct HighByteRig : ::testing::Test, ControllerRig {};

// A reply's bytes pass the transport unchanged, 0xFF (EOF as a signed char)
// included; only the terminator ends it.
TEST_F(HighByteRig, RepliesKeepTheirHighBytes)
{
    std::string all;
    for (int byte = 0x80; byte < 0x100; ++byte)
        all += static_cast<char>(byte);
    wire.on(":X#", all + "#");
    std::string reply;
    EXPECT_EQ(onStep.sendCommand(":X#", reply, 2000, '#', 1), Result::Ok);
    EXPECT_EQ(reply, all);
}

// The status letters with their top bit set are other bytes, not the letters:
// no status at all, so a failed read that leaves the defaults.
TEST_F(HighByteRig, StatusLettersWithTheTopBitSetAreIgnored)
{
    std::string reply;
    for (const char letter : std::string("nNPpIHOk("))
        reply += static_cast<char>(static_cast<unsigned char>(letter) | 0x80);
    wire.on(":GU#", reply + "#");
    EXPECT_EQ(onStep.getStatus(), Result::CommandFailed);
    EXPECT_TRUE(OnStepTestAccess::tracking(onStep));
    EXPECT_TRUE(OnStepTestAccess::slewing(onStep));
    EXPECT_FALSE(OnStepTestAccess::parked(onStep));
    EXPECT_FALSE(OnStepTestAccess::parking(onStep));
    EXPECT_FALSE(OnStepTestAccess::atHome(onStep));
    EXPECT_EQ(OnStepTestAccess::trackingRateKind(onStep), 1);
}

// The limits read the same whatever 8-bit byte follows the degrees.
TEST_F(HighByteRig, LimitRepliesWithATrailingHighByte)
{
    wire.on(":GXEe#", "-30\xB0#");
    wire.on(":GXEw#", "45\xFF#");
    double east = 0.0, west = 0.0;
    EXPECT_EQ(onStep.getLimits(east, west), Result::Ok);
    EXPECT_DOUBLE_EQ(east, -2.0);
    EXPECT_DOUBLE_EQ(west, 3.0);
}

}  // namespace
