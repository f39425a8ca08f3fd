/*
 * Text is turned into numbers and back in layers. On the reading side, digits takes fixed-width
 * number fields, secondsField and dmsBody build on it, and the public readers add separators,
 * signs and ranges. They parse into locals and assign their output last, so a refused text leaves
 * the caller's value alone. On the writing side, split rounds an angle or hour value to whole
 * units before cutting it into fields, which lets carries run through. The two calendar functions
 * at the end are inverses of each other. No state is kept between calls.
 */
#include "sim/formats.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace sim {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly n digits at text[pos].
bool digits(const std::string& text, std::size_t pos, std::size_t n, int& value) {
    // A field cut short by the end of the text fails here, so callers may pass a position at the
    // end without checking first.
    if (pos + n > text.size()) return false;
    value = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!isDigit(text[pos + i])) return false;
        // A failure at a later digit leaves a partial number in value, so callers pass a local and
        // use it only after success.
        value = value * 10 + (text[pos + i] - '0');
    }
    return true;
}

// Seconds field at text[pos] to the end: SS or SS.f with 1..maxDecimals
// decimals. Sets hasDecimals.
bool secondsField(const std::string& text, std::size_t pos, int maxDecimals, double& seconds,
                  bool& hasDecimals) {
    int whole = 0;
    if (!digits(text, pos, 2, whole)) return false;
    pos += 2;
    hasDecimals = false;
    double fraction = 0.0;
    if (pos < text.size()) {
        if (text[pos] != '.') return false;
        ++pos;
        // The decimals must fill the rest of the text, so a bare point ("07.") and trailing
        // characters are both refused. "07.25" gives 7 + 0.2 + 0.05.
        std::size_t n = text.size() - pos;
        if (n < 1 || n > static_cast<std::size_t>(maxDecimals)) return false;
        double scale = 0.1;
        for (; pos < text.size(); ++pos) {
            if (!isDigit(text[pos])) return false;
            fraction += (text[pos] - '0') * scale;
            scale /= 10.0;
        }
        hasDecimals = true;
    }
    // Two digits allow up to 99 here; each caller applies its own limit of 60.
    seconds = whole + fraction;
    return true;
}

// DD*MM:SS with the degree digits at text[pos]; degree separator '*' or ':',
// minute separator ':' (or an apostrophe when allowed, which loses the
// seconds). Seconds optional only when secondsOptional.
bool dmsBody(const std::string& text, std::size_t pos, std::size_t degreeDigits, bool apostrophe,
             bool secondsOptional, double& value) {
    int deg = 0, min = 0;
    if (!digits(text, pos, degreeDigits, deg)) return false;
    pos += degreeDigits;
    if (pos >= text.size() || (text[pos] != '*' && text[pos] != ':')) return false;
    ++pos;
    if (!digits(text, pos, 2, min) || min > 59) return false;
    pos += 2;
    double sec = 0.0;
    if (pos == text.size()) {
        if (!secondsOptional) return false;
    } else {
        char sep = text[pos];
        bool isApostrophe = apostrophe && sep == '\'';
        if (sep != ':' && !isApostrophe) return false;
        bool hasDecimals = false;
        // The seconds are checked even after an apostrophe and discarded only afterwards:
        // "120*30'45" reads as 120.5, while "120*30'4x" is refused.
        if (!secondsField(text, pos + 1, 3, sec, hasDecimals)) return false;
        if (hasDecimals && sec >= 60.0) return false;
        // "12*30:75" therefore reads as 12.5 degrees, whereas "12*30:75.0" was refused on the line
        // before.
        if (!hasDecimals && sec >= 60.0) sec = 0.0;  // the controller drops it
        if (isApostrophe) sec = 0.0;
    }
    value = deg + min / 60.0 + sec / 3600.0;
    return true;
}

// Splits a non-negative amount, rounded to `units` per whole, into whole,
// minutes and seconds scaled to the unit.
// Returns the sign character of the rounded value: a value that rounds to
// zero is "+".
char split(double value, long long unitsPerSecond, long long& whole, long long& minutes,
           long long& secondUnits) {
    // Rounding the whole amount once, before splitting, keeps a field from showing 60. With 10000
    // units per second, 59.99996 s becomes 600000 units, which is 1 minute and 0 seconds.
    long long total = std::llround(std::fabs(value) * 3600.0 * static_cast<double>(unitsPerSecond));
    long long perMinute = 60 * unitsPerSecond;
    long long perWhole = 60 * perMinute;
    whole = total / perWhole;
    minutes = (total % perWhole) / perMinute;
    secondUnits = total % perMinute;
    // Testing the rounded total avoids a "-" in front of all zeros: at 1000 units per second,
    // -0.0000001 degrees is 0.36 units and rounds to 0.
    return value < 0 && total != 0 ? '-' : '+';
}

}  // namespace

