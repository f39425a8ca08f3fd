// Loading a plug-in as the host does, and the loader's error paths.
#include <string>

#include <gtest/gtest.h>

#include "host/driver_interfaces.h"
#include "hostkit/basic_services.h"
#include "hostkit/facade.h"
#include "hostkit/plugin_loader.h"
#include "hostkit/serial_port.h"
#include "hostkit/settings_store.h"

using namespace hostkit;

namespace {

// Services whose destruction the test can see.
struct Destroyed {
    // Raised by the destructors of the watched services, so 1 means freed exactly once, 0 leaked
    // and 2 freed twice.
    int sleepers = 0;
    int tickCounts = 0;
};

// Counts its own destruction in a record owned by the test. It keeps only a reference, so the
// record must outlive the services, including those held by a loaded driver.
class WatchedSleeper final : public SleeperInterface {
public:
    explicit WatchedSleeper(Destroyed& counts) : record(counts) {}
    ~WatchedSleeper() override { ++record.sleepers; }

private:
    Destroyed& record;
};

class WatchedTickCount final : public TickCountInterface {
public:
    explicit WatchedTickCount(Destroyed& counts) : record(counts) {}
    ~WatchedTickCount() override { ++record.tickCounts; }

private:
    Destroyed& record;
};

// Fills the full set of services with real ones except for the two watched ones. The set is
// returned by value and owns its members, so whoever receives it becomes responsible for freeing
// them.
HostServices makeServices(Destroyed& counts)
{
    HostServices services;
    services.serialPort = std::make_unique<PosixSerialPort>();
    services.facade = std::make_unique<HostFacade>(SiteConfig {}, "");
    services.sleeper = std::make_unique<WatchedSleeper>(counts);
    services.settings = std::make_unique<IniSettingsStore>("/nonexistent/hostkit/settings.ini");
    services.logger = std::make_unique<LineLogger>();
    services.mutex = std::make_unique<RecursiveMutex>();
    services.tickCount = std::make_unique<WatchedTickCount>(counts);
    return services;
}

TEST(PluginLoader, BuiltPlugInLoadsAndItsDriverReleasesTheServices)
{
    std::string error;
    auto library = PluginLibrary::open(HOSTKIT_PLUGIN_PATH, error);
    ASSERT_TRUE(library) << error;
    std::string name;
    EXPECT_EQ(library->displayName(name), 0);
    EXPECT_EQ(name, "OnStep Mount PlugIn");

    Destroyed counts;
    // The services are handed over here and the test keeps no copy, so the counts below show what
    // the driver and its loader do with them.
    auto loaded = LoadedDriver::create(library, name, 0, makeServices(counts), error);
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(loaded->driver().deviceType(), 1);
    EXPECT_FALSE(loaded->driver().isLinked());
    EXPECT_NE(loaded->query<SlewToInterface>(InterfaceId::SlewTo), nullptr);
    EXPECT_NE(loaded->query<PulseGuideInterface2>(InterfaceId::PulseGuide2), nullptr);
    // An interface name the driver does not know gives null, not an error.
    EXPECT_EQ(loaded->query<SlewToInterface>("com.bisque.TheSkyX.NoSuchInterface/1.0"), nullptr);
    // Still zero after the queries: the services must live as long as the driver does.
    EXPECT_EQ(counts.sleepers, 0);
    library.reset();  // the driver keeps the library mapped
    // Destroying the driver runs code inside the library, so the library must still be mapped at
    // this point although the test has already dropped its own handle.
    loaded.reset();
    EXPECT_EQ(counts.sleepers, 1);
    EXPECT_EQ(counts.tickCounts, 1);
}

TEST(PluginLoader, MissingLibraryIsAClearError)
{
    std::string error;
    EXPECT_FALSE(PluginLibrary::open("/nonexistent/libOnStepMount.so", error));
    EXPECT_NE(error.find("cannot load plug-in /nonexistent/libOnStepMount.so"), std::string::npos)
        << error;
}

// The file does load as a library, but the refusal comes at open, before a driver is asked for,
// and names the entry point that was not found.
TEST(PluginLoader, LibraryWithoutEntryPointsIsRefused)
{
    std::string error;
    EXPECT_FALSE(PluginLibrary::open(HOSTKIT_NO_ENTRY_PATH, error));
    EXPECT_NE(error.find("is not a driver plug-in"), std::string::npos) << error;
    EXPECT_NE(error.find("sbPlugInName2"), std::string::npos) << error;
}

TEST(PluginLoader, FactoryThatMakesNoDriverIsAnErrorAndTheServicesAreFreed)
{
    std::string error;
    auto library = PluginLibrary::open(HOSTKIT_NULL_FACTORY_PATH, error);
    ASSERT_TRUE(library) << error;
    Destroyed counts;
    // No driver exists to take over the services, so the failed creation has to free them itself,
    // once each. The factory's own result, 17, is carried into the message.
    EXPECT_FALSE(LoadedDriver::create(library, "x", 0, makeServices(counts), error));
    EXPECT_NE(error.find("made no driver (factory result 17)"), std::string::npos) << error;
    EXPECT_EQ(counts.sleepers, 1);
    EXPECT_EQ(counts.tickCounts, 1);
}

}  // namespace
