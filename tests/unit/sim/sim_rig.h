#pragma once
// A simulated controller in virtual time: the model, its command interpreter
// and a manual clock. Unless changed, it keeps time (as with a clock chip),
// stands at 45 N 0 W, and the sidereal time starts at 0 h.

#include <memory>
#include <string>

#include "sim/command_processor.h"
#include "sim/mount_model.h"
#include "sim/sim_clock.h"

struct SimRig {
    sim::ManualClock clock;
    sim::MountConfig config;
    std::unique_ptr<sim::MountModel> model;
    std::unique_ptr<sim::CommandProcessor> processor;

    SimRig() {
        config.clockSet = true;
        config.latitude = 45.0;
        config.fixLst = true;
        config.lstHours = 0.0;
    }

    SimRig& build() {
        model = std::make_unique<sim::MountModel>(config, clock);
        processor = std::make_unique<sim::CommandProcessor>(*model);
        return *this;
    }

    // Reply of the last command completed by these bytes; "<none>" when the
    // bytes completed no command.
    std::string send(const std::string& bytes) {
        auto done = processor->feed(bytes);
        return done.empty() ? "<none>" : done.back().reply;
    }

    void advance(double seconds) { clock.advance(seconds); }

    bool slewing() { return send(":GU#").find('N') == std::string::npos; }
};
