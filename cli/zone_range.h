#pragma once
// The time zones a controller takes. The controller is sent hours to add to
// local time to get UTC (:SG-01# for UTC+1); the current firmware generation
// refuses that number outside -13.75 to +12, the older one outside -24 to +24,
// and a refused zone leaves the controller's clock on its own zone.

#include <string>

namespace cli {

// A range of zones as this program counts them: hours east of UTC, in force.
struct ZoneRange {
    double lowest;
    double highest;
    bool holds(double zone) const { return zone >= lowest && zone <= highest; }
};

// What every generation takes: a zone in it needs no look at the firmware.
constexpr ZoneRange EveryFirmwareZones {-12.0, 13.75};

// The range of the firmware whose version text (:GVN#) is `version`: major 10
// and up is the current generation, a lower one the older; an unknown version
// gets the range every generation takes.
ZoneRange zoneRangeOf(const std::string& version);

// "+13.75", "-12": a zone as the messages give it.
std::string zoneText(double zone);

}  // namespace cli
