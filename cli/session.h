#pragma once
// One run of the command-line host: the plug-in loaded, its services made,
// and the link to the mount taken up on demand and taken down on the way out.

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cli/exchange_check.h"
#include "cli/trace_follower.h"
#include "host/driver_interfaces.h"
#include "hostkit/plugin_loader.h"
#include "hostkit/serial_port.h"
#include "hostkit/settings_store.h"

namespace cli {

struct GlobalOptions {
    std::string port;           // --port
    unsigned speed = 0;         // --speed, 0: the stored "PortSpeed"
    std::string plugin;         // --plugin, empty: beside the program
    std::string settings;       // --settings, empty: the default file
    std::string site;           // --site LAT,LON (east positive)
    std::string timeZone;       // --tz HOURS
    bool trace = false;         // --trace
    bool json = false;          // --json
    double timeoutSeconds = 180.0;  // --timeout, for waits
    bool sim = false;           // --sim: the simulator, whatever port is given or stored
    std::vector<std::string> simArgs;  // options for onstep-sim (--sim-args and our own)
};

// "tcp://HOST:PORT" (or HOST alone), and HOST:PORT that is not a device path,
// name the controller's network channel: true with the address as the driver
// stores it. False for a device path; `error` is set when the text names a
// network address that does not parse.
bool networkAddressOf(const std::string& text, std::string& address, std::string& error);

// The serial device for this run. A device named by the user, or the stored
// one, today; a port served by a program started for the run (a simulator on
// a pseudo-terminal) is another kind of lease that ends with the run.
class PortLease {
public:
    virtual ~PortLease() = default;
    virtual std::string path() const = 0;
};

std::string settingsPath(const GlobalOptions& options);
// The plug-in: --plugin, else beside the program, else installed (../lib/onstep-mount/
// from the program's folder), else the build tree.
std::string pluginPath(const GlobalOptions& options);
// The simulator program: $ONSTEP_SIM_PROGRAM when set, else onstep-sim beside
// the program, else in its sim/ folder (the build tree), else where this build
// made it. Empty when none is there.
std::string simulatorPath();

class Session {
public:
    static constexpr int NoPortChosen = -1;
    // The simulator refused the options given for it (a usage error).
    static constexpr int SimulatorUsage = -2;
    // The time zone sent is outside what the controller's firmware takes.
    static constexpr int ZoneRefused = -3;

    Session(GlobalOptions options, std::ostream& diagnostics);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Loads the plug-in and makes the driver (no link yet). False with a reason.
    bool load(std::string& error);
    // Links unless linked. On failure `detail` tells what the port said; NoPortChosen
    // when there is no plug-in or no port to link with (then `detail` says which),
    // SimulatorUsage when the simulator refused --sim-args.
    int link(std::string& detail);
    int unlink();
    bool linked() const { return isLinked; }

    MountDriverInterface& driver() { return loaded->driver(); }
    template <class Interface>
    Interface* query(const char* id)
    {
        return loaded ? loaded->query<Interface>(id) : nullptr;
    }
    const std::string& plugin() const { return libraryPath; }
    std::string pluginName() const;
    const GlobalOptions& options() const { return opts; }
    // How the link goes, once chosen: "serial" or "network", and the device
    // path or tcp://HOST:PORT. Empty before the first link.
    const std::string& road() const { return roadKind; }
    const std::string& roadTarget() const { return roadWhere; }
    // Why the trace file that TraceFile names cannot be written; empty when
    // it can, or when the trace is off.
    std::string traceProblem() const;
    // Whether the driver calls since its start() truly read what they answer.
    ExchangeCheck& exchanges() { return *check; }
    // The last position truly read in this run, if any.
    struct Reading {
        bool valid = false;
        double ra = 0.0, dec = 0.0;
        double when = 0.0;  // seconds on the steady clock
    };
    Reading lastPosition;
    // An integer setting as the driver sees it (flags for this run included).
    int setting(const char* key, int fallback) const;

private:
    // Why the controller just linked did not take the time zone sent; empty
    // when it took it, or when none was sent.
    std::string zoneRefusal();
    GlobalOptions opts;
    std::ostream& err;
    std::string libraryPath;
    std::unique_ptr<PortLease> lease;
    // --trace over the network: the plug-in's trace, followed; it outlives the driver.
    std::unique_ptr<TraceFollower> traceCopy;
    std::shared_ptr<hostkit::PluginLibrary> library;
    std::unique_ptr<hostkit::LoadedDriver> loaded;
    // Owned by the driver once it is made; valid while `loaded` lives.
    hostkit::PosixSerialPort* serialPort = nullptr;
    hostkit::IniSettingsStore* store = nullptr;
    std::unique_ptr<ExchangeCheck> check = std::make_unique<ExchangeCheck>(nullptr);
    bool isLinked = false;
    std::string roadKind;
    std::string roadWhere;
};

}  // namespace cli
