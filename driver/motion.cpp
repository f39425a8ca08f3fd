/*
 * Passes the host's open-loop moves to the controller object and answers questions about slew
 * rates. Starting and ending a move need the link and translate their result through hostResult,
 * while the rate count and names are given without a link test. Pulse guiding gets the same move
 * interface, with guideRate as its index.
 */
#include <cstring>
#include <string>

#include "driver/X2Mount.h"
#include "host/result_codes.h"

// ---- Open-loop moves

int X2Mount::startOpenLoopMove(const MountDriverInterface::MoveDir& direction,
                               const int& rateIndex)
try {
    if (!linkEstablished)
        return Result::NotLinked;
    HostLock lock(*this);
    // Stored before the controller answers, so rateIndexOpenLoopMove reports the index last asked
    // for, even after a refusal.
    openLoopRateIndex = rateIndex;
    // A negative index becomes a huge unsigned one, which the controller
    // object refuses before anything is sent.
    const int result = onStep.startOpenLoopMove(direction, static_cast<unsigned int>(rateIndex));
    return hostResult(result);
}
catch (...) {
    return Result::CommandFailed;
}

int X2Mount::endOpenLoopMove()
try {
    if (!linkEstablished)
        return Result::NotLinked;
    HostLock lock(*this);
    return hostResult(onStep.stopOpenLoopMove());
}
catch (...) {
    return Result::CommandFailed;
}

bool X2Mount::allowDiagonalMoves() { return true; }

int X2Mount::rateCountOpenLoopMove() const
try {
    HostLock lock(*this);
    return onStep.getNbSlewRates();
}
catch (...) {
    return 0;
}

int X2Mount::rateNameFromIndexOpenLoopMove(const int& rateIndex, char* name, const int& size)
try {
    HostLock lock(*this);
    std::string rateName;
    if (onStep.getRateName(rateIndex, rateName) != Result::Ok)
        return Result::CommandFailed;
    // No room even for the terminating zero: write nothing.
    if (name == nullptr || size <= 0)
        return Result::CommandFailed;
    // One byte is kept for the terminating zero, and a longer name is cut: size 4 leaves room for
    // 3, so "Guide" arrives as "Gui".
    const std::size_t room = static_cast<std::size_t>(size) - 1;
    const std::size_t length = rateName.size() < room ? rateName.size() : room;
    std::memcpy(name, rateName.data(), length);
    name[length] = '\0';
    return Result::Ok;
}
catch (...) {
    return Result::CommandFailed;
}

int X2Mount::rateIndexOpenLoopMove() { return openLoopRateIndex; }

// ---- Pulse guiding, through the same open-loop moves

int X2Mount::useOpenLoopMoveInterface(int& rateIndex, OpenLoopMoveInterface** openLoop)
{
    rateIndex = guideRate;
    // Starts as null, so a query that sets nothing hands out a null interface beside its result
    // code.
    void* found = nullptr;
    const int result = queryAbstraction(InterfaceId::OpenLoopMove, &found);
    if (openLoop)
        *openLoop = static_cast<OpenLoopMoveInterface*>(found);
    return result;
}
