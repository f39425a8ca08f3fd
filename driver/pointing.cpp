#include "driver/X2Mount.h"
#include "host/result_codes.h"

// Placeholder until this group is built: answers as an unlinked driver.
bool X2Mount::needsRefactionAdjustments() { return linkEstablished; }
int X2Mount::raDec(double&, double&, const bool&) { return Result::NotLinked; }
int X2Mount::abort() { return Result::NotLinked; }
int X2Mount::syncMount(const double&, const double&) { return Result::NotLinked; }
bool X2Mount::isSynced() { return false; }
int X2Mount::startSlewTo(const double&, const double&) { return Result::NotLinked; }
int X2Mount::isCompleteSlewTo(bool&) const { return Result::NotLinked; }
int X2Mount::endSlewTo() { return Result::Ok; }
int X2Mount::mountType() { return 0; }
