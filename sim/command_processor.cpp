#include "sim/command_processor.h"

#include <cstdio>
#include <string>

#include "sim/formats.h"

namespace sim {
namespace {

const char* const kWithArgument[] = {"Sr", "Sd", "Sa", "Sz", "Sg", "St", "SG", "SC", "SL"};

std::string numeric(bool ok) { return ok ? "1" : "0"; }

}  // namespace

std::vector<Exchange> CommandProcessor::feed(const std::string& bytes) {
    std::vector<Exchange> done;
    for (char ch : bytes) {
        if (ch == ' ' || ch == '\r' || ch == '\n') continue;
        if (ch == '#') {
            if (buffer.empty() && !overflow) continue;  // a lone '#' is dropped
            Exchange e;
            e.command = buffer + "#";
            if (overflow) lastError = CommandError::CommandUnknown;
            e.reply = overflow ? "0" : execute(buffer);
            done.push_back(std::move(e));
            reset();
            continue;
        }
        if (buffer.size() >= kMaxFrame) {
            overflow = true;
        } else {
            buffer += ch;
        }
    }
    return done;
}

std::string CommandProcessor::refusedOr(bool ok) {
    if (!ok) error = model.refusal();
    return numeric(ok);
}

std::string CommandProcessor::setCommand(const std::string& name, const std::string& arg) {
    double v = 0.0;
    // :Sr<HH:MM:SS.SSSS># -> 1, or 0 when malformed
    if (name == "Sr") {
        if (!parseRa(arg, v)) return "0";
        model.setTargetRa(v);
        return "1";
    }
    // :Sd<sDD*MM:SS.SSS># -> 1 or 0
    if (name == "Sd") {
        if (!parseSignedDegrees(arg, v)) return "0";
        model.setTargetDec(v);
        return "1";
    }
    // :Sa<sDD*MM:SS># -> 1 or 0
    if (name == "Sa") {
        if (!parseSignedDegrees(arg, v)) return "0";
        model.setTargetAlt(v);
        return "1";
    }
    // :Sz<DDD*MM:SS># -> 1 or 0
    if (name == "Sz") {
        if (!parseAzimuth(arg, v)) return "0";
        model.setTargetAz(v);
        return "1";
    }
    // :Sg<sDDD*MM:SS># -> 1 or 0
    if (name == "Sg") {
        if (!parseLongitude(arg, v)) return "0";
        model.setLongitude(v);
        return "1";
    }
    // :St<sDD*MM:SS># -> 1 or 0
    if (name == "St") {
        if (!parseSignedDegrees(arg, v)) return "0";
        model.setLatitude(v);
        return "1";
    }
    // :SG<sHH:MM># -> 1 or 0
    if (name == "SG") {
        if (!parseTimezone(arg, model.currentGeneration(), v)) return "0";
        model.setTimezone(v);
        return "1";
    }
    // :SC<MM/DD/YY># -> 1 or 0
    if (name == "SC") {
        int y = 0, m = 0, d = 0;
        if (!parseDate(arg, y, m, d)) return "0";
        model.setDate(y, m, d);
        return "1";
    }
    // :SL<HH:MM:SS.SSS># -> 1 or 0
    if (!parseTime(arg, v)) return "0";
    model.setTime(v);
    return "1";
}

std::string CommandProcessor::execute(const std::string& frame) {
    error = CommandError::None;
    std::string reply = answer(frame);
    if (error != CommandError::Null) lastError = error;
    return reply;
}

std::string CommandProcessor::answer(const std::string& frame) {
    error = CommandError::CommandUnknown;  // until a command below takes the frame
    if (frame.empty() || frame[0] != ':') return "0";
    const std::string c = frame.substr(1);
    // An unterminated fragment joined by the next command (":GR:GU"): both
    // are lost and one "0" comes back. No parameter holds ':' before a letter.
    for (std::size_t i = 0; i + 1 < c.size(); ++i) {
        const char next = c[i + 1];
        if (c[i] == ':' && ((next >= 'A' && next <= 'Z') || (next >= 'a' && next <= 'z'))) return "0";
    }
    error = CommandError::None;

    // :GE# -> NN#, why the last command before it was refused (00: it was not)
    if (c == "GE") {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%02d#", static_cast<int>(lastError));
        error = CommandError::Null;
        return buf;
    }
    {
        std::string reply;
        if (settings.answer(c, reply, error)) return reply;
    }

    // :GVN# -> firmware version then #
    if (c == "GVN") return model.firmware() + "#";
    // :GVP# -> product name then #
    if (c == "GVP") return "On-Step#";
    // :GU# -> status characters then #
    if (c == "GU") return model.status() + "#";
    // :GRH# -> HH:MM:SS.SSSS#
    if (c == "GRH") return formatRa(model.ra()) + "#";
    // :GDH# -> sDD*MM:SS.SSS#
    if (c == "GDH") return formatDec(model.dec()) + "#";
    // :GA# -> sDD*MM:SS.SSS#, the altitude
    if (c == "GA") return formatDec(model.altitude()) + "#";
    // :Gm# -> E#, W# or N#
    if (c == "Gm") return std::string(1, model.pierSideLetter()) + "#";
    // :GXEe# -> axis-1 minimum in whole degrees then #
    if (c == "GXEe") return std::to_string(model.axis1Min()) + "#";
    // :GXEw# -> axis-1 maximum in whole degrees then #
    if (c == "GXEw") return std::to_string(model.axis1Max()) + "#";
    // :R0# .. :R9# -> nothing; selects the manual rate
    if (c.size() == 2 && c[0] == 'R' && c[1] >= '0' && c[1] <= '9') {
        model.selectRate(c[1] - '0');
        return "";
    }
    // :RG# :RC# :RM# :RF# :RS# -> nothing; rates 2, 5, 6, 7, 8. The older line lacks :RF#.
    {
        static const std::string letters = "GCMFS";
        static const int aliasRates[] = {2, 5, 6, 7, 8};
        const auto alias = c.size() == 2 && c[0] == 'R' ? letters.find(c[1]) : std::string::npos;
        if (alias != std::string::npos && (model.currentGeneration() || c[1] != 'F')) {
            model.selectRate(aliasRates[alias]);
            return "";
        }
    }
    // :MS# -> one digit 0..9
    if (c == "MS") return std::to_string(model.gotoTarget());
    // :MA# -> one digit 0..9
    if (c == "MA") return std::to_string(model.gotoAltAz());
    // :CM# -> N/A# or E1# .. E9#
    if (c == "CM") {
        int code = model.syncToTarget();
        return code == kGotoStarted ? "N/A#" : "E" + std::to_string(code) + "#";
    }
    // :Q# -> nothing; stops gotos, park, homing and moves
    if (c == "Q") {
        model.stop();
        return "";
    }
    // :Te# -> 1, or 0 while parked
    if (c == "Te") return refusedOr(model.trackingOn());
    // :Td# -> 1
    if (c == "Td") {
        model.trackingOff();
        return "1";
    }
    // :TQ#, :TL#, :TS# -> nothing; select the rate kind
    if (c == "TQ" || c == "TL" || c == "TS") {
        model.selectTrackingRate(c == "TQ"   ? RateKind::Sidereal
                                 : c == "TL" ? RateKind::Lunar
                                             : RateKind::Solar);
        return "";
    }
    // :Mn# :Ms# :Me# :Mw# -> nothing; start a manual move
    if (c.size() == 2 && c[0] == 'M' && (c[1] == 'n' || c[1] == 's' || c[1] == 'e' || c[1] == 'w')) {
        model.startMove(c[1]);
        return "";
    }
    // :Qn# :Qs# :Qe# :Qw# -> nothing; stop the axis of that direction
    if (c.size() == 2 && c[0] == 'Q' && (c[1] == 'n' || c[1] == 's' || c[1] == 'e' || c[1] == 'w')) {
        model.stopMove(c[1]);
        return "";
    }
    // :hP# -> 1 parking started or parked, 0 refused
    if (c == "hP") return refusedOr(model.park());
    // :hR# -> 1 unparked, 0 refused
    if (c == "hR") return refusedOr(model.unpark());
    // :hQ# -> 1 park position stored, 0 refused
    if (c == "hQ") return refusedOr(model.setParkHere());
    // :hC# -> nothing; starts homing when it can
    if (c == "hC") {
        model.home();
        return "";
    }
    // :GC# -> MM/DD/YY#
    if (c == "GC") {
        int y = 0, m = 0, d = 0;
        model.localDate(y, m, d);
        return formatDate(y, m, d) + "#";
    }
    // :GLH# -> HH:MM:SS.SSSS#
    if (c == "GLH") return formatTime(model.localTimeOfDay()) + "#";
    // :GgH# -> sDDD*MM:SS.SSS#
    if (c == "GgH") return formatLongitude(model.longitude()) + "#";
    // :GtH# -> sDD*MM:SS.SSS#
    if (c == "GtH") return formatDec(model.latitude()) + "#";
    // :GG# -> sHH:MM#; the older line leaves out a ":00" (sHH#)
    if (c == "GG") {
        std::string zone = formatTimezone(model.timezone());
        if (!model.currentGeneration() && zone.compare(3, 3, ":00") == 0) zone.resize(3);
        return zone + "#";
    }
    // The short forms drop the decimals, and the longitude and latitude the seconds.
    // :GR# -> HH:MM:SS#
    if (c == "GR") return formatRa(model.ra()).substr(0, 8) + "#";
    // :GD# -> sDD*MM:SS#
    if (c == "GD") return formatDec(model.dec()).substr(0, 9) + "#";
    // :GL# -> HH:MM:SS#
    if (c == "GL") return formatTime(model.localTimeOfDay()).substr(0, 8) + "#";
    // :Gg# -> sDDD*MM#
    if (c == "Gg") return formatLongitude(model.longitude()).substr(0, 7) + "#";
    // :Gt# -> sDD*MM#
    if (c == "Gt") return formatDec(model.latitude()).substr(0, 6) + "#";

    for (const char* name : kWithArgument) {
        std::string n(name);
        if (c.compare(0, n.size(), n) == 0) {
            std::string reply = setCommand(n, c.substr(n.size()));
            if (reply == "0") error = CommandError::ParamForm;
            return reply;
        }
    }
    error = CommandError::CommandUnknown;
    return "0";  // a command the controller does not know
}

}  // namespace sim
