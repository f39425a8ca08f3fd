/*
 * Reads typed coordinates into doubles and writes doubles as fixed-form text. Numbers go through
 * parseNumber(), sexagesimal text is first split into fields, and the public parsers then apply
 * their ranges. Results are written on success alone, so a caller's variable keeps its value when
 * parsing fails, and the right ascension, declination and site parsers explain the refusal in
 * error.
 */
#include "cli/coordinates.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <vector>

namespace cli {

bool parseNumber(const std::string& text, double& value)
{
    // The point is the decimal separator whatever the process locale (the Qt
    // dialog sets it from the environment). Leading blanks and one '+' are
    // taken, as the C reader takes them.
    const char* first = text.data();
    const char* const last = text.data() + text.size();
    while (first != last && (*first == ' ' || (*first >= '\t' && *first <= '\r')))
        ++first;
    // std::from_chars takes a minus but no plus, so one plus is stepped over here. The second test
    // refuses "+-5", which would otherwise be read as -5.
    if (first != last && *first == '+') {
        ++first;
        if (first != last && (*first == '+' || *first == '-'))
            return false;
    }
    double read = 0.0;
    const auto [end, problem] = std::from_chars(first, last, read);
    // Stopping short of the end refuses "2.5x", and the finite test refuses "inf" and "nan", which
    // std::from_chars accepts.
    if (first == last || problem != std::errc() || end != last || !std::isfinite(read))
        return false;
    value = read;
    return true;
}

namespace {

// "D:M:S", "D M S", "D°M'S\"" or a plain number -> sign and magnitude.
bool parseSexagesimal(std::string text, double& value)
{
    // The sign is kept apart from the fields and applied to the sum at the end; otherwise "-0:30"
    // would lose it with the zero and give 0.5 instead of -0.5.
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.erase(0, 1);
    }
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    // Every separator becomes ':'.
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xB0) {
            plain += ':';  // the degree sign in UTF-8
            ++i;
        } else if (c == ' ' || c == '\'' || c == '"' || c == '*' || c == 'h' || c == 'm' ||
                   c == 'd') {
            plain += ':';
        } else if (c == 's') {
            // a trailing seconds mark
        } else {
            plain += static_cast<char>(c);
        }
    }
    // Closing marks leave separators at the end: 16°42'58" becomes 16:42:58: and would gain an
    // empty fourth field.
    while (!plain.empty() && plain.back() == ':')
        plain.pop_back();
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = plain.find(':', start);
        parts.push_back(plain.substr(start, colon == std::string::npos ? std::string::npos
                                                                       : colon - start));
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    if (parts.empty() || parts.size() > 3)
        return false;
    // 5:30:00 adds 5, 30/60 and 0/3600, which is 5.5.
    double total = 0.0;
    double scale = 1.0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        double part = 0.0;
        if (!parseNumber(parts[i], part) || part < 0.0)
            return false;
        // Only the last field may carry a fraction; minutes and seconds stay below 60.
        if (i + 1 < parts.size() && part != std::floor(part))
            return false;
        // The first field is exempt, so a plain 75.5 is a valid declination.
        if (i > 0 && part >= 60.0)
            return false;
        total += part * scale;
        scale /= 60.0;
    }
    value = negative ? -total : total;
    return true;
}

}  // namespace

bool parseRightAscension(const std::string& text, double& hours, std::string& error)
{
    double value = 0.0;
    if (!parseSexagesimal(text, value) || value < 0.0 || value >= 24.0) {
        error = "right ascension \"" + text + "\" is not HH:MM:SS or hours from 0 up to 24 (24 is 0)";
        return false;
    }
    hours = value;
    return true;
}

bool parseDeclination(const std::string& text, double& degrees, std::string& error)
{
    double value = 0.0;
    if (!parseSexagesimal(text, value) || value < -90.0 || value > 90.0) {
        error = "declination \"" + text + "\" is not +DD:MM:SS or degrees from -90 to +90";
        return false;
    }
    degrees = value;
    return true;
}

bool parseSite(const std::string& text, double& latitude, double& longitudeEast,
               std::string& error)
{
    // The split is at the first comma; a second one stays in the longitude text, where
    // parseNumber() refuses it.
    const std::size_t comma = text.find(',');
    double lat = 0.0;
    double lon = 0.0;
    if (comma == std::string::npos || !parseNumber(text.substr(0, comma), lat) ||
        !parseNumber(text.substr(comma + 1), lon) || lat < -90.0 || lat > 90.0 ||
        lon < -180.0 || lon > 180.0) {
        error = "site \"" + text +
                "\" is not LAT,LON in degrees (latitude from -90 to 90, longitude from -180 to 180, "
                "east positive)";
        return false;
    }
    latitude = lat;
    longitudeEast = lon;
    return true;
}

std::string formatRightAscension(double hours)
{
    if (!std::isfinite(hours))
        return "--:--:--.-";
    // Work in tenths of a second so that rounding carries into the minutes.
    long tenths = std::lround(std::fmod(std::fmod(hours, 24.0) + 24.0, 24.0) * 36000.0);
    // Rounding can reach a full day: 23.999999 h is 863999.964 tenths, rounds to 864000 and wraps
    // to 00:00:00.0 instead of showing 24 hours.
    tenths %= 24L * 36000L;
    char text[32];
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld.%ld", tenths / 36000, tenths / 600 % 60,
                  tenths / 10 % 60, tenths % 10);
    return text;
}

std::string formatDeclination(double degrees)
{
    if (!std::isfinite(degrees))
        return "---°--'--\"";
    // Taken from the value itself, since the degrees are printed from the magnitude: -0.5 gives
    // -00°30'00".
    const char sign = degrees < 0 ? '-' : '+';
    // Rounding to whole seconds before splitting lets the carry run through: 9.99999 degrees is
    // 35999.964 seconds, becomes 36000 and prints as +10°00'00".
    const long seconds = std::lround(std::fabs(degrees) * 3600.0);
    char text[32];
    std::snprintf(text, sizeof text, "%c%02ld\xC2\xB0%02ld'%02ld\"", sign, seconds / 3600,
                  seconds / 60 % 60, seconds % 60);
    return text;
}

}  // namespace cli
