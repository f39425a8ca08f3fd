#pragma once
// Checks of the simulator's numeric options, with messages people read:
// "not a number: x", "-1 is out of range: from 0 up".

#include <cstdlib>
#include <sstream>
#include <string>

#include <CLI/CLI.hpp>

namespace sim {

inline std::string limitText(double value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

// A number from `low` to `high` (no upper limit when `high` is below `low`).
inline CLI::Validator numberIn(double low, double high = -1.0, bool lowIncluded = true)
{
    const bool bounded = high >= low;
    const std::string range = (lowIncluded ? "from " : "above ") + limitText(low) +
                              (bounded ? " to " + limitText(high) : std::string(" up"));
    return CLI::Validator(
        [=](std::string& text) {
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            if (text.empty() || *end != '\0')
                return "not a number: " + text;
            const bool inside = (lowIncluded ? value >= low : value > low) &&
                                (!bounded || value <= high);
            return inside ? std::string() : text + " is out of range: " + range;
        },
        range);
}

}  // namespace sim
