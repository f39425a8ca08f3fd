#include "driver/X2Mount.h"
#include "host/result_codes.h"

bool X2Mount::needsRefactionAdjustments() { return linkEstablished; }

int X2Mount::raDec(double& ra, double& dec, const bool& /*cached: not used*/)
{
    if (!linkEstablished)
        return Result::NotLinked;
    HostLock lock(*this);
    return hostResult(onStep.getRaAndDec(ra, dec));
}

int X2Mount::abort()
{
    if (!linkEstablished)
        return Result::NotLinked;
    HostLock lock(*this);
    return hostResult(onStep.Abort());
}

int X2Mount::syncMount(const double& ra, const double& dec)
{
    if (!linkEstablished)
        return Result::NotLinked;
    HostLock lock(*this);
    return hostResult(onStep.syncTo(ra, dec));
}

bool X2Mount::isSynced()
{
    if (!linkEstablished)
        return false;
    HostLock lock(*this);
    bool aligned = false;
    onStep.isAligned(aligned);
    return aligned;
}

int X2Mount::startSlewTo(const double& ra, const double& dec)
{
    if (!linkEstablished)
        return Result::NotLinked;
    HostLock lock(*this);
    // Goto refusals reach the host as the controller object's own codes.
    return onStep.startSlewTo(ra, dec);
}

int X2Mount::isCompleteSlewTo(bool& complete) const
{
    if (!linkEstablished)
        return Result::NotLinked;
    HostLock lock(*this);
    return onStep.isSlewToComplete(complete);
}

int X2Mount::endSlewTo() { return Result::Ok; }

int X2Mount::mountType() { return 0; }
