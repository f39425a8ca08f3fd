// The plug-in as the host sees it on Linux: the built shared library opened
// with dlopen, its two entry points found by name, a driver made with the
// test services, queried, used while unlinked and destroyed before the
// library is closed.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/result_codes.h"
#include "hostkit/plugin_loader.h"
#include "support/fake_facade.h"
#include "support/host_string.h"
#include "support/memory_settings.h"
#include "support/scripted_controller.h"
#include "support/virtual_clock.h"

namespace {

TEST(PluginSharedLibrary, LoadsAndNamesItself)
{
    std::string error;
    const auto library = hostkit::PluginLibrary::open(PLUGIN_LIBRARY_PATH, error);
    ASSERT_TRUE(library) << error;
    std::string name;
    EXPECT_EQ(library->displayName(name), Result::Ok);
    EXPECT_EQ(name, "OnStep Mount PlugIn");
}

TEST(PluginSharedLibrary, DriverWorksAcrossTheLibraryBoundaryAndReleasesItsServices)
{
    std::string error;
    auto library = hostkit::PluginLibrary::open(PLUGIN_LIBRARY_PATH, error);
    ASSERT_TRUE(library) << error;

    VirtualClock clock;
    auto wire = std::make_unique<ScriptedController>(clock);
    std::shared_ptr<WireJournal> journal = wire->journal();
    auto settingsData = std::make_shared<SettingsData>();
    settingsData->texts[SettingsData::path("OnStepMount", "PortName")] = "/dev/ttyUSB3";
    hostkit::HostServices services;
    services.serialPort = std::move(wire);
    services.facade = std::make_unique<FakeFacade>();
    services.settings = std::make_unique<MemorySettings>(settingsData);

    auto loaded = hostkit::LoadedDriver::create(library, "OnStep", 0, std::move(services), error);
    ASSERT_TRUE(loaded) << error;
    auto* port = loaded->query<SerialPortParams2Interface>(InterfaceId::SerialPortParams2);
    ASSERT_NE(port, nullptr);
    HostString portName;
    port->portName(portName);
    EXPECT_EQ(portName.text, "/dev/ttyUSB3");

    auto* slew = loaded->query<SlewToInterface>(InterfaceId::SlewTo);
    ASSERT_NE(slew, nullptr);
    EXPECT_FALSE(loaded->driver().isLinked());
    EXPECT_EQ(slew->startSlewTo(5.5, -16.7), Result::NotLinked);
    EXPECT_TRUE(journal->writes.empty());

    // The library deletes the services it was given; only our own
    // references to the journal and the settings data remain.
    library.reset();  // the driver keeps it mapped
    loaded.reset();
    EXPECT_EQ(journal.use_count(), 1);
    EXPECT_EQ(settingsData.use_count(), 1);
}

}  // namespace
