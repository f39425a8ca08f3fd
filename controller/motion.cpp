#include "controller/OnStep.h"
#include "host/result_codes.h"

namespace {
struct MoveCommands {
    const char* start;
    const char* stop;
};
// Indexed by the host's direction: north, south, east, west.
constexpr MoveCommands DirectionCommands[4] = {
    {":Mn#", ":Qn#"},
    {":Ms#", ":Qs#"},
    {":Me#", ":Qe#"},
    {":Mw#", ":Qw#"},
};

bool knownDirection(int direction) { return direction >= 0 && direction <= 3; }
}  // namespace

int OnStep::startOpenLoopMove(MountDriverInterface::MoveDir direction, unsigned int rateIndex)
{
    // The stop that follows addresses this direction even if the rate fails.
    moveDirection = static_cast<int>(direction);

    // Checked here so that a huge unsigned index never turns into a negative int.
    if (rateIndex > 9)
        return Result::BadRateIndex;
    const int rateResult = setSlewRate(static_cast<int>(rateIndex));
    if (rateResult != Result::Ok)
        return rateResult;

    if (!knownDirection(moveDirection))
        return Result::Ok;
    // :Mn# / :Ms# / :Me# / :Mw# -> no reply; starts moving that way
    std::string reply;
    return sendCommand(DirectionCommands[moveDirection].start, reply, ReplyTimeoutMs, FixedCountMode, 0);
}

int OnStep::stopOpenLoopMove()
{
    if (!knownDirection(moveDirection))
        return Result::Ok;
    // :Qn# / :Qs# / :Qe# / :Qw# -> no reply; stops the move on that axis
    std::string reply;
    return sendCommand(DirectionCommands[moveDirection].stop, reply, ReplyTimeoutMs, FixedCountMode, 0);
}
