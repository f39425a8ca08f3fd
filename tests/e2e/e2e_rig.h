#pragma once
// The whole chain in real time: the simulator program on a pseudo-terminal,
// the built plug-in loaded by our loader with our host's services (termios
// port, INI settings in a folder of the test's own, facade, mutex, sleeper),
// and a probe that talks to the simulator directly once the driver has let go
// of the line. Every rig starts its own simulator, so tests run in parallel.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/driver_interfaces.h"
#include "host/result_codes.h"
#include "hostkit/basic_services.h"
#include "hostkit/facade.h"
#include "hostkit/headless_gui.h"
#include "hostkit/plugin_loader.h"
#include "hostkit/serial_port.h"
#include "hostkit/settings_store.h"
#include "hostkit/sim_process.h"
#include "tests/support/fixed_sky.h"
#include "tests/support/termios_port_through.h"

namespace e2e {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline void pauseMs(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Right-ascension difference in arcseconds of sky at that declination.
inline double raArcsec(double raA, double raB, double dec)
{
    double hours = std::fmod(raA - raB + 36.0, 24.0) - 12.0;
    return std::fabs(hours) * 15.0 * 3600.0 * std::cos(dec * M_PI / 180.0);
}

inline double decArcsec(double decA, double decB)
{
    return std::fabs(decA - decB) * 3600.0;
}

// A folder of the test's own, removed with everything in it.
class TempFolder {
public:
    TempFolder()
    {
        char pattern[] = "/tmp/onstep-e2e-XXXXXX";
        if (::mkdtemp(pattern))
            folder = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return folder; }

private:
    std::string folder;
};

// The folder of the built plug-in, where its form file lies beside it.
inline std::string pluginFolder()
{
    const std::string plugin = E2E_PLUGIN_PATH;
    return plugin.substr(0, plugin.find_last_of('/'));
}

// The headless GUI service with a user at the dialog: once the driver has
// filled the form, `steps` works it and answers whether OK is pressed.
class HeadlessUser final : public X2GUIInterface {
public:
    using Steps = std::function<bool(hostkit::HeadlessGui&)>;
    HeadlessUser(X2GUIEventInterface* events, Steps userSteps)
        : gui(pluginFolder(), events), steps(std::move(userSteps))
    {
    }
    int loadUserInterface(const char* file, const int& type, const int& instance) override
    {
        return gui.loadUserInterface(file, type, instance);
    }
    X2GUIExchangeInterface* exchange() override { return gui.exchange(); }
    int exec(bool& pressedOk) override
    {
        bool ignored = false;
        const int result = gui.exec(ignored);
        if (result != 0)
            return result;
        pressedOk = steps(gui);
        return 0;
    }

private:
    hostkit::HeadlessGui gui;
    Steps steps;
};

// Our termios port, noting what each write answered.
class RecordingPort final : public TermiosPortThrough {
public:
    int write(const void* data, std::uint64_t& length, std::uint64_t& written) override
    {
        const int result = port.write(data, length, written);
        writeResults.push_back(result);
        return result;
    }
    std::string lastError() const { return port.lastError(); }
    // The serial-level trace of our host (--trace), to this stream.
    void setTrace(std::ostream* stream) { port.setTrace(stream); }

    std::vector<int> writeResults;  // in order; read only while no host call runs
};

struct Position {
    int result = -1;
    double ra = 0.0;
    double dec = 0.0;
};

class Rig {
public:
    Rig() : settingsFile(folder.path() + "/settings.ini") {}
    ~Rig()
    {
        // The driver goes first (it unlinks), then the library, then the simulator.
        loaded.reset();
        library.reset();
        sim.reset();
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // Starts a simulator and names its port as "PortName". A previous one is stopped.
    // Its sky is fixed unless `sky` asks for the computer's clock.
    ::testing::AssertionResult startSim(const std::vector<std::string>& args = {},
                                        testsky::Sky sky = testsky::Sky::Fixed)
    {
        sim.reset();
        std::string error;
        sim = hostkit::SimProcess::start(E2E_SIM_PATH, testsky::simArguments(args, sky), error);
        if (!sim)
            return ::testing::AssertionFailure() << "simulator: " << error;
        return store("PortName", sim->port());
    }

    // Starts a simulator on a TCP port of loopback and names it as
    // "NetworkAddress" (the serial "PortName" stays as it was).
    ::testing::AssertionResult startNetworkSim(std::vector<std::string> args = {},
                                               testsky::Sky sky = testsky::Sky::Fixed)
    {
        args = testsky::simArguments(std::move(args), sky);
        args.insert(args.end(), {"--listen", "127.0.0.1:0"});
        sim.reset();
        std::string error;
        sim = hostkit::SimProcess::start(E2E_SIM_PATH, args, error);
        if (!sim)
            return ::testing::AssertionFailure() << "simulator: " << error;
        if (sim->port().rfind("tcp://", 0) != 0)
            return ::testing::AssertionFailure() << "simulator printed " << sim->port();
        return store("NetworkAddress", networkAddress());
    }
    // HOST:PORT of the simulator started by startNetworkSim.
    std::string networkAddress() const { return sim ? sim->port().substr(6) : ""; }

    // A setting in section "OnStepMount" of the rig's file.
    ::testing::AssertionResult store(const char* key, const std::string& value)
    {
        hostkit::IniSettingsStore file(settingsFile);
        const int result = settings ? settings->writeString("OnStepMount", key, value.c_str())
                                    : file.writeString("OnStepMount", key, value.c_str());
        if (result != Result::Ok)
            return ::testing::AssertionFailure() << "storing " << key << ": " << result;
        return ::testing::AssertionSuccess();
    }

    // Loads the plug-in and makes its driver with the host's services.
    ::testing::AssertionResult load(hostkit::SiteConfig site = {45.0, 0.0, 0.0},
                                    hostkit::HostFacade::GuiFactory gui = {})
    {
        std::string error;
        library = hostkit::PluginLibrary::open(E2E_PLUGIN_PATH, error);
        if (!library)
            return ::testing::AssertionFailure() << "plug-in: " << error;
        const std::string formFolder = pluginFolder();
        auto port = std::make_unique<RecordingPort>();
        auto file = std::make_unique<hostkit::IniSettingsStore>(settingsFile);
        serialPort = port.get();
        settings = file.get();
        hostkit::HostServices services;
        services.serialPort = std::move(port);
        services.settings = std::move(file);
        services.facade = std::make_unique<hostkit::HostFacade>(site, formFolder, std::move(gui));
        services.sleeper = std::make_unique<hostkit::ThreadSleeper>();
        services.logger = std::make_unique<hostkit::LineLogger>();
        services.mutex = std::make_unique<hostkit::RecursiveMutex>();
        services.tickCount = std::make_unique<hostkit::SteadyTickCount>();
        std::string name;
        library->displayName(name);
        loaded = hostkit::LoadedDriver::create(library, name, 0, std::move(services), error);
        if (!loaded) {
            serialPort = nullptr;
            settings = nullptr;
            return ::testing::AssertionFailure() << "driver: " << error;
        }
        return ::testing::AssertionSuccess();
    }

    // Simulator, driver and link, in one step.
    ::testing::AssertionResult up(const std::vector<std::string>& simArgs = {},
                                  hostkit::SiteConfig site = {45.0, 0.0, 0.0},
                                  testsky::Sky sky = testsky::Sky::Fixed)
    {
        auto started = startSim(simArgs, sky);
        if (!started)
            return started;
        auto made = load(site);
        if (!made)
            return made;
        return link();
    }

    ::testing::AssertionResult link()
    {
        const int result = driver().establishLink();
        if (result != Result::Ok)
            return ::testing::AssertionFailure()
                   << "establishLink: " << result << " (" << serialPort->lastError() << ")";
        return ::testing::AssertionSuccess();
    }

    MountDriverInterface& driver() { return loaded->driver(); }

    template <class Interface>
    Interface& need(const char* id)
    {
        Interface* found = loaded->query<Interface>(id);
        if (!found)
            throw std::runtime_error(std::string("no interface ") + id);
        return *found;
    }

    Position position()
    {
        Position at;
        at.result = driver().raDec(at.ra, at.dec, false);
        return at;
    }

    // Polls `poll` until it says complete, fails, or `seconds` pass. Answers the
    // last result, or Result::Timeout.
    static int waitFor(const std::function<int(bool&)>& poll, double seconds)
    {
        const Clock::time_point start = Clock::now();
        while (secondsSince(start) < seconds) {
            bool complete = false;
            const int result = poll(complete);
            if (result != Result::Ok || complete)
                return result;
            pauseMs(100);
        }
        return Result::Timeout;
    }

    TempFolder folder;
    std::string settingsFile;
    std::unique_ptr<hostkit::SimProcess> sim;
    std::shared_ptr<hostkit::PluginLibrary> library;
    std::unique_ptr<hostkit::LoadedDriver> loaded;
    RecordingPort* serialPort = nullptr;             // owned by the driver
    hostkit::IniSettingsStore* settings = nullptr;   // owned by the driver
};

// Our own line to a simulator, for reading back what the driver left there.
class Probe {
public:
    explicit Probe(const std::string& port)
    {
        const std::uint64_t speed = 9600;
        opened = line.open(port.c_str(), speed, SerXInterface::NoParity, nullptr) == 0;
    }
    ~Probe() { line.close(); }
    bool isOpen() const { return opened; }

    // Sends a command and answers its reply up to and with '#', or what came
    // within the time-out.
    std::string ask(const std::string& command, int timeoutMs = 2000)
    {
        line.purgeInput();
        std::uint64_t length = command.size();
        std::uint64_t written = 0;
        if (line.write(command.data(), length, written) != 0)
            return "<write failed>";
        std::string reply;
        const Clock::time_point start = Clock::now();
        while (secondsSince(start) * 1000.0 < timeoutMs) {
            char c = 0;
            std::uint64_t got = 0;
            std::uint64_t wait = 50;
            if (line.read(&c, 1, got, wait) != 0)
                break;
            if (got == 1) {
                reply += c;
                if (c == '#')
                    break;
            }
        }
        return reply;
    }

private:
    hostkit::PosixSerialPort line;
    bool opened = false;
};

}  // namespace e2e
