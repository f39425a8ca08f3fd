#include "driver/X2Mount.h"
#include "host/result_codes.h"

int X2Mount::setTrackingRates(const bool& trackingOn, const bool& ignoreRates,
                              const double& raRate, const double& decRate)
try {
    if (!linkEstablished)
        return Result::NotLinked;
    HostLock lock(*this);
    const int result = onStep.setTrackingRates(trackingOn, ignoreRates, raRate, decRate);
    // Every request but "off" starts tracking: a start the controller
    // accepted without tracking is a failure, not a success.
    const bool starts = !(ignoreRates && !trackingOn);
    if (result != Result::Ok || !starts)
        return result;
    return onStep.checkTrackingStarted();
}
catch (...) {
    return Result::CommandFailed;
}

int X2Mount::trackingRates(bool& trackingOn, double& raRate, double& decRate)
try {
    if (!linkEstablished)
        return Result::NotLinked;
    HostLock lock(*this);
    return hostResult(onStep.getTrackRates(trackingOn, raRate, decRate));
}
catch (...) {
    return Result::CommandFailed;
}

// Both go through the object's own (virtual) setTrackingRates while holding
// the lock, which that operation takes a second time: the host mutex is
// recursive.
int X2Mount::siderealTrackingOn()
try {
    if (!linkEstablished)
        return Result::NotLinked;
    HostLock lock(*this);
    return setTrackingRates(true, true, 0.0, 0.0);
}
catch (...) {
    return Result::CommandFailed;
}

int X2Mount::trackingOff()
try {
    if (!linkEstablished)
        return Result::NotLinked;
    HostLock lock(*this);
    return setTrackingRates(false, true, 0.0, 0.0);
}
catch (...) {
    return Result::CommandFailed;
}
