// The host calls the driver through raw operation tables, by slot. These
// tests call every slot of the main table through the MountDriverInterface
// pointer, and every slot of each further table through the pointer that
// queryAbstraction hands out, and check that the operation answering is the
// one named for that slot: its answers, outputs and line traffic must equal
// those of the same operation called by name on an identical driver.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/result_codes.h"
#include "support/driver_probes.h"
#include "support/mount_rig.h"

// Slot calls assume the x86-64 Itanium calling convention and its tables; the
// Windows build lays its tables out by the Microsoft ABI, which the Windows
// stage checks against clang and a Microsoft-ABI host.
#if defined(__x86_64__) && !defined(_MSC_VER) && !defined(X2_MICROSOFT_TABLES)
#define LAYOUT_TESTS 1
#endif

namespace {

// ---- the interface lookup

struct IdCase {
    const char* id;
    std::function<void*(X2Mount&)> expected;
};

TEST(InterfaceLookup, EveryIdentifierHandsOutItsInterface)
{
    MountRig rig;
    rig.build();
    // Each expected pointer comes from a static_cast, which moves the address to that base inside
    // the driver object. Handing out the address of the object itself would give the host the main
    // table, and its slot numbers would then reach the wrong operations. The pulse guide
    // identifier is the one without the long prefix and version suffix.
    const std::vector<IdCase> cases = {
        {"com.bisque.TheSkyX.SyncMountInterface/1.0",
         [](X2Mount& m) -> void* { return static_cast<SyncMountInterface*>(&m); }},
        {"com.bisque.TheSkyX.SlewToInterface/1.0",
         [](X2Mount& m) -> void* { return static_cast<SlewToInterface*>(&m); }},
        {"com.bisque.TheSkyX.AsymmetricalEquatorialInterface/1.0",
         [](X2Mount& m) -> void* { return static_cast<AsymmetricalEquatorialInterface*>(&m); }},
        {"com.bisque.TheSkyX.OpenLoopMoveInterface/1.0",
         [](X2Mount& m) -> void* { return static_cast<OpenLoopMoveInterface*>(&m); }},
        {"PulseGuideInterface2",
         [](X2Mount& m) -> void* { return static_cast<PulseGuideInterface2*>(&m); }},
        {"com.bisque.TheSkyX.NeedsRefractionInterface/1.0",
         [](X2Mount& m) -> void* { return static_cast<NeedsRefractionInterface*>(&m); }},
        {"com.bisque.TheSkyX.ModalSettingsDialogInterface/1.0",
         [](X2Mount& m) -> void* { return static_cast<ModalSettingsDialogInterface*>(&m); }},
        {"com.bisque.TheSkyX.X2GUIEventInterface/1.0",
         [](X2Mount& m) -> void* { return static_cast<X2GUIEventInterface*>(&m); }},
        {"com.bisque.TheSkyX.TrackingRatesInterface/1.0",
         [](X2Mount& m) -> void* { return static_cast<TrackingRatesInterface*>(&m); }},
        {"com.bisque.TheSkyX.ParkInterface/1.0",
         [](X2Mount& m) -> void* { return static_cast<ParkInterface*>(&m); }},
        {"com.bisque.TheSkyX.UnparkInterface/1.0",
         [](X2Mount& m) -> void* { return static_cast<UnparkInterface*>(&m); }},
        {"com.bisque.TheSkyX.SerialPortParams2Interface/1.0",
         [](X2Mount& m) -> void* { return static_cast<SerialPortParams2Interface*>(&m); }},
        {"com.bisque.TheSkyX.DriverSlewsToParkPositionInterface/1.0",
         [](X2Mount& m) -> void* {
             return static_cast<DriverSlewsToParkPositionInterface*>(&m);
         }},
    };
    std::vector<void*> seen;
    for (const IdCase& c : cases) {
        void* out = &rig;  // stale
        EXPECT_EQ(rig.mount->queryAbstraction(c.id, &out), Result::Ok) << c.id;
        EXPECT_EQ(out, c.expected(*rig.mount)) << c.id;
        EXPECT_NE(out, nullptr) << c.id;
        // Two identifiers giving one address would share a table, even if both matched their own
        // expected cast.
        for (void* earlier : seen)
            EXPECT_NE(out, earlier) << c.id;  // each its own table
        seen.push_back(out);
    }
}

// Adds nothing to the interface, since the test needs only the address of a logger and calls none
// of its operations.
class NamedLogger final : public LoggerInterface {};

TEST(InterfaceLookup, LoggerIdentifierHandsOutTheHostLogger)
{
    auto* logger = new NamedLogger;
    X2Mount withLogger("", 0, nullptr, nullptr, nullptr, nullptr, logger, nullptr, nullptr);
    void* out = nullptr;
    EXPECT_EQ(withLogger.queryAbstraction("com.bisque.TheSkyX.Components.LoggerInterface/1.0", &out),
              Result::Ok);
    // The logger is converted to its interface first and to void* second, the same steps that give
    // the address the driver hands out. Unlike the other identifiers, this one yields an object of
    // the host and not a part of the driver.
    EXPECT_EQ(out, static_cast<void*>(static_cast<LoggerInterface*>(logger)));

    MountRig rig;  // the host gave no logger
    rig.build();
    // Filled with a stale address to show that a missing logger is written as null. The result is
    // Ok in both cases, so a caller must test the pointer and not the result code.
    out = &rig;
    EXPECT_EQ(rig.mount->queryAbstraction("com.bisque.TheSkyX.Components.LoggerInterface/1.0", &out),
              Result::Ok);
    EXPECT_EQ(out, nullptr);
}

TEST(InterfaceLookup, NearMissesHandOutNothing)
{
    MountRig rig;
    rig.build();
    const std::string longId(300, 'x');
    // Identifiers match as a whole and by exact case: a different prefix, a cut or changed
    // version, or a blank or line feed at either end finds nothing. The link, driver root and main
    // mount interfaces exist but cannot be looked up this way.
    const char* const misses[] = {
        "com.bisque.TheSkyX.PulseGuideInterface2/1.0",  // the bare name, dressed like the others
        "com.bisque.TheSkyX.PulseGuideInterface2",
        "PulseGuideInterface2/1.0",
        "PulseGuideInterface2 ",
        " PulseGuideInterface2",
        "pulseguideinterface2",
        "PulseGuideInterface",
        "com.bisque.TheSkyX.SlewToInterface/1.1",
        "com.bisque.TheSkyX.SlewToInterface/1.0 ",
        "com.bisque.TheSkyX.SlewToInterface/1.",
        "com.bisque.TheSkyX.SlewToInterface",
        "com.bisque.theskyx.SlewToInterface/1.0",
        "SlewToInterface",
        "com.bisque.TheSkyX.LoggerInterface/1.0",
        "com.bisque.TheSkyX.MountDriverInterface/1.0",
        "com.bisque.TheSkyX.LinkInterface/1.0",
        "com.bisque.TheSkyX.DriverRootInterface/1.0",
        "com.bisque.TheSkyX.X2GUIEventInterface/1.0\n",
        "",
        longId.c_str(),
    };
    for (const char* id : misses) {
        // An unknown identifier is not an error: the result stays Ok and the stale pointer is
        // replaced by null, which is how the host learns that the interface is absent.
        void* out = &rig;
        EXPECT_EQ(rig.mount->queryAbstraction(id, &out), Result::Ok) << id;
        EXPECT_EQ(out, nullptr) << id;
    }
    // A null identifier counts as unknown and still clears the output, while a null output pointer
    // is accepted and nothing is written.
    void* out = &rig;
    EXPECT_EQ(rig.mount->queryAbstraction(nullptr, &out), Result::Ok);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(rig.mount->queryAbstraction("PulseGuideInterface2", nullptr), Result::Ok);
    // Covers the whole test: no lookup, found or not, takes the host's mutex.
    EXPECT_EQ(rig.mutex->lockCalls(), 0);
}

#ifdef LAYOUT_TESTS

using namespace driver_probes;

// ---- slot calls

// Everything observable about one call on a fresh driver.
std::string observe(bool linked, const std::string& operation,
                    const std::function<void*(X2Mount&)>& table, int index)
{
    // A new rig for each observation gives the call by slot and the call by name the same starting
    // state. With a shared rig, the first call could change the answer, the journal or the clock
    // of the second.
    MountRig rig;
    // A stored name that differs from the placeholder makes the port name operation recognizable
    // by its answer.
    rig.settingsData->texts[SettingsData::path("OnStepMount", "PortName")] = "/dev/ttyLayout0";
    rig.build();
    rig.clock.advanceMs(1000);
    answerProbes(*rig.wire);
    if (linked)
        rig.link("nNPHEo020#");
    // An empty function means no table, and the probe then calls the operation by its name.
    // Otherwise the probe goes through the given slot of the table found on this very mount.
    const Via via{table ? table(*rig.mount) : nullptr, index};
    const std::string answer = probes().at(operation)(*rig.mount, via);
    std::ostringstream out;
    out << answer << " |";
    for (const std::string& e : rig.journal->events)
        out << " " << e;
    // Lock counts and elapsed time are part of the text, so operations that return the same value
    // but lock or wait differently still compare as different.
    out << " | locks " << rig.mutex->lockCalls() << "/" << rig.mutex->unlockCalls() << " | t "
        << rig.clock.elapsedMicros();
    return out.str();
}

// The index counts function entries from the start of the table. Where a table begins with the two
// destructor entries, its first operation has index 2.
struct Slot {
    int index;
    const char* operation;
};

// Compares what a call through each slot does with what the named operation does on an equal
// driver. The expected text is produced by the driver itself, so a change in behaviour needs no
// change here, while a moved slot shows as a difference between the two texts.
void expectSlotsAnswer(const std::function<void*(X2Mount&)>& table, const std::vector<Slot>& slots,
                       const char* tableName)
{
    // Both link states are tried because an unlinked driver can answer before it writes anything;
    // gemLimits, for one, returns NotLinked at once. Linked, the line traffic helps to tell such
    // operations apart.
    for (const bool linked : {false, true}) {
        for (const Slot& s : slots) {
            const std::string bySlot = observe(linked, s.operation, table, s.index);
            const std::string byName = observe(linked, s.operation, nullptr, 0);
            EXPECT_EQ(bySlot, byName) << tableName << " slot " << s.index << " (" << s.operation
                                      << (linked ? ", linked)" : ", unlinked)");
        }
    }
}

// The main table: destructor (two entries), then every operation in order.
const std::vector<Slot> mainSlots = {
    {2, "deviceType"},
    {3, "queryAbstraction"},
    {4, "establishLink"},
    {5, "terminateLink"},
    {6, "isLinked"},
    {7, "isEstablishLinkAbortable const"},
    {8, "driverInfoDetailedInfo"},
    {9, "driverInfoVersion"},
    {10, "deviceInfoNameShort"},
    {11, "deviceInfoNameLong"},
    {12, "deviceInfoDetailedDescription"},
    {13, "deviceInfoFirmwareVersion"},
    {14, "deviceInfoModel"},
    {15, "needsRefactionAdjustments"},
    {16, "raDec"},
    {17, "abort"},
    {18, "syncMount"},
    {19, "isSynced"},
    {20, "startSlewTo"},
    {21, "isCompleteSlewTo"},
    {22, "endSlewTo"},
    {23, "knowsBeyondThePole"},
    {24, "beyondThePole"},
    {25, "flipHourAngle"},
    {26, "gemLimits"},
    {27, "mountType"},
    {28, "startOpenLoopMove"},
    {29, "endOpenLoopMove"},
    {30, "allowDiagonalMoves"},
    {31, "rateCountOpenLoopMove"},
    {32, "rateNameFromIndexOpenLoopMove"},
    {33, "rateIndexOpenLoopMove"},
    {34, "useOpenLoopMoveInterface"},
    {35, "setTrackingRates"},
    {36, "trackingRates"},
    {37, "siderealTrackingOn"},
    {38, "trackingOff"},
    {39, "isParked"},
    {40, "startPark"},
    {41, "isCompletePark"},
    {42, "endPark"},
    {43, "startUnpark"},
    {44, "isCompleteUnpark"},
    {45, "endUnpark"},
    {46, "portName"},
    {47, "setPortName"},
    {48, "baudRate"},
    {49, "setBaudRate"},
    {50, "isBaudRateFixed"},
    {51, "parity"},
    {52, "setParity"},
    {53, "isParityFixed"},
    {54, "initModalSettingsDialog"},
    {55, "execModalSettingsDialog"},
    {56, "uiEvent"},
};

TEST(InterfaceLayout, MainTableSlotsThroughTheMountDriverInterface)
{
    // The cast selects the main interface's part of the object, where the pointer to its table is
    // stored.
    expectSlotsAnswer(
        [](X2Mount& m) -> void* { return static_cast<MountDriverInterface*>(&m); }, mainSlots,
        "main");
}

// The slot the compiler gives each operation, read from its member pointer
// (an Itanium virtual member pointer holds 1 + the byte offset of its slot):
// a reordered declaration shows here even where two operations answer alike.
template <class PMF>
long slotOf(PMF pmf)
{
    // Mirrors the two words of an Itanium member pointer: the function address or encoded slot
    // offset, then the adjustment of the object pointer. Only the first is used here.
    struct Representation {
        std::ptrdiff_t pointer;
        std::ptrdiff_t adjustment;
    } rep{};
    // Guards the copy below: with a member pointer of another size the two words would not line
    // up, so the build stops instead.
    static_assert(sizeof(PMF) == sizeof(Representation), "Itanium member pointer");
    // The bytes are copied because the language has no cast from a member pointer to an integer.
    std::memcpy(&rep, &pmf, sizeof rep);
    // A virtual function's value is odd, being 1 plus a multiple of the pointer size. An even
    // value is a plain function address.
    if ((rep.pointer & 1) == 0)
        return -1;  // not virtual
    // For raDec in slot 16 the byte offset is 128 and the stored value 129; taking off 1 and
    // dividing by 8 gives 16 again.
    return static_cast<long>((rep.pointer - 1) / static_cast<std::ptrdiff_t>(sizeof(void*)));
}

TEST(InterfaceLayout, DeclarationsGiveTheHostSlots)
{
    using M = X2Mount;
    // Each pair holds the slot found and the slot the host expects. The cast on
    // isEstablishLinkAbortable picks its const overload, which is the one in the main table; the
    // link table holds the other. A new virtual operation placed among these would shift the ones
    // after it and break the pairs from there on.
    const std::vector<std::pair<long, long>> main = {
        {slotOf(&M::deviceType), 2},
        {slotOf(&M::queryAbstraction), 3},
        {slotOf(&M::establishLink), 4},
        {slotOf(&M::terminateLink), 5},
        {slotOf(&M::isLinked), 6},
        {slotOf(static_cast<bool (M::*)() const>(&M::isEstablishLinkAbortable)), 7},
        {slotOf(&M::driverInfoDetailedInfo), 8},
        {slotOf(&M::driverInfoVersion), 9},
        {slotOf(&M::deviceInfoNameShort), 10},
        {slotOf(&M::deviceInfoNameLong), 11},
        {slotOf(&M::deviceInfoDetailedDescription), 12},
        {slotOf(&M::deviceInfoFirmwareVersion), 13},
        {slotOf(&M::deviceInfoModel), 14},
        {slotOf(&M::needsRefactionAdjustments), 15},
        {slotOf(&M::raDec), 16},
        {slotOf(&M::abort), 17},
        {slotOf(&M::syncMount), 18},
        {slotOf(&M::isSynced), 19},
        {slotOf(&M::startSlewTo), 20},
        {slotOf(&M::isCompleteSlewTo), 21},
        {slotOf(&M::endSlewTo), 22},
        {slotOf(&M::knowsBeyondThePole), 23},
        {slotOf(&M::beyondThePole), 24},
        {slotOf(&M::flipHourAngle), 25},
        {slotOf(&M::gemLimits), 26},
        {slotOf(&M::mountType), 27},
        {slotOf(&M::startOpenLoopMove), 28},
        {slotOf(&M::endOpenLoopMove), 29},
        {slotOf(&M::allowDiagonalMoves), 30},
        {slotOf(&M::rateCountOpenLoopMove), 31},
        {slotOf(&M::rateNameFromIndexOpenLoopMove), 32},
        {slotOf(&M::rateIndexOpenLoopMove), 33},
        {slotOf(&M::useOpenLoopMoveInterface), 34},
        {slotOf(&M::setTrackingRates), 35},
        {slotOf(&M::trackingRates), 36},
        {slotOf(&M::siderealTrackingOn), 37},
        {slotOf(&M::trackingOff), 38},
        {slotOf(&M::isParked), 39},
        {slotOf(&M::startPark), 40},
        {slotOf(&M::isCompletePark), 41},
        {slotOf(&M::endPark), 42},
        {slotOf(&M::startUnpark), 43},
        {slotOf(&M::isCompleteUnpark), 44},
        {slotOf(&M::endUnpark), 45},
        {slotOf(&M::portName), 46},
        {slotOf(&M::setPortName), 47},
        {slotOf(&M::baudRate), 48},
        {slotOf(&M::setBaudRate), 49},
        {slotOf(&M::isBaudRateFixed), 50},
        {slotOf(&M::parity), 51},
        {slotOf(&M::setParity), 52},
        {slotOf(&M::isParityFixed), 53},
        {slotOf(&M::initModalSettingsDialog), 54},
        {slotOf(&M::execModalSettingsDialog), 55},
        {slotOf(&M::uiEvent), 56},
    };
    // The number in the message is the position in the list, which starts at slot 2: entry 14 is
    // raDec in slot 16.
    for (std::size_t i = 0; i < main.size(); ++i)
        EXPECT_EQ(main[i].first, main[i].second) << "main table entry " << i;
}

// Makes a function that finds a table the way the host does, by identifier, on whichever mount it
// is given. It keeps only the pointer to the text, so the identifier must outlive it; the callers
// pass string literals.
std::function<void*(X2Mount&)> lookup(const char* id)
{
    return [id](X2Mount& m) -> void* {
        void* out = nullptr;
        // The lookup runs only for the call by slot, so it must leave no journal event, lock count
        // or clock change behind. Otherwise the two observations would differ even for a correct
        // slot.
        m.queryAbstraction(id, &out);
        return out;
    };
}

TEST(InterfaceLayout, SecondaryTablesThroughTheLookup)
{
    // These slots follow the order within each interface, not the order of the main table:
    // syncMount is slot 2 here and slot 18 there.
    expectSlotsAnswer(lookup("com.bisque.TheSkyX.SyncMountInterface/1.0"),
                      {{2, "syncMount"}, {3, "isSynced"}}, "sync");
    expectSlotsAnswer(lookup("com.bisque.TheSkyX.SlewToInterface/1.0"),
                      {{2, "startSlewTo"}, {3, "isCompleteSlewTo"}, {4, "endSlewTo"}}, "slew");
    expectSlotsAnswer(lookup("com.bisque.TheSkyX.AsymmetricalEquatorialInterface/1.0"),
                      {{2, "knowsBeyondThePole"},
                       {3, "beyondThePole"},
                       {4, "flipHourAngle"},
                       {5, "gemLimits"}},
                      "equatorial");
    expectSlotsAnswer(lookup("com.bisque.TheSkyX.OpenLoopMoveInterface/1.0"),
                      {{2, "startOpenLoopMove"},
                       {3, "endOpenLoopMove"},
                       {4, "allowDiagonalMoves"},
                       {5, "rateCountOpenLoopMove"},
                       {6, "rateNameFromIndexOpenLoopMove"},
                       {7, "rateIndexOpenLoopMove"}},
                      "open loop");
    // The two switching operations stand the other way round than in the main table: trackingOff
    // is slot 3 and siderealTrackingOn slot 4 here, against 38 and 37 there. Copying the main
    // order would start tracking when the host wants it stopped.
    expectSlotsAnswer(lookup("com.bisque.TheSkyX.TrackingRatesInterface/1.0"),
                      {{2, "setTrackingRates"},
                       {3, "trackingOff"},
                       {4, "siderealTrackingOn"},
                       {5, "trackingRates"}},
                      "tracking");
    expectSlotsAnswer(lookup("com.bisque.TheSkyX.ParkInterface/1.0"),
                      {{2, "isParked"}, {3, "startPark"}, {4, "isCompletePark"}, {5, "endPark"}},
                      "park");
    expectSlotsAnswer(lookup("com.bisque.TheSkyX.UnparkInterface/1.0"),
                      {{2, "startUnpark"}, {3, "isCompleteUnpark"}, {4, "endUnpark"}}, "unpark");
    expectSlotsAnswer(lookup("com.bisque.TheSkyX.ModalSettingsDialogInterface/1.0"),
                      {{2, "initModalSettingsDialog"}, {3, "execModalSettingsDialog"}}, "dialog");
    // The event receiver's table has no destructor entries.
    expectSlotsAnswer(lookup("com.bisque.TheSkyX.X2GUIEventInterface/1.0"), {{0, "uiEvent"}},
                      "event");
    // Slots 10 to 18 have no counterpart in the main table's list, so this is where data bits,
    // stop bits and flow control are called by slot.
    expectSlotsAnswer(lookup("com.bisque.TheSkyX.SerialPortParams2Interface/1.0"),
                      {{2, "portName"},
                       {3, "setPortName"},
                       {4, "baudRate"},
                       {5, "setBaudRate"},
                       {6, "isBaudRateFixed"},
                       {7, "parity"},
                       {8, "setParity"},
                       {9, "isParityFixed"},
                       {10, "dataBits"},
                       {11, "setDataBits"},
                       {12, "isDataBitsFixed"},
                       {13, "stopBits"},
                       {14, "setStopBits"},
                       {15, "isStopBitsFixed"},
                       {16, "flowControl"},
                       {17, "setFlowControl"},
                       {18, "isFlowControlFixed"}},
                      "serial port");
    // The main table has this operation too, as slot 34, between the open loop moves and the
    // tracking rates.
    expectSlotsAnswer(lookup("PulseGuideInterface2"), {{2, "useOpenLoopMoveInterface"}},
                      "pulse guide");
    expectSlotsAnswer(lookup("com.bisque.TheSkyX.NeedsRefractionInterface/1.0"),
                      {{2, "needsRefactionAdjustments"}}, "refraction");
}

// The bases of the main interface have tables of their own; the host reaches
// them through the object.
TEST(InterfaceLayout, BaseTablesOfTheMainInterface)
{
    // The lookup knows no identifier for this base, so the table is reached by a cast. Slot 5 is
    // the overload that is not const, unlike slot 7 of the main table.
    expectSlotsAnswer([](X2Mount& m) -> void* { return static_cast<LinkInterface*>(&m); },
                      {{2, "establishLink"},
                       {3, "terminateLink"},
                       {4, "isLinked"},
                       {5, "isEstablishLinkAbortable"}},
                      "link");
    expectSlotsAnswer([](X2Mount& m) -> void* { return static_cast<HardwareInfoInterface*>(&m); },
                      {{2, "deviceInfoNameShort"},
                       {3, "deviceInfoNameLong"},
                       {4, "deviceInfoDetailedDescription"},
                       {5, "deviceInfoFirmwareVersion"},
                       {6, "deviceInfoModel"}},
                      "hardware info");
    // The version comes first here, while the main table has the detailed text in slot 8 and the
    // version in slot 9.
    expectSlotsAnswer([](X2Mount& m) -> void* { return static_cast<DriverInfoInterface*>(&m); },
                      {{2, "driverInfoVersion"}, {3, "driverInfoDetailedInfo"}}, "driver info");
}

// The interfaces' own answers for what the driver leaves to them.
TEST(InterfaceLayout, InterfaceDefaults)
{
    MountRig rig;
    rig.build();
    // The calls go through the interface type, as the host's would. Eight data bits, one stop bit
    // and no flow control are reported as fixed, so the host has nothing to choose.
    SerialPortParams2Interface& port = *rig.mount;
    EXPECT_EQ(port.dataBits(), 8);
    EXPECT_EQ(port.stopBits(), 1);
    EXPECT_EQ(port.flowControl(), 0);
    EXPECT_TRUE(port.isDataBitsFixed());
    EXPECT_TRUE(port.isStopBitsFixed());
    EXPECT_TRUE(port.isFlowControlFixed());
    LinkInterface& link = *rig.mount;
    EXPECT_FALSE(link.isEstablishLinkAbortable());
    EXPECT_EQ(rig.mount->deviceType(), 1);
    EXPECT_EQ(rig.mount->initModalSettingsDialog(), 0);
}

// Stands in for the host's sleeper and records its own destruction. It refers to the caller's
// variable, which therefore has to outlive the driver that holds the sleeper.
class ReleaseFlag final : public SleeperInterface {
public:
    explicit ReleaseFlag(bool& released) : released_(released) {}
    ~ReleaseFlag() override { released_ = true; }

private:
    bool& released_;
};

// Slot 1 is the deleting destructor, which the host calls to destroy the
// driver; slot 0 destroys without freeing.
TEST(InterfaceLayout, DeletingDestructorIsSlotOne)
{
    bool released = false;
    // Only the sleeper is given, and the driver takes ownership of it. The driver is held by a
    // plain pointer because the slot call below frees it; a smart pointer or a delete here would
    // free it a second time.
    auto* mount = new X2Mount("", 0, nullptr, nullptr, new ReleaseFlag(released), nullptr,
                              nullptr, nullptr, nullptr);
    callSlot<void>(static_cast<MountDriverInterface*>(mount), 1);
    // The flag is set by the sleeper's destructor, so the call ran the driver's whole destructor
    // down to the objects it owns. A wrong slot would leave the flag false.
    EXPECT_TRUE(released);
}

#endif  // LAYOUT_TESTS

}  // namespace
