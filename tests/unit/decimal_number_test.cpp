#include <gtest/gtest.h>

#include <charconv>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#if defined(_LIBCPP_VERSION) && !defined(__cpp_lib_to_chars)
#include <xlocale.h>
#endif

#include "controller/decimal_number.h"

namespace {

// ---- What counts as a number, and what is read from it

struct ReadCase {
    const char* text;
    bool readable;
    double value;
};

const ReadCase readCases[] = {
    {"30", true, 30.0},
    {"-180#", true, -180.0},
    {"+22.5e0 deg", true, 22.5},
    {" \t\n\r\v\f7.5x", true, 7.5},  // every kind of white space before the number
    {"5.", true, 5.0},
    {".5", true, 0.5},
    {"+.5", true, 0.5},
    {"-.25e1", true, -2.5},
    {"1e", true, 1.0},   // an exponent without digits is not part of the number
    {"1e+", true, 1.0},
    {"1E2", true, 100.0},
    {"5.e3", true, 5000.0},
    {"00012", true, 12.0},
    {"0x1A", true, 0.0},  // decimal only: the number is the 0
    {"12:30", true, 12.0},
    {"1,5", true, 1.0},   // the point is the only decimal separator, whatever the locale
    {"0.0000e99999999999", true, 0.0},
    {"1e-400", true, 0.0},   // below the smallest double
    {"1e-99999999999999999999", true, 0.0},
    {"1.7976931348623157e308", true, 1.7976931348623157e308},
    {"4.9406564584124654e-324", true, 4.9406564584124654e-324},
    {"", false, 0.0},
    {"   ", false, 0.0},
    {"abc", false, 0.0},
    {"-", false, 0.0},
    {"+-5", false, 0.0},
    {".", false, 0.0},
    {".e5", false, 0.0},
    {"e5", false, 0.0},
    {"inf", false, 0.0},
    {"nan", false, 0.0},
    {"#", false, 0.0},
    {"1.7976931348623159e308", false, 0.0},  // rounds beyond the largest double
    {"1e309", false, 0.0},
    {"-1e99999999999999999999", false, 0.0},
};

class DecimalRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(DecimalRead, ReadsTheLeadingNumber)
{
    const ReadCase& c = GetParam();
    double value = 99.0;
    EXPECT_EQ(readDecimalNumber(c.text, value), c.readable) << c.text;
    EXPECT_EQ(value, c.readable ? c.value : 99.0) << c.text;  // untouched when unreadable
}

INSTANTIATE_TEST_SUITE_P(DecimalNumber, DecimalRead, ::testing::ValuesIn(readCases));

TEST(DecimalNumber, KeepsTheSignOfZero)
{
    for (const char* text : {"-0", "-0.000", "-1e-400", "-0e5"}) {
        double value = 1.0;
        ASSERT_TRUE(readDecimalNumber(text, value)) << text;
        EXPECT_EQ(value, 0.0) << text;
        EXPECT_TRUE(std::signbit(value)) << text;
    }
    double value = -1.0;
    ASSERT_TRUE(readDecimalNumber("0", value));
    EXPECT_FALSE(std::signbit(value));
}

// ---- Nearest double: the same bits as the standard library's conversion

// The reference: std::from_chars, which rounds correctly; false where it
// reports a number out of range. The libc++ of the macOS build has no
// from_chars for double: there strtod_l in the C locale, which rounds
// correctly too and reports the same ranges through ERANGE.
#if defined(_LIBCPP_VERSION) && !defined(__cpp_lib_to_chars)
bool reference(const std::string& text, double& value)
{
    static const locale_t plain = ::newlocale(LC_ALL_MASK, "C", nullptr);
    char* end = nullptr;
    errno = 0;
    value = ::strtod_l(text.c_str(), &end, plain);
    return errno == 0 && end == text.c_str() + text.size();
}
#else
bool reference(const std::string& text, double& value)
{
    const char* begin = text.c_str();
    const char* end = begin + text.size();
    const std::from_chars_result parsed =
        std::from_chars(begin, end, value, std::chars_format::general);
    return parsed.ec == std::errc() && parsed.ptr == end;
}
#endif

void expectSameBits(const std::string& text)
{
    double expected = 0.0;
    double value = 0.0;
    ASSERT_TRUE(reference(text, expected)) << text;
    ASSERT_TRUE(readDecimalNumber(text, value)) << text;
    EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0)
        << text << ": " << value << " instead of " << expected;
}

std::string printed(const char* format, int precision, double value)
{
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, precision, value);
    return buffer;
}

