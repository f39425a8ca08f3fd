#pragma once
// Whether a :GU# reply can be a status: every character one the firmware
// sends there. A late reply of another command (a time, an angle, a limit)
// or line noise is not, and is never read as the mount's state.

#include <cstring>
#include <string>

namespace status_reply {

// The flag characters of both generations: tracking, goto, park, sync,
// homing, guiding, compensation and rates, flip home, buzzer, automatic
// flip, PEC (R and its state / , ~ ; ^), mount type and pier side.
constexpr const char* FlagCharacters = "nNpIPFeHhBSGgrst(OkwvuzaR/,~;^EKALoTW";

// The last three characters: pulse-guide rate, guide rate (':' a custom
// one) and the error code, counted up from '0' to '?' (15).
inline bool isPositional(char c) { return c >= '0' && c <= '?'; }

inline bool isFlag(char c) { return c != '\0' && std::strchr(FlagCharacters, c) != nullptr; }

// Flags anywhere, digits and the error characters only among the last three;
// at least one character.
inline bool readable(const std::string& reply)
{
    if (reply.empty())
        return false;
    const std::size_t positionalFrom = reply.size() > 3 ? reply.size() - 3 : 0;
    for (std::size_t i = 0; i < reply.size(); ++i) {
        const char c = reply[i];
        if (!isFlag(c) && !(i >= positionalFrom && isPositional(c)))
            return false;
    }
    return true;
}

}  // namespace status_reply
