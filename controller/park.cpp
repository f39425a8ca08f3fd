#include <cmath>

#include "controller/OnStep.h"
#include "host/result_codes.h"

// :hP# -> one character, 1 parking started, 0 refused (not examined)
int OnStep::gotoPark()
{
    std::string reply;
    return sendCommand(":hP#", reply, ReplyTimeoutMs, FixedCountMode, 1);
}

int OnStep::isParkingComplete(bool& complete)
{
    const int result = getStatus();
    if (result != Result::Ok)
        return result;
    complete = !parking;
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

// :hR# -> one character, 1 unparked, 0 refused (not examined: the status tells)
int OnStep::unPark()
{
    std::string reply;
    sendCommand(":hR#", reply, ReplyTimeoutMs, FixedCountMode, 1);
    return getStatus();
}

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
    if (result == Result::Ok)
        done = atHome;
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

// :hQ# -> one character, 1 stored, 0 refused (not examined)
int OnStep::setCurentPosAsPark()
{
    std::string reply;
    sendCommand(":hQ#", reply, ReplyTimeoutMs, FixedCountMode, 1);
    return getStatus();
}
