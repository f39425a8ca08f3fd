// move and guide: timed motions in one direction.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "cli/commands/commands.h"
#include "cli/controller_state.h"
#include "cli/exit_codes.h"
#include "cli/interrupt.h"
#include "cli/number_checks.h"
#include "cli/wait.h"
#include "host/result_codes.h"

namespace cli {
namespace {

// The rate and the time are optional on the command line, so these initial values are the defaults
// that the help texts name.
struct MoveArgs {
    std::string direction;
    int rate = 5;
    double seconds = 1.0;
};

struct GuideArgs {
    std::string direction;
    int milliseconds = 0;
};

const CLI::Validator directionCheck = CLI::IsMember({"n", "s", "e", "w"});

// Any text other than n, s or e gives West, so the caller must have passed it through
// directionCheck, as both commands do.
MountDriverInterface::MoveDir directionOf(const std::string& text)
{
    if (text == "n")
        return MountDriverInterface::North;
    if (text == "s")
        return MountDriverInterface::South;
    if (text == "e")
        return MountDriverInterface::East;
    return MountDriverInterface::West;
}

// The common path of move and guide: start, wait, stop, then report. Once the start has succeeded,
// the stop is sent on every path, interrupted or not.
int timedMove(Context& ctx, Session& s, OpenLoopMoveInterface& mover,
              const std::string& operation, MountDriverInterface::MoveDir direction, int rate,
              int milliseconds)
{
    // A manual move that gets no stop ends by itself on the controller.
    const char* const StopsItself = "a move the controller is not told to stop ends after about 10 s";
    // Comes before the start command, so that a failure at any point of the move can be judged
    // from its exchanges.
    s.exchanges().start();
    const int started = mover.startOpenLoopMove(direction, rate);
    // A start that failed without a failed exchange needs no abort. If an exchange failed, the
    // controller may have received the command all the same, so an abort is sent and its fate
    // added to the message.
    if (started != Result::Ok)
        return callFailed(ctx, s, operation, started,
                          s.exchanges().anyFailure().empty() ? ""
                                                             : abortAfterFailure(s, StopsItself));
    {
        InterruptScope scope;
        // The steady clock keeps the length right even if the computer's time is set during the
        // move.
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!interrupted() && std::chrono::steady_clock::now() < end) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            // Sleeps in slices of at most 25 ms so that an interrupt is noticed soon. The last
            // slice is cut to what is left: 60 ms is waited as 25, 25 and about 10.
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(25)));
        }
    }
    const int ended = mover.endOpenLoopMove();
    // Looked at before the result of the stop: an interrupted move is aborted and unlinked whether
    // or not the stop succeeded.
    if (interrupted()) {
        s.driver().abort();
        s.unlink();
        return ctx.output.interruptedBy(operation, "interrupted; motion stopped, unlinked");
    }
    // The stop was not sent or not taken: the failure is told from every
    // exchange of the move, with what became of the abort sent after it.
    if (ended != Result::Ok)
        return callFailed(ctx, s, operation, ended, abortAfterFailure(s, StopsItself));
    Json j {{"command", operation}, {"ok", true}, {"rate", rate}, {"milliseconds", milliseconds}};
    // A controller stopped at a limit ignores motion, and a move has no reply
    // to say so: its status, read once, does.
    const std::string stop = limitStop(s);
    // A warning only: "ok" stays true and the command ends through done(), since starting and
    // stopping both succeeded.
    if (!stop.empty()) {
        const std::string warning =
            "the controller ignores motion in its present state: " + stop;
        j["warning"] = warning;
        ctx.err << "onstep-mount: warning: " << operation << ": " << warning << '\n';
    }
    return ctx.output.done(j, operation + ": " + std::to_string(milliseconds) + " ms at rate " +
                                  std::to_string(rate) + "\n");
}

int move(Context& ctx, const MoveArgs& args)
{
    Session* s = nullptr;
    auto* mover = ctx.linkedWith<OpenLoopMoveInterface>(InterfaceId::OpenLoopMove, "move", s);
    if (!mover)
        return ExitFailed;
    // Rounds to the nearest millisecond where a plain cast would cut off: 2.5 s gives 2500, and
    // 0.0016 s gives 2 instead of 1. The option's upper bound of 600 s gives 600000, well within
    // an int.
    return timedMove(ctx, *s, *mover, "move", directionOf(args.direction), args.rate,
                     static_cast<int>(std::lround(args.seconds * 1000.0)));
}

int guide(Context& ctx, const GuideArgs& args)
{
    Session* s = nullptr;
    auto* pulse = ctx.linkedWith<PulseGuideInterface2>(InterfaceId::PulseGuide2, "guide", s);
    if (!pulse)
        return ExitFailed;
    int rateIndex = 0;
    OpenLoopMoveInterface* mover = nullptr;
    // The plug-in picks the guide rate and fills in both the index and the interface to move with.
    // The index is passed on to the start and is the rate shown in the result.
    const int result = pulse->useOpenLoopMoveInterface(rateIndex, &mover);
    // An Ok result with a null interface is caught too, because the pointer is dereferenced just
    // below.
    if (result != Result::Ok || !mover)
        return result != Result::Ok
                   ? ctx.output.failure("guide", result)
                   : ctx.output.problem("guide", "the plug-in offered no move interface");
    return timedMove(ctx, *s, *mover, "guide", directionOf(args.direction), rateIndex,
                     args.milliseconds);
}

Run defineMove(CLI::App& command)
{
    // The parser keeps references into this object and the Run keeps it alive, so the values are
    // still there when the command runs after the parse.
    auto args = std::make_shared<MoveArgs>();
    command.add_option("DIR", args->direction, "n|s|e|w")->required()->check(directionCheck);
    command.add_option("--rate", args->rate, "rate index 0-9 (default 5)")
        ->check(integerFrom(0, 9, "rate index"));
    command.add_option("--seconds", args->seconds, "how long, up to 600 (default 1)")
        ->check(numberFrom(0.001, 600.0, "seconds"));
    return [args](Context& ctx) { return move(ctx, *args); };
}

Run defineGuide(CLI::App& command)
{
    auto args = std::make_shared<GuideArgs>();
    command.add_option("DIR", args->direction, "n|s|e|w")->required()->check(directionCheck);
    command.add_option("MILLISECONDS", args->milliseconds, "pulse length, 1 to 60000")
        ->required()
        ->check(integerFrom(1, 60000, "milliseconds"));
    return [args](Context& ctx) { return guide(ctx, *args); };
}

}  // namespace

const Command MoveCommand {"move", "move north, south, east or west at a rate for some seconds",
                           true, defineMove};
const Command GuideCommand {"guide", "guide pulse through the pulse-guide interface", true,
                            defineGuide};

}  // namespace cli
