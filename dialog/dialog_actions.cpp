#include <cstring>
#include <string>

#include "dialog/controller_controls.h"
#include "dialog/controller_probe.h"
#include "dialog/network_controls.h"
#include "dialog/readouts.h"
#include "driver/X2Mount.h"
#include "host/result_codes.h"

namespace {
const char* const HomeCaption = "Home mount";
const char* const ParkCaption = "Goto park position and set in mount";
const char* const AbortCaption = "Abort";

// Park-position presets by list position: west, south, east on the horizon;
// any other position slews west.
double presetAzimuth(int position)
{
    switch (position) {
    case 1: return 180.0;
    case 2: return 90.0;
    default: return 270.0;
    }
}

// The park-position actions' error box, with the result code.
void showParkingError(X2GUIExchangeInterface* form, int code)
{
    form->messageBox("OnStep Parking", ("Error while parking : " + std::to_string(code)).c_str());
}

}  // namespace

void X2Mount::uiEvent(X2GUIExchangeInterface* form, const char* eventName)
try {
    if (form == nullptr || eventName == nullptr)
        return;
    auto is = [eventName](const char* name) { return std::strcmp(eventName, name) == 0; };
    // The network test makes a link of its own, so it is the one event taken
    // while unlinked (and refused while linked).
    if (is("on_pushButtonTest_clicked")) {
        testNetworkAddress(form);
        return;
    }
    // Unlinked, every other event is ignored, the timer included.
    if (!linkEstablished)
        return;
    char progress = 0;

    if (is("on_timer")) {
        dialog::refreshDateTime(onStep, form);
        if (openControllerGroup)
            openControllerGroup->follow(form);

        if (homingInProgress) {
            bool done = false;
            const int polled = onStep.isHomingDone(done);
            if (polled != Result::Ok) {
                form->messageBox("OnStep Homing",
                                 ("Error while homing : " + std::to_string(polled)).c_str());
                setHomingButton(form, true);
                homingInProgress = false;
                return;
            }
            if (!done) {
                getProgress(progress, false);
                form->setText("homingProgress", (std::string("Homing ") + progress).c_str());
                return;  // the park-position slew waits for the next tick
            }
            setHomingButton(form, true);
            homingInProgress = false;
            form->setText("homingProgress", "Homing done");
        }

        if (parkingInProgress) {
            bool done = false;
            const int polled = onStep.isSlewToComplete(done);
            if (polled != Result::Ok) {
                showParkingError(form, polled);
                setParkingButton(form, true);
                parkingInProgress = false;
                return;
            }
            if (!done) {
                getProgress(progress, false);
                form->setText("parkingProgress",
                              (std::string("Slewing to new park position ") + progress).c_str());
                return;
            }
            storeParkPosition(form);
        }
        return;
    }

    if (is("on_pushButton_clicked")) {
        onStep.syncDate();
        onStep.syncTime();
        dialog::refreshDateTime(onStep, form);
        const double longitude = hostFacade ? hostFacade->siteLongitude() : 0.0;
        const double latitude = hostFacade ? hostFacade->siteLatitude() : 0.0;
        const double timeZone = hostFacade ? hostFacade->timeZone() : 0.0;
        onStep.setSiteData(longitude, latitude, timeZone);
        dialog::showSite(onStep, form);
        return;
    }

    if (is("on_pushButton_3_clicked")) {
        if (homingInProgress) {
            // Abort: the controls come back and the homing is no longer
            // followed, so a later tick cannot report it done. Nothing is sent.
            setHomingButton(form, true);
            homingInProgress = false;
            return;
        }
        setHomingButton(form, false);
        homingInProgress = true;
        onStep.homeMount();
        getProgress(progress, true);
        form->setText("homingProgress", (std::string("Homing ") + progress).c_str());
        return;
    }

    if (is("on_pushButton_2_clicked")) {
        if (parkingInProgress) {
            // Abort: no longer followed, so no park position is stored when
            // the mount later comes to rest. Nothing is sent.
            setParkingButton(form, true);
            parkingInProgress = false;
            return;
        }
        setParkingButton(form, false);
        const int preset = form->currentIndex("comboBox");
        onStep.gotoParkPos(0.0, presetAzimuth(preset));
        parkingInProgress = true;
        getProgress(progress, true);
        form->setText("parkingProgress",
                      (std::string("Slewing to new park position ") + progress).c_str());
        return;
    }

    if (is("on_pushButton_4_clicked"))
        storeParkPosition(form);
}
catch (...) {
    // the event is dropped; the form stays as it was
}

void X2Mount::testNetworkAddress(X2GUIExchangeInterface* form)
{
    if (linkEstablished) {
        form->setText("networkStatus",
                      "Not tested: the mount is linked, and the controller serves one client "
                      "at a time. Unlink the mount to test an address.");
        return;
    }
    std::string stored;
    getNetworkAddress(stored);
    const std::string address = dialog::addressToTest(form, stored);
    if (address.empty()) {
        form->setText("networkStatus", "Not tested: no network address is stored.");
        return;
    }
    const dialog::ProbeOutcome outcome = dialog::probeController(address, networkSeam);
    form->setText("networkStatus", outcome.text.c_str());
}

void X2Mount::storeParkPosition(X2GUIExchangeInterface* form)
{
    // A refused or failed store shows the error box, not a new park position.
    const int stored = onStep.setCurentPosAsPark();
    if (stored != Result::Ok)
        showParkingError(form, stored);
    setParkingButton(form, true);
    parkingInProgress = false;
    if (stored == Result::Ok)
        form->setText("parkingProgress", "New parking position set");
}

void X2Mount::setHomingButton(X2GUIExchangeInterface* form, bool enable)
{
    for (const char* control :
         {"pushButtonOK", "pushButtonCancel", "pushButton", "pushButton_2", "pushButton_4"})
        form->setEnabled(control, enable);
    form->setText("pushButton_3", enable ? HomeCaption : AbortCaption);
}

void X2Mount::setParkingButton(X2GUIExchangeInterface* form, bool enable)
{
    for (const char* control : {"pushButtonOK", "pushButtonCancel", "pushButton", "pushButton_3",
                                "pushButton_4", "comboBox"})
        form->setEnabled(control, enable);
    form->setText("pushButton_2", enable ? ParkCaption : AbortCaption);
}

void X2Mount::getProgress(char& progress, bool reset)
{
    constexpr int SpinnerLength = 4;
    spinnerIndex = reset ? 0 : spinnerIndex % SpinnerLength;
    progress = spinnerChars[static_cast<std::size_t>(spinnerIndex)];
    ++spinnerIndex;
}
