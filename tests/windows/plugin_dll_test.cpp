// The plug-in as the host sees it on Windows: a DLL found by name, its two
// entry points looked up undecorated, the driver built, queried, used while
// unlinked and destroyed across the module boundary.

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "host/plugin_entry.h"
#include "host/result_codes.h"
#include "support/fake_facade.h"
#include "support/host_string.h"
#include "support/loopback_server.h"
#include "support/memory_settings.h"
#include "support/scripted_controller.h"
#include "support/virtual_clock.h"

namespace {

// Lets a unique_ptr own the module handle. unique_ptr skips its deleter for a null pointer, so a
// failed load never reaches FreeLibrary.
struct LibraryCloser {
    void operator()(HMODULE module) const { FreeLibrary(module); }
};
using Library = std::unique_ptr<std::remove_pointer_t<HMODULE>, LibraryCloser>;

// A name that is not exported yields null, and the casts keep it null, so the tests assert on the
// pointer before calling through it. The caller must name the right function type, as nothing
// checks it against the export.
template <typename Function>
Function entryPoint(HMODULE module, const char* name)
{
    // GetProcAddress hands back a generic function pointer; the entry points'
    // signatures are declared in host/plugin_entry.h.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Loads the DLL for each test and drops its reference when the fixture is destroyed, after the
// test body. A driver's code lives in that module, so each test deletes its driver before the body
// ends.
class PluginDll : public ::testing::Test {
protected:
    void SetUp() override
    {
        library.reset(LoadLibraryA("libOnStepMount.dll"));
        // A fatal failure in SetUp keeps the test body from running, so no test starts without a
        // loaded module.
        ASSERT_NE(library, nullptr) << "LoadLibrary failed, error " << GetLastError();
        name = entryPoint<PlugInNameFunction>(library.get(), "sbPlugInName2");
        factory = entryPoint<PlugInFactoryFunction>(library.get(), "sbPlugInFactory2");
    }

    // Owns the module that the two pointers below point into; they are usable only while it stays
    // loaded.
    Library library;
    PlugInNameFunction name = nullptr;
    PlugInFactoryFunction factory = nullptr;
};

TEST_F(PluginDll, EntryPointsAreFoundUndecorated)
{
    ASSERT_NE(name, nullptr);
    ASSERT_NE(factory, nullptr);
    HostString text;
    EXPECT_EQ(name(text), Result::Ok);
    EXPECT_EQ(text.text, "OnStep Mount PlugIn");
}

TEST_F(PluginDll, DriverWorksAcrossTheModuleBoundaryAndReleasesItsServices)
{
    ASSERT_NE(factory, nullptr);
    VirtualClock clock;
    auto* wire = new ScriptedController(clock);
    // Taken before the factory call because the driver takes over the raw wire pointer. The shared
    // journal can still be read once the controller is deleted.
    std::shared_ptr<WireJournal> journal = wire->journal();
    auto settingsData = std::make_shared<SettingsData>();
    settingsData->texts[SettingsData::path("OnStepMount", "PortName")] = "COM7";

    void* created = nullptr;
    const int instance = 0;
    ASSERT_EQ(factory("OnStep", instance, wire, new FakeFacade, nullptr,
                      new MemorySettings(settingsData), nullptr, nullptr, nullptr, &created),
              Result::Ok);
    ASSERT_NE(created, nullptr);
    auto* driver = static_cast<MountDriverInterface*>(created);

    void* found = nullptr;
    ASSERT_EQ(driver->queryAbstraction(InterfaceId::SerialPortParams2, &found), Result::Ok);
    ASSERT_NE(found, nullptr);
    HostString port;
    static_cast<SerialPortParams2Interface*>(found)->portName(port);
    EXPECT_EQ(port.text, "COM7");

    // Cleared so that the pointer left by the previous query cannot satisfy the null check below.
    found = nullptr;
    ASSERT_EQ(driver->queryAbstraction(InterfaceId::SlewTo, &found), Result::Ok);
    ASSERT_NE(found, nullptr);
    EXPECT_FALSE(driver->isLinked());
    // The interface is available without a link, but the slew is refused and, as the journal
    // shows, nothing is written to the wire.
    EXPECT_EQ(static_cast<SlewToInterface*>(found)->startSlewTo(5.5, -16.7), Result::NotLinked);
    EXPECT_TRUE(journal->writes.empty());

    // The DLL deletes the services it was given; only our own references to
    // the journal and the settings data remain.
    delete driver;
    EXPECT_EQ(journal.use_count(), 1);
    EXPECT_EQ(settingsData.use_count(), 1);
}

TEST_F(PluginDll, LinksOverTheNetworkWithWinsockWhenANetworkAddressIsStored)
{
    ASSERT_NE(factory, nullptr);
    // Answers only the two queries; any other command, such as :R6#, gets an empty string.
    LoopbackServer controller {LoopbackServer::commands([](const std::string& command) {
        if (command == ":GU#")
            return std::string("nNpHEo020#");
        if (command == ":GVN#")
            return std::string("10.24c#");
        return std::string();
    })};
    ASSERT_TRUE(controller.listening());
    VirtualClock clock;
    auto* wire = new ScriptedController(clock);
    std::shared_ptr<WireJournal> journal = wire->journal();
    auto settingsData = std::make_shared<SettingsData>();
    // Both a serial port and a network address are stored, so the test also shows that the address
    // wins.
    settingsData->texts[SettingsData::path("OnStepMount", "PortName")] = "COM7";
    settingsData->texts[SettingsData::path("OnStepMount", "NetworkAddress")] = controller.address();
    // With this at 0, terminateLink sends nothing more, so the received text checked below ends
    // with the version query.
    settingsData->ints[SettingsData::path("OnStepMount", "StopTrackingOnDisconnect")] = 0;

    void* created = nullptr;
    ASSERT_EQ(factory("OnStep", 0, wire, new FakeFacade, nullptr, new MemorySettings(settingsData),
                      nullptr, nullptr, nullptr, &created),
              Result::Ok);
    auto* driver = static_cast<MountDriverInterface*>(created);
    ASSERT_EQ(driver->establishLink(), Result::Ok);
    EXPECT_TRUE(driver->isLinked());
    HostString firmware;
    driver->deviceInfoFirmwareVersion(firmware);
    // The reply was "10.24c#"; the driver drops the closing # before handing the text over.
    EXPECT_EQ(firmware.text, "10.24c");
    EXPECT_EQ(driver->terminateLink(), Result::Ok);
    EXPECT_EQ(controller.received(), ":GU#:R6#:GVN#");
    EXPECT_TRUE(journal->events.empty());  // the serial service was left alone

    // The controller gone: linking fails with 200, in bounded time.
    controller.stop();
    // The same driver is linked again after terminateLink, with the stored address now pointing at
    // a stopped server.
    EXPECT_EQ(driver->establishLink(), Result::PortOpenFailed);
    EXPECT_FALSE(driver->isLinked());
    delete driver;
}

}  // namespace
