#include "sim/settings_commands.h"

#include <cstdio>

#include "sim/formats.h"

namespace sim {
namespace {

std::string numeric(CommandError error) { return error == CommandError::None ? "1" : "0"; }

bool startsWith(const std::string& s, const char* prefix) {
    return s.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// A set whose value the strict integer reader must take.
CommandError setInteger(const std::string& text, CommandError (ControllerSettings::*set)(long),
                        ControllerSettings& settings) {
    long value = 0;
    if (!parseFirmwareInteger(text, value)) return CommandError::ParamForm;
    return (settings.*set)(value);
}

}  // namespace

std::string SettingsCommands::setExtended(const std::string& c, CommandError& error) {
    ControllerSettings& settings = model.settings();
    const bool current = settings.currentGeneration();
    const std::string code = c.substr(2, 2);
    const bool known = code == "E9" || code == "EA" || code == "95" || code == "98" || code == "99" ||
                       (current && code == "94");
    if (!known) {
        error = CommandError::CommandUnknown;
        return "0";
    }
    if (c.size() < 5 || c[4] != ',') {
        error = CommandError::ParamForm;
        return "0";
    }
    const std::string value = c.substr(5);
    // :SXE9,n# / :SXEA,n# -> 1 or 0; n in minutes, read leniently
    if (code == "E9" || code == "EA") {
        const long minutes = parseLenientInteger(value);
        error = code == "E9" ? settings.setMeridianEast(minutes) : settings.setMeridianWest(minutes);
        return numeric(error);
    }
    // :SX99,1# -> 1, going on with a flip paused at home; the older line goes
    // on too but always answers 0
    if (code == "99") {
        if (value == "1") model.continueFlip();
        error = current && value == "1" ? CommandError::None : CommandError::ParamRange;
        return numeric(error);
    }
    const bool isDigit = value.size() == 1 && value[0] >= '0' && value[0] <= '9';
    const int digit = isDigit ? value[0] - '0' : -1;
    // :SX95,0# / :SX95,1# -> 1 or 0; automatic meridian flip off or on
    if (code == "95") {
        if (digit != 0 && digit != 1) {
            error = CommandError::ParamRange;
            return "0";
        }
        settings.setAutoFlip(digit == 1);
        return "1";
    }
    // :SX94,0..2# -> 1 or 0; at home during a flip: go direct, visit, pause
    if (code == "94") {
        if (digit < 0 || digit > 2) {
            error = CommandError::ParamRange;
            return "0";
        }
        settings.setFlipHome(digit == 0 ? FlipHome::Direct : digit == 1 ? FlipHome::Visit : FlipHome::Pause);
        return "1";
    }
    // :SX98,0# / :SX98,1# -> 1 or 0; pause at home off or on. Off turns the
    // current line's pause into visit and leaves its other modes.
    if (digit != 0 && digit != 1) {
        error = CommandError::ParamRange;
        return "0";
    }
    if (digit == 1) {
        settings.setFlipHome(FlipHome::Pause);
    } else if (settings.flipHome() == FlipHome::Pause) {
        settings.setFlipHome(current ? FlipHome::Visit : FlipHome::Direct);
    }
    return "1";
}

bool SettingsCommands::answer(const std::string& c, std::string& reply, CommandError& error) {
    ControllerSettings& settings = model.settings();
    char buf[32];
    error = CommandError::None;
    // :Gh# -> sDD*#, the sign counted in a two-character minimum: -10*#, +5*#
    if (c == "Gh") {
        std::snprintf(buf, sizeof buf, "%+02ld*#", settings.horizonDeg());
        reply = buf;
        return true;
    }
    // :Go# -> DD*#
    if (c == "Go") {
        std::snprintf(buf, sizeof buf, "%02ld*#", settings.overheadDeg());
        reply = buf;
        return true;
    }
    // :ShsDD# -> 1 or 0
    if (startsWith(c, "Sh")) {
        error = setInteger(c.substr(2), &ControllerSettings::setHorizon, settings);
        reply = numeric(error);
        return true;
    }
    // :SoDD# -> 1 or 0
    if (startsWith(c, "So")) {
        error = setInteger(c.substr(2), &ControllerSettings::setOverhead, settings);
        reply = numeric(error);
        return true;
    }
    // :GXE9# / :GXEA# -> n#, meridian limit east / west in minutes
    if (c == "GXE9" || c == "GXEA") {
        const long minutes = c == "GXE9" ? settings.meridianEastMinutes() : settings.meridianWestMinutes();
        reply = std::to_string(minutes) + "#";
        return true;
    }
    // :GX95# -> 0# or 1#, automatic meridian flip
    if (c == "GX95") {
        reply = settings.autoFlip() ? "1#" : "0#";
        return true;
    }
    // :GX90# -> pulse-guide rate in multiples of sidereal, e.g. 0.50#
    if (c == "GX90") {
        static const char* const rates[] = {"0.25#", "0.50#", "1.00#"};
        reply = rates[settings.pulseRate()];
        return true;
    }
    // :SXnn,v# -> 1 or 0
    if (startsWith(c, "SX") && c.size() >= 4) {
        reply = setExtended(c, error);
        return true;
    }
    // :To# :Tr# :Tn# -> 1; full model, refraction, off (single axis)
    if (c == "To" || c == "Tr" || c == "Tn") {
        settings.selectCompensation(c == "To"   ? Compensation::Model
                                    : c == "Tr" ? Compensation::Refraction
                                                : Compensation::Off);
        // The older line also goes back to the sidereal rate.
        if (!settings.currentGeneration()) model.selectTrackingRate(RateKind::Sidereal);
        reply = "1";
        return true;
    }
    // :T1# / :T2# -> 1; compensation on one axis or both
    if (c == "T1" || c == "T2") {
        if (c == "T1") settings.singleAxis();
        else settings.dualAxis();
        reply = "1";
        return true;
    }
    // :%BR# / :%BD# -> n#, backlash in arc-seconds
    if (startsWith(c, "%B")) {
        if (c == "%BR" || c == "%BD") {
            reply = std::to_string(c == "%BR" ? settings.backlashRa() : settings.backlashDec()) + "#";
        } else {
            error = CommandError::CommandUnknown;
            reply = "0";
        }
        return true;
    }
    // :$BRn# / :$BDn# -> 1 or 0
    if (startsWith(c, "$B")) {
        if (c.size() < 3 || (c[2] != 'R' && c[2] != 'D')) {
            error = CommandError::CommandUnknown;
        } else {
            const auto set = c[2] == 'R' ? &ControllerSettings::setBacklashRa : &ControllerSettings::setBacklashDec;
            error = setInteger(c.substr(3), set, settings);
        }
        reply = numeric(error);
        return true;
    }
    return false;
}

}  // namespace sim
