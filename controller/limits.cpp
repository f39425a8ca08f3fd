#include "controller/OnStep.h"
#include "controller/decimal_number.h"
#include "host/result_codes.h"

namespace {
// A limit in whole degrees as hours; 0.0 when the reply holds no number.
bool limitHours(const std::string& reply, double& hours)
{
    double degrees = 0.0;
    const bool readable = readDecimalNumber(reply, degrees);
    hours = readable ? degrees / 15.0 : 0.0;
    return readable;
}
// A limit reply as the controller sends it: whole degrees, a '-' only when
// negative. Anything else is marked unreadable in the exchange record, even
// where a leading number is still taken from it.
bool isWholeDegrees(const std::string& reply)
{
    const std::size_t digits = !reply.empty() && reply[0] == '-' ? 1 : 0;
    if (reply.size() <= digits)
        return false;
    for (std::size_t i = digits; i < reply.size(); ++i) {
        if (reply[i] < '0' || reply[i] > '9')
            return false;
    }
    return true;
}
}  // namespace

// :Gm# -> pier side E#, W# or N#
int OnStep::IsBeyondThePole(bool& beyond)
{
    beyond = false;
    std::string reply;
    const int result = sendCommand(":Gm#", reply, ReplyTimeoutMs, '#', 1);
    // A partial reply that already says west counts as well.
    if (reply.find('W') != std::string::npos)
        beyond = true;
    if (result == Result::Ok && reply != "E" && reply != "W" && reply != "N")
        exchanges.markLastUnreadable();
    return result;
}

int OnStep::getLimits(double& eastLimitHours, double& westLimitHours)
{
    std::string reply;
    // :GXEe# -> axis-1 minimum limit in whole degrees then #, e.g. -180#
    sendCommand(":GXEe#", reply, ReplyTimeoutMs, '#', 1);
    const bool eastReadable = limitHours(reply, eastLimitHours);
    if (!isWholeDegrees(reply))
        exchanges.markLastUnreadable();

    // :GXEw# -> axis-1 maximum limit in whole degrees then #, e.g. 180#
    const int result = sendCommand(":GXEw#", reply, ReplyTimeoutMs, '#', 1);
    const bool westReadable = limitHours(reply, westLimitHours);
    if (!isWholeDegrees(reply))
        exchanges.markLastUnreadable();

    if (result != Result::Ok)
        return result;
    if (!eastReadable || !westReadable)
        return Result::CommandFailed;
    return Result::Ok;
}
