// A whole host session whose controller replies come from the fuzzer: link,
// position, goto, sync, tracking, park, unpark, limits, manual moves,
// identity and the settings dialog, in any order.
//
// Input: a count byte N, N bytes of operations (each operation takes its
// arguments from the bytes after it), then the reply records of FuzzedLine.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "host_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t opCount = data[0] < size - 1 ? data[0] : size - 1;
    FuzzInput ops(data + 1, opCount);
    FuzzInput replies(data + 1 + opCount, size - 1 - opCount);

    Session s;
    auto* line = new FuzzedLine(s.clock, replies);
    s.build(line);
    line->requiredLock = s.mutex;

    while (!ops.empty()) {
        const std::uint8_t op = ops.byte();
        const std::int64_t start = s.clock.nowMicros();
        const int bounds = run(s, ops, op);
        const std::int64_t tookMs = (s.clock.nowMicros() - start) / 1000;
        if (tookMs > bounds * CallBoundMs) {
            std::fprintf(stderr, "operation %d took %lld ms of virtual time\n",
                         op % OperationCount, static_cast<long long>(tookMs));
            std::abort();
        }
        FUZZ_CHECK(s.mutex->depthOnThisThread() == 0);
        FUZZ_CHECK(s.mutex->balanced());
        FUZZ_CHECK(line->unlockedWrites == 0);
    }
    return 0;
}
