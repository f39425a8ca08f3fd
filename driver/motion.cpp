#include "driver/X2Mount.h"
#include "host/result_codes.h"

// Placeholder until this group is built: answers as an unlinked driver.
int X2Mount::startOpenLoopMove(const MountDriverInterface::MoveDir&, const int&) { return Result::NotLinked; }
int X2Mount::endOpenLoopMove() { return Result::NotLinked; }
bool X2Mount::allowDiagonalMoves() { return true; }
int X2Mount::rateCountOpenLoopMove() const { return 10; }
int X2Mount::rateNameFromIndexOpenLoopMove(const int&, char*, const int&) { return Result::CommandFailed; }
int X2Mount::rateIndexOpenLoopMove() { return openLoopRateIndex; }
int X2Mount::useOpenLoopMoveInterface(int& r, OpenLoopMoveInterface** o) { r = guideRate; return queryAbstraction(InterfaceId::OpenLoopMove, reinterpret_cast<void**>(o)); }
