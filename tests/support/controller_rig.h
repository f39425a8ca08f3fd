#pragma once
// A controller object alone on a scripted line with a virtual clock, for
// tests of controller operations that need no driver object.

#include <string>
#include <vector>

#include "controller/OnStep.h"
#include "scripted_controller.h"
#include "virtual_clock.h"

struct ControllerRig {
    VirtualClock clock;
    ScriptedController wire{clock};
    OnStep onStep;

    ControllerRig()
    {
        onStep.setSerialPort(&wire);
        onStep.setClock(&clock);
        clock.advanceMs(1000);  // past the pacing window of construction
    }

    std::vector<std::string> commands() const { return wire.commands(); }

    static ScriptedReply failingWrite(int code)
    {
        ScriptedReply reply;
        reply.writeResult = code;
        return reply;
    }
};
