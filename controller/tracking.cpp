#include "controller/OnStep.h"
#include "host/result_codes.h"

// Placeholder until this group is built: answers as a silent controller would.
int OnStep::setTrackingRates(bool, bool, double, double) { return Result::CommandFailed; }
int OnStep::getTrackRates(bool& t, double& r, double& d) { t = false; r = SiderealRate; d = 0; return Result::Ok; }
