#pragma once
// The controller's general error state: the last character of its status
// reply, '0' plus the code, so that codes 10 to 15 arrive as ':' to '?'.
// Both firmware generations number it alike.

#include <string>

namespace controller_error {

constexpr int None = 0;
constexpr int Count = 16;
constexpr int Unknown = -1;  // not read yet, or no status character to read

struct CodeInfo {
    const char* words;  // what the state means, as a user reads it
    bool limit;         // a limit the mount stands beyond: motion is ignored
};

constexpr CodeInfo Codes[Count] = {
    {"ok", false},
    {"motor or driver fault", false},
    {"below the horizon limit", true},
    {"a limit switch was hit", true},
    {"Dec axis limit", true},
    {"azimuth axis limit", true},
    {"RA axis limit (under the pole)", true},
    {"meridian limit", true},
    {"sync refused", false},
    {"park failed", false},
    {"goto refused after a sync", false},
    {"unspecified error", false},
    {"above the overhead limit", true},
    {"weather sensor did not start", false},
    {"site, date and time not initialised", false},
    {"settings memory: a stored value out of range", false},
};

constexpr int SiteNotInitialised = 14;

// The code a status character stands for; Unknown for any other character.
constexpr int fromCharacter(char c)
{
    return c >= '0' && c < '0' + Count ? c - '0' : Unknown;
}

// The error code of a whole status reply (without its '#'): the last of its
// three positional characters. Unknown for a reply too short to hold them.
inline int fromStatus(const std::string& status)
{
    return status.size() >= 3 ? fromCharacter(status.back()) : Unknown;
}

constexpr bool known(int code) { return code >= 0 && code < Count; }
constexpr bool isLimit(int code) { return known(code) && Codes[code].limit; }

// "ok", or "stopped: above the overhead limit (error 12)".
inline std::string describe(int code)
{
    if (!known(code))
        return "not read";
    if (code == None)
        return "ok";
    return std::string("stopped: ") + Codes[code].words + " (error " + std::to_string(code) +
           ")";
}

}  // namespace controller_error
