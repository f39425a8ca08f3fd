#pragma once
// The controller's own settings that our hosts show and change, in the order
// they are read and sent, with their names on the command line and the range
// of values each takes. Header only: the command-line host shares it.
//
// Units of a value: degrees for the horizon and overhead limits; minutes of
// hour angle (4 per degree) for the meridian limits; 0/1 for the flags;
// flip home 0 go direct, 1 visit home, 2 pause at home; compensation 0 off,
// 1 refraction, 2 full model; compensation axes 0 right ascension only,
// 1 both axes; backlash in arcseconds.

#include <string>

namespace settings {

enum Setting : int {
    HorizonLimit = 0,
    OverheadLimit,
    MeridianEast,
    MeridianWest,
    AutoFlip,
    FlipHome,
    Compensation,
    CompensationAxes,
    BacklashRa,
    BacklashDec,
};
constexpr int SettingCount = 10;

struct SettingInfo {
    const char* name;   // command-line name
    const char* title;  // as the dialog and messages name it
    int minimum;        // in the setting's units
    int maximum;
};

// In table order; a value outside [minimum, maximum] is never sent.
constexpr SettingInfo SettingTable[SettingCount] = {
    {"horizon-limit", "Horizon limit", -30, 30},
    {"overhead-limit", "Overhead limit", 60, 90},
    {"meridian-east", "Meridian limit east", -15 * 4, 45 * 4},
    {"meridian-west", "Meridian limit west", -15 * 4, 45 * 4},
    {"auto-flip", "Automatic meridian flip", 0, 1},
    {"flip-home", "At home during a flip", 0, 2},
    {"compensation", "Tracking compensation", 0, 2},
    {"compensation-axes", "Compensation on both axes", 0, 1},
    {"backlash-ra", "Backlash RA", 0, 3600},
    {"backlash-dec", "Backlash Dec", 0, 3600},
};

constexpr int MinutesPerDegree = 4;

// Flip home modes and compensation modes, by value.
constexpr const char* FlipHomeNames[3] = {"go direct", "visit home", "pause at home"};
constexpr const char* CompensationNames[3] = {"off", "refraction", "full model"};

// A value in the units the dialog shows: "-5 degrees", "7.5 degrees" for 30
// minutes of meridian limit, "on", "pause at home", "120 arcsec".
inline std::string describeValue(int setting, int value)
{
    auto pick = [value](const char* const* names, int count) {
        return value >= 0 && value < count ? std::string(names[value]) : std::to_string(value);
    };
    switch (setting) {
    case HorizonLimit:
        return std::to_string(value) + " degrees";
    case OverheadLimit:
        return std::to_string(value) + (value == 90 ? " degrees (none)" : " degrees");
    case MeridianEast:
    case MeridianWest: {
        static const char* const quarters[4] = {"", ".25", ".5", ".75"};
        const int whole = value / MinutesPerDegree;
        int quarter = value % MinutesPerDegree;
        std::string sign = value < 0 && whole == 0 ? "-" : "";
        if (quarter < 0)
            quarter = -quarter;
        return sign + std::to_string(whole) + quarters[quarter] + " degrees";
    }
    case AutoFlip:
        return value != 0 ? "on" : "off";
    case FlipHome:
        return pick(FlipHomeNames, 3);
    case Compensation:
        return pick(CompensationNames, 3);
    case CompensationAxes:
        return value != 0 ? "both axes" : "RA only";
    case BacklashRa:
    case BacklashDec:
        return std::to_string(value) + " arcsec";
    default:
        return std::to_string(value);
    }
}

// The firmware generation, told by the major number of :GVN#.
enum class Generation : int {
    Unknown = 0,
    Current = 1,  // 10 and later
    Older = 2,    // 4.x and 5.x
};

// What became of one change.
enum class Outcome : int {
    Taken = 0,     // read back as sent
    TakenAs = 1,   // accepted, but the controller keeps another value
    Refused = 2,   // the controller said no; the reason from :GE#
    NotSent = 3,   // checked here and not sent; the reason says why
    NoAnswer = 4,  // silence; nothing after it was sent
};

}  // namespace settings
