#include "controller/OnStep.h"
#include "host/result_codes.h"

// Placeholder until this group is built: answers as a silent controller would.
int OnStep::getRaAndDec(double&, double&) { return Result::CommandFailed; }
int OnStep::setTarget(double, double) { return Result::CommandFailed; }
int OnStep::setTargetAltAz(double, double) { return Result::CommandFailed; }
int OnStep::startSlewTo(double, double) { return Result::CommandFailed; }
int OnStep::slewTargetRaDecEpochNow() { return Result::CommandFailed; }
int OnStep::slewTargetAltAszEpochNow() { return Result::CommandFailed; }
int OnStep::isSlewToComplete(bool& c) { c = false; return Result::CommandFailed; }
int OnStep::syncTo(double, double) { return Result::CommandFailed; }
int OnStep::isAligned(bool& a) { a = true; return Result::Ok; }
int OnStep::Abort() { return Result::CommandFailed; }
