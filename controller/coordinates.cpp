// Coordinate texts of the controller: the five writers, the two readers and
// the field splitter. None of them uses the object's state or the serial line.
//
// Every writer rounds the value once to the precision it prints and then
// splits the rounded whole into degrees (or hours), minutes and seconds, so
// no minutes or seconds field can ever read 60 (the controller rejects such a
// text). Right ascension and azimuth are first brought into [0, 24) hours and
// [0, 360) degrees. No value is ever converted to an integer type unless it is
// known to fit, so every double has a defined text: a NaN or an infinity gives
// an empty text, which no set command accepts as a coordinate.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "controller/OnStep.h"
#include "controller/decimal_number.h"
#include "host/result_codes.h"

namespace {

enum class Rounding { HalfEven, HalfAwayFromZero };

// Nearest whole number of a non-negative finite value; exact, independent of
// the floating-point environment.
double roundWhole(double value, Rounding rounding)
{
    const double below = std::floor(value);
    const double rest = value - below;  // exact for doubles
    if (rest > 0.5)
        return below + 1.0;
    if (rest < 0.5)
        return below;
    if (rounding == Rounding::HalfAwayFromZero)
        return below + 1.0;
    return std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
}

// Decimal digits of a non-negative whole-valued double, left-filled with "0"
// to at least `width` characters. Works for any finite magnitude.
std::string wholeDigits(double whole, int width)
{
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.0f", whole);
    std::string digits(buffer);
    if (static_cast<int>(digits.size()) < width)
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    return digits;
}

std::string smallDigits(long long value, int width)
{
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width)
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    return digits;
}

struct TextLayout {
    int wholeWidth;     // minimum digits of the degrees or hours
    char wholeMark;     // between whole and minutes
    int decimals;       // decimals of the seconds
    Rounding rounding;  // how the seconds are rounded
};

// Writes a non-negative finite value as whole, minutes and seconds after one
// rounding to the printed precision. `wrap` (24 or 360), when not 0, is the
// whole count at which the value wraps back to zero.
std::string splitRounded(double value, const TextLayout& layout, double wrap)
{
    double unitsPerSecond = 1.0;
    for (int i = 0; i < layout.decimals; ++i)
        unitsPerSecond *= 10.0;
    const double unitsPerMinute = 60.0 * unitsPerSecond;
    const double unitsPerWhole = 3600.0 * unitsPerSecond;

    double whole = 0.0;
    long long rest = 0;  // units below one whole, < unitsPerWhole
    // Beyond 2^52 a double has no fraction left: the value is its own whole.
    if (value >= 4503599627370496.0) {
        whole = value;
    } else {
        const double units = roundWhole(value * unitsPerWhole, layout.rounding);
        const double restUnits = std::fmod(units, unitsPerWhole);  // exact
        // Exact below 2.5e9 degrees; beyond, only the nearest whole matters.
        whole = roundWhole((units - restUnits) / unitsPerWhole, Rounding::HalfEven);
        rest = static_cast<long long>(restUnits);  // below 3.6e7
    }
    if (wrap != 0.0 && whole >= wrap)
        whole = 0.0;

    const long long unitsPerMinuteInt = static_cast<long long>(unitsPerMinute);
    const long long unitsPerSecondInt = static_cast<long long>(unitsPerSecond);
    const long long minutes = rest / unitsPerMinuteInt;
    const long long secondUnits = rest % unitsPerMinuteInt;

    std::string text = wholeDigits(whole, layout.wholeWidth);
    text += layout.wholeMark;
    text += smallDigits(minutes, 2);
    text += ':';
    text += smallDigits(secondUnits / unitsPerSecondInt, 2);
    if (layout.decimals > 0) {
        text += '.';
        text += smallDigits(secondUnits % unitsPerSecondInt, layout.decimals);
    }
    return text;
}

// A signed angle: "-" below zero (a negative zero is not), then the split of
// its absolute value.
std::string signedAngle(double degrees, const TextLayout& layout)
{
    if (!std::isfinite(degrees))
        return std::string();
    std::string text(1, degrees < 0.0 ? '-' : '+');
    text += splitRounded(std::fabs(degrees), layout, 0.0);
    return text;
}

// Brings a finite value into [0, period).
double wrapInto(double value, double period)
{
    double wrapped = std::fmod(value, period);
    if (wrapped < 0.0)
        wrapped += period;
    if (wrapped >= period)  // a tiny negative value rounds up to the period
        wrapped = 0.0;
    return wrapped + 0.0;  // no negative zero
}

}  // namespace

