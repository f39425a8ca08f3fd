// goto, sync and abort: where the mount points.

#include <cmath>
#include <memory>
#include <sstream>

#include "cli/commands/commands.h"
#include "cli/controller_state.h"
#include "cli/coordinates.h"
#include "cli/exit_codes.h"
#include "cli/result_text.h"
#include "cli/wait.h"
#include "host/result_codes.h"

namespace cli {
namespace {

// Turns two coordinate arguments into a slew or a sync of the mount, and sends a stop. The texts
// are checked while the command line is parsed, kept in a shared Target, and read into numbers
// when the command runs. goto starts the motion and leaves the waiting to followMotion, while sync
// is a single call whose refusal is explained from the controller's reply and state. Both call
// exchanges().start() before the driver call, so the exchanges looked at afterwards belong to that
// call.
struct Target {
    std::string ra, dec;

    // Hours and degrees (the parser has checked both texts).
    void read(double& hours, double& degrees) const
    {
        std::string error;
        parseRightAscension(ra, hours, error);
        parseDeclination(dec, degrees, error);
    }
};

// A check of an argument by the reader of its kind of coordinate.
CLI::Validator coordinateCheck(bool (*read)(const std::string&, double&, std::string&),
                               const char* name)
{
    // CLI11 takes an empty string as accepted and any other as the error to show. The parsed value
    // is dropped; the text stays as typed and is read again when the command runs.
    return CLI::Validator(
        [read](std::string& text) {
            double value = 0;
            std::string error;
            return read(text, value, error) ? std::string() : error;
        },
        name);
}

// RA and DEC as the arguments of `command`; answers where their values go.
std::shared_ptr<Target> addTarget(CLI::App& command)
{
    // On the heap because CLI11 writes into these strings during the parse, after this function
    // has returned.
    auto target = std::make_shared<Target>();
    command.add_option("RA", target->ra, "hours: 5.5 or 05:30:00")->required()->check(coordinateCheck(parseRightAscension, "RA"));
    command.add_option("DEC", target->dec, "degrees: -16.7161 or -16:42:58")
        ->required()
        ->check(coordinateCheck(parseDeclination, "DEC"));
    return target;
}

int slew(Context& ctx, const Target& target)
{
    double ra = 0.0, dec = 0.0;
    target.read(ra, dec);
    Session* s = nullptr;
    auto* slewTo = ctx.linkedWith<SlewToInterface>(InterfaceId::SlewTo, "goto", s);
    if (!slewTo)
        return ExitFailed;
    // The target as the mount is sent it, before the progress lines.
    (ctx.opts.json ? ctx.err : ctx.out) << "goto: to RA " << formatRightAscension(ra) << "  Dec "
                                        << formatDeclination(dec) << '\n';
    // The target as numbers for programs and as formatted text for people; followMotion gets it
    // for its own report.
    const Json aim {{"target_ra_hours", ra},
                    {"target_dec_degrees", dec},
                    {"target_ra", formatRightAscension(ra)},
                    {"target_dec", formatDeclination(dec)}};
    s->exchanges().start();
    // The result is not tested here: followMotion takes it along with the calls that ask whether
    // the slew is complete and that end it.
    const int started = slewTo->startSlewTo(ra, dec);
    return followMotion(
        ctx, *s, "goto", started,
        [slewTo](bool& complete) { return slewTo->isCompleteSlewTo(complete); },
        [slewTo] { return slewTo->endSlewTo(); }, aim);
}

int sync(Context& ctx, const Target& target)
{
    double ra = 0.0, dec = 0.0;
    target.read(ra, dec);
    Session* s = nullptr;
    auto* syncer = ctx.linkedWith<SyncMountInterface>(InterfaceId::SyncMount, "sync", s);
    if (!syncer)
        return ExitFailed;
    s->exchanges().start();
    const int result = syncer->syncMount(ra, dec);
    // Tested before the result, because a late reply leaves even a reported success in doubt.
    if (s->exchanges().lateReplyTaken())
        return ctx.output.problem("sync", std::string(ExchangeCheck::LateReplies) +
                                              ", so whether it synced is not known");
    if (result == Result::CommandFailed) {
        const std::string reply = s->exchanges().replyTo(":CM#");
        const std::string refusal = syncRefusal(reply);
        // Empty when the reply is no refusal that syncRefusal knows; callFailed below then reports
        // the failure.
        if (!refusal.empty()) {
            // The controller's error state, and for "outside the limits" its date,
            // tell which of the reasons holds.
            const bool outside = reply[1] == '6';
            // The error state is asked for in both cases, the date only when the refusal is about
            // the limits.
            const int parts = ControllerStateAbi::ErrorState |
                              (outside ? ControllerStateAbi::Date : 0);
            const StatedCause cause = statedCause(readControllerState(*s, parts));
            const std::string stated = refusalWords(
                "sync", outside ? Result::GotoOutsideLimits : Result::CommandFailed, cause,
                outside ? "the controller refused the sync: outside the limits" : refusal);
            // Only the words change: the failure is still reported under the driver's own result,
            // with the plain refusal when no cause could be stated.
            return ctx.output.failureAs("sync", result, stated.empty() ? refusal : stated);
        }
    }
    if (result != Result::Ok)
        return callFailed(ctx, *s, "sync", result);
    Json j {{"command", "sync"}, {"ok", true}, {"ra", formatRightAscension(ra)},
            {"dec", formatDeclination(dec)}};
    return ctx.output.done(j, "sync: synced to RA " + formatRightAscension(ra) + "  Dec " +
                                  formatDeclination(dec) + "\n");
}

// Success means that the driver accepted the abort, not that the motion has ended, so the text
// says only "sent".
int abortMotion(Context& ctx)
{
    Session* s = ctx.linked("abort");
    if (!s)
        return ExitFailed;
    const int result = s->driver().abort();
    if (result != Result::Ok)
        return ctx.output.failure("abort", result);
    return ctx.output.done(Json {{"command", "abort"}, {"ok", true}}, "abort: sent\n");
}

Run defineGoto(CLI::App& command)
{
    auto target = addTarget(command);
    // The captured pointer keeps the target alive until the command runs, as in defineSync.
    return [target](Context& ctx) { return slew(ctx, *target); };
}

Run defineSync(CLI::App& command)
{
    auto target = addTarget(command);
    return [target](Context& ctx) { return sync(ctx, *target); };
}

}  // namespace

const Command GotoCommand {"goto", "slew to RA DEC and wait for the end (Ctrl-C aborts)", true,
                           defineGoto};
const Command SyncCommand {"sync", "tell the mount it points at RA DEC", true, defineSync};
const Command AbortCommand {"abort", "stop every motion", true, withoutArguments<abortMotion>};

}  // namespace cli
