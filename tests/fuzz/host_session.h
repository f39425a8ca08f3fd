#pragma once
// A host session for the fuzz target and its seed recorder: the driver with
// fake host services, and the host calls it makes, chosen and parametrised by
// bytes.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "driver/X2Mount.h"
#include "fuzz_support.h"
#include "host/result_codes.h"
#include "support/counting_mutex.h"
#include "support/fake_facade.h"
#include "support/fake_gui.h"
#include "support/host_string.h"
#include "support/memory_settings.h"

// Operation bytes (taken modulo OperationCount).
enum Operation : std::uint8_t {
    OpLink, OpUnlink, OpRaDec, OpGoto, OpGotoDone, OpAbort, OpSync, OpSetRates, OpRates,
    OpSidereal, OpTrackingOff, OpPark, OpParkDone, OpUnpark, OpUnparkDone, OpIsParked,
    OpBeyondPole, OpLimits, OpMove, OpEndMove, OpDialog, OpIdentity, OpSynced, OpPulse,
    OpRateName, OpWait, OperationCount
};


// The longest a single host call may take, in virtual time: a link is a
// handful of exchanges of at most 2 s each, plus pacing.
constexpr std::int64_t CallBoundMs = 60000;

struct Session {
    VirtualClock clock;
    FakeGui gui;  // outlives the driver, which releases it through the facade
    std::shared_ptr<SettingsData> settings = std::make_shared<SettingsData>();
    CountingMutex* mutex = nullptr;  // owned by the driver
    std::unique_ptr<X2Mount> mount;

    // The driver on this line (which it owns), with a settings store naming a
    // port, a facade serving the fake GUI and a counting mutex.
    void build(SerXInterface* line)
    {
        settings->texts[SettingsData::path("OnStepMount", "PortName")] = "/dev/fuzz";
        clock.advanceMs(1000);
        auto* facade = new FakeFacade;
        gui.serveThrough(*facade);
        mutex = new CountingMutex;
        mount = std::make_unique<X2Mount>("OnStep", 0, line, facade, nullptr,
                                          new MemorySettings(settings), nullptr, mutex, nullptr);
        mount->controller().setClock(&clock);
    }
};

// Scripts the next modal run; returns the number of events it delivers.
inline int playDialog(FakeGui& gui, FuzzInput& ops)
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
inline int run(Session& s, FuzzInput& ops, std::uint8_t op)
{
    X2Mount& m = *s.mount;
    bool flag = false;
    double a = 0.0, b = 0.0;
    switch (op % OperationCount) {
    case OpLink: m.establishLink(); break;
    case OpUnlink: m.terminateLink(); break;
    case OpRaDec:
        if (m.raDec(a, b, false) == Result::Ok)
            FUZZ_CHECK(std::isfinite(a) && std::isfinite(b));
        break;
    case OpGoto: {
        const double ra = ops.scaled(-1.0, 25.0), dec = ops.scaled(-95.0, 95.0);
        m.startSlewTo(ra, dec);
        break;
    }
    case OpGotoDone: m.isCompleteSlewTo(flag); break;
    case OpAbort: m.abort(); break;
    case OpSync: {
        const double ra = ops.scaled(0.0, 24.0), dec = ops.scaled(-90.0, 90.0);
        m.syncMount(ra, dec);
        break;
    }
    case OpSetRates: {
        const std::uint8_t f = ops.byte();
        const double raRate = ops.scaled(-20.0, 20.0), decRate = ops.scaled(-20.0, 20.0);
        m.setTrackingRates(f & 1, f & 2, raRate, decRate);
        break;
    }
    case OpRates:
        if (m.trackingRates(flag, a, b) == Result::Ok)
            FUZZ_CHECK(std::isfinite(a) && std::isfinite(b));
        break;
    case OpSidereal: m.siderealTrackingOn(); break;
    case OpTrackingOff: m.trackingOff(); break;
    case OpPark: m.startPark(0.0, 0.0); break;
    case OpParkDone: m.isCompletePark(flag); break;
    case OpUnpark: m.startUnpark(); break;
    case OpUnparkDone: m.isCompleteUnpark(flag); break;
    case OpIsParked: m.isParked(); break;
    case OpBeyondPole: m.beyondThePole(flag); break;
    case OpLimits:
        if (m.gemLimits(a, b) == Result::Ok)
            FUZZ_CHECK(std::isfinite(a) && std::isfinite(b));
        break;
    case OpMove: {
        const auto direction = static_cast<MountDriverInterface::MoveDir>(ops.byte() % 4);
        const int rate = static_cast<int>(ops.byte() % 12) - 1;
        m.startOpenLoopMove(direction, rate);
        break;
    }
    case OpEndMove: m.endOpenLoopMove(); break;
    case OpDialog: {
        const int events = playDialog(s.gui, ops);
        m.execModalSettingsDialog();
        return events + 1;
    }
    case OpIdentity: {
        HostString text;
        m.deviceInfoFirmwareVersion(text);
        m.deviceInfoModel(text);
        break;
    }
    case OpSynced: m.isSynced(); break;
    case OpPulse: {
        int rate = 0;
        OpenLoopMoveInterface* openLoop = nullptr;
        m.useOpenLoopMoveInterface(rate, &openLoop);
        FUZZ_CHECK(openLoop != nullptr);
        openLoop->startOpenLoopMove(MountDriverInterface::MoveDir(ops.byte() % 4), rate);
        s.clock.advanceMs(ops.byte() * 10);
        openLoop->endOpenLoopMove();
        return 3;
    }
    case OpRateName: {
        char name[32];
        const int index = static_cast<int>(ops.byte() % 12) - 1;
        if (m.rateNameFromIndexOpenLoopMove(index, name, static_cast<int>(sizeof name)) ==
            Result::Ok)
            FUZZ_CHECK(std::memchr(name, '\0', sizeof name) != nullptr);
        break;
    }
    default: s.clock.advanceMs(ops.byte() * 100); return 1;  // OpWait: the host waits
    }
    return 1;
}

