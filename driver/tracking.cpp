#include "driver/X2Mount.h"
#include "host/result_codes.h"

// Placeholder until this group is built: answers as an unlinked driver.
int X2Mount::setTrackingRates(const bool&, const bool&, const double&, const double&) { return Result::NotLinked; }
int X2Mount::trackingRates(bool&, double&, double&) { return Result::NotLinked; }
int X2Mount::siderealTrackingOn() { return Result::NotLinked; }
int X2Mount::trackingOff() { return Result::NotLinked; }
