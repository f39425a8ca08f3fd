/*
 * Builds and tears down the driver object and tells the host which interfaces it offers. The
 * constructor keeps the host's services, passes the serial port and facade to the controller
 * object, and loads the stored settings into both. The destructor reverses this: it disconnects
 * while the port still exists, then releases the services. In between, queryAbstraction turns an
 * identifier into a pointer to the matching interface.
 */
#include "driver/X2Mount.h"

#include <cstring>

#include "driver/network/network_link.h"
#include "host/result_codes.h"

// The seven services become the driver's to release once construction completes. If the
// constructor throws, the destructor does not run and none of them is released, which is what the
// factory relies on when it reports failure.
X2Mount::X2Mount(const char* /*displayName: not used*/, int instance, SerXInterface* port,
                 TheSkyXFacadeForDriversInterface* facade, SleeperInterface* sleeperService,
                 BasicIniUtilInterface* settings, LoggerInterface* loggerService,
                 MutexInterface* mutex, TickCountInterface* tickCount)
    : spinnerChars{'|', '/', '-', '\\'},
      portSpeeds{9600, 19200, 57600, 115200, 230400, 460800},
      instanceIndex(instance),
      serialPort(port),
      hostFacade(facade),
      sleeper(sleeperService),
      settingsStore(settings),
      logger(loggerService),
      hostMutex(mutex),
      tickCounter(tickCount)
{
    // These values stand when the host gives no settings store.
    linkEstablished = false;
    homingInProgress = false;
    parkingInProgress = false;
    syncTimeOnConnect = false;
    stopTrackingOnDisconnect = false;
    parkPos = 0;
    openLoopRateIndex = 0;

    onStep.setSerialPort(serialPort);
    onStep.setHostFacade(hostFacade);

    // Without a store this block is skipped, and the controller object gets no port speed, slew
    // rate or trace file from here.
    if (settingsStore) {
        syncTimeOnConnect = settingsStore->readInt(SettingsSection, "SyncTime", 0) != 0;
        // The fallback passed here is 1, so with a store tracking stops on disconnect unless the
        // setting says otherwise; without a store the flag keeps the false set above.
        stopTrackingOnDisconnect =
            settingsStore->readInt(SettingsSection, "StopTrackingOnDisconnect", 1) != 0;
        portSpeed = settingsStore->readInt(SettingsSection, "PortSpeed", 9600);
        onStep.setPortSpeed(portSpeed);
        slewRate = settingsStore->readInt(SettingsSection, "SlewRate", 6);
        onStep.setGoToSlewRate(slewRate);
        guideRate = settingsStore->readInt(SettingsSection, "GuideRate", 2);
        parkPos = settingsStore->readInt(SettingsSection, "ParkPos", 0);
        onStep.setTraceFile(readText("TraceFile", ""));
    }
    // Outside the block above, so the controller object receives both flags with or without a
    // store.
    onStep.setSyncLocationDataConnect(syncTimeOnConnect);
    onStep.setStopTrackingOnDisconnect(stopTrackingOnDisconnect);
}

X2Mount::~X2Mount()
{
    // A linked driver takes its link down first (no lock: the host is done with it).
    // Nothing may leave a destructor; the services are released regardless.
    try {
        // Must precede the releases below: the controller object was given this same serial port
        // and host facade, and disconnecting may use them.
        if (linkEstablished)
            onStep.Disconnect();
    } catch (...) {
    }

    // Each service is freed by the host's own code, through its table.
    x2Release(serialPort);
    x2Release(hostFacade);
    x2Release(sleeper);
    x2Release(settingsStore);
    x2Release(logger);
    x2Release(hostMutex);
    x2Release(tickCounter);
}

int X2Mount::deviceType() { return 1; }

int X2Mount::initModalSettingsDialog() { return Result::Ok; }

// The result is Ok even for an unknown or null identifier; the caller learns that an interface is
// not offered from the null left in `out`.
int X2Mount::queryAbstraction(const char* id, void** out)
{
    if (out == nullptr)
        return Result::Ok;
    *out = nullptr;
    if (id == nullptr)
        return Result::Ok;

    // Compares the characters, not the pointers, since the host passes its own copy of the
    // identifier.
    auto is = [id](const char* known) { return std::strcmp(id, known) == 0; };
    // Each cast matters: a base interface may lie at its own offset within the object, and void*
    // drops the type. Storing plain `this` would give the host a pointer to the wrong method
    // table. A new interface needs its own branch with its own cast.
    if (is(InterfaceId::SyncMount))
        *out = static_cast<SyncMountInterface*>(this);
    else if (is(InterfaceId::SlewTo))
        *out = static_cast<SlewToInterface*>(this);
    else if (is(InterfaceId::AsymmetricalEquatorial))
        *out = static_cast<AsymmetricalEquatorialInterface*>(this);
    else if (is(InterfaceId::OpenLoopMove))
        *out = static_cast<OpenLoopMoveInterface*>(this);
    else if (is(InterfaceId::PulseGuide2))
        *out = static_cast<PulseGuideInterface2*>(this);
    else if (is(InterfaceId::NeedsRefraction))
        *out = static_cast<NeedsRefractionInterface*>(this);
    else if (is(InterfaceId::ModalSettingsDialog))
        *out = static_cast<ModalSettingsDialogInterface*>(this);
    else if (is(InterfaceId::GuiEvent))
        *out = static_cast<X2GUIEventInterface*>(this);
    else if (is(InterfaceId::TrackingRates))
        *out = static_cast<TrackingRatesInterface*>(this);
    else if (is(InterfaceId::Park))
        *out = static_cast<ParkInterface*>(this);
    else if (is(InterfaceId::Unpark))
        *out = static_cast<UnparkInterface*>(this);
    else if (is(InterfaceId::Logger))
        *out = logger;
    else if (is(InterfaceId::SerialPortParams2))
        *out = static_cast<SerialPortParams2Interface*>(this);
    else if (is(InterfaceId::DriverSlewsToParkPosition))
        *out = static_cast<DriverSlewsToParkPositionInterface*>(this);

    // Our own hosts' interface, under an identifier the host never asks for.
    if (is(ControllerSettingsAbi::InterfaceId))
        *out = static_cast<ControllerSettingsInterface*>(&controllerSettings);
    // This and its neighbours hand out separate objects, not bases of the driver, so they stand
    // apart from the chain above.
    if (is(ControllerStateAbi::InterfaceId))
        *out = static_cast<ControllerStateInterface*>(&controllerState);
    // Our own tools' interface, under an identifier the host never asks for.
    if (is(ExchangeDiagnosticsId))
        *out = &onStep.diagnostics();
    return Result::Ok;
}
