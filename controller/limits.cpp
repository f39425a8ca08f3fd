#include "controller/OnStep.h"
#include "host/result_codes.h"

// Placeholder until this group is built: answers as a silent controller would.
int OnStep::IsBeyondThePole(bool& b) { b = false; return Result::CommandFailed; }
int OnStep::getLimits(double& e, double& w) { e = 0; w = 0; return Result::CommandFailed; }
