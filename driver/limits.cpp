#include "driver/X2Mount.h"
#include "host/result_codes.h"

bool X2Mount::knowsBeyondThePole()
{
    HostLock lock(*this);
    return true;
}

int X2Mount::beyondThePole(bool& beyond)
try {
    // The lock comes first here, so the link test and the query see one state.
    HostLock lock(*this);
    if (!linkEstablished)
        return Result::NotLinked;
    return onStep.IsBeyondThePole(beyond);
}
catch (...) {
    return Result::CommandFailed;
}

// The mount flips at the meridian; the controller is not asked.
double X2Mount::flipHourAngle()
{
    if (!linkEstablished)
        return static_cast<double>(Result::NotLinked);
    HostLock lock(*this);
    return -0.0;
}

int X2Mount::gemLimits(double& eastLimitHours, double& westLimitHours)
try {
    if (!linkEstablished)
        return Result::NotLinked;
    HostLock lock(*this);
    // Unreadable limits arrive as 0.0; the host gets its answer regardless.
    onStep.getLimits(eastLimitHours, westLimitHours);
    return Result::Ok;
}
catch (...) {
    return Result::CommandFailed;
}
