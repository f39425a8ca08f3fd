// track: tracking on, off, at the Moon's or the Sun's rate.

#include "cli/commands/tracking.h"

#include <cctype>
#include <cmath>
#include <memory>

#include "cli/commands/commands.h"
#include "cli/controller_state.h"
#include "cli/exit_codes.h"
#include "cli/wait.h"
#include "host/result_codes.h"

namespace cli {
namespace {

// Tracking-rate offsets from sidereal, in arcseconds per second, that the
// driver recognises as the Moon's and the Sun's rates.
constexpr double LunarOffset = 0.5490;
// Lies inside trackingName()'s solar window of 0.037 to 0.043, as LunarOffset lies inside the
// lunar one. A change here must stay within those windows, or the rate set would be named "custom"
// when read back.
constexpr double SolarOffset = 0.0411;
// As an RA offset with no Dec offset, this is what trackingName() takes for tracking off.
constexpr double SiderealRate = 15.0410681;

int track(Context& ctx, const std::string& mode)
{
    Session* s = nullptr;
    auto* rates = ctx.linkedWith<TrackingRatesInterface>(InterfaceId::TrackingRates, "track", s);
    if (!rates)
        return ExitFailed;
    // Started before the command is sent, so that the replies looked up further down are those of
    // this command.
    s->exchanges().start();
    int result = Result::Ok;
    if (mode == "on") {
        result = rates->siderealTrackingOn();
    } else if (mode == "off") {
        result = rates->trackingOff();
    } else {
        const bool on = true, ignoreRates = false;
        // The option's validator lets only four words through, so what is neither on, off nor
        // lunar is solar.
        const double raRate = mode == "lunar" ? LunarOffset : SolarOffset;
        const double decRate = 0.0;
        result = rates->setTrackingRates(on, ignoreRates, raRate, decRate);
    }
    // The special message needs all of its evidence: the command accepted, the status read, and no
    // late reply that could belong to another command. With less, the failure goes to callFailed()
    // below.
    const ExchangeCheck& check = s->exchanges();
    // :Te# answered 1, yet the status read after it still says not tracking.
    if (result == Result::CommandFailed && mode != "off" && check.replyTo(":Te#") == "1" &&
        check.notRead(":GU#").empty() && !check.lateReplyTaken())
        return ctx.output.problem(
            "track " + mode,
            "206 tracking did not start: the controller took the command but still reports "
            "not tracking, as it does while it has no date and time yet; link with the site "
            "and time sent (settings set SyncTime 1, or --site and --tz), or send them");
    if (result != Result::Ok)
        return callFailed(ctx, *s, "track " + mode, result);
    // Even an Ok result is not believed after a late reply. This is tested before limitStop(),
    // which makes exchanges of its own.
    if (s->exchanges().lateReplyTaken())
        return ctx.output.problem("track " + mode,
                                  std::string(ExchangeCheck::LateReplies) +
                                      ", so whether it was done is not known");
    Json j {{"command", "track"}, {"ok", true}, {"mode", mode}};
    // Stopped at a limit, the controller takes tracking on and stops it again.
    const std::string stop = mode == "off" ? "" : limitStop(*s);
    // Only a warning: the command was taken, so "ok" and the exit status stay those of success.
    if (!stop.empty()) {
        const std::string warning =
            "the controller does not track in its present state: " + stop;
        j["warning"] = warning;
        ctx.err << "onstep-mount: warning: track " << mode << ": " << warning << '\n';
    }
    // Left out in the shell, where the link outlives this command.
    if (!ctx.inShell && mode != "off" && s->setting("StopTrackingOnDisconnect", 1) != 0)
        ctx.err << "onstep-mount: note: the driver stops tracking when this program unlinks "
                   "(StopTrackingOnDisconnect=1); use `shell`, or `onstep-mount settings set "
                   "StopTrackingOnDisconnect 0`\n";
    return ctx.output.done(j, "track: " + mode + "\n");
}

Run defineTrack(CLI::App& command)
{
    // Shared with the returned Run, since the parser fills it after this function has returned.
    auto mode = std::make_shared<std::string>();
    command.add_option("MODE", *mode, "on|off|lunar|solar (any case; sidereal is on)")
        ->required()
        ->transform(CLI::Validator(
            [](std::string& text) {
                std::string word;
                // The cast is needed because std::tolower is undefined for a negative char.
                for (char c : text)
                    word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                if (word == "sidereal")
                    word = "on";
                if (word != "on" && word != "off" && word != "lunar" && word != "solar")
                    return "\"" + text + "\" is not on, off, lunar or solar";
                // Replaced only on success, so a refusal quotes the word as typed, while
                // "Sidereal" reaches track() as "on".
                text = word;
                return std::string();
            },
            // Shown in the help as the choices, which the shell completion offers.
            "{on,off,lunar,solar}"));
    return [mode](Context& ctx) { return track(ctx, *mode); };
}

}  // namespace

// `on` means sidereal whatever the offsets. When it is false the offsets decide, so false does not
// by itself mean off: 15.0410681 and 0 give "off", 0.549 and 0 give "lunar", 0.1 and 0 give
// "custom".
std::string trackingName(bool on, double raRate, double decRate)
{
    if (on)
        return "sidereal";
    if (std::fabs(raRate - SiderealRate) < 1e-6 && decRate == 0.0)
        return "off";
    // The bounds are exclusive and the two RA windows do not overlap, so the order of these two
    // tests is free.
    if (raRate > 0.3 && raRate < 0.83 && decRate > -0.25 && decRate < 0.25)
        return "lunar";
    if (raRate > 0.037 && raRate < 0.043 && decRate > -0.017 && decRate < 0.017)
        return "solar";
    return "custom";
}

const Command TrackCommand {"track", "tracking on (sidereal), off, lunar or solar", true,
                            defineTrack};

}  // namespace cli
