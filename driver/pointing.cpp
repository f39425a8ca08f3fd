/*
 * Passes position, sync, slew and abort requests from the host to the controller object. Requests
 * that talk to the controller are refused while unlinked and otherwise run under the host lock. A
 * slew is started, then polled for completion. Exceptions are turned into a result code or false,
 * so they do not unwind into the host.
 */
#include "driver/X2Mount.h"
#include "host/result_codes.h"

// The answer follows the link: false until linked, with no controller query.
bool X2Mount::needsRefactionAdjustments() { return linkEstablished; }

int X2Mount::raDec(double& ra, double& dec, const bool& /*cached: not used*/)
try {
    if (!linkEstablished)
        return Result::NotLinked;
    HostLock lock(*this);
    return hostResult(onStep.getRaAndDec(ra, dec));
}
catch (...) {
    return Result::CommandFailed;
}

int X2Mount::abort()
try {
    if (!linkEstablished)
        return Result::NotLinked;
    HostLock lock(*this);
    return hostResult(onStep.Abort());
}
catch (...) {
    return Result::CommandFailed;
}

int X2Mount::syncMount(const double& ra, const double& dec)
try {
    if (!linkEstablished)
        return Result::NotLinked;
    HostLock lock(*this);
    return hostResult(onStep.syncTo(ra, dec));
}
catch (...) {
    return Result::CommandFailed;
}

bool X2Mount::isSynced()
try {
    if (!linkEstablished)
        return false;
    HostLock lock(*this);
    bool aligned = false;
    // The result code is not looked at; the flag starts false, so a query that leaves it unwritten
    // reads as not synced.
    onStep.isAligned(aligned);
    return aligned;
}
catch (...) {
    return false;
}

int X2Mount::startSlewTo(const double& ra, const double& dec)
try {
    if (!linkEstablished)
        return Result::NotLinked;
    HostLock lock(*this);
    // Goto refusals reach the host as the controller object's own codes.
    return onStep.startSlewTo(ra, dec);
}
catch (...) {
    return Result::CommandFailed;
}

int X2Mount::isCompleteSlewTo(bool& complete) const
try {
    if (!linkEstablished)
        return Result::NotLinked;
    HostLock lock(*this);
    return onStep.isSlewToComplete(complete);
}
catch (...) {
    return Result::CommandFailed;
}

int X2Mount::endSlewTo() { return Result::Ok; }

int X2Mount::mountType() { return 0; }
