/*
 * Checks what the driver holds the moment construction ends, and what the two exported entry
 * points hand to the host. The first group fills the settings store before build(), because the
 * settings are read during construction, then compares the mount and its controller object with
 * the stored or default values. The second group calls the factory directly with bare service
 * doubles that share one ReleaseLog. Each double's destructor appends its name to that log, so
 * deleting the driver leaves the order of release behind. No test here opens a link.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/plugin_entry.h"
#include "host/result_codes.h"
#include "support/mount_rig.h"

namespace {

using Keys = std::vector<std::string>;

// The six integers in their order, then the trace file's text.
const Keys settingsKeys = {"SyncTime", "StopTrackingOnDisconnect", "PortSpeed", "SlewRate",
                           "GuideRate", "ParkPos",                 "TraceFile"};

// Filled by position in braces, so the field order matters: it follows the six integer keys. For
// example {false, true, 9600, 6, 2, 0} means time sync off, stop tracking on, port speed 9600,
// slew rate 6, guide rate 2 and park position 0.
struct Settings {
    bool syncTime;
    bool stopTracking;
    int portSpeed;
    int slewRate;
    int guideRate;
    int parkPos;
};

// Four of the six values are checked twice, in the mount and in the controller, so a setting that
// was read but not passed on fails here. Guide rate and park position are compared in the mount
// alone.
void expectSettings(MountRig& rig, const Settings& s)
{
    X2Mount& m = *rig.mount;
    OnStep& o = rig.onStep();
    EXPECT_EQ(X2MountTestAccess::syncTimeOnConnect(m), s.syncTime);
    EXPECT_EQ(X2MountTestAccess::stopTrackingOnDisconnect(m), s.stopTracking);
    EXPECT_EQ(X2MountTestAccess::portSpeed(m), s.portSpeed);
    EXPECT_EQ(X2MountTestAccess::slewRate(m), s.slewRate);
    EXPECT_EQ(X2MountTestAccess::guideRate(m), s.guideRate);
    EXPECT_EQ(X2MountTestAccess::parkPos(m), s.parkPos);
    // What the controller object was handed.
    EXPECT_EQ(OnStepTestAccess::syncLocationOnConnect(o), s.syncTime);
    EXPECT_EQ(OnStepTestAccess::stopTrackingOnDisconnect(o), s.stopTracking);
    EXPECT_EQ(OnStepTestAccess::portSpeed(o), s.portSpeed);
    EXPECT_EQ(o.getGoToSlewRate(), s.slewRate);
}

// The exact match on readOrder shows that each key is asked for once and in sequence even when
// nothing is stored.
TEST(Construction, EmptyStoreGivesTheDefaults)
{
    MountRig rig;
    rig.build();
    EXPECT_EQ(rig.settingsData->readOrder, settingsKeys);
    expectSettings(rig, {false, true, 9600, 6, 2, 0});
    // Construction talks to nobody and sends nothing.
    EXPECT_TRUE(rig.journal->events.empty());
    EXPECT_TRUE(rig.settingsData->writeOrder.empty());
    EXPECT_FALSE(rig.mount->isLinked());
    EXPECT_FALSE(rig.onStep().isConnected());
    // Construction finishes without taking the host mutex even once.
    EXPECT_EQ(rig.mutex->lockCalls(), 0);
}

// Each stored number differs from its default (8 against 6 for the slew rate, 1 against 2 for the
// guide rate), so a setting left at its default cannot pass.
TEST(Construction, StoredValuesAreReadAndHandedOver)
{
    MountRig rig;
    rig.storeInt("SyncTime", 1);
    rig.storeInt("StopTrackingOnDisconnect", 0);
    rig.storeInt("PortSpeed", 115200);
    rig.storeInt("SlewRate", 8);
    rig.storeInt("GuideRate", 1);
    rig.storeInt("ParkPos", 1);
    rig.build();
    EXPECT_EQ(rig.settingsData->readOrder, settingsKeys);
    expectSettings(rig, {true, false, 115200, 8, 1, 1});
    EXPECT_TRUE(rig.journal->events.empty());  // the goto rate only stored, not sent
}

// Any non-zero stored flag counts as on.
TEST(Construction, NonZeroFlagsCountAsOn)
{
    // 5 would fail a comparison with 1, -1 would fail a test for greater than zero, and 2147483647
    // is the largest 32-bit int.
    for (const int stored : {5, -1, 2147483647}) {
        MountRig rig;
        rig.storeInt("SyncTime", stored);
        rig.storeInt("StopTrackingOnDisconnect", stored);
        rig.build();
        EXPECT_TRUE(X2MountTestAccess::syncTimeOnConnect(*rig.mount)) << stored;
        EXPECT_TRUE(OnStepTestAccess::syncLocationOnConnect(rig.onStep())) << stored;
        EXPECT_TRUE(X2MountTestAccess::stopTrackingOnDisconnect(*rig.mount)) << stored;
    }
}

// The outcome differs from that of an empty store: stop tracking is off instead of on and the goto
// rate is 0 instead of 6. Those defaults therefore come with the reading of the settings, while
// the controller has 9600 as its port speed either way.
TEST(Construction, WithoutStoreNothingIsReadAndFlagsStayOff)
{
    MountRig rig;
    rig.build(/*withSettings=*/false);
    EXPECT_TRUE(rig.settingsData->readOrder.empty());
    EXPECT_FALSE(X2MountTestAccess::syncTimeOnConnect(*rig.mount));
    EXPECT_FALSE(X2MountTestAccess::stopTrackingOnDisconnect(*rig.mount));
    EXPECT_EQ(X2MountTestAccess::parkPos(*rig.mount), 0);
    EXPECT_FALSE(OnStepTestAccess::syncLocationOnConnect(rig.onStep()));
    EXPECT_FALSE(OnStepTestAccess::stopTrackingOnDisconnect(rig.onStep()));
    EXPECT_EQ(OnStepTestAccess::portSpeed(rig.onStep()), 9600);
    EXPECT_EQ(rig.onStep().getGoToSlewRate(), 0);
}