bool parseRa(const std::string& text, double& hours) {
    int h = 0, m = 0;
    if (!digits(text, 0, 2, h) || h > 23) return false;
    if (text.size() < 5 || text[2] != ':' || !digits(text, 3, 2, m) || m > 59) return false;
    // Only the exact length of seven selects the tenths form: "05:30.5" is 5 h 30.5 min, or about
    // 5.5083 hours.
    if (text.size() == 7 && text[5] == '.') {  // HH:MM.T
        int tenths = 0;
        if (!digits(text, 6, 1, tenths)) return false;
        hours = h + (m + tenths / 10.0) / 60.0;
        return true;
    }
    if (text.size() < 8 || text[5] != ':') return false;
    double s = 0.0;
    bool hasDecimals = false;
    if (!secondsField(text, 6, 4, s, hasDecimals) || s >= 60.0) return false;
    hours = h + m / 60.0 + s / 3600.0;
    return true;
}

bool parseSignedDegrees(const std::string& text, double& degrees) {
    if (text.empty() || (text[0] != '+' && text[0] != '-')) return false;
    double v = 0.0;
    // The limit applies to the complete value, so "+90*00:00" passes and "+90*00:01" does not.
    if (!dmsBody(text, 1, 2, false, false, v) || v > 90.0) return false;
    // The sign comes from the character, not from the degree number, so "-00*30:00" correctly
    // gives -0.5.
    degrees = text[0] == '-' ? -v : v;
    return true;
}

bool parseAzimuth(const std::string& text, double& degrees) {
    double v = 0.0;
    // Exactly 360 is accepted and returned as 360, not wrapped to 0.
    if (!dmsBody(text, 0, 3, true, false, v) || v > 360.0) return false;
    degrees = v;
    return true;
}

bool parseLongitude(const std::string& text, double& westDegrees) {
    std::size_t pos = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        pos = 1;
    }
    double v = 0.0;
    if (!dmsBody(text, pos, 3, false, true, v) || v > 360.0) return false;
    if (negative) v = -v;
    // Negative values stop at -180, while positive ones may run to 360 and are folded below:
    // "270*30" becomes 270.5 - 360 = -89.5. Both 180 and -180 stay as sent.
    if (v < -180.0) return false;
    if (v > 180.0) v -= 360.0;
    westDegrees = v;
    return true;
}

bool parseTimezone(const std::string& text, bool currentGeneration, double& hours) {
    double v = 0.0;
    bool parsed = false;
    // Lengths 3 and 6 are sHH and sHH:MM. A text of those lengths that does not fit, such as
    // "5.5", can still be read as a decimal number below.
    if ((text.size() == 3 || text.size() == 6) && (text[0] == '+' || text[0] == '-')) {
        int h = 0, m = 0;
        if (digits(text, 1, 2, h)) {
            if (text.size() == 3) {
                parsed = true;
            } else if (text[3] == ':' && digits(text, 4, 2, m) && (m == 0 || m == 30 || m == 45)) {
                parsed = true;
            }
            // Minutes are added before the sign is applied, so "-05:30" is -5.5 and not -4.5.
            v = h + m / 60.0;
            if (text[0] == '-') v = -v;
        }
    }
    if (!parsed && currentGeneration && !text.empty()) {
        // from_chars would also take exponents, "inf" and "nan"; this character check keeps them
        // out, as well as a second sign such as "+-5".
        bool plain = true;  // digits, one point, optional leading sign only
        for (std::size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            if (!(isDigit(c) || c == '.' || (i == 0 && (c == '+' || c == '-')))) plain = false;
        }
        // Read with the point as separator whatever the process locale.
        const char* begin = text.data() + (text[0] == '+' ? 1 : 0);
        // from_chars accepts a leading minus but not a plus, which is why begin steps over it.
        // Requiring end to equal last refuses leftovers, as in "1.2.3".
        const char* const last = text.data() + text.size();
        double d = 0.0;
        const auto [end, problem] = std::from_chars(begin, last, d);
        if (plain && problem == std::errc() && end == last && std::isfinite(d)) {
            v = d;
            parsed = true;
        }
    }
    // The current firmware takes -13.75 to +12 hours, the older one -24 to +24.
    const double lowest = currentGeneration ? -13.75 : -24.0;
    const double highest = currentGeneration ? 12.0 : 24.0;
    if (!parsed || v < lowest || v > highest) return false;
    hours = v;
    return true;
}

bool parseDate(const std::string& text, int& year, int& month, int& day) {
    int m = 0, d = 0, y = 0;
    if (text.size() != 8 || text[2] != '/' || text[5] != '/') return false;
    if (!digits(text, 0, 2, m) || !digits(text, 3, 2, d) || !digits(text, 6, 2, y)) return false;
    if (m < 1 || m > 12 || d < 1 || d > 31) return false;
    // The two-digit years cover 2021 to 2120: "21" is 2021 and "20" is 2120. A date like 02/31/24
    // passes, and daysFromCivil counts it as 2 March.
    year = y <= 20 ? 2100 + y : 2000 + y;
    month = m;
    day = d;
    return true;
}

