// The cost of the exchange trace: one status exchange (:GU# and its reply)
// through the transport, with the trace off and on. The clock is virtual, so
// pacing and polls cost no waiting and the figures are the work of the
// exchange itself; with the trace on, each exchange writes and flushes two
// lines to a real file.

#include <benchmark/benchmark.h>

#include <string>

#include "support/controller_rig.h"
#include "support/temp_folder.h"

namespace {

void exchange(benchmark::State& state, bool traced)
{
    ScratchFolder folder("onstep-bench");
    ControllerRig rig;
    rig.wire.on(":GU#", "nNpHEo020#");
    if (traced)
        rig.onStep.setTraceFile(folder.file("bench.log"));
    rig.wire.portOpen = true;
    if (rig.onStep.Connect("/dev/bench") != 0) {
        state.SkipWithError("link failed");
        return;
    }
    std::string reply;
    std::size_t done = 0;
    for (auto _ : state) {
        rig.onStep.sendCommand(":GU#", reply, 2000, '#', 1);
        benchmark::DoNotOptimize(reply);
        // The scripted controller journals every call; keep it from growing
        // (the same share of the time in both cases).
        if (++done % 1024 == 0)
            rig.wire.clearJournal();
    }
    rig.onStep.Disconnect();
    if (traced && rig.onStep.traceProblem() != "")
        state.SkipWithError(rig.onStep.traceProblem().c_str());
}

void TraceOff(benchmark::State& state) { exchange(state, false); }
void TraceOn(benchmark::State& state) { exchange(state, true); }

}  // namespace

BENCHMARK(TraceOff)->Unit(benchmark::kMicrosecond);
BENCHMARK(TraceOn)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
