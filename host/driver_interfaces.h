/*
 * Defines the binary contract between the host and a mount driver as a set of abstract classes.
 * The host calls through table positions, so the order of virtual declarations, their signatures
 * and the destructor entries must not change. It starts from the root and mount interfaces and
 * asks for the optional ones by identifier through queryAbstraction(). Motions such as slewing and
 * parking share one pattern: start, poll a completion flag, end. The int results of these calls
 * are status codes, while data comes back through reference parameters.
 */
#pragma once
// The interfaces a mount driver offers the host, each with its operations in
// table order. Defaults given here are the interfaces' own answers.

#include "host/gui.h"
#include "host/services.h"
#include "host/table_abi.h"

// MountDriverInterface extends this table; under Microsoft tables the
// destructor entries therefore sit at the end of MountDriverInterface.
class DriverRootInterface {
public:
#ifdef X2_MICROSOFT_TABLES
    // Written as an ordinary virtual function so that it fills the single table entry a Microsoft
    // virtual destructor would take, even when another compiler builds the driver.
    virtual void* scalarDeletingDestructor(unsigned int flags) = 0;
#else
    virtual ~DriverRootInterface() {}
#endif
    virtual int deviceType() = 0;
    virtual int queryAbstraction(const char* id, void** out) = 0;
#ifdef X2_MICROSOFT_TABLES
protected:
    // Not virtual, so it adds no table entry; protected, so nobody can delete a driver through
    // this base.
    ~DriverRootInterface() = default;
#endif
};

class LinkInterface {
public:
    X2_TABLE_BEGIN(LinkInterface)
    virtual int establishLink() = 0;
    virtual int terminateLink() = 0;
    virtual bool isLinked() const = 0;
    // Not const, unlike the function of the same name in MountDriverInterface. The two are
    // separate virtual functions with separate table entries, and overriding one leaves the other
    // as it is.
    virtual bool isEstablishLinkAbortable() { return false; }
    X2_TABLE_END(LinkInterface)
};

class HardwareInfoInterface {
public:
    X2_TABLE_BEGIN(HardwareInfoInterface)
    virtual void deviceInfoNameShort(BasicStringInterface& text) const = 0;
    virtual void deviceInfoNameLong(BasicStringInterface& text) const = 0;
    virtual void deviceInfoDetailedDescription(BasicStringInterface& text) const = 0;
    virtual void deviceInfoFirmwareVersion(BasicStringInterface& text) = 0;
    virtual void deviceInfoModel(BasicStringInterface& text) = 0;
    X2_TABLE_END(HardwareInfoInterface)
};

class DriverInfoInterface {
public:
    X2_TABLE_BEGIN(DriverInfoInterface)
    virtual double driverInfoVersion() const = 0;
    virtual void driverInfoDetailedInfo(BasicStringInterface& text) const = 0;
    X2_TABLE_END(DriverInfoInterface)
};

class NeedsRefractionInterface {
public:
    X2_TABLE_BEGIN(NeedsRefractionInterface)
    virtual bool needsRefactionAdjustments() = 0;
    X2_TABLE_END(NeedsRefractionInterface)
};

// The order of the bases fixes where each table pointer sits in the object. DriverRootInterface
// must stay first, because this class extends its table.
class MountDriverInterface : public DriverRootInterface,
                             public LinkInterface,
                             public HardwareInfoInterface,
                             public DriverInfoInterface,
                             public NeedsRefractionInterface {
public:
    // The values cross the binary boundary, so the numbers must stay as they are.
    enum MoveDir { North = 0, South = 1, East = 2, West = 3 };

#ifdef X2_MICROSOFT_TABLES
    // The Microsoft ABI keeps an override of a further base's operation in
    // that base's table only, so none is redeclared here.
    void* scalarDeletingDestructor(unsigned int flags) override
        X2_SCALAR_DELETING_DESTRUCTOR_BODY(MountDriverInterface)
    virtual bool isEstablishLinkAbortable() const = 0;
#else
    ~MountDriverInterface() override {}

    // Under the Itanium C++ ABI, redeclaring an operation of a further base also gives it an entry
    // in this class's own table. These lines therefore set the table layout, and neither they nor
    // their order may change, though they look redundant.
    int establishLink() override = 0;
    int terminateLink() override = 0;
    bool isLinked() const override = 0;
    // The const makes this a new virtual function, not an override of the one in LinkInterface.
    virtual bool isEstablishLinkAbortable() const = 0;

    void driverInfoDetailedInfo(BasicStringInterface& text) const override = 0;
    double driverInfoVersion() const override = 0;
    void deviceInfoNameShort(BasicStringInterface& text) const override = 0;
    void deviceInfoNameLong(BasicStringInterface& text) const override = 0;
    void deviceInfoDetailedDescription(BasicStringInterface& text) const override = 0;
    void deviceInfoFirmwareVersion(BasicStringInterface& text) override = 0;
    void deviceInfoModel(BasicStringInterface& text) override = 0;

    bool needsRefactionAdjustments() override = 0;
#endif
    virtual int raDec(double& ra, double& dec, const bool& cached) = 0;
    virtual int abort() = 0;

    // The non-const form of the link interface stays reachable by name.
    using LinkInterface::isEstablishLinkAbortable;
    X2_TABLE_END(MountDriverInterface)
};

