// Arbitrary reply bytes, in arbitrary chunks and at arbitrary times, through
// the scripted controller into sendCommand, in every mode its callers use.
//
// Input: mode byte, flags byte, stale-input length and bytes, chunk count and
// sizes, chunk gap and delay (10 ms steps), then the reply bytes.

#include <algorithm>
#include <cstdint>
#include <string>

#include "controller/OnStep.h"
#include "fuzz_support.h"
#include "host/result_codes.h"
#include "support/controller_rig.h"

namespace {

struct Mode {
    int timeoutMs;
    char terminator;
    int count;
};
// The (time-out, terminator, count) triples the controller operations pass.
constexpr Mode Modes[] = {
    {2000, '#', 1}, {2000, 4, 1}, {2000, 4, 0}, {0, '#', 1}, {2000, 4, 2}, {500, '#', 1},
};

std::string trimmed(std::string text)
{
    return OnStep::trim(text, "\n\r#");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    const Mode mode = Modes[in.byte() % (sizeof Modes / sizeof Modes[0])];
    const std::uint8_t flags = in.byte();
    const std::string stale = in.bytes(in.byte() % 8);
    ScriptedReply reply;
    const int chunkCount = in.byte() % 5;
    for (int i = 0; i < chunkCount; ++i)
        reply.chunks.push_back(in.byte());
    reply.chunkGapMs = in.byte() * 10;
    reply.delayMs = in.byte() * 10;
    if (flags & 1)
        reply.readResult = Result::NotConnected;
    if (flags & 2)
        reply.writeResult = Result::CommandFailed;
    reply.bytes = in.rest();

    ControllerRig rig;
    if (!stale.empty())
        rig.wire.inject(stale);
    rig.wire.on(":GU#", reply);

    std::string text = "left over";
    const std::int64_t start = rig.clock.nowMicros();
    const int result = rig.onStep.sendCommand(":GU#", text, mode.timeoutMs, mode.terminator,
                                              mode.count);
    const std::int64_t tookMs = (rig.clock.nowMicros() - start) / 1000;

    // Bounded: pacing, the no-reply pause, the delay, and at most one time-out
    // per piece of the reply (every arrival restarts the wait).
    const std::int64_t bound =
        200 + reply.delayMs + static_cast<std::int64_t>(chunkCount + 2) * (mode.timeoutMs + 25);
    FUZZ_CHECK(tookMs <= bound);

    FUZZ_CHECK(text.size() <= 256);
    FUZZ_CHECK(text.find('\0') == std::string::npos);
    FUZZ_CHECK(text == trimmed(text));
    FUZZ_CHECK(result == Result::Ok || result == Result::Timeout ||
               result == Result::ReplyTooLong || result == Result::NotConnected ||
               result == Result::CommandFailed);
    if (result == Result::NotConnected || result == Result::CommandFailed)
        FUZZ_CHECK(text.empty());
    if (reply.writeResult != 0 || mode.timeoutMs == 0 || (mode.terminator == 4 && mode.count == 0))
        FUZZ_CHECK(text.empty());

    // A whole '#'-ended reply arriving at once before the last poll (the wait
    // gives up on the poll that reaches the time-out), within the limit and
    // with no other '#', zero byte or stale input, is taken exactly.
    const std::string& b = reply.bytes;
    if (mode.terminator == '#' && mode.timeoutMs > 0 && flags == 0 && stale.empty() &&
        chunkCount == 0 && reply.delayMs < mode.timeoutMs - 25 && b.size() <= 256 && !b.empty() &&
        b.back() == '#' && std::count(b.begin(), b.end(), '#') == 1 &&
        b.find('\0') == std::string::npos) {
        FUZZ_CHECK(result == Result::Ok);
        FUZZ_CHECK(text == trimmed(b));
    }
    return 0;
}