TEST(Construction, FixedMembers)
{
    MountRig rig;
    rig.build();
    X2Mount& m = *rig.mount;
    EXPECT_EQ(X2MountTestAccess::spinnerChars(m), (std::vector<char>{'|', '/', '-', '\\'}));
    EXPECT_EQ(X2MountTestAccess::portSpeeds(m),
              (std::vector<int>{9600, 19200, 57600, 115200, 230400, 460800}));
    EXPECT_EQ(X2MountTestAccess::openLoopRateIndex(m), 0);
    EXPECT_FALSE(X2MountTestAccess::homingInProgress(m));
    EXPECT_FALSE(X2MountTestAccess::parkingInProgress(m));
    // Compares addresses: the controller must hold the very port and facade objects the rig
    // supplied.
    EXPECT_EQ(OnStepTestAccess::serialPort(rig.onStep()), rig.wire);
    EXPECT_EQ(OnStepTestAccess::hostFacade(rig.onStep()), rig.facade);
}

// ---- services released in order; entry points

struct ReleaseLog {
    std::vector<std::string> released;
    void** factoryOutput = nullptr;  // watched during construction
    // Stays false if no integer setting is ever read, so expecting true also proves that
    // construction reached the store.
    bool outputWasNullDuringConstruction = false;
};

// A port that is never open and moves no bytes. The doubles keep a reference to the log, so the
// log must outlive the driver that owns them.
class LoggedPort final : public SerXInterface {
public:
    explicit LoggedPort(ReleaseLog& log) : log_(log) {}
    ~LoggedPort() override { log_.released.push_back("serial port"); }
    int open(const char*, const std::uint64_t&, const Parity&, const char*) override { return 0; }
    int close() override { return 0; }
    bool isOpen() const override { return false; }
    int flushOutput() override { return 0; }
    int purgeInput() override { return 0; }
    int read(void*, std::uint64_t, std::uint64_t& got, std::uint64_t&) override
    {
        got = 0;
        return 0;
    }
    int write(const void*, std::uint64_t&, std::uint64_t& written) override
    {
        written = 0;
        return 0;
    }
    int bytesWaiting(int& count) override
    {
        count = 0;
        return 0;
    }

private:
    ReleaseLog& log_;
};

class LoggedFacade final : public TheSkyXFacadeForDriversInterface {
public:
    explicit LoggedFacade(ReleaseLog& log) : log_(log) {}
    ~LoggedFacade() override { log_.released.push_back("facade"); }
    double siteLatitude() override { return 0; }
    double siteLongitude() override { return 0; }
    double timeZone() override { return 0; }
    int localDateTime(int&, int&, int&, int&, int&, double&, int&) override { return 0; }
    int generalCommand(const int&, void*, void*) override { return 1; }

private:
    ReleaseLog& log_;
};

