#pragma once
// Our own hosts' way to the controller's settings (limits, meridian flip,
// compensation, backlash): the driver hands this interface out under an
// identifier no planetarium host asks for. Plain data only crosses it, so a
// host built by another compiler or runtime can use it as well.

#include "controller/setting_table.h"
#include "host/table_abi.h"

namespace ControllerSettingsAbi {
constexpr const char* InterfaceId = "org.onstep-mount.ControllerSettingsInterface/1";
constexpr int ReasonSize = 160;
}  // namespace ControllerSettingsAbi

struct ControllerSettingState {
    int available = 0;  // 1: `value` holds the controller's value
    int value = 0;      // in the units of controller/setting_table.h
    char reason[ControllerSettingsAbi::ReasonSize] = {};  // why not available
};

struct ControllerSettingsState {
    int generation = 0;  // settings::Generation
    char firmware[32] = {};
    ControllerSettingState setting[settings::SettingCount];
};

struct ControllerSettingChange {
    int outcome = 0;  // settings::Outcome
    int value = 0;    // read back, when taken
    char reason[ControllerSettingsAbi::ReasonSize] = {};
};

class ControllerSettingsInterface {
public:
    X2_TABLE_BEGIN(ControllerSettingsInterface)
    // Reads every setting from the linked controller. 215 while not linked.
    virtual int readControllerSettings(ControllerSettingsState& state) = 0;
    // Reads the settings, then sends one (settings::Setting) and reads it back.
    // 215 while not linked; otherwise 0, with the outcome in `change`.
    virtual int changeControllerSetting(const int& setting, const int& value,
                                        ControllerSettingChange& change) = 0;
    X2_TABLE_END(ControllerSettingsInterface)
};
