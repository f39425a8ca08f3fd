#include "cli/session.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <cstdlib>
#include <filesystem>

#include "cli/coordinates.h"
#include "cli/gui_choice.h"
#include "driver/network/network_address.h"
#include "cli/setting_rules.h"
#include "cli/stored_settings.h"
#include "cli/trace_file_check.h"
#include "cli/zone_range.h"
#include "host/result_codes.h"
#include "hostkit/basic_services.h"
#include "hostkit/facade.h"
#include "hostkit/sim_process.h"

#ifndef ONSTEP_BUILD_PLUGIN
#define ONSTEP_BUILD_PLUGIN ""
#endif
#ifndef ONSTEP_BUILD_SIM
#define ONSTEP_BUILD_SIM ""
#endif
// Where an installed program finds the plug-in: relative to its own folder.
#ifndef ONSTEP_INSTALLED_PLUGIN_DIR
#define ONSTEP_INSTALLED_PLUGIN_DIR "../lib/onstep-mount"
#endif

namespace cli {
namespace {

constexpr const char* LibraryName = "libOnStepMount.so";

std::string programFolder()
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return "";
    std::string path(buffer, static_cast<std::size_t>(length));
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool exists(const std::string& path)
{
    return !path.empty() && ::access(path.c_str(), R_OK) == 0;
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

class DevicePort final : public PortLease {
public:
    explicit DevicePort(std::string name) : device(std::move(name)) {}
    std::string path() const override { return device; }

private:
    std::string device;
};

// A simulator started for this run; it is stopped when the lease ends.
class SimulatorPort final : public PortLease {
public:
    explicit SimulatorPort(std::unique_ptr<hostkit::SimProcess> started)
        : process(std::move(started))
    {
    }
    std::string path() const override { return process->port(); }

private:
    std::unique_ptr<hostkit::SimProcess> process;
};

// Site from the flags, else from section "Site" of the settings, else zero;
// time zone likewise (the offset in force, summer time included), else the
// computer's own zone with its summer-time rule.
hostkit::SiteConfig siteFor(const GlobalOptions& options, const hostkit::IniSettingsStore& store)
{
    hostkit::SiteConfig site;
    site.systemZone = true;
    std::string text;
    double eastLongitude = 0.0;
    // A stored value that is not a number leaves the default.
    if (store.lookup("Site", "Latitude", text))
        parseNumber(text, site.latitude);
    if (store.lookup("Site", "Longitude", text))
        parseNumber(text, eastLongitude);
    if (store.lookup("Site", "TimeZone", text) && parseNumber(text, site.timeZone))
        site.systemZone = false;
    if (!options.site.empty()) {
        const std::size_t comma = options.site.find(',');
        parseNumber(options.site.substr(0, comma), site.latitude);
        parseNumber(options.site.substr(comma + 1), eastLongitude);
    }
    if (!options.timeZone.empty() && parseNumber(options.timeZone, site.timeZone))
        site.systemZone = false;
    // The controller counts longitude positive to the west.
    site.longitudeWest = -eastLongitude;
    return site;
}

// The simulator's controller memory for this settings file ("settings.ini"
// -> "settings-simulator.store" beside it), so that what one command sets in
// the controller is there for the next, as in a real controller. None when
// --sim-args names a store, or when the settings are no file (/dev/null).
std::vector<std::string> simulatorArguments(const GlobalOptions& options)
{
    std::vector<std::string> arguments = options.simArgs;
    for (const std::string& a : arguments)
        if (a == "--store" || a.rfind("--store=", 0) == 0)
            return arguments;
    std::error_code failed;
    const std::filesystem::path settings(settingsPath(options));
    if (settings.empty() ||
        (std::filesystem::exists(settings, failed) && !std::filesystem::is_regular_file(settings, failed)))
        return arguments;
    const std::filesystem::path folder = settings.parent_path();
    if (!folder.empty())
        std::filesystem::create_directories(folder, failed);
    arguments.push_back("--store");
    arguments.push_back((folder / (settings.stem().string() + "-simulator.store")).string());
    return arguments;
}

std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    const std::size_t last = text.find_last_not_of(" \t");
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// The device this run links with: --port, else the stored "NetworkAddress"
// (as tcp://HOST:PORT), else the stored "PortName"; empty for the simulator
// (asked for with --sim, or the default without any of them).
std::string chosenDevice(const GlobalOptions& options, const hostkit::IniSettingsStore& store)
{
    if (options.sim)
        return "";
    if (!options.port.empty())
        return options.port;
    std::string stored;
    if (store.lookup(Section, "NetworkAddress", stored) && !trimmed(stored).empty())
        return "tcp://" + trimmed(stored);
    return store.lookup(Section, "PortName", stored) ? stored : "";
}

// Whether this run links over the network: a network address chosen, or the
// simulator asked to listen on one.
bool linksOverNetwork(const GlobalOptions& options, const hostkit::IniSettingsStore& store)
{
    const std::string device = chosenDevice(options, store);
    if (device.empty())
        return std::find(options.simArgs.begin(), options.simArgs.end(), "--listen") !=
               options.simArgs.end();
    std::string address;
    std::string why;
    return networkAddressOf(device, address, why);
}

// What the user reads when a link over the network fails.
std::string networkFailure(int result, const std::string& where)
{
    if (result == Result::PortOpenFailed)
        return "no connection to " + where +
               " (wrong address, host down or port closed; each address is tried for 3 s)";
    if (result == Result::Timeout)
        return where + " took the connection but did not answer: the channel may be busy "
                       "(the controller serves one client at a time)";
    return where;
}

}  // namespace

bool networkAddressOf(const std::string& text, std::string& address, std::string& error)
{
    error.clear();
    const std::string value = trimmed(text);
    const bool marked = value.rfind("tcp://", 0) == 0;
    if (!marked && (value.empty() || value.front() == '/' || value.front() == '.' ||
                    value.find(':') == std::string::npos))
        return false;
    netlink::NetworkAddress parsed;
    if (!netlink::parseNetworkAddress(value, parsed, error)) {
        // Text that ends in ":DIGITS" is meant as HOST:PORT ("127.0.0.1:99999");
        // any other is a device name with a colon.
        const std::string tail = value.substr(value.rfind(':') + 1);
        const bool portGiven =
            !tail.empty() && tail.find_first_not_of("0123456789") == std::string::npos;
        if (!marked && !portGiven)
            error.clear();
        return false;
    }
    address = marked ? value.substr(6) : value;
    return true;
}

std::string settingsPath(const GlobalOptions& options)
{
    return options.settings.empty() ? hostkit::IniSettingsStore::defaultPath() : options.settings;
}

std::string pluginPath(const GlobalOptions& options)
{
    if (!options.plugin.empty())
        return options.plugin;
    const std::string folder = programFolder();
    const std::string beside = folder + "/" + LibraryName;
    if (exists(beside))
        return beside;
    const std::string installed =
        std::filesystem::path(folder + "/" + ONSTEP_INSTALLED_PLUGIN_DIR + "/" + LibraryName)
            .lexically_normal()
            .string();
    if (exists(installed))
        return installed;
    if (exists(ONSTEP_BUILD_PLUGIN))
        return ONSTEP_BUILD_PLUGIN;
    // The loader names it in its error: an installed program's own place, or beside.
    const bool installedProgram = std::filesystem::path(folder).filename() == "bin";
    return installedProgram ? installed : beside;
}

std::string simulatorPath()
{
    if (const char* chosen = std::getenv("ONSTEP_SIM_PROGRAM"))
        return hostkit::SimProcess::locate({chosen});
    const std::string folder = programFolder();
    return hostkit::SimProcess::locate(
        {folder + "/onstep-sim", folder + "/sim/onstep-sim", ONSTEP_BUILD_SIM});
}

Session::Session(GlobalOptions options, std::ostream& diagnostics)
    : opts(std::move(options)), err(diagnostics)
{
}

Session::~Session()
{
    unlink();
    loaded.reset();   // the driver goes first, with its services...
    library.reset();  // ...then the library is closed
}

std::string Session::pluginName() const
{
    std::string name;
    if (library)
        library->displayName(name);
    return name;
}

bool Session::load(std::string& error)
{
    if (loaded)
        return true;
    libraryPath = pluginPath(opts);
    library = hostkit::PluginLibrary::open(libraryPath, error);
    if (!library)
        return false;

    auto settings = std::make_unique<hostkit::IniSettingsStore>(settingsPath(opts));
    if (!settings->problem().empty())
        err << "onstep-mount: warning: " << settings->problem()
            << "; using defaults until it is fixed or removed\n";
    // A stored value out of its range is not used: its default is, for this run.
    const std::vector<SettingProblem> problems = settingProblems(*settings);
    for (const SettingProblem& problem : problems)
        err << "onstep-mount: warning: " << settings->path() << ": " << problem.text() << '\n';
    useDefaultsFor(*settings, problems);
    if (opts.speed != 0)
        settings->setOverride(Section, "PortSpeed", std::to_string(opts.speed));
    // The site, date and time go to the mount when linking, for this run, when
    // --site or --tz is given, and always to the simulator: it starts as a
    // controller without a clock, which refuses gotos until it has them.
    if (!opts.site.empty() || !opts.timeZone.empty() || chosenDevice(opts, *settings).empty())
        settings->setOverride(Section, "SyncTime", "1");
    auto port = std::make_unique<hostkit::PosixSerialPort>();
    if (opts.trace)
        port->setTrace(&err);
    // Over the network the bytes bypass our port: the plug-in's own trace of
    // them goes to a file of this run's, shown as it grows.
    if (opts.trace && linksOverNetwork(opts, *settings)) {
        traceCopy = std::make_unique<TraceFollower>();
        if (traceCopy->path().empty())
            traceCopy.reset();
        else
            settings->setOverride(Section, "TraceFile", traceCopy->path());
    }
    std::ostream& log = err;
    hostkit::HostServices services;
    services.facade =
        std::make_unique<hostkit::HostFacade>(siteFor(opts, *settings), folderOf(libraryPath),
                                              guiServiceFactory(folderOf(libraryPath), err));
    services.sleeper = std::make_unique<hostkit::ThreadSleeper>();
    services.logger =
        std::make_unique<hostkit::LineLogger>([&log](const std::string& line) {
            log << "log: " << line << '\n';
        });
    services.mutex = std::make_unique<hostkit::RecursiveMutex>();
    services.tickCount = std::make_unique<hostkit::SteadyTickCount>();
    serialPort = port.get();
    store = settings.get();
    services.serialPort = std::move(port);
    services.settings = std::move(settings);
    std::string name;
    library->displayName(name);
    loaded = hostkit::LoadedDriver::create(library, name, 0, std::move(services), error);
    if (!loaded) {
        serialPort = nullptr;
        store = nullptr;
        return false;
    }
    check = std::make_unique<ExchangeCheck>(
        loaded->query<ExchangeDiagnosticsInterface>(ExchangeDiagnosticsId));
    return true;
}

int Session::link(std::string& detail)
{
    detail.clear();
    if (isLinked)
        return Result::Ok;
    if (!loaded && !load(detail))
        return NoPortChosen;
    if (!lease) {
        // With --sim, the simulator below whatever port is named.
        const std::string device = chosenDevice(opts, *store);
        if (!device.empty())
            lease = std::make_unique<DevicePort>(device);
        if (!lease) {
            // No port given or stored: the simulator is the default.
            const std::string program = simulatorPath();
            if (program.empty()) {
                detail = "no serial port: give --port PATH or store one with "
                         "`onstep-mount settings set PortName PATH` (no simulator found "
                         "either)";
                return NoPortChosen;
            }
            std::string why;
            int exited = -1;
            auto process =
                hostkit::SimProcess::start(program, simulatorArguments(opts), why, 10000, &exited);
            if (!process) {
                // Its own message (also on stderr) names the option it did not take.
                if (exited == 2) {
                    const std::string said = "before naming its port: ";
                    const std::size_t at = why.find(said);
                    detail = "--sim-args: " + (at == std::string::npos
                                                   ? std::string("the simulator did not take "
                                                                 "its options")
                                                   : why.substr(at + said.size()));
                    return SimulatorUsage;
                }
                detail = "the simulator did not start: " + why;
                return NoPortChosen;
            }
            err << "onstep-mount: simulator " << program << " on " << process->port() << '\n';
            lease = std::make_unique<SimulatorPort>(std::move(process));
        }
        std::string address;
        std::string why;
        if (networkAddressOf(lease->path(), address, why)) {
            // The driver's own network link; the serial port stays closed.
            store->setOverride(Section, "NetworkAddress", address);
            roadKind = "network";
            roadWhere = "tcp://" + address;
        } else if (!why.empty()) {
            detail = lease->path() + ": " + why;
            lease.reset();
            return NoPortChosen;
        } else {
            store->setOverride(Section, "NetworkAddress", "");
            store->setOverride(Section, "PortName", lease->path());
            roadKind = "serial";
            roadWhere = lease->path();
        }
        if (opts.trace) {
            const bool followed = roadKind == "network" && traceCopy;
            err << "onstep-mount: linking over the " << roadKind << " connection to "
                << roadWhere
                << (followed ? " (the plug-in's own trace of the exchange follows)"
                    : roadKind == "network"
                        ? " (the bytes go through the plug-in's own network link, not shown "
                          "here: its trace file, setting TraceFile, has them)"
                        : "")
                << '\n';
            if (followed)
                traceCopy->start(err);
        }
    }
    // The plug-in drops its trace without a word when it cannot open the file.
    const std::string trace = traceProblem();
    if (!trace.empty())
        err << "onstep-mount: warning: the trace file (TraceFile) is not written: " << trace
            << '\n';
    const int result = driver().establishLink();
    if (result != Result::Ok) {
        detail = roadKind == "network" ? networkFailure(result, roadWhere) : serialPort->lastError();
        if (detail.empty())
            detail = lease->path();
        return result;
    }
    isLinked = true;
    detail = zoneRefusal();
    if (!detail.empty()) {
        unlink();
        return ZoneRefused;
    }
    return Result::Ok;
}

std::string Session::zoneRefusal()
{
    if (setting("SyncTime", 0) != 1)
        return "";
    const hostkit::SiteConfig site = siteFor(opts, *store);
    double zone = site.timeZone;
    std::string given = !opts.timeZone.empty() ? "--tz" : "Site.TimeZone";
    if (site.systemZone) {
        // The computer's zone in force now, its summer hour included.
        const std::time_t now = std::time(nullptr);
        std::tm local {};
        localtime_r(&now, &local);
        zone = static_cast<double>(local.tm_gmtoff) / 3600.0;
        given = "the computer's zone";
    }
    if (EveryFirmwareZones.holds(zone))
        return "";
    // The controller does not answer the zone's command here: its version tells its range.
    hostkit::HostText version;
    driver().deviceInfoFirmwareVersion(version);
    const ZoneRange range = zoneRangeOf(version.text);
    if (range.holds(zone))
        return "";
    return "the controller (firmware " + version.text + ") takes time zones from " +
           zoneText(range.lowest) + " to " + zoneText(range.highest) +
           " hours east of UTC, not " + zoneText(zone) + " (" + given +
           "): it keeps its own zone, so the date and time sent leave its clock off; link "
           "again with a zone in that range";
}

std::string Session::traceProblem() const
{
    std::string setting;
    if (!store || !store->lookup(Section, "TraceFile", setting) || setting.empty())
        return "";
    return traceFileProblem(setting);
}

int Session::setting(const char* key, int fallback) const
{
    return store ? store->readInt(Section, key, fallback) : fallback;
}

int Session::unlink()
{
    if (!isLinked || !loaded)
        return Result::Ok;
    isLinked = false;
    return driver().terminateLink();
}

}  // namespace cli
