// What the controller says about why it stopped or refused: the reason of its
// last refusal, and where the mount stands against its altitude limits.

#include "controller/OnStep.h"
#include "host/result_codes.h"

// :GE# -> two-digit reason code then #, e.g. 16#
int OnStep::getLastCommandError(std::string& code)
{
    std::string reply;
    const int result = sendCommand(":GE#", reply, ReplyTimeoutMs, '#', 1);
    if (result != Result::Ok)
        return result;
    if (reply.size() != 2 || reply[0] < '0' || reply[0] > '9' || reply[1] < '0' ||
        reply[1] > '9') {
        exchanges.markLastUnreadable();
        return Result::CommandFailed;
    }
    code = reply;
    return Result::Ok;
}

// :GA# -> sDD*MM'SS# (sDD*MM# at low precision)
int OnStep::getAltitude(double& degrees)
{
    std::string reply;
    const int result = sendCommand(":GA#", reply, ReplyTimeoutMs, '#', 1);
    if (result != Result::Ok)
        return result;
    std::string text = reply;
    int separators = 0;
    for (const char c : text)
        separators += c == '*' || c == ':' || c == '\'' ? 1 : 0;
    if (separators == 1)
        text += ":00";
    double value = 0.0;
    if (convertDDMMSSToDecDeg(text, value) != Result::Ok || value < -90.0 || value > 90.0) {
        exchanges.markLastUnreadable();
        return Result::BadCoordinateText;
    }
    degrees = value;
    return Result::Ok;
}
