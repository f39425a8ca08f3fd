#pragma once
// Reads and changes the controller's own settings (limits, meridian flip,
// tracking compensation, backlash) with the commands of both firmware
// generations. Every change is read back; a refusal is explained by :GE#.
// No locking of its own: callers hold the driver's lock.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "controller/setting_table.h"

class OnStep;

namespace settings {

struct SettingValue {
    bool available = false;
    int value = 0;       // in the units of setting_table.h
    std::string reason;  // why not available
};

struct SettingsReading {
    Generation generation = Generation::Unknown;
    std::string firmware;  // the :GVN# text
    std::array<SettingValue, SettingCount> values;
    int errorState = -1;   // the status reply's error code (controller_error.h); -1 unread
};

struct ChangeResult {
    Setting setting = HorizonLimit;
    Outcome outcome = Outcome::NotSent;
    int value = 0;  // read back (Taken, TakenAs)
    std::string reason;
};

using Wanted = std::array<std::optional<int>, SettingCount>;

class ControllerSettings {
public:
    explicit ControllerSettings(OnStep& onStep) : onStep_(onStep) {}

    // Reads every setting. Reading stops at the first silence: what was not
    // read is unavailable, and the whole read costs at most one time-out.
    SettingsReading read();

    // Sends each wanted value in table order and reads it back; `current` is
    // the reading the values were chosen from. Compensation and its axes go
    // together: the mode first, then the axes, then the status. Backlash is
    // sent only while the mount is still. After a silence nothing more is sent.
    std::vector<ChangeResult> apply(const SettingsReading& current, const Wanted& wanted);

private:
    enum class Get { Value, Missing, Silent, Unreadable };
    // A text reply; a bare "0" (no '#') means the command is not in the build.
    Get get(const char* command, std::string& reply);
    // A "1"/"0" reply; on "0" `reason` comes from :GE#. False on silence.
    bool set(const std::string& command, bool& accepted, std::string& reason);
    // Why the last command on this line was refused, in words.
    std::string lastRefusal();

    void readStatusSettings(SettingsReading& reading, const std::string& status);
    bool readOne(Setting setting, const char* command, SettingValue& value);
    void changeOne(const SettingsReading& current, Setting setting, int value,
                   std::vector<ChangeResult>& results);
    void changeCompensation(const SettingsReading& current, const Wanted& wanted,
                            std::vector<ChangeResult>& results);

    OnStep& onStep_;
    bool silent_ = false;
};

// A firmware version text to its generation: major 10 and up is the current one.
Generation generationOf(const std::string& version);
// The :GE# code text ("04") in words.
std::string refusalReason(const std::string& code);

}  // namespace settings
