#pragma once
// The controller's command interpreter: collects bytes into ':'...'#' frames
// and answers each one as the controller does, keeping the reason of the last
// refusal for `:GE#`.

#include <string>
#include <vector>

#include "sim/command_errors.h"
#include "sim/mount_model.h"
#include "sim/settings_commands.h"

namespace sim {

struct Exchange {
    std::string command;  // the frame as received, with its '#'
    std::string reply;    // bytes to send back; empty when the command has no reply
};

class CommandProcessor {
public:
    explicit CommandProcessor(MountModel& mountModel) : model(mountModel), settings(mountModel) {}

    // Takes received bytes; returns every command they completed, in order.
    std::vector<Exchange> feed(const std::string& bytes);
    // Answers one frame given without its '#', e.g. ":GU".
    std::string execute(const std::string& frame);
    // Forgets a partly received command (the client went away).
    void reset() {
        buffer.clear();
        overflow = false;
    }

private:
    static constexpr std::size_t kMaxFrame = 64;
    std::string answer(const std::string& frame);
    std::string setCommand(const std::string& name, const std::string& arg);
    // "1", or "0" with the model's reason kept for `:GE#`.
    std::string refusedOr(bool ok);

    MountModel& model;
    SettingsCommands settings;
    CommandError error = CommandError::None;      // of the command being answered
    CommandError lastError = CommandError::None;  // what `:GE#` reports
    std::string buffer;
    bool overflow = false;
};

}  // namespace sim