// Both coordinates arrive by reference, which at the binary level means as addresses; passing them
// by value would break the call.
class SyncMountInterface {
public:
    X2_TABLE_BEGIN(SyncMountInterface)
    virtual int syncMount(const double& ra, const double& dec) = 0;
    virtual bool isSynced() = 0;
    X2_TABLE_END(SyncMountInterface)
};

// Completion comes through the flag and failure through the return value, so a poll can succeed
// while the slew is still running.
class SlewToInterface {
public:
    X2_TABLE_BEGIN(SlewToInterface)
    virtual int startSlewTo(const double& ra, const double& dec) = 0;
    virtual int isCompleteSlewTo(bool& complete) const = 0;
    virtual int endSlewTo() = 0;
    X2_TABLE_END(SlewToInterface)
};

class AsymmetricalEquatorialInterface {
public:
    X2_TABLE_BEGIN(AsymmetricalEquatorialInterface)
    virtual bool knowsBeyondThePole() = 0;
    virtual int beyondThePole(bool& beyond) = 0;
    virtual double flipHourAngle() = 0;
    virtual int gemLimits(double& eastLimitHours, double& westLimitHours) = 0;
    X2_TABLE_END(AsymmetricalEquatorialInterface)
};

// Has to follow MountDriverInterface, whose nested MoveDir it uses. startOpenLoopMove() begins a
// motion that has no target, so it lasts until endOpenLoopMove().
class OpenLoopMoveInterface {
public:
    X2_TABLE_BEGIN(OpenLoopMoveInterface)
    virtual int startOpenLoopMove(const MountDriverInterface::MoveDir& direction,
                                  const int& rateIndex) = 0;
    virtual int endOpenLoopMove() = 0;
    virtual bool allowDiagonalMoves() = 0;
    virtual int rateCountOpenLoopMove() const = 0;
    // The caller provides the buffer and passes its capacity in size.
    virtual int rateNameFromIndexOpenLoopMove(const int& rateIndex, char* name,
                                              const int& size) = 0;
    virtual int rateIndexOpenLoopMove() = 0;
    X2_TABLE_END(OpenLoopMoveInterface)
};

class TrackingRatesInterface {
public:
    X2_TABLE_BEGIN(TrackingRatesInterface)
    virtual int setTrackingRates(const bool& trackingOn, const bool& ignoreRates,
                                 const double& raRate, const double& decRate) = 0;
    virtual int trackingOff() = 0;
    virtual int siderealTrackingOn() = 0;
    virtual int trackingRates(bool& trackingOn, double& raRate, double& decRate) = 0;
    X2_TABLE_END(TrackingRatesInterface)
};

// Azimuth and altitude are the host's proposal; a driver may park elsewhere, as X2Mount does.
class ParkInterface {
public:
    X2_TABLE_BEGIN(ParkInterface)
    virtual bool isParked() = 0;
    virtual int startPark(const double& azimuth, const double& altitude) = 0;
    virtual int isCompletePark(bool& complete) const = 0;
    virtual int endPark() = 0;
    X2_TABLE_END(ParkInterface)
};

class UnparkInterface {
public:
    X2_TABLE_BEGIN(UnparkInterface)
    virtual int startUnpark() = 0;
    virtual int isCompleteUnpark(bool& complete) const = 0;
    virtual int endUnpark() = 0;
    X2_TABLE_END(UnparkInterface)
};

