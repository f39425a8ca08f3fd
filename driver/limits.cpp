#include "driver/X2Mount.h"
#include "host/result_codes.h"

// Placeholder until this group is built: answers as an unlinked driver.
bool X2Mount::knowsBeyondThePole() { return true; }
int X2Mount::beyondThePole(bool&) { return Result::NotLinked; }
double X2Mount::flipHourAngle() { return Result::NotLinked; }
int X2Mount::gemLimits(double&, double&) { return Result::NotLinked; }
