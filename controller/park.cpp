#include <cmath>

#include "controller/OnStep.h"
#include "host/result_codes.h"

// :hP# -> one character, 1 parking started, 0 refused (no park position,
// moving, standby, fault)
int OnStep::gotoPark()
{
    std::string reply;
    const int result = sendCommand(":hP#", reply, ReplyTimeoutMs, FixedCountMode, 1);
    checkNumericReply(reply);
    if (result == Result::Ok && isRefusal(reply))
        return Result::CommandFailed;
    return result;
}

int OnStep::isParkingComplete(bool& complete)
{
    const int result = getStatus();
    if (result != Result::Ok)
        return result;
    complete = !parking;
    // Parking over without 'P' (an 'F' or a 'p'): the park failed, and the
    // host must stop polling and learn it.
    if (complete && !parked)
        return Result::CommandFailed;
    return Result::Ok;
}

int OnStep::getAtPark(bool& isParked)
{
    isParked = false;
    const int result = getStatus();
    if (result == Result::Ok)
        isParked = parked;
    return result;
}

int OnStep::numericCommandThenStatus(const char* command)
{
    std::string reply;
    const int sent = sendCommand(command, reply, ReplyTimeoutMs, FixedCountMode, 1);
    checkNumericReply(reply);
    const int status = getStatus();
    if (status != Result::Ok)
        return status;
    return sent == Result::Ok && isRefusal(reply) ? Result::CommandFailed : Result::Ok;
}

// :hR# -> one character, 1 unparked, 0 refused (not parked, no park position,
// date and time not set, fault)
int OnStep::unPark() { return numericCommandThenStatus(":hR#"); }

int OnStep::isUnparkDone(bool& done)
{
    done = false;
    const int result = getStatus();
    // A failed query ends the host's poll rather than keeping it waiting.
    if (result != Result::Ok || !parked)
        done = true;
    setTrackingRates(true, true, 0.0, 0.0);
    getStatus();
    return result;
}

// :hC# -> nothing, even when homing cannot start
int OnStep::homeMount()
{
    if (atHome)
        return Result::Ok;
    std::string reply;
    return sendCommand(":hC#", reply, 0, '#', 1);
}

int OnStep::isHomingDone(bool& done)
{
    done = false;
    const int result = getStatus();
    // 'H' shows a moment before 'h' goes, while the axes still settle.
    if (result == Result::Ok)
        done = atHome && !homing;
    return result;
}

int OnStep::gotoParkPos(double altitude, double azimuth)
{
    // Refused before tracking is touched: such a target has no valid text.
    if (!std::isfinite(altitude) || !std::isfinite(azimuth) || altitude < -90.0 ||
        altitude > 90.0)
        return Result::CommandFailed;

    int result = setTrackingRates(false, true, 0.0, 0.0);
    if (result != Result::Ok)
        return result;
    result = setTargetAltAz(altitude, azimuth);
    if (result != Result::Ok)
        return result;
    result = slewTargetAltAszEpochNow();
    if (result != Result::Ok)
        return result;
    // The next completion poll must ask the controller.
    slewing = true;
    return Result::Ok;
}

// :hQ# -> one character, 1 stored, 0 refused (parked, moving, fault)
int OnStep::setCurentPosAsPark() { return numericCommandThenStatus(":hQ#"); }
