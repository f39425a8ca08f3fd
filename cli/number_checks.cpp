/*
 * Builds CLI11 validators that parse an option's text and compare the number with inclusive
 * limits. An empty answer accepts the value, and other text is the complaint. One range text
 * serves both as the validator's description and as the end of that complaint.
 */
#include "cli/number_checks.h"

#include <sstream>

#include "cli/coordinates.h"
#include "cli/setting_rules.h"

namespace cli {
namespace {

std::string rangeText(const std::string& low, const std::string& high, const std::string& unit)
{
    return (unit.empty() ? "" : unit + " ") + "from " + low + " to " + high;
}

}  // namespace

std::string limitText(double value)
{
    std::ostringstream text;
    // Keeps the decimal point a point whatever the global locale is. The stream's six significant
    // digits apply: 86400 stays as it is, 1234567 becomes 1.23457e+06.
    text.imbue(std::locale::classic());
    text << value;
    return text.str();
}

CLI::Validator numberFrom(double low, double high, const std::string& unit)
{
    const std::string range = rangeText(limitText(low), limitText(high), unit);
    return CLI::Validator(
        [low, high, range](std::string& text) {
            double value = 0.0;
            if (!parseNumber(text, value))
                return "not a number: " + text;
            // Both comparisons are false for a NaN, so one that parseNumber let through would be
            // refused here.
            return value >= low && value <= high ? std::string()
                                                 : text + " is out of range: " + range;
        },
        range);
}

CLI::Validator integerFrom(long low, long high, const std::string& unit)
{
    const std::string range = rangeText(std::to_string(low), std::to_string(high), unit);
    return CLI::Validator(
        [low, high, range](std::string& text) {
            long value = 0;
            if (!parseInteger(text, value))
                return "not a whole number: " + text;
            return value >= low && value <= high ? std::string()
                                                 : text + " is out of range: " + range;
        },
        range);
}

}  // namespace cli