class LoggedSleeper final : public SleeperInterface {
public:
    explicit LoggedSleeper(ReleaseLog& log) : log_(log) {}
    ~LoggedSleeper() override { log_.released.push_back("sleeper"); }

private:
    ReleaseLog& log_;
};

class LoggedSettings final : public BasicIniUtilInterface {
public:
    explicit LoggedSettings(ReleaseLog& log) : log_(log) {}
    ~LoggedSettings() override { log_.released.push_back("settings"); }
    int readInt(const char*, const char*, const int& defaultValue) override
    {
        // Runs while the driver is being constructed, which is the only chance to see the caller's
        // output variable before the factory fills it. Each read overwrites the flag, so the last
        // one decides.
        if (log_.factoryOutput)
            log_.outputWasNullDuringConstruction = *log_.factoryOutput == nullptr;
        return defaultValue;
    }
    int writeInt(const char*, const char*, const int&) override { return 0; }
    int readString(const char*, const char*, const char*, char* buffer, int) override
    {
        // Ends the string at once, ignoring the default and the size; the buffer must have room
        // for one character.
        buffer[0] = '\0';
        return 0;
    }
    int writeString(const char*, const char*, const char*) override { return 0; }

private:
    ReleaseLog& log_;
};

class LoggedLogger final : public LoggerInterface {
public:
    explicit LoggedLogger(ReleaseLog& log) : log_(log) {}
    ~LoggedLogger() override { log_.released.push_back("logger"); }

private:
    ReleaseLog& log_;
};

class LoggedMutex final : public MutexInterface {
public:
    explicit LoggedMutex(ReleaseLog& log) : log_(log) {}
    ~LoggedMutex() override { log_.released.push_back("mutex"); }
    int lock() override { return 0; }
    int unlock() override { return 0; }

private:
    ReleaseLog& log_;
};

class LoggedTicks final : public TickCountInterface {
public:
    explicit LoggedTicks(ReleaseLog& log) : log_(log) {}
    ~LoggedTicks() override { log_.released.push_back("tick counter"); }

private:
    ReleaseLog& log_;
};

// The expected release order is the order in which the services are passed to the factory. The
// driver owns them from that call on, so the test deletes none of them itself.
TEST(EntryPoints, FactoryBuildsADriverThatReleasesItsServicesInOrder)
{
    ReleaseLog log;
    void* driver = &log;  // a stale value the factory must clear first
    // Must be set before the factory call, since readInt looks through this pointer during it.
    log.factoryOutput = &driver;
    const int instance = 3;
    EXPECT_EQ(sbPlugInFactory2("ignored", instance, new LoggedPort(log), new LoggedFacade(log),
                               new LoggedSleeper(log), new LoggedSettings(log),
                               new LoggedLogger(log), new LoggedMutex(log), new LoggedTicks(log),
                               &driver),
              Result::Ok);
    EXPECT_TRUE(log.outputWasNullDuringConstruction);
    ASSERT_NE(driver, nullptr);

    // The output is the driver seen as its main interface.
    auto* mount = static_cast<MountDriverInterface*>(driver);
    EXPECT_EQ(mount->deviceType(), 1);
    // The downcast starts from the interface pointer, not from the void pointer, so that the
    // compiler can adjust the address if the base does not sit at the start of the object.
    EXPECT_EQ(X2MountTestAccess::instanceIndex(*static_cast<X2Mount*>(mount)), 3);
    EXPECT_TRUE(log.released.empty());

    delete mount;  // through the interface's virtual destructor
    EXPECT_EQ(log.released, (std::vector<std::string>{"serial port", "facade", "sleeper",
                                                      "settings", "logger", "mutex",
                                                      "tick counter"}));
}

// With all seven services and the first argument null, building, asking for the link state and
// deleting must still work.
TEST(EntryPoints, FactoryAcceptsAbsentServices)
{
    void* driver = nullptr;
    EXPECT_EQ(sbPlugInFactory2(nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, &driver),
              Result::Ok);
    ASSERT_NE(driver, nullptr);
    auto* mount = static_cast<MountDriverInterface*>(driver);
    EXPECT_FALSE(mount->isLinked());
    delete mount;
}

// The name is available without building a driver, and is handed over in a single call.
TEST(EntryPoints, NameIsTheDisplayName)
{
    HostString name;
    EXPECT_EQ(sbPlugInName2(name), Result::Ok);
    EXPECT_EQ(name.text, "OnStep Mount PlugIn");
    EXPECT_EQ(name.calls, 1);
}

}  // namespace
