/*
 * Checks OnStep's conversions between numeric angles and the controller's sexagesimal text, in
 * both directions, and the field splitter. The writer tests send a value through write(), which
 * picks the conversion from a Writer tag, and compare the resulting text exactly or look at its
 * fields and length. The reader tests work from a table of texts with expected result codes and
 * values, and a round trip then ties both directions together within the written precision. The
 * splitter tests call parseFields directly and look at the list it leaves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "host/result_codes.h"
#include "controller/OnStep.h"

namespace {

// Selects the conversion and, for the site angle, its width argument: Site passes none, Site3 and
// Site2 pass 3 and 2 to the same function.
enum class Writer { Ra, Decl, Alt, Az, Site, Site3, Site2 };

// Builds a new OnStep per call, so no state carries over from one case to the next.
std::string write(Writer writer, double value)
{
    OnStep onStep;
    // A writer that left its output untouched would return this word, so it could not pass for one
    // that gives an empty text.
    std::string text = "stale";
    switch (writer) {
    case Writer::Ra: onStep.convertRaToHHMMSSt(value, text); break;
    case Writer::Decl: onStep.convertDecDegToDDMMSS_ForDecl(value, text); break;
    case Writer::Alt: onStep.convertDecDegToDDMMSS_ForAlt(value, text); break;
    case Writer::Az: onStep.convertDecAzToDDMMSSs(value, text); break;
    case Writer::Site: onStep.convertDecDegToDDMMSS(value, text); break;
    // The third argument is the least number of degree digits: 48.8566 gives "+048*51:24" with 3,
    // and 123.5 still gives "+123*30:00" with 2.
    case Writer::Site3: onStep.convertDecDegToDDMMSS(value, text, 3); break;
    case Writer::Site2: onStep.convertDecDegToDDMMSS(value, text, 2); break;
    }
    return text;
}

const char* writerName(Writer writer)
{
    switch (writer) {
    case Writer::Ra: return "ra";
    case Writer::Decl: return "decl";
    case Writer::Alt: return "alt";
    case Writer::Az: return "az";
    case Writer::Site: return "site";
    case Writer::Site3: return "site3";
    case Writer::Site2: return "site2";
    }
    // Reached only for a value outside the enumeration; the switch has no default, so a compiler
    // can warn when a new enumerator lacks a name.
    return "?";
}

struct WriterCase {
    Writer writer;
    double value;
    const char* text;
};

// The worked examples of the texts, with the rounding-before-split results
// where a plain split would print a field of 60, and the normalised forms of
// right ascension and azimuth.
const WriterCase writerCases[] = {
    {Writer::Ra, 0.0, "00:00:00.0000"},
    {Writer::Ra, 5.5, "05:30:00.0000"},
    {Writer::Ra, 0.1, "00:06:00.0000"},
    {Writer::Ra, 2.530301, "02:31:49.0836"},
    {Writer::Ra, 12.345678, "12:20:44.4408"},
    {Writer::Ra, 18.615649, "18:36:56.3364"},
    {Writer::Ra, 23.999999, "23:59:59.9964"},
    {Writer::Ra, 23.99999999, "00:00:00.0000"},   // rounds up to 24 h
    {Writer::Ra, -0.0000001, "23:59:59.9996"},    // normalised first
    {Writer::Ra, -0.0, "00:00:00.0000"},
    {Writer::Ra, 24.0, "00:00:00.0000"},
    {Writer::Ra, 29.5, "05:30:00.0000"},
    {Writer::Ra, -18.5, "05:30:00.0000"},
    {Writer::Ra, -1e-20, "00:00:00.0000"},  // wraps to just below 24 h, which rounds to 0

    {Writer::Decl, 0.0, "+00*00:00.000"},
    {Writer::Decl, -0.0, "+00*00:00.000"},
    {Writer::Decl, 45.5, "+45*30:00.000"},
    {Writer::Decl, 38.783689, "+38*47:01.280"},
    {Writer::Decl, -16.716116, "-16*42:58.018"},
    {Writer::Decl, -0.5, "-00*30:00.000"},
    {Writer::Decl, -10.5, "-10*30:00.000"},
    {Writer::Decl, 12.3456, "+12*20:44.160"},
    {Writer::Decl, 10.1, "+10*06:00.000"},
    {Writer::Decl, 89.9999, "+89*59:59.640"},
    {Writer::Decl, -90.0, "-90*00:00.000"},
    {Writer::Decl, 89.99999999, "+90*00:00.000"},  // carries into the degrees
    {Writer::Decl, 120.0, "+120*00:00.000"},       // no range check; width is a minimum

    {Writer::Alt, 0.0, "+00*00:00"},
    {Writer::Alt, -0.0, "+00*00:00"},
    {Writer::Alt, 45.5, "+45*30:00"},
    {Writer::Alt, 38.783689, "+38*47:01"},
    {Writer::Alt, -16.716116, "-16*42:58"},
    {Writer::Alt, -0.5, "-00*30:00"},
    {Writer::Alt, -10.5, "-10*30:00"},
    {Writer::Alt, 12.3456, "+12*20:44"},
    {Writer::Alt, 10.1, "+10*06:00"},
    {Writer::Alt, 89.9999, "+90*00:00"},
    {Writer::Alt, -90.0, "-90*00:00"},
    {Writer::Alt, -10.1, "-10*06:00"},

    {Writer::Az, 0.0, "000*00:00"},
    {Writer::Az, 5.5, "005*30:00"},
    {Writer::Az, 90.0, "090*00:00"},
    {Writer::Az, 123.4567, "123*27:24"},
    {Writer::Az, 270.0, "270*00:00"},
    {Writer::Az, 359.99999, "000*00:00"},  // rounds up to 360, which is 0
    {Writer::Az, -45.25, "314*45:00"},     // normalised, not stripped of its sign
    {Writer::Az, 360.0, "000*00:00"},
    {Writer::Az, 725.5, "005*30:00"},
    {Writer::Az, -0.0, "000*00:00"},

    {Writer::Site, 0.0, "+0*00:00"},
    {Writer::Site, 2.5, "+2*30:00"},
    {Writer::Site, -0.5, "-0*30:00"},
    {Writer::Site, 5.0125, "+5*00:45"},
    {Writer::Site, 48.8566, "+48*51:24"},
    {Writer::Site, -71.0589, "-71*03:32"},
    {Writer::Site, -122.25, "-122*15:00"},
    {Writer::Site, 151.2093, "+151*12:33"},
    {Writer::Site, 45.999999, "+46*00:00"},
    {Writer::Site, -0.0, "+0*00:00"},
    // Exact halves: the site angle rounds them away from zero, the other
    // writers to the even neighbour (1/32 degree is 112.5 s, 1/256 degree
    // 14.0625 s, 1/512 hour 7.03125 s).
    {Writer::Site, 0.03125, "+0*01:53"},
    {Writer::Site, -0.03125, "-0*01:53"},
    {Writer::Alt, 0.03125, "+00*01:52"},
    {Writer::Az, 0.03125, "000*01:52"},
    {Writer::Decl, 0.00390625, "+00*00:14.062"},
    {Writer::Ra, 0.001953125, "00:00:07.0312"},

    {Writer::Site3, 48.8566, "+048*51:24"},
    {Writer::Site3, -0.5, "-000*30:00"},
    {Writer::Site3, -122.25, "-122*15:00"},
    {Writer::Site3, 2.0 - 0.1 / 3600.0, "+002*00:00"},  // carry keeps the fill
    {Writer::Site2, 2.5, "+02*30:00"},
    {Writer::Site2, -33.8688, "-33*52:08"},
    {Writer::Site2, 0.0, "+00*00:00"},
    {Writer::Site2, 123.5, "+123*30:00"},  // the fill is a minimum width
};

class WriterTable : public ::testing::TestWithParam<WriterCase> {};

TEST_P(WriterTable, WritesTheControllerText)
{
    const WriterCase& c = GetParam();
    // The whole string is compared, so sign, zero fill, separators and number of decimals all
    // count.
    EXPECT_EQ(write(c.writer, c.value), c.text) << writerName(c.writer) << " of " << c.value;
}

// No name generator is given, so googletest numbers the cases by position; a row inserted in the
// middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Coordinates, WriterTable, ::testing::ValuesIn(writerCases));

// No field of any writer ever reaches 60, whatever the value lies near.
TEST(CoordinateWriters, NoFieldPrintsSixtyNearWholeMinutes)
{
    // Site3 and Site2 are left out because they differ from Site only in the width argument.
    const Writer writers[] = {Writer::Ra, Writer::Decl, Writer::Alt, Writer::Az, Writer::Site};
    for (const Writer writer : writers) {
        // 7 and 60 share no factor, so the steps pass through all 60 minutes of the hour.
        for (int minute = 0; minute < 24 * 60; minute += 7) {
            // The negative offsets fall just short of a whole minute, where rounding the seconds
            // alone would give 60. In seconds, -1e-9 is 0.0000036 short and rounds up in all
            // formats; -1e-7 is 0.00036 short, which rounds up at three decimals but stays 59.9996
            // at four; -2e-5 is 0.072 short and rounds up only at whole seconds.
            for (const double offset : {-1e-9, -1e-7, -2e-5, 0.0, 1e-9}) {
                const double value = minute / 60.0 + offset;
                const std::string text = write(writer, value);
                // Stops here on an empty text, because std::stoi below would throw on it.
                ASSERT_FALSE(text.empty());
                // The last colon precedes the seconds in both layouts; taking two characters after
                // it leaves out any decimals.
                const std::size_t seconds = text.rfind(':') + 1;
                // The first separator is '*' after degrees and ':' after hours, so one search
                // finds the minutes for all writers.
                const std::size_t minutes = text.find_first_of("*:") + 1;
                EXPECT_LT(std::stoi(text.substr(seconds, 2)), 60) << writerName(writer) << " " << text;
                EXPECT_LT(std::stoi(text.substr(minutes, 2)), 60) << writerName(writer) << " " << text;
            }
        }
    }
}

// Values that fit no integer still give a defined text: the huge ones a long
// whole part (or their normalised form), the non-numbers an empty text.
TEST(CoordinateWriters, DefinedForEveryDouble)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double max = std::numeric_limits<double>::max();
    const Writer all[] = {Writer::Ra,   Writer::Decl,  Writer::Alt,  Writer::Az,
                          Writer::Site, Writer::Site3, Writer::Site2};
    for (const Writer writer : all) {
        EXPECT_EQ(write(writer, nan), "") << writerName(writer);
        EXPECT_EQ(write(writer, -nan), "") << writerName(writer);
        EXPECT_EQ(write(writer, inf), "") << writerName(writer);
        EXPECT_EQ(write(writer, -inf), "") << writerName(writer);
        // The sizes overflow at different points: 3e9 exceeds a 32-bit integer, 1e17 fits 64 bits
        // but its 3.6e20 seconds do not, and 1e300 and the maximum fit neither.
        for (const double huge : {1e300, -1e300, max, -max, 3e9, -3e9, 1e17}) {
            const std::string text = write(writer, huge);
            EXPECT_FALSE(text.empty()) << writerName(writer) << " of " << huge;
        }
    }
    // Whole degrees beyond any integer are printed as their decimal digits.
    EXPECT_EQ(write(Writer::Decl, -3e9), "-3000000000*00:00.000");
    EXPECT_EQ(write(Writer::Site, 1e17), "+100000000000000000*00:00");
    // One sign, the 301 digits of 1e300, and six characters for "*00:00".
    EXPECT_EQ(write(Writer::Alt, 1e300).size(), 1 + 301 + 6u);
    // Right ascension and azimuth stay in their ranges.
    const std::string ra = write(Writer::Ra, 1e300);
    // The length of "hh:mm:ss.ssss"; a longer text would mean the hours were not normalised.
    EXPECT_EQ(ra.size(), 13u);
    EXPECT_LT(std::stoi(ra.substr(0, 2)), 24);
    const std::string az = write(Writer::Az, -max);
    // The length of "ddd*mm:ss", with no sign even for a negative input.
    EXPECT_EQ(az.size(), 9u);
    EXPECT_LT(std::stoi(az.substr(0, 3)), 360);
}

// Uses one object and one string for both calls: a longer old text must leave no tail behind, and
// a value that cannot be written must clear the text of the call before.
TEST(CoordinateWriters, ReplaceTheOutput)
{
    OnStep onStep;
    std::string text = "something long already in the text";
    onStep.convertRaToHHMMSSt(5.5, text);
    EXPECT_EQ(text, "05:30:00.0000");
    onStep.convertDecDegToDDMMSS(std::nan(""), text);
    EXPECT_EQ(text, "");
}

// ---- readers

struct ReaderCase {
    bool ra;  // true: the right-ascension reader; false: the degrees reader
    const char* text;
    // 0 when the text is read, 1 when it is refused.
    int result;
    // Not looked at for a refused degrees text.
    double value;
};

// The readers treat a minus differently. In hours it belongs to its own field, so "-1:30:00" is -1
// + 30/60 = -0.5. In degrees it covers the whole angle, so "-16*42:58.018" is -(16 + 42/60 +
// 58.018/3600) = -16.7161161111, and "-00*30:00" keeps its sign although the degrees are zero.
const ReaderCase readerCases[] = {
    {true, "12:34:56.7890", 0, 12.5824413889},
    {true, "18:36:56.3364", 0, 18.6156490000},
    {true, "05:30:00", 0, 5.5},
    {true, "12:34:56:78", 0, 12.5822222222},
    {true, "12:30:00X", 0, 12.5},
    {true, "12:30:00#", 0, 12.5},
    {true, " 12: 30:+00", 0, 12.5},
    {true, "-1:30:00", 0, -0.5},  // each field's own sign, no carry of it
    {true, "1e1:0:0", 0, 10.0},
    {true, "12:34.5", 1, 0.0},
    {true, "12::34:56", 1, 0.0},
    {true, ":30:00", 1, 0.0},
    {true, "0x1A:0:0", 0, 0.0},  // decimal numbers only: the field reads as 0
    {true, "", 1, 0.0},
    {true, "12:34:", 1, 0.0},
    {true, "12:34:x", 1, 0.0},
    {true, "12:34:nan", 1, 0.0},
    {true, "12:34:inf", 1, 0.0},
    {true, "12:34:1e999", 1, 0.0},
    {true, "12:34:-", 1, 0.0},
    {true, "12:34:.", 1, 0.0},
    {true, "12:34:.5", 0, 12.0 + 34.0 / 60.0 + 0.5 / 3600.0},

    {false, "+45*30:00", 0, 45.5},
    {false, "-16*42:58.018", 0, -16.7161161111},
    {false, "+38*47:01.280", 0, 38.7836888889},
    {false, "-00*30:00", 0, -0.5},
    {false, "+00*30:00", 0, 0.5},
    {false, "+45*30'15", 0, 45.5041666667},
    {false, "-05*00'00", 0, -5.0},
    {false, "270*00:00", 0, 270.0},
    {false, "+45*30:15:99", 0, 45.5041666667},  // a fourth field is ignored
    {false, "45:30", 1, 0.0},
    {false, "x*00:00", 1, 0.0},
    {false, "+45**15", 1, 0.0},
    {false, "", 1, 0.0},
};

class ReaderTable : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderTable, ReadsTheControllerText)
{
    const ReaderCase& c = GetParam();
    OnStep onStep;
    // A value no row expects, so a reader that reports success without storing anything fails, as
    // does a right-ascension reader that does not store 0 on failure.
    double value = 99.0;
    const int result = c.ra ? onStep.convertHHMMSStToRa(c.text, value)
                            : onStep.convertDDMMSSToDecDeg(c.text, value);
    EXPECT_EQ(result, c.result) << c.text;
    if (c.result == 0 || c.ra) {  // the RA reader leaves 0 on failure
        // Half a unit in the tenth decimal, the precision to which the table's values are written.
        EXPECT_NEAR(value, c.value, 5e-11) << c.text;
    }
}

INSTANTIATE_TEST_SUITE_P(Coordinates, ReaderTable, ::testing::ValuesIn(readerCases));

// The texts written are read back to the value within their precision.
TEST(CoordinateReaders, ReadBackWhatIsWritten)
{
    OnStep onStep;
    // Runs through both signs, so the written sign has to survive the reading too.
    for (double dec = -90.0; dec <= 90.0; dec += 0.731) {
        std::string text;
        onStep.convertDecDegToDDMMSS_ForDecl(dec, text);
        double back = 0.0;
        ASSERT_EQ(onStep.convertDDMMSSToDecDeg(text, back), 0) << text;
        // Three decimals of a second allow a rounding error of 0.0005 s, divided by 3600 to give
        // degrees; 1e-12 covers floating-point error.
        EXPECT_NEAR(back, dec, 0.0005 / 3600.0 + 1e-12) << text;
    }
    // The last step is about 23.934 h. A value close enough to 24 to round up would be written as
    // "00:00:00.0000" and read back as 0, failing the comparison.
    for (double ra = 0.0; ra < 24.0; ra += 0.0917) {
        std::string text;
        onStep.convertRaToHHMMSSt(ra, text);
        // Outside the range of right ascension, so an output left unset cannot match.
        double back = -1.0;
        ASSERT_EQ(onStep.convertHHMMSStToRa(text, back), 0) << text;
        // The same bound for four decimals: half of 0.0001 s, in hours.
        EXPECT_NEAR(back, ra, 0.00005 / 3600.0 + 1e-12) << text;
    }
}

// ---- the splitter

struct FieldsCase {
    const char* text;
    int result;
    std::vector<std::string> fields;
};

// A separator ends a field rather than starting one: "12:34:" has two fields and ":" a single
// empty one, while empty fields at the front or in the middle are kept.
TEST(CoordinateFields, SplitsAtTheSeparator)
{
    const FieldsCase cases[] = {
        {"12:34:56", 0, {"12", "34", "56"}},
        {"12:34:", 0, {"12", "34"}},
        {"a::b", 0, {"a", "", "b"}},
        {":5", 0, {"", "5"}},
        {"7", 0, {"7"}},
        {":", 0, {""}},
        {"::", 0, {"", ""}},
    };
    OnStep onStep;
    for (const FieldsCase& c : cases) {
        // The old entry must be gone afterwards; appending to the list would fail the comparison.
        std::vector<std::string> fields{"old"};
        EXPECT_EQ(onStep.parseFields(c.text, fields, ':'), c.result) << c.text;
        EXPECT_EQ(fields, c.fields) << c.text;
    }
}

// Unlike a text with fields, an empty one returns 1 and does not clear what the caller's list
// held.
TEST(CoordinateFields, EmptyTextLeavesTheListAlone)
{
    OnStep onStep;
    std::vector<std::string> fields{"kept", "too"};
    EXPECT_EQ(onStep.parseFields("", fields, ':'), 1);
    EXPECT_EQ(fields, (std::vector<std::string>{"kept", "too"}));
}

// The separator is the caller's choice, and the empty field between two commas is kept as it is
// with colons.
TEST(CoordinateFields, OtherSeparators)
{
    OnStep onStep;
    std::vector<std::string> fields;
    EXPECT_EQ(onStep.parseFields("1,2,,3", fields, ','), 0);
    EXPECT_EQ(fields, (std::vector<std::string>{"1", "2", "", "3"}));
}

}  // namespace