TEST(DecimalNumber, HardCasesRoundToTheNearestDouble)
{
    const char* const cases[] = {
        "9007199254740993",   // 2^53 + 1: a tie, to the even 2^53
        "9007199254740995",   // a tie, to the even 2^53 + 4
        "9007199254740993.0000000000000000000000001",  // just above the tie
        "1.00000000000000011102230246251565404236316680908203125",  // 1 + 2^-53: a tie
        "1.00000000000000011102230246251565404236316680908203126",
        "0.1",
        "0.30000000000000004",
        "123456789012345678901234567890",
        "2.2250738585072011e-308",  // the largest subnormal and its neighbours
        "2.2250738585072012e-308",
        "2.2250738585072014e-308",
        "4.9406564584124654e-324",
        "2.4703282292062328e-324",  // just above half the smallest subnormal
        "1.7976931348623157e308",
        "1.7976931348623158e308",
        "17976931348623157e292",
        "0.000000000000000000000000000000000000000000000000001234567890123456789",
        "1e22", "1e23", "9e22", "8.98846567431158e307",
        "3.14159265358979323846264338327950288419716939937510582097494459",
    };
    for (const char* text : cases)
        expectSameBits(text);
}

TEST(DecimalNumber, RandomNumbersRoundToTheNearestDouble)
{
    std::mt19937_64 random(20261224);
    // Doubles of every magnitude printed to a random number of digits, so
    // both the short and the long conversion are exercised.
    for (int i = 0; i < 4000; ++i) {
        double x = 0.0;
        const std::uint64_t bits = random() & ~(std::uint64_t{1} << 63);
        std::memcpy(&x, &bits, sizeof x);
        if (!std::isfinite(x))
            continue;
        expectSameBits(printed("%.*e", static_cast<int>(random() % 25), x));
    }
    // Short decimals like the controller's, and long runs of random digits.
    std::uniform_int_distribution<int> digit(0, 9);
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        const int digits = 1 + static_cast<int>(random() % (i % 2 ? 8 : 40));
        for (int k = 0; k < digits; ++k)
            text += static_cast<char>('0' + digit(random));
        text.insert(random() % text.size(), ".");
        text += "e" + std::to_string(static_cast<int>(random() % 640) - 330);
        double expected = 0.0;
        if (reference(text, expected))
            expectSameBits(text);
    }
}

// Over a thousand digits at the smallest and the largest doubles: the longest
// decimals the conversion has to carry.
TEST(DecimalNumber, LongestNumbersAtBothEndsOfTheRange)
{
    std::mt19937_64 random(3);
    int compared = 0;
    for (const char* const lead : {"4", "9", "1797693134862315", "17976931348623157"}) {
        const int leadExponent = std::strlen(lead) == 1 ? -324 : 308;
        for (int i = 0; i < 20; ++i) {
            std::string text = lead;
            for (int k = 0; k < 1200; ++k)
                text += static_cast<char>('0' + random() % 10);
            text += "e" + std::to_string(leadExponent - static_cast<int>(text.size()) + 1);
            double expected = 0.0;
            if (reference(text, expected)) {
                expectSameBits(text);
                ++compared;
            } else {  // rounds beyond the largest double
                EXPECT_FALSE(readDecimalNumber(text, expected)) << text;
            }
        }
    }
    EXPECT_GT(compared, 70);
}

// Exact midpoints between neighbouring doubles, written out in full (up to
// hundreds of digits), round to the even neighbour; a 1 in the 1000th place
// or beyond tips them up. Needs a long double wide enough to hold the midpoint.
TEST(DecimalNumber, LongTiesAndTheirTipsRoundCorrectly)
{
    if (std::numeric_limits<long double>::digits < 64)
        GTEST_SKIP() << "long double cannot hold a midpoint of two doubles";
    std::mt19937_64 random(7);
    for (int i = 0; i < 300; ++i) {
        double x = 0.0;
        const std::uint64_t bits = (random() % 0x7fe0000000000000) + 1;
        std::memcpy(&x, &bits, sizeof x);
        const long double mid =
            (static_cast<long double>(x) +
             static_cast<long double>(std::nextafter(x, std::numeric_limits<double>::infinity()))) /
            2;
        std::vector<char> buffer(2000);
        std::snprintf(buffer.data(), buffer.size(), "%.900Le", mid);
        std::string text(buffer.data());
        expectSameBits(text);
        const std::size_t exponent = text.find('e');
        expectSameBits(text.substr(0, exponent) + "0000000001" + text.substr(exponent));
        text.insert(exponent, 200, '0');
        expectSameBits(text.substr(0, exponent + 200) + "1" + text.substr(exponent + 200));
    }
}

}  // namespace
