#pragma once
// Scripts a controller that answers every settings read the way one of the
// two firmware generations does at power-up (German mount, idle).

#include <string>

#include "scripted_controller.h"

enum class Firmware { Current, Older };

inline void scriptSettingsReads(ScriptedController& wire, Firmware firmware)
{
    const bool current = firmware == Firmware::Current;
    wire.on(":GVN#", current ? "10.28u#" : "4.24k#");
    // Power-up status: not tracking, idle, unparked, GEM; the current
    // generation shows its flip-home mode "visit".
    wire.on(":GU#", current ? "nNpvEo160#" : "nNpEo020#");
    wire.on(":Gh#", "-10*#");
    wire.on(":Go#", "80*#");
    wire.on(":GXE9#", current ? "60#" : "32#");
    wire.on(":GXEA#", current ? "60#" : "32#");
    wire.on(":GX95#", "0#");
    wire.on(":%BR#", "0#");
    wire.on(":%BD#", "0#");
}
