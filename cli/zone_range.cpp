/*
 * Chooses the range of time zones from the major number that starts a firmware version text, and
 * formats zones for messages.
 */
#include "cli/zone_range.h"

#include <locale>
#include <sstream>

namespace cli {

ZoneRange zoneRangeOf(const std::string& version)
{
    int major = 0;
    std::size_t i = 0;
    // "10.3" stops at the point with 10; the limit of 1000 keeps long digit runs from overflowing.
    for (; i < version.size() && version[i] >= '0' && version[i] <= '9' && major < 1000; ++i)
        major = major * 10 + (version[i] - '0');
    if (i == 0 || major == 0)
        return EveryFirmwareZones;
    return major >= 10 ? ZoneRange {-12.0, 13.75} : ZoneRange {-24.0, 24.0};
}

std::string zoneText(double zone)
{
    // Whatever the locale: the point as the decimal separator.
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << std::showpos << zone;
    return text.str();
}

}  // namespace cli
