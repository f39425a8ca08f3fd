// park and unpark.

#include "cli/commands/commands.h"
#include "cli/exit_codes.h"
#include "cli/wait.h"
#include "host/result_codes.h"

namespace cli {
namespace {

int park(Context& ctx)
{
    Session* s = nullptr;
    auto* parker = ctx.linkedWith<ParkInterface>(InterfaceId::Park, "park", s);
    if (!parker)
        return ExitFailed;
    // The driver slews to its own park position; these values are not used.
    const double azimuth = 0.0, altitude = 0.0;
    // Called before startPark, so that the exchanges made by the start itself come after it.
    s->exchanges().start();
    const int started = parker->startPark(azimuth, altitude);
    // A failed start is not handled here: its result is passed to followMotion together with two
    // closures, one that polls for completion and one that ends the motion and gives the final
    // result.
    return followMotion(
        ctx, *s, "park", started,
        [parker](bool& complete) { return parker->isCompletePark(complete); },
        [parker] {
            // "complete" only for a mount that reports itself parked.
            const int ended = parker->endPark();
            // Returned as it is, so the driver's own code is reported instead of the general one
            // below.
            if (ended != Result::Ok)
                return ended;
            // A motion that ended well but left the mount unparked becomes CommandFailed.
            return parker->isParked() ? Result::Ok : Result::CommandFailed;
        });
}

int unpark(Context& ctx)
{
    Session* s = nullptr;
    auto* unparker = ctx.linkedWith<UnparkInterface>(InterfaceId::Unpark, "unpark", s);
    if (!unparker)
        return ExitFailed;
    s->exchanges().start();
    const int started = unparker->startUnpark();
    // Follows the same steps as park, but the result of endUnpark is the whole verdict: the
    // mount's state is not asked afterwards.
    return followMotion(
        ctx, *s, "unpark", started,
        [unparker](bool& complete) { return unparker->isCompleteUnpark(complete); },
        [unparker] { return unparker->endUnpark(); });
}

}  // namespace

const Command ParkCommand {"park", "park and wait for the end (Ctrl-C aborts)", true,
                           withoutArguments<park>};
const Command UnparkCommand {"unpark", "unpark and wait for the end", true,
                             withoutArguments<unpark>};

}  // namespace cli
