#include "controller/OnStep.h"
#include "host/result_codes.h"

namespace {
// Windows around the Moon's and the Sun's rates, as offsets from sidereal in
// arcseconds per second. Bounds are outside; a NaN is outside every window.
bool inLunarWindow(double raRate, double decRate)
{
    return raRate > 0.3 && raRate < 0.83 && decRate > -0.25 && decRate < 0.25;
}

bool inSolarWindow(double raRate, double decRate)
{
    return raRate > 0.037 && raRate < 0.043 && decRate > -0.017 && decRate < 0.017;
}
}  // namespace

int OnStep::setTrackingRates(bool trackingOn, bool ignoreRates, double raRate, double decRate)
{
    std::string reply;

    if (ignoreRates && !trackingOn) {
        lastRaRate = SiderealRate;
        lastDecRate = 0.0;
        // :Td# -> 1 (one character, not examined)
        return sendCommand(":Td#", reply, ReplyTimeoutMs, FixedCountMode, 1);
    }

    // The rate command's own outcome is not reported: tracking is switched on
    // after it in every case, and that is the result.
    if (ignoreRates) {
        lastRaRate = 0.0;
        lastDecRate = 0.0;
        // :TQ# -> no reply; sidereal rate
        sendCommand(":TQ#", reply, ReplyTimeoutMs, FixedCountMode, 0);
    } else if (inLunarWindow(raRate, decRate)) {
        lastRaRate = raRate;
        lastDecRate = decRate;
        // :TL# -> no reply; lunar rate
        sendCommand(":TL#", reply, ReplyTimeoutMs, FixedCountMode, 0);
    } else if (inSolarWindow(raRate, decRate)) {
        lastRaRate = raRate;
        lastDecRate = decRate;
        // :TS# -> no reply; solar rate
        sendCommand(":TS#", reply, ReplyTimeoutMs, FixedCountMode, 0);
    } else {
        // No command for an arbitrary rate: fall back to sidereal.
        lastRaRate = 0.0;
        lastDecRate = 0.0;
        // :TQ# -> no reply; sidereal rate
        sendCommand(":TQ#", reply, ReplyTimeoutMs, FixedCountMode, 0);
    }
    // :Te# -> 1, or 0 refused while parked
    const int result = sendCommand(":Te#", reply, ReplyTimeoutMs, FixedCountMode, 1);
    if (result == Result::Ok && isRefusal(reply))
        return Result::CommandFailed;
    return result;
}

// The current firmware answers :Te# with 1 and starts nothing while its date
// and time are unset: only the status after it tells whether tracking began.
int OnStep::checkTrackingStarted()
{
    const int status = getStatus();
    if (status != Result::Ok)
        return status;
    return tracking ? Result::Ok : Result::CommandFailed;
}

int OnStep::getTrackRates(bool& trackingOn, double& raRate, double& decRate)
{
    const int result = getStatus();
    if (result != Result::Ok || !tracking) {
        trackingOn = false;
        raRate = SiderealRate;
        decRate = 0.0;
    } else if (trackingRateKind == 2 || trackingRateKind == 3 || trackingRateKind == 4) {
        trackingOn = false;
        raRate = lastRaRate;
        decRate = lastDecRate;
    } else {
        trackingOn = true;
        raRate = 0.0;
        decRate = 0.0;
    }
    return Result::Ok;
}
