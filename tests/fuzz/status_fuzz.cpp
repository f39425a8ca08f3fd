// The status characters and the firmware text from arbitrary bytes.
//
// Input: a length byte L, L bytes of a first :GU# reply, a length byte M, M
// bytes of a second one, then the :GVN# reply.

#include <cstdint>
#include <string>
#include <tuple>

#include "controller/OnStep.h"
#include "controller/status_reply.h"
#include "fuzz_support.h"
#include "host/result_codes.h"
#include "support/controller_rig.h"
#include "support/test_access.h"

namespace {

using A = OnStepTestAccess;

auto snapshot(OnStep& o)
{
    return std::make_tuple(A::tracking(o), A::slewing(o), A::parked(o), A::parking(o),
                           A::atHome(o), A::homing(o), A::trackingRateKind(o));
}

int status(ControllerRig& rig, const std::string& reply)
{
    rig.wire.on(":GU#", reply);
    rig.clock.advanceMs(1000);
    return rig.onStep.getStatus();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    const std::string first = in.bytes(in.byte());
    const std::string second = in.bytes(in.byte());
    const std::string version = in.rest();

    // The snapshot is refreshed whole: what an earlier reply set never
    // survives a later one.
    ControllerRig twice;
    status(twice, first);
    const int resultTwice = status(twice, second);
    ControllerRig once;
    const int resultOnce = status(once, second);
    FUZZ_CHECK(resultTwice == resultOnce);
    FUZZ_CHECK(snapshot(twice.onStep) == snapshot(once.onStep));
    const int kind = A::trackingRateKind(once.onStep);
    FUZZ_CHECK(kind >= 1 && kind <= 4);

    // Every status-driven question answers in one of its codes; a park that
    // ended without being parked is a failure that ends the poll, and a reply
    // that no firmware sends is a failed read.
    const bool unreadable = !status_reply::readable(second);
    bool flag = false;
    for (auto ask : {&OnStep::isSlewToComplete, &OnStep::isParkingComplete, &OnStep::getAtPark,
                     &OnStep::isUnparkDone, &OnStep::isHomingDone}) {
        once.clock.advanceMs(1000);
        const int r = (once.onStep.*ask)(flag);
        const bool failedPark =
            ask == &OnStep::isParkingComplete && r == Result::CommandFailed && flag;
        FUZZ_CHECK(r == Result::Ok || r == Result::Timeout || r == Result::ReplyTooLong ||
                   failedPark || (unreadable && r == Result::CommandFailed));
    }

    once.wire.on(":GVN#", version);
    once.clock.advanceMs(1000);
    std::string firmware = "before";
    const int r = once.onStep.getFirmwareVersion(firmware);
    if (r == Result::CommandFailed)
        FUZZ_CHECK(firmware == "before");
    else
        FUZZ_CHECK(!firmware.empty() && firmware.size() <= 256 &&
                   firmware.find('\0') == std::string::npos);
    return 0;
}
