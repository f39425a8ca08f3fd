/*
 * Forwards the host's park and unpark requests to the controller object. Each motion is started by
 * one call and then polled through a completion flag; the end calls have nothing left to do. Calls
 * that reach the controller first check the link, then hold the host lock.
 */
#include "driver/X2Mount.h"
#include "host/result_codes.h"

// ---- Park

bool X2Mount::isParked()
try {
    if (!linkEstablished)
        return false;
    HostLock lock(*this);
    bool parked = false;
    if (onStep.getAtPark(parked) != Result::Ok)
        return false;
    return parked;
}
catch (...) {
    // The lock is already released when this handler runs. An exception reads as "not parked", as
    // does a failed query.
    return false;
}

// The controller parks at the position it stores; the host's is not used.
int X2Mount::startPark(const double& /*azimuth*/, const double& /*altitude*/)
try {
    if (!linkEstablished)
        return Result::NotLinked;
    HostLock lock(*this);
    return hostResult(onStep.gotoPark());
}
catch (...) {
    return Result::CommandFailed;
}

int X2Mount::isCompletePark(bool& complete) const
try {
    if (!linkEstablished)
        return Result::NotLinked;
    HostLock lock(*this);
    return onStep.isParkingComplete(complete);
}
catch (...) {
    return Result::CommandFailed;
}

int X2Mount::endPark() { return Result::Ok; }

// ---- Unpark

int X2Mount::startUnpark()
try {
    if (!linkEstablished)
        return Result::NotLinked;
    HostLock lock(*this);
    return hostResult(onStep.unPark());
}
catch (...) {
    return Result::CommandFailed;
}

int X2Mount::isCompleteUnpark(bool& complete) const
try {
    if (!linkEstablished)
        return Result::NotLinked;
    HostLock lock(*this);
    // Cleared first, so a query that fails without writing the flag cannot leave a stale true.
    complete = false;
    return onStep.isUnparkDone(complete);
}
catch (...) {
    return Result::CommandFailed;
}

int X2Mount::endUnpark() { return Result::Ok; }
