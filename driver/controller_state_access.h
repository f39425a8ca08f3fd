#pragma once
// The driver's side of ControllerStateInterface: under the driver's lock,
// while linked, it reads what the controller says about its state.

#include "driver/controller_state_interface.h"

class X2Mount;

class ControllerStateAccess final : public ControllerStateInterface {
public:
    explicit ControllerStateAccess(X2Mount& mount) : mount_(mount) {}

    int readControllerState(const int& parts, ControllerStateReading& state) override;

private:
    X2Mount& mount_;
};
