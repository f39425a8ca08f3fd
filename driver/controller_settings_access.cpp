/*
 * Serves a host's requests to read or change the controller's settings through a settings object
 * built anew for each call on the driver's own controller. Both operations test the link, then
 * hold the host mutex, when there is one, until they return, so a request's exchanges stay
 * together. Results are copied into the caller's plain structure, and an exception ends as
 * CommandFailed.
 */
#include "driver/controller_settings_access.h"

#include <string>

#include "controller/controller_settings.h"
#include "controller/fixed_text.h"
#include "driver/X2Mount.h"
#include "host/result_codes.h"

int ControllerSettingsAccess::readControllerSettings(ControllerSettingsState& state)
try {
    if (!mount_.isLinked())
        return Result::NotLinked;
    HostLock lock(mount_);
    settings::ControllerSettings controller(mount_.controller());
    const settings::SettingsReading reading = controller.read();
    state.generation = static_cast<int>(reading.generation);
    copyCut(state.firmware, reading.firmware);
    for (int i = 0; i < settings::SettingCount; ++i) {
        const settings::SettingValue& v = reading.values[static_cast<std::size_t>(i)];
        state.setting[i].available = v.available ? 1 : 0;
        state.setting[i].value = v.value;
        copyCut(state.setting[i].reason, v.reason);
    }
    return Result::Ok;
}
catch (...) {
    return Result::CommandFailed;
}

int ControllerSettingsAccess::changeControllerSetting(const int& setting, const int& value,
                                                      ControllerSettingChange& change)
try {
    // Tested before the link, so a bad index gives CommandFailed even while unlinked. The cast
    // below would turn -1 into a huge position.
    if (setting < 0 || setting >= settings::SettingCount)
        return Result::CommandFailed;
    if (!mount_.isLinked())
        return Result::NotLinked;
    HostLock lock(mount_);
    settings::ControllerSettings controller(mount_.controller());
    const settings::SettingsReading reading = controller.read();
    settings::Wanted wanted;
    wanted[static_cast<std::size_t>(setting)] = value;
    const std::vector<settings::ChangeResult> results = controller.apply(reading, wanted);
    if (results.empty())
        return Result::CommandFailed;
    // Ok below means only that a result came back; the caller learns from the outcome whether the
    // change was taken.
    change.outcome = static_cast<int>(results.front().outcome);
    change.value = results.front().value;
    copyCut(change.reason, results.front().reason);
    return Result::Ok;
}
catch (...) {
    return Result::CommandFailed;
}
