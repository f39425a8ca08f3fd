#pragma once
// The host-facing driver object. Its virtual operations are declared in the
// order of the host's main table; the groups are implemented in the files
// named beside them.
//
// No exception leaves an operation the host calls (the host may be built by
// another compiler): each whose own code can throw, by allocating or through
// the controller object, catches at its boundary and answers 206, or false,
// 0 rates, or an unchanged text where it has no result code.

#include <atomic>
#include <memory>
#include <vector>

#include "controller/OnStep.h"
#include "driver/controller_settings_access.h"
#include "driver/controller_state_access.h"
#include "driver/network/network_link.h"
#include "host/driver_interfaces.h"
#include "host/gui.h"
#include "host/result_codes.h"
#include "host/services.h"

namespace dialog {
class ControllerControls;
}

class X2Mount : public MountDriverInterface,
                public SyncMountInterface,
                public SlewToInterface,
                public AsymmetricalEquatorialInterface,
                public OpenLoopMoveInterface,
                public TrackingRatesInterface,
                public ParkInterface,
                public UnparkInterface,
                public ModalSettingsDialogInterface,
                public X2GUIEventInterface,
                public SerialPortParams2Interface,
                public DriverSlewsToParkPositionInterface,
                public PulseGuideInterface2 {
public:
    // x2mount.cpp
    X2Mount(const char* displayName, int instanceIndex, SerXInterface* serialPort,
            TheSkyXFacadeForDriversInterface* facade, SleeperInterface* sleeper,
            BasicIniUtilInterface* settings, LoggerInterface* logger, MutexInterface* mutex,
            TickCountInterface* tickCount);
    ~X2Mount() override;
    X2Mount(const X2Mount&) = delete;
    X2Mount& operator=(const X2Mount&) = delete;

    int deviceType() override;
    int queryAbstraction(const char* id, void** out) override;

    // link.cpp
    int establishLink() override;
    int terminateLink() override;
    bool isLinked() const override;
    bool isEstablishLinkAbortable() const override;
    using LinkInterface::isEstablishLinkAbortable;

    // identity.cpp
    void driverInfoDetailedInfo(BasicStringInterface& text) const override;
    double driverInfoVersion() const override;
    void deviceInfoNameShort(BasicStringInterface& text) const override;
    void deviceInfoNameLong(BasicStringInterface& text) const override;
    void deviceInfoDetailedDescription(BasicStringInterface& text) const override;
    void deviceInfoFirmwareVersion(BasicStringInterface& text) override;
    void deviceInfoModel(BasicStringInterface& text) override;

    // pointing.cpp
    bool needsRefactionAdjustments() override;
    int raDec(double& ra, double& dec, const bool& cached) override;
    int abort() override;
    int syncMount(const double& ra, const double& dec) override;
    bool isSynced() override;
    int startSlewTo(const double& ra, const double& dec) override;
    int isCompleteSlewTo(bool& complete) const override;
    int endSlewTo() override;

    // limits.cpp (mountType: pointing.cpp)
    bool knowsBeyondThePole() override;
    int beyondThePole(bool& beyond) override;
    double flipHourAngle() override;
    int gemLimits(double& eastLimitHours, double& westLimitHours) override;
    virtual int mountType();

    // motion.cpp
    int startOpenLoopMove(const MountDriverInterface::MoveDir& direction,
                          const int& rateIndex) override;
    int endOpenLoopMove() override;
    bool allowDiagonalMoves() override;
    int rateCountOpenLoopMove() const override;
    int rateNameFromIndexOpenLoopMove(const int& rateIndex, char* name, const int& size) override;
    int rateIndexOpenLoopMove() override;
    int useOpenLoopMoveInterface(int& rateIndex, OpenLoopMoveInterface** openLoop) override;

    // tracking.cpp
    int setTrackingRates(const bool& trackingOn, const bool& ignoreRates, const double& raRate,
                         const double& decRate) override;
    int trackingRates(bool& trackingOn, double& raRate, double& decRate) override;
    int siderealTrackingOn() override;
    int trackingOff() override;

    // park.cpp
    bool isParked() override;
    int startPark(const double& azimuth, const double& altitude) override;
    int isCompletePark(bool& complete) const override;
    int endPark() override;
    int startUnpark() override;
    int isCompleteUnpark(bool& complete) const override;
    int endUnpark() override;

    // identity.cpp
    void portName(BasicStringInterface& name) const override;
    void setPortName(const char* name) override;
    unsigned int baudRate() const override;
    void setBaudRate(unsigned int rate) override;
    bool isBaudRateFixed() const override;
    SerXInterface::Parity parity() const override;
    void setParity(const SerXInterface::Parity& parity) override;
    bool isParityFixed() const override;

    // dialog/settings_dialog.cpp (initModalSettingsDialog: x2mount.cpp)
    int initModalSettingsDialog() override;
    int execModalSettingsDialog() override;
    // dialog/dialog_actions.cpp
    void uiEvent(X2GUIExchangeInterface* exchange, const char* eventName) override;

    // Not part of any host table.
    void getPortName(std::string& name) const;  // link.cpp
    // A text setting of our section (settings store present), link.cpp.
    std::string readText(const char* key, const std::string& fallback) const;
    // The "NetworkAddress" setting; empty (link over the serial port) when
    // none is stored. link.cpp
    void getNetworkAddress(std::string& address) const;
    void setHomingButton(X2GUIExchangeInterface* exchange, bool enable);
    void setParkingButton(X2GUIExchangeInterface* exchange, bool enable);
    // Ends the park-position action by storing the current position.
    void storeParkPosition(X2GUIExchangeInterface* exchange);
    void getProgress(char& progress, bool reset);
    // The settings dialog's "Test" button: one link to the chosen address
    // while the mount is not linked. dialog/dialog_actions.cpp
    void testNetworkAddress(X2GUIExchangeInterface* exchange);

    // The controller object, for tests and our own host tools.
    OnStep& controller() { return onStep; }

private:
    friend class X2MountTestAccess;  // unit tests inspect the members below

    static constexpr const char* SettingsSection = "OnStepMount";

    // Declared in construction order: spinner, controller object, speeds,
    // then the instance index and the services.
    std::vector<char> spinnerChars;
    int spinnerIndex = 0;
    mutable OnStep onStep;
    std::vector<int> portSpeeds;
    int instanceIndex = 0;
    SerXInterface* serialPort = nullptr;
    TheSkyXFacadeForDriversInterface* hostFacade = nullptr;
    SleeperInterface* sleeper = nullptr;
    BasicIniUtilInterface* settingsStore = nullptr;
    LoggerInterface* logger = nullptr;
    MutexInterface* hostMutex = nullptr;
    TickCountInterface* tickCounter = nullptr;
    // Our own link to the controller's network channel, made at the first
    // link over the network and used in place of serialPort from then on
    // while "NetworkAddress" is set.
    std::unique_ptr<netlink::NetworkLink> networkLink;
    // How network links are made, for the link above and the dialog's test.
    netlink::LinkSeam networkSeam;
    std::atomic<bool> linkEstablished{false};
    bool homingInProgress = false;
    bool parkingInProgress = false;
    int parkPos = 0;
    bool syncTimeOnConnect = false;
    int slewRate = 0;
    bool stopTrackingOnDisconnect = false;
    int portSpeed = 9600;
    // Both answered without the lock (rate index, pulse-guide rate) while
    // another host thread may set them under it.
    std::atomic<int> openLoopRateIndex{0};
    std::atomic<int> guideRate{0};
    // The controller's own settings, for our hosts (queryAbstraction).
    ControllerSettingsAccess controllerSettings{*this};
    // What the controller says when it stops or refuses, for our hosts.
    ControllerStateAccess controllerState{*this};
    // The settings dialog's controller group while the dialog runs: its timer
    // keeps the controls that depend on another in step with it.
    dialog::ControllerControls* openControllerGroup = nullptr;

    friend class HostLock;
};

// Holds the host mutex (when the host gave one) for one scope, so that every
// locking operation releases it on every way out.
class HostLock {
public:
    explicit HostLock(MutexInterface* mutex) : mutex_(mutex)
    {
        if (mutex_)
            mutex_->lock();
    }
    explicit HostLock(const X2Mount& mount) : HostLock(mount.hostMutex) {}
    ~HostLock()
    {
        if (mutex_)
            mutex_->unlock();
    }
    HostLock(const HostLock&) = delete;
    HostLock& operator=(const HostLock&) = delete;

private:
    MutexInterface* mutex_;
};

// What the host hears from an operation whose controller steps failed: 206,
// whatever the controller object's own code was.
inline int hostResult(int controllerResult)
{
    return controllerResult == Result::Ok ? Result::Ok : Result::CommandFailed;
}
