/*
 * Carries the controller's settings between the controller object and the plain structs of the
 * host interface. Both operations check the link, take the driver's lock, read all settings
 * through a ControllerSettings made for that call, and copy the results into fixed-size fields. A
 * change passes that fresh reading on to apply. Exceptions end here as result codes, and the lock
 * is already released when the handler runs.
 */
#include "driver/controller_settings_access.h"

#include <cstring>
#include <string>

#include "controller/controller_settings.h"
#include "driver/X2Mount.h"
#include "host/result_codes.h"

namespace {

template <std::size_t N>
void copyText(char (&to)[N], const std::string& from)
{
    // Longer text is cut to leave room for the terminator: a reason field of 160 takes at most 159
    // bytes.
    const std::size_t length = from.size() < N - 1 ? from.size() : N - 1;
    std::memcpy(to, from.data(), length);
    to[length] = '\0';
}

}  // namespace

int ControllerSettingsAccess::readControllerSettings(ControllerSettingsState& state)
try {
    if (!mount_.isLinked())
        return Result::NotLinked;
    HostLock lock(mount_);
    settings::ControllerSettings controller(mount_.controller());
    const settings::SettingsReading reading = controller.read();
    state.generation = static_cast<int>(reading.generation);
    copyText(state.firmware, reading.firmware);
    for (int i = 0; i < settings::SettingCount; ++i) {
        const settings::SettingValue& v = reading.values[static_cast<std::size_t>(i)];
        state.setting[i].available = v.available ? 1 : 0;
        state.setting[i].value = v.value;
        copyText(state.setting[i].reason, v.reason);
    }
    return Result::Ok;
}
catch (...) {
    return Result::CommandFailed;
}

int ControllerSettingsAccess::changeControllerSetting(const int& setting, const int& value,
                                                      ControllerSettingChange& change)
try {
    // Checked before the link, so a bad index gives CommandFailed even while not linked, and it
    // never reaches the array index below.
    if (setting < 0 || setting >= settings::SettingCount)
        return Result::CommandFailed;
    if (!mount_.isLinked())
        return Result::NotLinked;
    HostLock lock(mount_);
    settings::ControllerSettings controller(mount_.controller());
    const settings::SettingsReading reading = controller.read();
    settings::Wanted wanted;
    // Only this entry is filled in, so the first result below is the one for this setting.
    wanted[static_cast<std::size_t>(setting)] = value;
    const std::vector<settings::ChangeResult> results = controller.apply(reading, wanted);
    if (results.empty())
        return Result::CommandFailed;
    change.outcome = static_cast<int>(results.front().outcome);
    change.value = results.front().value;
    copyText(change.reason, results.front().reason);
    return Result::Ok;
}
catch (...) {
    return Result::CommandFailed;
}
