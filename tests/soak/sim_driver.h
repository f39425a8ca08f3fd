#pragma once
// The driver on a real serial line to the simulator program: our host's
// termios port (with a check that every write holds the host mutex), its INI
// settings store and facade, and a counting host mutex. The driver's clock may
// run faster than the wall clock, so that long runs of host calls fit in a
// test's time while every pacing and time-out rule still holds in its time.

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "controller/clock.h"
#include "driver/X2Mount.h"
#include "hostkit/facade.h"
#include "hostkit/serial_port.h"
#include "hostkit/settings_store.h"
#include "hostkit/sim_process.h"
#include "support/counting_mutex.h"
#include "support/fixed_sky.h"
#include "support/termios_port_through.h"

namespace soak {

inline double wallSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// onstep-sim as a child process; stopped and reaped when destroyed.
class SimProcess {
public:
    explicit SimProcess(const std::vector<std::string>& args)
    {
        std::string error;
        process = hostkit::SimProcess::start(ONSTEP_SIM_PATH, testsky::simArguments(args), error);
    }

    // The pseudo-terminal it serves; empty when it did not start.
    const std::string& port() const
    {
        static const std::string none;
        return process ? process->port() : none;
    }

private:
    std::unique_ptr<hostkit::SimProcess> process;
};

// The driver's time runs `factor` times faster than the wall clock. It also
// adds up how much longer than asked its sleeps and yields took in wall time:
// on a loaded machine that delay, multiplied by the factor, is driver time
// the driver did not choose to spend.
class ScaledClock final : public CommandClock {
public:
    explicit ScaledClock(int speedFactor) : factor(speedFactor), origin(wallSeconds()) {}
    std::int64_t nowMicros() override
    {
        return static_cast<std::int64_t>((wallSeconds() - origin) * 1e6 * factor);
    }
    void sleepMs(int milliseconds) override
    {
        const std::chrono::microseconds asked(milliseconds > 0 ? milliseconds * 1000 / factor : 0);
        const double start = wallSeconds();
        if (asked.count() > 0)
            std::this_thread::sleep_for(asked);
        countDelay(wallSeconds() - start - std::chrono::duration<double>(asked).count());
    }
    void yieldThread() override
    {
        const double start = wallSeconds();
        std::this_thread::yield();
        countDelay(wallSeconds() - start);
    }
    // Wall-clock delay so far, in the driver's milliseconds.
    double delayedDriverMs() const { return delayedWallMicros.load() / 1000.0 * factor; }
    const int factor;

private:
    void countDelay(double seconds)
    {
        if (seconds > 0.0)
            delayedWallMicros += static_cast<std::int64_t>(seconds * 1e6);
    }
    const double origin;
    std::atomic<std::int64_t> delayedWallMicros{0};
};

// The termios port, counting its writes and those made without the host mutex.
class CheckedPort final : public TermiosPortThrough {
public:
    CheckedPort(const CountingMutex& lock, std::atomic<int>& unlocked, std::atomic<int>& all)
        : lock_(lock), unlocked_(unlocked), all_(all)
    {
    }
    int write(const void* data, std::uint64_t& length, std::uint64_t& written) override
    {
        if (!lock_.heldByCurrentThread())
            ++unlocked_;
        ++all_;
        return port.write(data, length, written);
    }

private:
    const CountingMutex& lock_;
    std::atomic<int>& unlocked_;
    std::atomic<int>& all_;
};

// A driver with our host's services, its settings file in a folder of its own.
struct SimMount {
    std::string folder;
    std::atomic<int> unlockedWrites{0};
    std::atomic<int> writes{0};  // commands sent, one write each
    CountingMutex* mutex = nullptr;              // owned by the driver
    hostkit::IniSettingsStore* settings = nullptr;  // owned by the driver
    ScaledClock clock;
    std::unique_ptr<X2Mount> mount;

    explicit SimMount(int speedFactor = 1) : clock(speedFactor)
    {
        char pattern[] = "/tmp/onstep-soak-XXXXXX";
        folder = ::mkdtemp(pattern) ? pattern : "/tmp";
        mutex = new CountingMutex;
        settings = new hostkit::IniSettingsStore(settingsPath());
        mount = std::make_unique<X2Mount>(
            "OnStep", 0, new CheckedPort(*mutex, unlockedWrites, writes),
            new hostkit::HostFacade(hostkit::SiteConfig{45.0, 0.0, 0.0}, folder), nullptr,
            settings, nullptr, mutex, nullptr);
        mount->controller().setClock(&clock);
    }
    ~SimMount()
    {
        mount.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::string settingsPath() const { return folder + "/settings.ini"; }
    // Names the port the next link opens.
    void usePort(const std::string& port)
    {
        settings->writeString("OnStepMount", "PortName", port.c_str());
    }
    // Milliseconds of the driver's time.
    double driverMs() { return static_cast<double>(clock.nowMicros()) / 1000.0; }
};

// Resident memory of this process in kilobytes.
inline long residentKb()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace soak
