#pragma once
// Answers the commands that read and change the controller's own settings:
// limits, meridian flip, tracking compensation, backlash and the pulse-guide
// rate, in the forms of the firmware generation the model imitates.

#include <string>

#include "sim/command_errors.h"
#include "sim/mount_model.h"

namespace sim {

class SettingsCommands {
public:
    explicit SettingsCommands(MountModel& mountModel) : model(mountModel) {}

    // c is the frame without ':' and '#'. False when c is none of these
    // commands; otherwise reply and error hold the answer and its reason.
    bool answer(const std::string& c, std::string& reply, CommandError& error);

private:
    std::string setExtended(const std::string& c, CommandError& error);

    MountModel& model;
};

}  // namespace sim