// Initialisation is a call of its own, made before the dialog is run.
class ModalSettingsDialogInterface {
public:
    X2_TABLE_BEGIN(ModalSettingsDialogInterface)
    virtual int initModalSettingsDialog() = 0;
    virtual int execModalSettingsDialog() = 0;
    X2_TABLE_END(ModalSettingsDialogInterface)
};

// Port name, baud rate and parity are left to the driver. The remaining settings have defaults
// that belong together.
class SerialPortParams2Interface {
public:
    X2_TABLE_BEGIN(SerialPortParams2Interface)
    virtual void portName(BasicStringInterface& name) const = 0;
    virtual void setPortName(const char* name) = 0;
    virtual unsigned int baudRate() const = 0;
    virtual void setBaudRate(unsigned int rate) = 0;
    virtual bool isBaudRateFixed() const = 0;
    virtual SerXInterface::Parity parity() const = 0;
    virtual void setParity(const SerXInterface::Parity& parity) = 0;
    virtual bool isParityFixed() const = 0;
    // The getter, the empty setter and the "fixed" answer form one set: 8 data bits, changes
    // ignored, and the host told so. A driver that makes the value adjustable has to override all
    // three. Stop bits and flow control below follow the same scheme.
    virtual int dataBits() const { return 8; }
    virtual void setDataBits(const int&) {}
    virtual bool isDataBitsFixed() { return true; }
    virtual int stopBits() const { return 1; }
    virtual void setStopBits(const int&) {}
    virtual bool isStopBitsFixed() { return true; }
    virtual int flowControl() const { return 0; }
    virtual void setFlowControl(const int&) {}
    virtual bool isFlowControlFixed() { return true; }
    X2_TABLE_END(SerialPortParams2Interface)
};

// A marker: the driver slews to the park position itself.
class DriverSlewsToParkPositionInterface {
public:
    // With no operations of its own, the interface says everything by being there: a non-null
    // answer from queryAbstraction() is the whole message.
    X2_TABLE_BEGIN(DriverSlewsToParkPositionInterface)
    X2_TABLE_END(DriverSlewsToParkPositionInterface)
};

// Lets guiding reuse the open-loop motion: the driver can hand back that interface together with
// the rate index to use.
class PulseGuideInterface2 {
public:
    X2_TABLE_BEGIN(PulseGuideInterface2)
    virtual int useOpenLoopMoveInterface(int& rateIndex, OpenLoopMoveInterface** openLoop) = 0;
    X2_TABLE_END(PulseGuideInterface2)
};

// Interface identifiers answered by queryAbstraction.
namespace InterfaceId {
// Identifiers are matched as whole strings, including case and the version suffix, so one changed
// character makes the interface unavailable.
constexpr const char* SyncMount = "com.bisque.TheSkyX.SyncMountInterface/1.0";
constexpr const char* SlewTo = "com.bisque.TheSkyX.SlewToInterface/1.0";
constexpr const char* AsymmetricalEquatorial =
    "com.bisque.TheSkyX.AsymmetricalEquatorialInterface/1.0";
constexpr const char* OpenLoopMove = "com.bisque.TheSkyX.OpenLoopMoveInterface/1.0";
// Has neither the prefix nor the version suffix of its neighbours; bringing it into line would
// break the match.
constexpr const char* PulseGuide2 = "PulseGuideInterface2";
constexpr const char* NeedsRefraction = "com.bisque.TheSkyX.NeedsRefractionInterface/1.0";
constexpr const char* ModalSettingsDialog =
    "com.bisque.TheSkyX.ModalSettingsDialogInterface/1.0";
constexpr const char* GuiEvent = "com.bisque.TheSkyX.X2GUIEventInterface/1.0";
constexpr const char* TrackingRates = "com.bisque.TheSkyX.TrackingRatesInterface/1.0";
constexpr const char* Park = "com.bisque.TheSkyX.ParkInterface/1.0";
constexpr const char* Unpark = "com.bisque.TheSkyX.UnparkInterface/1.0";
constexpr const char* Logger = "com.bisque.TheSkyX.Components.LoggerInterface/1.0";
constexpr const char* SerialPortParams2 = "com.bisque.TheSkyX.SerialPortParams2Interface/1.0";
constexpr const char* DriverSlewsToParkPosition =
    "com.bisque.TheSkyX.DriverSlewsToParkPositionInterface/1.0";
}  // namespace InterfaceId
