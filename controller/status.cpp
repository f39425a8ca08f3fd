#include "controller/OnStep.h"
#include "controller/controller_error.h"
#include "controller/status_reply.h"
#include "host/result_codes.h"

// :GU# -> status characters then #
int OnStep::getStatus()
{
    std::string reply;
    int result = sendCommand(":GU#", reply, ReplyTimeoutMs, '#', 1);
    // A whole reply that no firmware sends is no state: a failed read, and
    // the snapshot keeps only the defaults.
    if (result == Result::Ok && !status_reply::readable(reply)) {
        exchanges.markLastUnreadable();
        reply.clear();
        result = Result::CommandFailed;
    }

    // Defaults first: a failed or empty reply leaves exactly these.
    tracking = true;
    slewing = true;
    parked = false;
    parking = false;
    atHome = false;
    homing = false;
    trackingRateKind = 1;
    for (const char c : reply) {
        switch (c) {
        case 'n': tracking = false; break;
        case 'N': slewing = false; break;
        case 'P': parked = true; break;
        case 'p': parked = false; break;
        case 'I': parking = true; break;
        case 'H': atHome = true; break;
        case 'h': homing = true; break;
        case '(': trackingRateKind = 2; break;
        case 'O': trackingRateKind = 3; break;
        case 'k': trackingRateKind = 4; break;
        default: break;
        }
    }
    // The last character is the error state: ':' to '?' are codes 10 to 15.
    const int error = controller_error::fromStatus(reply);
    errorStateRead =
        result == Result::Ok && error != controller_error::Unknown && status_reply::readable(reply);
    if (errorStateRead)
        controllerError = error;
    return result;
}

int OnStep::readErrorState(int& code)
{
    const int result = getStatus();
    code = errorStateRead ? controllerError : controller_error::Unknown;
    return result;
}

// :GVP# -> product name then #, e.g. On-Step#
int OnStep::getFirmwareName(std::string& name)
{
    std::string reply;
    const int result = sendCommand(":GVP#", reply, ReplyTimeoutMs, '#', 1);
    if (result != Result::Ok)
        return result;
    if (reply.empty())
        return Result::CommandFailed;
    name = reply;
    return Result::Ok;
}

// :GVN# -> firmware version text then #, e.g. 10.28u#
int OnStep::getFirmwareVersion(std::string& version)
{
    std::string reply;
    const int result = sendCommand(":GVN#", reply, ReplyTimeoutMs, '#', 1);
    // Tested before the result: text that came with a failing code is still handed over together
    // with that code, whereas getFirmwareName leaves its output untouched.
    if (reply.empty())
        return Result::CommandFailed;
    version = reply;
    return result;
}
