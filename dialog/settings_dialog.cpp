#include <cstddef>
#include <string>

#include "dialog/X2ModalUIUtil.h"
#include "dialog/controller_controls.h"
#include "dialog/network_controls.h"
#include "dialog/readouts.h"
#include "dialog/trace_controls.h"
#include "driver/X2Mount.h"
#include "host/result_codes.h"

X2ModalUIUtil::X2ModalUIUtil(X2Mount* driver, TheSkyXFacadeForDriversInterface* hostFacade)
    : facade(hostFacade)
{
    void* receiver = nullptr;
    if (driver)
        driver->queryAbstraction(InterfaceId::GuiEvent, &receiver);
    eventReceiver = static_cast<X2GUIEventInterface*>(receiver);
    X2UI();
}

X2ModalUIUtil::~X2ModalUIUtil()
{
    if (facade && guiService) {
        const int command = FacadeCommand::ReleaseGuiService;
        facade->generalCommand(command, nullptr, &guiService);
    }
}

X2GUIInterface* X2ModalUIUtil::X2UI()
{
    if (guiService)
        return guiService;
    if (!facade)
        return nullptr;
    const int command = FacadeCommand::CreateGuiService;
    if (facade->generalCommand(command, eventReceiver, &guiService) != Result::Ok) {
        // A refusing host may still have written through the pointer.
        guiService = nullptr;
        return nullptr;
    }
    return guiService;
}

int X2Mount::execModalSettingsDialog()
try {
    // Declared first, so the GUI service goes back to the host on every way out,
    // after the lock below has been released.
    X2ModalUIUtil uiUtil(this, hostFacade);
    X2GUIInterface* ui = uiUtil.X2UI();
    if (!ui)
        return Result::NoDialogService;

    const int type = deviceType();
    const int loaded = ui->loadUserInterface("OnStep.ui", type, instanceIndex);
    if (loaded != Result::Ok)
        return loaded;

    X2GUIExchangeInterface* form = ui->exchange();
    if (!form)
        return Result::NoDialogService;

    HostLock lock(hostMutex);

    homingInProgress = false;
    parkingInProgress = false;

    const char* const actionControls[] = {"pushButton", "pushButton_2", "pushButton_3",
                                          "pushButton_4", "comboBox"};
    const bool linked = linkEstablished;
    for (const char* control : actionControls)
        form->setEnabled(control, linked);
    if (linked) {
        dialog::refreshDateTime(onStep, form);
        dialog::showSite(onStep, form);
    } else {
        for (const char* readout : {"time_date", "siteName", "longitude", "latitude", "timezone"})
            form->setText(readout, "");
    }

    // A stored speed missing from the list selects the position after its end.
    int speedPosition = static_cast<int>(portSpeeds.size());
    for (std::size_t i = 0; i < portSpeeds.size(); ++i) {
        if (portSpeeds[i] == portSpeed) {
            speedPosition = static_cast<int>(i);
            break;
        }
    }
    form->setCurrentIndex("comboBox_3", speedPosition);

    const bool enabled = true;
    form->setEnabled("comboBox_2", enabled);
    const int goToRate = onStep.getGoToSlewRate();
    form->setCurrentIndex("comboBox_2", goToRate);
    form->setCurrentIndex("comboBox", parkPos);
    form->setEnabled("comboBox_4", enabled);
    form->setCurrentIndex("comboBox_4", guideRate);

    const int syncTicked = syncTimeOnConnect ? 1 : 0;
    const int stopTicked = stopTrackingOnDisconnect ? 1 : 0;
    form->setChecked("checkBox", syncTicked);
    form->setChecked("checkBox_2", stopTicked);
    form->setEnabled("checkBox_3", !enabled);

    form->setText("homingProgress", "");
    form->setText("parkingProgress", "");

    dialog::showTraceFile(form, onStep.getTraceFile(), onStep.traceProblem());

    std::string networkAddress;
    getNetworkAddress(networkAddress);
    dialog::showNetworkAddress(form, networkAddress);

    dialog::ControllerControls controllerControls;
    controllerControls.show(form, linked ? &onStep : nullptr);

    bool pressedOk = false;
    // The timer's events reach the group only while the dialog runs.
    struct OpenGroup {
        dialog::ControllerControls*& open;
        ~OpenGroup() { open = nullptr; }
    } openGroup {openControllerGroup};
    openControllerGroup = &controllerControls;
    const int run = ui->exec(pressedOk);
    openControllerGroup = nullptr;
    if (run != Result::Ok)
        return run;
    if (!pressedOk)
        return Result::Ok;
    // The controller's own settings go first, before ours are stored.
    controllerControls.apply(form);

    // Without a settings store the values still take effect in this object.
    auto store = [this](const char* key, int value) {
        return settingsStore ? settingsStore->writeInt(SettingsSection, key, value) : Result::Ok;
    };
    int result = Result::Ok;

    syncTimeOnConnect = form->isChecked("checkBox") == 1;
    result |= store("SyncTime", syncTimeOnConnect ? 1 : 0);

    stopTrackingOnDisconnect = form->isChecked("checkBox_2") == 1;
    onStep.setStopTrackingOnDisconnect(stopTrackingOnDisconnect);
    result |= store("StopTrackingOnDisconnect", stopTrackingOnDisconnect ? 1 : 0);

    // A position outside the list (none selected, or the stored speed was not
    // listed) keeps the current speed.
    const int speedChosen = form->currentIndex("comboBox_3");
    if (speedChosen >= 0 && speedChosen < static_cast<int>(portSpeeds.size()))
        portSpeed = portSpeeds[static_cast<std::size_t>(speedChosen)];
    onStep.Reconnect(portSpeed);
    result |= store("PortSpeed", portSpeed);

    parkPos = form->currentIndex("comboBox");
    result |= store("ParkPos", parkPos);

    slewRate = form->currentIndex("comboBox_2");
    onStep.setGoToSlewRate(slewRate);
    result |= store("SlewRate", slewRate);

    guideRate = form->currentIndex("comboBox_4");
    result |= store("GuideRate", guideRate);

    // Both text settings are written only when changed, so an unchanged OK
    // writes the six integers alone. The trace applies at once: a linked
    // mount starts or stops it now.
    const std::string storedTrace = onStep.getTraceFile();
    const std::string traceSetting = dialog::chosenTraceFile(form, storedTrace);
    if (traceSetting != storedTrace) {
        if (settingsStore)
            settingsStore->writeString(SettingsSection, "TraceFile", traceSetting.c_str());
        onStep.setTraceFile(traceSetting);
    }

    // The network address takes effect at the next link.
    const std::string chosenAddress = dialog::chosenNetworkAddress(form, networkAddress);
    if (settingsStore && chosenAddress != networkAddress)
        settingsStore->writeString(SettingsSection, "NetworkAddress", chosenAddress.c_str());

    return result;
}
catch (...) {
    return Result::CommandFailed;
}
