// The simulator's readers accept what the controller accepts and nothing
// else; its writers produce the controller's reply forms.

#include <gtest/gtest.h>

#include "sim/formats.h"
#include "tests/support/comma_locale.h"

namespace {

// Calls the simulator's parse, format and calendar functions directly and compares the results
// with fixed values. A reader returns whether it accepted the text and writes its number into a
// variable of the caller: degrees, hours, seconds since midnight, or year, month and day. The
// signed-degree rows run as a parameterized suite, so each row is a test of its own, while the
// other tables are looped over inside one test and name the failing text in the message. The tests
// share no variables and can run in any order.
struct AngleCase {
    const char* text;
    bool accepted;
    double value;  // checked only when accepted
};

class SignedDegreesTest : public ::testing::TestWithParam<AngleCase> {};

TEST_P(SignedDegreesTest, ReadsOrRefuses) {
    const AngleCase& c = GetParam();
    // The sentinel lies outside the ±90 degrees used by the accepted rows, so a refused text that
    // still wrote a partial result shows up in the exact comparison below.
    double v = -999.0;
    EXPECT_EQ(sim::parseSignedDegrees(c.text, v), c.accepted) << c.text;
    if (c.accepted) {
        EXPECT_NEAR(v, c.value, 1e-9) << c.text;
    } else {
        EXPECT_EQ(v, -999.0) << "output touched for " << c.text;
    }
}

// The "-00*30:00.000" row needs the sign to be read apart from the degrees: minus zero as an
// integer is just zero, and the result would come out as +0.5 instead of -0.5.
INSTANTIATE_TEST_SUITE_P(
    Forms, SignedDegreesTest,
    ::testing::Values(AngleCase{"-16*42:58.018", true, -(16 + 42 / 60.0 + 58.018 / 3600)},
                      AngleCase{"+45*30:00", true, 45.5},
                      AngleCase{"+10:05:30", true, 10 + 5 / 60.0 + 30 / 3600.0},
                      AngleCase{"-00*30:00.000", true, -0.5},
                      AngleCase{"+90*00:00", true, 90.0},
                      // a 60 without decimals is dropped, with decimals refused
                      AngleCase{"+10*05:60", true, 10 + 5 / 60.0},
                      AngleCase{"+10*05:60.000", false, 0},
                      AngleCase{"10*05:00", false, 0},      // missing sign
                      AngleCase{"+1*05:00", false, 0},      // one degree digit
                      AngleCase{"+010*05:00", false, 0},    // three degree digits
                      AngleCase{"+10*5:00", false, 0},      // one minute digit
                      AngleCase{"+10*60:00", false, 0},
                      AngleCase{"+90*00:01", false, 0},
                      AngleCase{"+10*05", false, 0},        // no seconds
                      AngleCase{"+10*05:00.1234", false, 0},
                      AngleCase{"+10*05:00x", false, 0},
                      AngleCase{"", false, 0}));

// Hours come with seconds or with decimal minutes: "05:30.6" is 5 + 30.6/60 = 5.51 h. "05:30" has
// neither seconds nor a decimal and is refused.
TEST(SimFormats, RightAscensionForms) {
    struct {
        const char* text;
        bool accepted;
        double hours;
    } cases[] = {
        {"05:30:00.0000", true, 5.5},     {"18:36:56.3364", true, 18.615649},
        {"05:30:00", true, 5.5},          {"05:30.6", true, 5.51},
        {"23:59:59.9999", true, 23.99999997}, {"24:00:00", false, 0},
        {"05:60:00", false, 0},           {"05:30:60.0000", false, 0},
        {"5:30:00", false, 0},            {"05:30", false, 0},
        {"05:30:00.00001", false, 0},     {"+05:30:00", false, 0},
    };
    for (const auto& c : cases) {
        double h = -1;
        EXPECT_EQ(sim::parseRa(c.text, h), c.accepted) << c.text;
        if (c.accepted) {
            // 1e-7 h is 0.36 ms, which leaves room for the rounded expected values in the table.
            EXPECT_NEAR(h, c.hours, 1e-7) << c.text;
        }
    }
}

TEST(SimFormats, AzimuthLongitudeTimezoneDateTime) {
    double v = 0;
    EXPECT_TRUE(sim::parseAzimuth("270*00:00", v));
    EXPECT_DOUBLE_EQ(v, 270.0);
    EXPECT_TRUE(sim::parseAzimuth("123*27'24", v));  // the apostrophe form loses its seconds
    // 123 + 27/60 = 123.45; counting the 24 seconds would give about 123.4567 and fail here.
    EXPECT_NEAR(v, 123.45, 1e-9);
    EXPECT_FALSE(sim::parseAzimuth("90*00:00", v));
    EXPECT_FALSE(sim::parseAzimuth("+270*00:00", v));
    EXPECT_FALSE(sim::parseAzimuth("361*00:00", v));

    EXPECT_TRUE(sim::parseLongitude("+048*51:24", v));
    EXPECT_NEAR(v, 48.856666667, 1e-8);
    EXPECT_TRUE(sim::parseLongitude("-071*03:32", v));
    EXPECT_NEAR(v, -71.058888889, 1e-8);
    EXPECT_TRUE(sim::parseLongitude("200*00:00", v));  // beyond 180: east
    // 200 - 360 = -160, so the result stays within ±180.
    EXPECT_DOUBLE_EQ(v, -160.0);
    EXPECT_FALSE(sim::parseLongitude("+48*51:24", v));
    EXPECT_FALSE(sim::parseLongitude("-0*30:00", v));

    // One row serves both firmware generations. The hours are compared only for the current one,
    // so for rows such as "+13" that only the older one accepts, just the acceptance is checked.
    struct {
        const char* text;
        bool current, older;
        double hours;
    } zones[] = {
        {"+05", true, true, 5},       {"-05:30", true, true, -5.5}, {"-13:45", true, true, -13.75},
        {"+00", true, true, 0},       {"-5.5", true, false, -5.5},  {"-12.75", true, false, -12.75},
        {"-05:20", false, false, 0},  {"+13", false, true, 13},     {"-14", false, true, -14},
        {"+24", false, true, 24},     {"-25", false, false, 0},
        {"05", true, false, 5},       {"", false, false, 0},        {"+5x", false, false, 0},
    };
    for (const auto& z : zones) {
        double h = 99;
        EXPECT_EQ(sim::parseTimezone(z.text, true, h), z.current) << z.text;
        if (z.current) {
            EXPECT_DOUBLE_EQ(h, z.hours) << z.text;
        }
        // This call reuses h, so it has to come after the value check above.
        EXPECT_EQ(sim::parseTimezone(z.text, false, h), z.older) << z.text << " (older generation)";
    }

    int y = 0, m = 0, d = 0;
    EXPECT_TRUE(sim::parseDate("03/05/24", y, m, d));
    // Packs the date into one number, year first, so a swapped month and day fails in a single
    // comparison.
    EXPECT_EQ(y * 10000 + m * 100 + d, 20240305);
    EXPECT_TRUE(sim::parseDate("01/01/20", y, m, d));
    // Two-digit years do not all fall in the same century: 24 reads as 2024 but 20 as 2120.
    EXPECT_EQ(y, 2120);
    EXPECT_FALSE(sim::parseDate("3/05/24", y, m, d));
    EXPECT_FALSE(sim::parseDate("13/01/24", y, m, d));
    EXPECT_FALSE(sim::parseDate("03/05/2024", y, m, d));

    double s = 0;
    EXPECT_TRUE(sim::parseTime("21:04:07.250", s));
    // Seconds since midnight: 75600 + 240 + 7.25 = 75847.25.
    EXPECT_DOUBLE_EQ(s, 21 * 3600 + 4 * 60 + 7.25);
    EXPECT_TRUE(sim::parseTime("08:30:45", s));
    EXPECT_FALSE(sim::parseTime("24:00:00", s));
    EXPECT_FALSE(sim::parseTime("21:04", s));
    EXPECT_FALSE(sim::parseTime("21:04:60", s));
}

TEST(SimFormats, WritersCarryRoundedSeconds) {
    EXPECT_EQ(sim::formatRa(5.5), "05:30:00.0000");
    // This is 0.036 ms short of 24 h, so rounding to four decimals carries through seconds,
    // minutes and hours, and the hour must wrap to 00.
    EXPECT_EQ(sim::formatRa(23.99999999), "00:00:00.0000");
    // Negative hours wrap into the day: 24 - 0.5 = 23.5.
    EXPECT_EQ(sim::formatRa(-0.5), "23:30:00.0000");
    EXPECT_EQ(sim::formatDec(-16.716116), "-16*42:58.018");
    EXPECT_EQ(sim::formatDec(10.1), "+10*06:00.000");  // no "05:60"
    EXPECT_EQ(sim::formatDec(-0.5), "-00*30:00.000");
    EXPECT_EQ(sim::formatDec(-1e-9), "+00*00:00.000");  // no sign on a rounded zero
    EXPECT_EQ(sim::formatLongitude(-71.0589), "-071*03:32.040");
    EXPECT_EQ(sim::formatTimezone(-5.5), "-05:30");
    EXPECT_EQ(sim::formatTimezone(0), "+00:00");
    EXPECT_EQ(sim::formatDate(2024, 3, 5), "03/05/24");
    EXPECT_EQ(sim::formatTime(21 * 3600 + 4 * 60 + 7.25), "21:04:07.2500");
}

TEST(SimFormats, CalendarRoundTripAndRollOver) {
    EXPECT_EQ(sim::daysFromCivil(1970, 1, 1), 0);
    // 30 years of 365 days, 7 leap days from 1972 to 1996, then 31 + 29 days of January and
    // February 2000: 10950 + 7 + 60 = 11017.
    EXPECT_EQ(sim::daysFromCivil(2000, 3, 1), 11017);
    int y = 0, m = 0, d = 0;
    // February 2024 has 29 days, so day 31 is two days past its end: March 2nd.
    sim::civilFromDays(sim::daysFromCivil(2024, 2, 31), y, m, d);  // February 31st rolls over
    EXPECT_EQ(y * 10000 + m * 100 + d, 20240302);
    sim::civilFromDays(sim::daysFromCivil(2023, 12, 31) + 1, y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 20240101);
}

// A decimal time zone reads the same whatever the process locale.
TEST(Formats, DecimalTimeZoneReadsThePointInADecimalCommaLocale)
{
    CommaLocale comma;
    // Without a decimal comma in force the checks below would pass even for a reader that follows
    // the locale, so the test is skipped rather than counted as passed.
    if (!comma.active())
        GTEST_SKIP() << "no locale with a decimal comma here, and de_DE.UTF-8 could not be made "
                        "(localedef and Debian's locales package)";
    double hours = 0;
    ASSERT_TRUE(sim::parseTimezone("-5.5", true, hours));
    // A reader that follows the locale would stop at the point and give -5.
    EXPECT_DOUBLE_EQ(hours, -5.5);
    ASSERT_TRUE(sim::parseTimezone("+3.75", true, hours));
    EXPECT_DOUBLE_EQ(hours, 3.75);
}

}  // namespace
