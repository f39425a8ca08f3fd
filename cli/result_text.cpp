/*
 * Turns numeric result codes into the wording shown to the user, by linear search of two constant
 * tables. One table maps a code to a general text; the other maps an operation name to likelier
 * reasons and is consulted for CommandFailed alone. failureLine goes through the operation-aware
 * lookup, which falls back to the general one, so a code always gets some text. The tables are
 * never modified and nothing else is shared.
 */
#include "cli/result_text.h"

#include "host/result_codes.h"
#include "hostkit/codes.h"

namespace cli {
namespace {

struct CodeText {
    int code;
    const char* text;
};

// Searched from the top, so if two names ever had the same number, the upper row's text would be
// returned. A code without a row here reads as "unknown result" and makes knownResult false.
constexpr CodeText Table[] = {
    {Result::Ok, "success"},
    {Result::BadCoordinateText, "a coordinate reply of the controller could not be read"},
    {Result::BadRateIndex, "rate index greater than 9, nothing sent"},
    {Result::RateNameIndex, "rate index outside 0 to 9"},
    {Result::Timeout, "no reply, or an incomplete reply, from the controller in time"},
    {Result::PortOpenFailed, "the serial port could not be opened"},
    {Result::CommandFailed, "the controller refused or failed the command"},
    {Result::NotConnected, "the serial device is gone (unplugged or hung up); not connected"},
    {Result::ReplyTooLong, "the controller's reply was longer than 256 bytes"},
    {Result::NoDialogService, "the host offered no dialog service"},
    {Result::NotLinked, "the mount is not linked"},
    {Result::GotoBelowHorizon, "the controller refused the goto: below the horizon"},
    {Result::GotoAboveOverhead, "the controller refused the goto: above the overhead limit"},
    {Result::GotoStandby, "the controller refused the goto: in standby"},
    {Result::GotoParked, "the controller refused the goto: the mount is parked"},
    {Result::GotoInProgress, "the controller refused the goto: a goto is already in progress"},
    {Result::GotoOutsideLimits,
     "the controller refused the goto: outside the limits, or its date and time are not set "
     "(set SyncTime 1, or use --site and --tz)"},
    {HostCode::BadArgument, "a host service was called with a bad argument"},
    {HostCode::UnsupportedSpeed, "the serial speed is not supported"},
    {HostCode::PortBusy, "the serial port is busy (in use by another program)"},
    {HostCode::PortOpenError, "the serial port could not be opened or set up"},
    {HostCode::PortNotOpen, "the serial port is not open"},
    {HostCode::PortIoError, "a serial read, write or control call failed"},
    {HostCode::PortTimeout, "the serial line made no progress in time"},
    {HostCode::RefusedText, "the settings name or value cannot be stored safely"},
    {HostCode::SettingsUnreadable, "the settings file cannot be parsed; nothing was written"},
    {HostCode::SettingsWriteFailed, "the settings file could not be replaced"},
    {HostCode::UnknownControl, "the form has no control of that name"},
    {HostCode::FormNotLoaded, "the form file could not be loaded"},
    {HostCode::UnknownCommand, "the host does not offer that general command"},
};

// What a refusal (206) of these operations most likely means: the
// controller's reasons for refusing them.
struct OperationText {
    const char* operation;
    const char* text;
};

// The key is the whole operation string, matched exactly: "track on" finds its row, while "track"
// alone would not and gets the general CommandFailed text. Callers' operation names must therefore
// stay in step with these.
constexpr OperationText Refusals[] = {
    {"park", "the controller refused to park, or the park failed (its motors still in standby "
             "since power-up: move the mount or turn tracking on first; no park position saved; "
             "a goto or guiding under way; or a fault)"},
    {"unpark", "the controller refused to unpark (the mount is not parked, no park position "
               "saved, its date and time are not set, or a fault)"},
    {"track on", "the controller refused to track: the mount is parked"},
    {"track lunar", "the controller refused to track: the mount is parked"},
    {"track solar", "the controller refused to track: the mount is parked"},
};

}  // namespace

std::string resultText(const std::string& operation, int code)
{
    // Other codes, such as Timeout during "park", skip this table because its reasons explain only
    // a refusal.
    if (code == Result::CommandFailed) {
        for (const OperationText& entry : Refusals) {
            if (operation == entry.operation)
                return entry.text;
        }
    }
    return resultText(code);
}

// Needed because the fallback text alone does not tell a caller that a code has no row. Result::Ok
// counts as known too.
bool knownResult(int code)
{
    for (const CodeText& entry : Table) {
        if (entry.code == code)
            return true;
    }
    return false;
}

std::string resultText(int code)
{
    for (const CodeText& entry : Table) {
        if (entry.code == code)
            return entry.text;
    }
    return "unknown result";
}

// For "unpark" with CommandFailed (206) this gives "unpark: 206 the controller refused to unpark
// (...)", with the reasons taken from Refusals.
std::string failureLine(const std::string& operation, int code)
{
    return operation + ": " + std::to_string(code) + " " + resultText(operation, code);
}

}  // namespace cli