// RA text HH:MM:SS.SSSS for :SrHH:MM:SS.SSSS# -> 1, or 0 when refused
void OnStep::convertRaToHHMMSSt(double ra, std::string& text)
{
    text.clear();
    if (!std::isfinite(ra))
        return;
    text = splitRounded(wrapInto(ra, 24.0), TextLayout{2, ':', 4, Rounding::HalfEven}, 24.0);
}

// declination text sDD*MM:SS.SSS for :SdsDD*MM:SS.SSS# -> 1, or 0 when refused
void OnStep::convertDecDegToDDMMSS_ForDecl(double degrees, std::string& text)
{
    text = signedAngle(degrees, TextLayout{2, '*', 3, Rounding::HalfEven});
}

// altitude text sDD*MM:SS for :SasDD*MM:SS# -> 1, or 0 when refused
void OnStep::convertDecDegToDDMMSS_ForAlt(double degrees, std::string& text)
{
    text = signedAngle(degrees, TextLayout{2, '*', 0, Rounding::HalfEven});
}

// azimuth text DDD*MM:SS for :SzDDD*MM:SS# -> 1, or 0 when refused
void OnStep::convertDecAzToDDMMSSs(double azimuth, std::string& text)
{
    text.clear();
    if (!std::isfinite(azimuth))
        return;
    text = splitRounded(wrapInto(azimuth, 360.0), TextLayout{3, '*', 0, Rounding::HalfEven}, 360.0);
}

// site angle text sD*MM:SS (degrees unfilled, or filled to degreeDigits), as
// sent in the site longitude and latitude commands
void OnStep::convertDecDegToDDMMSS(double degrees, std::string& text, int degreeDigits)
{
    const int width = degreeDigits > 0 ? std::min(degreeDigits, 32) : 1;
    text = signedAngle(degrees, TextLayout{width, '*', 0, Rounding::HalfAwayFromZero});
}

// reads the :GRH# reply HH:MM:SS.SSSS
int OnStep::convertHHMMSStToRa(std::string text, double& ra)
{
    ra = 0.0;
    std::vector<std::string> fields;
    if (parseFields(text, fields, ':') != 0 || fields.size() < 3)
        return Result::BadCoordinateText;
    double hours = 0.0;
    double minutes = 0.0;
    double seconds = 0.0;
    if (!readDecimalNumber(fields[0], hours) || !readDecimalNumber(fields[1], minutes) ||
        !readDecimalNumber(fields[2], seconds))
        return Result::BadCoordinateText;
    const double value = (hours + minutes / 60.0) + seconds / 3600.0;
    // Fields each within a double can still add up beyond one.
    if (!std::isfinite(value))
        return Result::BadCoordinateText;
    ra = value;
    return Result::Ok;
}

// reads the :GDH# reply sDD*MM:SS (also with ':' or an apostrophe as marks)
int OnStep::convertDDMMSSToDecDeg(std::string text, double& degrees)
{
    degrees = 0.0;
    for (char& c : text)
        if (c == '*' || c == '\'')
            c = ':';
    std::vector<std::string> fields;
    if (parseFields(text, fields, ':') != 0 || fields.size() < 3)
        return Result::BadCoordinateText;
    double whole = 0.0;
    double minutes = 0.0;
    double seconds = 0.0;
    if (!readDecimalNumber(fields[0], whole) || !readDecimalNumber(fields[1], minutes) ||
        !readDecimalNumber(fields[2], seconds))
        return Result::BadCoordinateText;
    // The degrees field carries the sign of the whole value, "-00" included.
    const double value = std::signbit(whole) ? whole - minutes / 60.0 - seconds / 3600.0
                                             : whole + minutes / 60.0 + seconds / 3600.0;
    if (!std::isfinite(value))
        return Result::BadCoordinateText;
    degrees = value;
    return Result::Ok;
}

int OnStep::parseFields(std::string text, std::vector<std::string>& fields, char separator)
{
    if (text.empty())
        return 1;
    fields.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t next = text.find(separator, start);
        if (next == std::string::npos) {
            fields.push_back(text.substr(start));
            break;
        }
        fields.push_back(text.substr(start, next - start));
        start = next + 1;
    }
    return fields.empty() ? 1 : 0;
}
