/*
 * Collects the controller's reports about itself for a host, querying just the parts whose flags
 * are set. With the link up and the host mutex held, a part's read mark is set only after its
 * query succeeds. A failed part does not stop the later ones and the call still returns Ok, so
 * callers must check the marks.
 */
#include "driver/controller_state_access.h"

#include <string>

#include "controller/controller_error.h"
#include "controller/controller_settings.h"
#include "controller/fixed_text.h"
#include "driver/X2Mount.h"
#include "host/result_codes.h"

int ControllerStateAccess::readControllerState(const int& parts, ControllerStateReading& state)
try {
    // Cleared before the link test, so a NotLinked answer leaves no values from an earlier call.
    state = ControllerStateReading {};
    if (!mount_.isLinked())
        return Result::NotLinked;
    HostLock lock(mount_);
    OnStep& onStep = mount_.controller();
    if (parts & ControllerStateAbi::LastRefusal) {
        std::string code;
        if (onStep.getLastCommandError(code) == Result::Ok) {
            state.refusalRead = 1;
            // Digit characters become a number: "07" gives 0 * 10 + 7 = 7.
            state.refusalCode = (code[0] - '0') * 10 + (code[1] - '0');
            copyCut(state.refusal, settings::refusalReason(code));
        }
    }
    if (parts & ControllerStateAbi::ErrorState) {
        int code = controller_error::Unknown;
        const int read = onStep.readErrorState(code);
        if (read == Result::Ok && controller_error::known(code)) {
            state.errorRead = 1;
            state.errorCode = code;
        }
    }
    if (parts & ControllerStateAbi::Date) {
        std::string date;
        if (onStep.getLocalDate(date) == Result::Ok && !date.empty()) {
            state.dateRead = 1;
            state.dateUnset = date == "01/01/00" ? 1 : 0;
        }
    }
    if (parts & ControllerStateAbi::Altitude) {
        double altitude = 0.0;
        if (onStep.getAltitude(altitude) == Result::Ok) {
            state.altitudeRead = 1;
            state.altitude = altitude;
        }
    }
    return Result::Ok;
}
catch (...) {
    return Result::CommandFailed;
}
