#pragma once
// The driver's side of ControllerSettingsInterface: under the driver's lock,
// while linked, it reads and changes the controller's settings.

#include "driver/controller_settings_interface.h"

class X2Mount;

class ControllerSettingsAccess final : public ControllerSettingsInterface {
public:
    explicit ControllerSettingsAccess(X2Mount& mount) : mount_(mount) {}

    int readControllerSettings(ControllerSettingsState& state) override;
    int changeControllerSetting(const int& setting, const int& value,
                                ControllerSettingChange& change) override;

private:
    X2Mount& mount_;
};
