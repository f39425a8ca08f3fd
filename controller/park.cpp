#include "controller/OnStep.h"
#include "host/result_codes.h"

// Placeholder until this group is built: answers as a silent controller would.
int OnStep::gotoPark() { return Result::CommandFailed; }
int OnStep::isParkingComplete(bool&) { return Result::CommandFailed; }
int OnStep::getAtPark(bool& p) { p = false; return Result::CommandFailed; }
int OnStep::unPark() { return Result::CommandFailed; }
int OnStep::isUnparkDone(bool& d) { d = false; return Result::CommandFailed; }
int OnStep::homeMount() { return Result::CommandFailed; }
int OnStep::isHomingDone(bool& d) { d = false; return Result::CommandFailed; }
int OnStep::gotoParkPos(double, double) { return Result::CommandFailed; }
int OnStep::setCurentPosAsPark() { return Result::CommandFailed; }
