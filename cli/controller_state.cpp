/*
 * Turns a refused command into words that give the cause the controller states. askRefusalWords()
 * reads the controller's state, statedCause() keeps the parts that were read and say something,
 * and refusalWords() joins them to a plain refusal. An empty answer means there is nothing to add
 * to the caller's own message. limitStop() uses the same reading to tell whether a limit stops the
 * mount.
 */
#include "cli/controller_state.h"

#include "cli/result_text.h"
#include "cli/session.h"
#include "controller/controller_error.h"
#include "host/result_codes.h"

namespace cli {
namespace {

// :GE#'s code for a mount in standby.
constexpr int InStandby = 17;

// :GE# codes that say nothing of why: none, a bare refusal, "no change", success.
bool meaningfulReason(int code) { return code != 0 && code != 1 && code != 24 && code != 25; }

const char* const DateHint =
    "its date and time are not set (set SyncTime 1, or use --site and --tz)";

// The refusal of `operation` without the guesses at its reasons; `refused`:
// the controller gave a reason, so the command was refused, not failed later.
std::string plainRefusal(const std::string& operation, int code, bool refused)
{
    // Tested before the operation's name, so this text is the same for any command that gets the
    // code.
    if (code == Result::GotoOutsideLimits)
        return "the controller refused the goto: outside the limits";
    if (code != Result::CommandFailed)
        return resultText(code);
    if (operation == "park")
        return refused ? "the controller refused to park"
                       : "the controller refused to park, or the park failed";
    if (operation == "unpark")
        return "the controller refused to unpark";
    if (operation.compare(0, 6, "track ") == 0)
        return "the controller refused to track";
    return resultText(code);
}

}  // namespace

ControllerStateReading readControllerState(Session& s, int parts)
{
    // When the plug-in does not offer the interface, the reading goes back as constructed, and
    // callers must look at its read flags before its codes.
    ControllerStateReading reading;
    if (auto* state = s.query<ControllerStateInterface>(ControllerStateAbi::InterfaceId))
        state->readControllerState(parts, reading);
    return reading;
}

StatedCause statedCause(const ControllerStateReading& reading)
{
    StatedCause cause;
    // A code such as 24 was read but explains nothing, so the reason is left unset and
    // refusalWords() does not print it.
    if (reading.refusalRead && meaningfulReason(reading.refusalCode)) {
        cause.reason = reading.refusalCode;
        cause.reasonWords = reading.refusal;
    }
    if (reading.errorRead)
        cause.error = reading.errorCode;
    cause.dateKnown = reading.dateRead != 0;
    cause.dateUnset = reading.dateUnset != 0;
    return cause;
}

bool explainable(int code)
{
    return code == Result::CommandFailed || code == Result::GotoBelowHorizon ||
           code == Result::GotoAboveOverhead || code == Result::GotoStandby ||
           code == Result::GotoParked || code == Result::GotoInProgress ||
           code == Result::GotoOutsideLimits;
}

std::string refusalWords(const std::string& operation, int code, const StatedCause& cause,
                         const std::string& plain)
{
    // An error the table does not know is left out, as is the code for no error.
    const bool stopped =
        controller_error::known(cause.error) && cause.error != controller_error::None;
    const bool outside = code == Result::GotoOutsideLimits;
    const bool dateHint =
        cause.dateUnset || cause.error == controller_error::SiteNotInitialised;
    const std::string base =
        plain.empty() ? plainRefusal(operation, code, cause.reason != 0) : plain;
    // A park refused with reason 17 gives "the controller refused to park: ", the controller's
    // words, " (reason 17)" and the standby advice. A known error is appended after that.
    std::string words = base;
    if (cause.reason != 0) {
        words += ": " + cause.reasonWords + " (reason " + std::to_string(cause.reason) + ")";
        // The motors of a controller just powered up wait for a first motion.
        if (cause.reason == InStandby)
            words += "; move the mount or turn tracking on first";
    }
    if (stopped)
        words += "; controller " + controller_error::describe(cause.error);
    if (outside && dateHint)
        words += ", and " + std::string(DateHint);
    if (cause.reason != 0 || stopped)
        return words;
    // The controller states nothing: its date decides the goto's one guess.
    if (outside && cause.dateKnown)
        return dateHint ? base + ": " + DateHint : base;
    // For other codes, and for a goto whose date is unknown, a bare refusal is not worth
    // returning.
    return "";
}

std::string askRefusalWords(Session& s, const std::string& operation, int code)
{
    // Returns before anything is asked, so codes that the controller's state cannot explain cost
    // no exchange.
    if (!explainable(code))
        return "";
    int parts = ControllerStateAbi::LastRefusal | ControllerStateAbi::ErrorState;
    // The date is asked for this code alone, as refusalWords() uses it for no other.
    if (code == Result::GotoOutsideLimits)
        parts |= ControllerStateAbi::Date;
    return refusalWords(operation, code, statedCause(readControllerState(s, parts)));
}

std::string limitStop(Session& s)
{
    const ControllerStateReading reading = readControllerState(s, ControllerStateAbi::ErrorState);
    // An error that was not read gives the same empty answer as no limit, so empty does not prove
    // that the mount is free to track.
    if (!reading.errorRead || !controller_error::isLimit(reading.errorCode))
        return "";
    return controller_error::describe(reading.errorCode);
}

}  // namespace cli
