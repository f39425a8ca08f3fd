// A whole host session whose controller replies come from the fuzzer: link,
// position, goto, sync, tracking, park, unpark, limits, manual moves,
// identity and the settings dialog, in any order.
//
// Input: a count byte N, N bytes of operations (each operation takes its
// arguments from the bytes after it), then the reply records of FuzzedLine.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "driver/X2Mount.h"
#include "fuzz_support.h"
#include "host/result_codes.h"
#include "support/fake_gui.h"
#include "support/counting_mutex.h"
#include "support/fake_facade.h"
#include "support/host_string.h"
#include "support/memory_settings.h"

namespace {

// The longest a single host call may take, in virtual time: a link is a
// handful of exchanges of at most 2 s each, plus pacing.
constexpr std::int64_t CallBoundMs = 60000;

struct Session {
    VirtualClock clock;
    FakeGui gui;  // outlives the driver, which releases it through the facade
    std::shared_ptr<SettingsData> settings = std::make_shared<SettingsData>();
    CountingMutex* mutex = nullptr;  // owned by the driver
    std::unique_ptr<X2Mount> mount;
};

// Scripts the next modal run; returns the number of events it delivers.
int playDialog(FakeGui& gui, FuzzInput& ops)
{
    int events = 0;
    const char* const controls[] = {"pushButton", "pushButton_2", "pushButton_3",
                                    "pushButton_4"};
    const int steps = ops.byte() % 6;
    for (int i = 0; i < steps; ++i) {
        const std::uint8_t what = ops.byte();
        if (what & 0x80) {
            gui.timer(1 + what % 4);
            events += 1 + what % 4;
        } else {
            gui.click(controls[what % 4]);
            ++events;
        }
    }
    if (ops.byte() & 1)
        gui.accept();
    else
        gui.cancel();
    return events;
}

// Runs one host call; returns how many call bounds of virtual time it may
// take (a dialog one per event it is given, the host's own waits none).
int run(Session& s, FuzzInput& ops, std::uint8_t op)
{
    X2Mount& m = *s.mount;
    bool flag = false;
    double a = 0.0, b = 0.0;
    switch (op % 26) {
    case 0: m.establishLink(); break;
    case 1: m.terminateLink(); break;
    case 2:
        if (m.raDec(a, b, false) == Result::Ok)
            FUZZ_CHECK(std::isfinite(a) && std::isfinite(b));
        break;
    case 3: {
        const double ra = ops.scaled(-1.0, 25.0), dec = ops.scaled(-95.0, 95.0);
        m.startSlewTo(ra, dec);
        break;
    }
    case 4: m.isCompleteSlewTo(flag); break;
    case 5: m.abort(); break;
    case 6: {
        const double ra = ops.scaled(0.0, 24.0), dec = ops.scaled(-90.0, 90.0);
        m.syncMount(ra, dec);
        break;
    }
    case 7: {
        const std::uint8_t f = ops.byte();
        const double raRate = ops.scaled(-20.0, 20.0), decRate = ops.scaled(-20.0, 20.0);
        m.setTrackingRates(f & 1, f & 2, raRate, decRate);
        break;
    }
    case 8:
        if (m.trackingRates(flag, a, b) == Result::Ok)
            FUZZ_CHECK(std::isfinite(a) && std::isfinite(b));
        break;
    case 9: m.siderealTrackingOn(); break;
    case 10: m.trackingOff(); break;
    case 11: m.startPark(0.0, 0.0); break;
    case 12: m.isCompletePark(flag); break;
    case 13: m.startUnpark(); break;
    case 14: m.isCompleteUnpark(flag); break;
    case 15: m.isParked(); break;
    case 16: m.beyondThePole(flag); break;
    case 17:
        if (m.gemLimits(a, b) == Result::Ok)
            FUZZ_CHECK(std::isfinite(a) && std::isfinite(b));
        break;
    case 18: {
        const auto direction = static_cast<MountDriverInterface::MoveDir>(ops.byte() % 4);
        const int rate = static_cast<int>(ops.byte() % 12) - 1;
        m.startOpenLoopMove(direction, rate);
        break;
    }
    case 19: m.endOpenLoopMove(); break;
    case 20: {
        const int events = playDialog(s.gui, ops);
        m.execModalSettingsDialog();
        return events + 1;
    }
    case 21: {
        HostString text;
        m.deviceInfoFirmwareVersion(text);
        m.deviceInfoModel(text);
        break;
    }
    case 22: m.isSynced(); break;
    case 23: {
        int rate = 0;
        OpenLoopMoveInterface* openLoop = nullptr;
        m.useOpenLoopMoveInterface(rate, &openLoop);
        FUZZ_CHECK(openLoop != nullptr);
        openLoop->startOpenLoopMove(MountDriverInterface::MoveDir(ops.byte() % 4), rate);
        s.clock.advanceMs(ops.byte() * 10);
        openLoop->endOpenLoopMove();
        return 3;
    }
    case 24: {
        char name[32];
        const int index = static_cast<int>(ops.byte() % 12) - 1;
        if (m.rateNameFromIndexOpenLoopMove(index, name, static_cast<int>(sizeof name)) ==
            Result::Ok)
            FUZZ_CHECK(std::memchr(name, '\0', sizeof name) != nullptr);
        break;
    }
    default: s.clock.advanceMs(ops.byte() * 100); return 1;  // the host waits
    }
    return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t opCount = data[0] < size - 1 ? data[0] : size - 1;
    FuzzInput ops(data + 1, opCount);
    FuzzInput replies(data + 1 + opCount, size - 1 - opCount);

    Session s;
    s.settings->texts[SettingsData::path("OnStepMount", "PortName")] = "/dev/fuzz";
    s.clock.advanceMs(1000);
    auto* facade = new FakeFacade;
    s.gui.serveThrough(*facade);
    s.mutex = new CountingMutex;
    auto* line = new FuzzedLine(s.clock, replies);
    line->requiredLock = s.mutex;
    s.mount = std::make_unique<X2Mount>("OnStep", 0, line, facade, nullptr,
                                        new MemorySettings(s.settings), nullptr, s.mutex,
                                        nullptr);
    s.mount->controller().setClock(&s.clock);

    while (!ops.empty()) {
        const std::uint8_t op = ops.byte();
        const std::int64_t start = s.clock.nowMicros();
        const int bounds = run(s, ops, op);
        const std::int64_t tookMs = (s.clock.nowMicros() - start) / 1000;
        if (tookMs > bounds * CallBoundMs) {
            std::fprintf(stderr, "operation %d took %lld ms of virtual time\n", op % 26,
                         static_cast<long long>(tookMs));
            std::abort();
        }
        FUZZ_CHECK(s.mutex->depthOnThisThread() == 0);
        FUZZ_CHECK(s.mutex->balanced());
        FUZZ_CHECK(line->unlockedWrites == 0);
    }
    return 0;
}
