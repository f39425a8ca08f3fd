#pragma once
// The dialog's "Controller" group: the controller's own settings (limits,
// meridian flip, compensation, backlash), one list or check box each, with a
// note beside it ("<control>Note") that says why a setting is disabled or
// what the controller holds when it is not an item of the list.

#include <array>
#include <string>
#include <vector>

#include "controller/controller_settings.h"
#include "host/gui.h"

class OnStep;

namespace dialog {

// The controls of each setting, in table order.
struct SettingControl {
    const char* control;
    bool checkBox;  // else a list
};
extern const SettingControl SettingControls[settings::SettingCount];

// The values behind the list items of a setting, in item order (check boxes: 0, 1).
std::vector<int> itemValues(settings::Setting setting);

// The read-only line of the controller's error state: "State: OK", or
// "State: Stopped: above the overhead limit (error 12)".
std::string stateLine(int errorState);

class ControllerControls {
public:
    // Linked (`controller` not null): reads every setting and shows it;
    // a setting the controller lacks is disabled with the reason beside it.
    // Unlinked: the whole group disabled, with one line saying to link first.
    void show(X2GUIExchangeInterface* form, OnStep* controller);

    // On each tick of the dialog's timer (the form has no event for a
    // change of choice): "Compensate both axes" is enabled only while a
    // compensation is chosen (else it goes back to what the controller holds),
    // and on the older firmware, which has no "go direct", that choice goes
    // back to the mode the controller holds.
    void follow(X2GUIExchangeInterface* form);

    // After OK: sends only what the user changed, in table order, each read
    // back; one message box lists every setting not taken as chosen, and why.
    // The controls follow the choices first, as on a tick.
    void apply(X2GUIExchangeInterface* form);

private:
    OnStep* onStep_ = nullptr;
    settings::SettingsReading reading_;
    std::array<int, settings::SettingCount> shown_{};  // position or tick; -1 none
};

}  // namespace dialog
