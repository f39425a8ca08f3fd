#include "controller/OnStep.h"
#include "host/result_codes.h"

// Placeholder until this group is built: answers as a silent controller would.
int OnStep::startOpenLoopMove(MountDriverInterface::MoveDir, unsigned int) { return Result::CommandFailed; }
int OnStep::stopOpenLoopMove() { return Result::Ok; }
