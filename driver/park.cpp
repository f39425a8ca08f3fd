#include "driver/X2Mount.h"
#include "host/result_codes.h"

// Placeholder until this group is built: answers as an unlinked driver.
bool X2Mount::isParked() { return false; }
int X2Mount::startPark(const double&, const double&) { return Result::NotLinked; }
int X2Mount::isCompletePark(bool&) const { return Result::NotLinked; }
int X2Mount::endPark() { return Result::Ok; }
int X2Mount::startUnpark() { return Result::NotLinked; }
int X2Mount::isCompleteUnpark(bool&) const { return Result::NotLinked; }
int X2Mount::endUnpark() { return Result::Ok; }