bool parseTime(const std::string& text, double& secondsOfDay) {
    int h = 0, m = 0;
    if (!digits(text, 0, 2, h) || h > 23) return false;
    if (text.size() < 8 || text[2] != ':' || text[5] != ':') return false;
    if (!digits(text, 3, 2, m) || m > 59) return false;
    double s = 0.0;
    bool hasDecimals = false;
    // Seconds must stay below 60, so a leap second written as 23:59:60 is refused.
    if (!secondsField(text, 6, 3, s, hasDecimals) || s >= 60.0) return false;
    secondsOfDay = h * 3600.0 + m * 60.0 + s;
    return true;
}

bool parseFirmwareInteger(const std::string& text, long& value) {
    // The sign counts towards the six characters, so values run from -99999 to 999999 and cannot
    // overflow a long.
    if (text.empty() || text.size() > 6) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == 0 && (text[i] == '+' || text[i] == '-')) continue;
        if (!isDigit(text[i])) return false;
    }
    value = std::strtol(text.c_str(), nullptr, 10);
    return true;
}

// strtol also skips leading white space and clamps a number too large for long to the nearest
// limit instead of failing.
long parseLenientInteger(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

std::string formatRa(double hours) {
    // fmod keeps the sign of its argument, so -1.5 stays -1.5 here and becomes 22.5 on the next
    // line.
    double h = std::fmod(hours, 24.0);
    if (h < 0) h += 24.0;
    long long whole = 0, minutes = 0, units = 0;
    split(h, 10000, whole, minutes, units);
    // Rounding can reach a full day: 23.999999999 h is only 3.6 microseconds short of 24 and would
    // otherwise print as 24:00:00.0000.
    whole %= 24;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld.%04lld", whole, minutes, units / 10000,
                  units % 10000);
    return buf;
}

namespace {
// sD*MM:SS.SSS with the degrees zero-padded to degreeDigits.
std::string formatSignedDegrees(double degrees, int degreeDigits) {
    long long whole = 0, minutes = 0, units = 0;
    char sign = split(degrees, 1000, whole, minutes, units);
    char buf[64];
    // The width is a minimum that only pads: -89.5 with three digits prints as "-089*30:00.000".
    std::snprintf(buf, sizeof buf, "%c%0*lld*%02lld:%02lld.%03lld", sign, degreeDigits, whole,
                  minutes, units / 1000, units % 1000);
    return buf;
}
}  // namespace

std::string formatDec(double degrees) { return formatSignedDegrees(degrees, 2); }

std::string formatLongitude(double degrees) { return formatSignedDegrees(degrees, 3); }

std::string formatTimezone(double hours) {
    // Rounding to whole minutes comes before the division, so the minute field stays below 60;
    // -3.75 gives 225 minutes and "-03:45".
    long long minutesTotal = std::llround(std::fabs(hours) * 60.0);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%c%02lld:%02lld", hours < 0 ? '-' : '+', minutesTotal / 60,
                  minutesTotal % 60);
    return buf;
}

std::string formatDate(int year, int month, int day) {
    char buf[48];
    // The double remainder keeps the field within 00..99 even for a negative year.
    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", month, day, ((year % 100) + 100) % 100);
    return buf;
}

std::string formatTime(double secondsOfDay) {
    // The clock is kept in seconds since 1970, good to a few tenths of a
    // microsecond: a time set to the millisecond must not read back a unit less.
    long long units = static_cast<long long>(std::floor(secondsOfDay * 10000.0 + 0.01));
    // Values outside one day wrap around. The remainder of a negative number is negative or zero,
    // hence the day added below.
    units %= 86400LL * 10000;
    if (units < 0) units += 86400LL * 10000;
    long long s = units / 10000;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld.%04lld", s / 3600, (s / 60) % 60, s % 60,
                  units % 10000);
    return buf;
}

// Days from and to the civil calendar (H. Hinnant's algorithms). Linear in
// the day, so a day past the month's end rolls into the next month.
std::int64_t daysFromCivil(int year, int month, int day) {
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    std::int64_t y = year - (month <= 2 ? 1 : 0);
    // Subtracting 399 makes the division round down for negative years. An era is 400 years, or
    // 146097 days.
    std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    std::int64_t yoe = y - era * 400;
    std::int64_t mp = (month + 9) % 12;
    // The month term gives the days before each month counted from March: 0 for March, 31 for
    // April, 61 for May.
    std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
    std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The constant moves day 0 to 1970-01-01. That date gives era 4 and doe 135080, so 584388 +
    // 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

void civilFromDays(std::int64_t days, int& year, int& month, int& day) {
    std::int64_t z = days + 719468;
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    std::int64_t doe = z - era * 146097;
    // The divisions take out the leap days passed so far, so that dividing by 365 cannot slip into
    // the next year on a leap year's last day.
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // Month numbers from March are turned back, and for January and February the next line adds
    // the year that daysFromCivil took off.
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

}  // namespace sim
