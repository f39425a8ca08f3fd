#include "cli/app.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "cli/coordinates.h"
#include "cli/gui_choice.h"
#include "cli/ports.h"
#include "cli/result_text.h"
#include "cli/session.h"
#include "host/result_codes.h"
#include "hostkit/basic_services.h"
#include "hostkit/codes.h"
#include "hostkit/serial_port.h"
#include "hostkit/settings_store.h"

namespace cli {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* UsageLine = "Usage: onstep-mount [OPTIONS] COMMAND [ARGS...]  (see --help)";
constexpr const char* Section = "OnStepMount";
// Tracking-rate offsets from sidereal, in arcseconds per second, that the
// driver recognises as the Moon's and the Sun's rates.
constexpr double LunarOffset = 0.5490;
constexpr double SolarOffset = 0.0411;
constexpr double SiderealRate = 15.0410681;

volatile sig_atomic_t interrupted = 0;

void onInterrupt(int)
{
    interrupted = 1;
}

// Ctrl-C (and SIGTERM) set a flag while a wait runs, instead of killing the program.
class InterruptScope {
public:
    InterruptScope()
    {
        interrupted = 0;
        struct sigaction action {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, &oldInt);
        ::sigaction(SIGTERM, &action, &oldTerm);
    }
    ~InterruptScope()
    {
        ::sigaction(SIGINT, &oldInt, nullptr);
        ::sigaction(SIGTERM, &oldTerm, nullptr);
    }
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

private:
    struct sigaction oldInt {};
    struct sigaction oldTerm {};
};

// Settings the driver reads, with the defaults it uses when none is stored.
struct KnownKey {
    const char* section;
    const char* key;
    const char* fallback;
    const char* meaning;
};
constexpr KnownKey KnownKeys[] = {
    {"OnStepMount", "PortName", "", "serial device"},
    {"OnStepMount", "PortSpeed", "9600", "serial speed, bit/s"},
    {"OnStepMount", "SyncTime", "0", "push site, date and time when linking (0/1)"},
    {"OnStepMount", "StopTrackingOnDisconnect", "1", "stop tracking when unlinking (0/1)"},
    {"OnStepMount", "SlewRate", "6", "goto slew rate index 0-9"},
    {"OnStepMount", "GuideRate", "2", "guide rate index 0-9"},
    {"OnStepMount", "ParkPos", "0", "park preset 0-2"},
    {"Site", "Latitude", "0", "degrees, north positive"},
    {"Site", "Longitude", "0", "degrees, EAST positive (map convention)"},
    {"Site", "TimeZone", "system", "standard-time offset from UTC in hours, east positive"},
};

bool parseInteger(const std::string& text, long& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}

// An empty text when the value suits the key, otherwise why not.
std::string checkSetting(const std::string& section, const std::string& key,
                         const std::string& value)
{
    long integer = 0;
    double real = 0.0;
    if (section == Section) {
        if (key == "PortSpeed")
            return parseInteger(value, integer) && hostkit::PosixSerialPort::supportedSpeed(
                                                       static_cast<std::uint64_t>(integer))
                       ? ""
                       : "PortSpeed must be a standard speed from 1200 to 460800";
        if (key == "SyncTime" || key == "StopTrackingOnDisconnect")
            return parseInteger(value, integer) && (integer == 0 || integer == 1)
                       ? ""
                       : key + " must be 0 or 1";
        if (key == "SlewRate" || key == "GuideRate")
            return parseInteger(value, integer) && integer >= 0 && integer <= 9
                       ? ""
                       : key + " must be a rate index from 0 to 9";
        if (key == "ParkPos")
            return parseInteger(value, integer) && integer >= 0 && integer <= 2
                       ? ""
                       : "ParkPos must be 0, 1 or 2";
    }
    if (section == "Site") {
        if (key == "Latitude")
            return parseNumber(value, real) && real >= -90 && real <= 90
                       ? ""
                       : "Latitude must be degrees from -90 to 90";
        if (key == "Longitude")
            return parseNumber(value, real) && real >= -180 && real <= 180
                       ? ""
                       : "Longitude must be degrees from -180 to 180, east positive";
        if (key == "TimeZone")
            return parseNumber(value, real) && real >= -12 && real <= 14
                       ? ""
                       : "TimeZone must be hours from -12 to 14";
    }
    return "";
}

void splitKey(const std::string& text, std::string& section, std::string& key)
{
    const std::size_t dot = text.find('.');
    if (dot == std::string::npos) {
        section = Section;
        key = text;
    } else {
        section = text.substr(0, dot);
        key = text.substr(dot + 1);
    }
}

MountDriverInterface::MoveDir directionOf(const std::string& text)
{
    if (text == "n")
        return MountDriverInterface::North;
    if (text == "s")
        return MountDriverInterface::South;
    if (text == "e")
        return MountDriverInterface::East;
    return MountDriverInterface::West;
}

std::string trackingName(bool on, double raRate, double decRate)
{
    if (on)
        return "sidereal";
    if (std::fabs(raRate - SiderealRate) < 1e-6 && decRate == 0.0)
        return "off";
    if (raRate > 0.3 && raRate < 0.83 && decRate > -0.25 && decRate < 0.25)
        return "lunar";
    if (raRate > 0.037 && raRate < 0.043 && decRate > -0.017 && decRate < 0.017)
        return "solar";
    return "custom";
}

// Splits a shell line into words; "..." and '...' keep blanks.
std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> out;
    std::string current;
    bool inWord = false;
    char quote = 0;
    for (char c : line) {
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                current += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
            inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord)
                out.push_back(current);
            current.clear();
            inWord = false;
        } else {
            current += c;
            inWord = true;
        }
    }
    if (inWord)
        out.push_back(current);
    return out;
}

// Values of the command words, filled by the parser.
struct CommandArgs {
    std::string ra, dec, mode, direction, key, value;
    int rate = 5;
    double seconds = 1.0;
    int milliseconds = 0;
};

struct CommandSet {
    std::vector<CLI::App*> all;
    CLI::App* settings = nullptr;
    CLI::App* settingsShow = nullptr;
    CLI::App* settingsSet = nullptr;
};

CLI::Validator raCheck()
{
    return CLI::Validator(
        [](std::string& text) {
            double hours = 0;
            std::string error;
            return parseRightAscension(text, hours, error) ? std::string() : error;
        },
        "RA");
}

CLI::Validator decCheck()
{
    return CLI::Validator(
        [](std::string& text) {
            double degrees = 0;
            std::string error;
            return parseDeclination(text, degrees, error) ? std::string() : error;
        },
        "DEC");
}

const CLI::Validator directionCheck = CLI::IsMember({"n", "s", "e", "w"});

CommandSet addCommands(CLI::App& app, CommandArgs& args, bool inShell)
{
    CommandSet set;
    auto add = [&](const char* name, const char* help) {
        CLI::App* command = app.add_subcommand(name, help);
        set.all.push_back(command);
        return command;
    };
    if (!inShell)
        add("ports", "list the serial devices present (by-id names first)");
    add("info", "plug-in name, driver version and identity; firmware too when --port is given");
    add("status", "position, tracking and its rate, parked, pier side, east and west limits");
    CLI::App* slew = add("goto", "slew to RA DEC and wait for the end (Ctrl-C aborts)");
    slew->add_option("RA", args.ra, "hours: 5.5 or 05:30:00")->required()->check(raCheck());
    slew->add_option("DEC", args.dec, "degrees: -16.7161 or -16:42:58")
        ->required()
        ->check(decCheck());
    CLI::App* sync = add("sync", "tell the mount it points at RA DEC");
    sync->add_option("RA", args.ra, "hours: 5.5 or 05:30:00")->required()->check(raCheck());
    sync->add_option("DEC", args.dec, "degrees: -16.7161 or -16:42:58")
        ->required()
        ->check(decCheck());
    add("abort", "stop every motion");
    add("park", "park and wait for the end (Ctrl-C aborts)");
    add("unpark", "unpark and wait for the end");
    CLI::App* track = add("track", "tracking on (sidereal), off, lunar or solar");
    track->add_option("MODE", args.mode, "on|off|lunar|solar")
        ->required()
        ->check(CLI::IsMember({"on", "off", "lunar", "solar"}));
    CLI::App* move = add("move", "move north, south, east or west at a rate for some seconds");
    move->add_option("DIR", args.direction, "n|s|e|w")->required()->check(directionCheck);
    move->add_option("--rate", args.rate, "rate index 0-9")->check(CLI::Range(0, 9));
    move->add_option("--seconds", args.seconds, "how long, up to 600")
        ->check(CLI::Range(0.001, 600.0));
    add("dialog", "open the driver's settings dialog (a window when built with Qt), then show "
                  "what was stored");
    CLI::App* guide = add("guide", "guide pulse through the pulse-guide interface");
    guide->add_option("DIR", args.direction, "n|s|e|w")->required()->check(directionCheck);
    guide->add_option("MILLISECONDS", args.milliseconds, "pulse length, 1 to 60000")
        ->required()
        ->check(CLI::Range(1, 60000));
    set.settings = add("settings", "show the settings, or set one");
    set.settings->require_subcommand(1);
    set.settingsShow = set.settings->add_subcommand("show", "every setting, stored or default");
    set.settingsSet = set.settings->add_subcommand(
        "set", "store KEY (OnStepMount key, or Section.Key such as Site.Latitude) as VALUE");
    set.settingsSet->add_option("KEY", args.key, "e.g. PortName, PortSpeed, Site.Longitude")
        ->required();
    set.settingsSet->add_option("VALUE", args.value, "the new value")->required();
    if (!inShell)
        add("shell", "interactive prompt that keeps one link for several commands");
    return set;
}

class Runner {
public:
    Runner(GlobalOptions options, std::istream& input, std::ostream& output,
           std::ostream& diagnostics)
        : opts(std::move(options)), in(input), out(output), err(diagnostics)
    {
        terminal = &out == &std::cout && ::isatty(STDOUT_FILENO);
    }

    int run(const std::string& command, const std::string& sub, const CommandArgs& args)
    {
        if (command == "ports") return ports();
        if (command == "info") return info();
        if (command == "status") return status();
        if (command == "goto") return slew(args);
        if (command == "sync") return sync(args);
        if (command == "abort") return abortMotion();
        if (command == "park") return park();
        if (command == "unpark") return unpark();
        if (command == "track") return track(args.mode);
        if (command == "move") return move(args);
        if (command == "guide") return guide(args);
        if (command == "dialog") return settingsDialog();
        if (command == "settings") return sub == "set" ? settingsSet(args) : settingsShow();
        if (command == "shell") return shell();
        err << UsageLine << '\n';
        return ExitUsage;
    }

private:
    // ---- output
    int failure(const std::string& operation, int code, const std::string& detail = "")
    {
        std::string line = failureLine(operation, code);
        if (!detail.empty())
            line += " (" + detail + ")";
        if (opts.json) {
            Json j;
            commandFields(j, operation);
            j["ok"] = false;
            j["code"] = code;
            j["error"] = resultText(code);
            if (!detail.empty())
                j["detail"] = detail;
            out << j.dump() << std::endl;
        }
        err << "onstep-mount: " << line << '\n';
        return ExitFailed;
    }
    int problem(const std::string& operation, const std::string& text)
    {
        if (opts.json) {
            Json j;
            commandFields(j, operation);
            j["ok"] = false;
            j["error"] = text;
            out << j.dump() << std::endl;
        }
        err << "onstep-mount: " << operation << ": " << text << '\n';
        return ExitFailed;
    }
    // "status: link" -> command "status", step "link"; "track lunar" -> command "track".
    static void commandFields(Json& j, const std::string& operation)
    {
        const std::size_t end = operation.find_first_of(" :");
        j["command"] = operation.substr(0, end);
        const std::size_t step = operation.find(": ");
        if (step != std::string::npos)
            j["step"] = operation.substr(step + 2);
    }
    // The end of a wait by Ctrl-C: abort sent and unlinked by the caller.
    int interruptedBy(const std::string& operation, const std::string& what)
    {
        if (opts.json) {
            Json j;
            commandFields(j, operation);
            j["ok"] = false;
            j["interrupted"] = true;
            j["error"] = what;
            out << j.dump() << std::endl;
        }
        err << "onstep-mount: " << operation << ": " << what << '\n';
        return ExitInterrupted;
    }
    int done(Json j, const std::string& text)
    {
        if (opts.json)
            out << j.dump() << std::endl;
        else
            out << text;
        return ExitOk;
    }

    // ---- session
    Session* loaded(const std::string& operation)
    {
        if (!session)
            session = std::make_unique<Session>(opts, err);
        std::string error;
        if (!session->load(error)) {
            problem(operation, error);
            session.reset();
            return nullptr;
        }
        return session.get();
    }
    // Loads and links; prints the failure and answers null when it cannot.
    Session* linked(const std::string& operation)
    {
        Session* s = loaded(operation);
        if (!s)
            return nullptr;
        std::string detail;
        const int result = s->link(detail);
        if (result == Session::NoPortChosen) {
            problem(operation, detail);
            return nullptr;
        }
        if (result != Result::Ok) {
            failure(operation + ": link", result, detail);
            return nullptr;
        }
        return s;
    }
    template <class Interface>
    Interface* need(Session& s, const char* id, const std::string& operation)
    {
        Interface* found = s.query<Interface>(id);
        if (!found)
            problem(operation, std::string("the plug-in does not offer ") + id);
        return found;
    }

    // Waits until `complete` says so, with a progress line; aborts on Ctrl-C and on time-out.
    int waitFor(Session& s, const std::string& operation, const std::function<int(bool&)>& poll)
    {
        InterruptScope scope;
        const auto start = std::chrono::steady_clock::now();
        double lastLine = -1.0;
        std::ostream& progress = opts.json ? err : out;
        for (;;) {
            bool complete = false;
            const int result = poll(complete);
            const double elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (result != Result::Ok) {
                endProgress(progress);
                return failure(operation, result);
            }
            if (complete) {
                endProgress(progress);
                return ExitOk;
            }
            if (interrupted) {
                endProgress(progress);
                s.driver().abort();
                s.unlink();
                return interruptedBy(operation, "interrupted; abort sent, unlinked");
            }
            if (elapsed >= opts.timeoutSeconds) {
                endProgress(progress);
                s.driver().abort();
                return problem(operation, "not complete after " + seconds(opts.timeoutSeconds) +
                                              " s; abort sent");
            }
            const bool everySecond = elapsed - lastLine >= 1.0;
            if (terminal || everySecond) {
                double ra = 0.0;
                double dec = 0.0;
                const int read = s.driver().raDec(ra, dec, false);
                std::string line = operation + ": ";
                line += read == Result::Ok
                            ? "RA " + formatRightAscension(ra) + "  Dec " + formatDeclination(dec)
                            : "position unknown (" + std::to_string(read) + ")";
                line += "  " + seconds(elapsed) + " s";
                if (terminal && !opts.json) {
                    progress << '\r' << line << "\x1b[K" << std::flush;
                    progressShown = true;
                } else if (everySecond) {
                    progress << line << '\n' << std::flush;
                }
                if (everySecond)
                    lastLine = elapsed;
            }
            pause(250);
        }
    }
    void endProgress(std::ostream& progress)
    {
        if (progressShown)
            progress << '\n';
        progressShown = false;
    }
    // Sleeps in short steps so that Ctrl-C is seen at once.
    static void pause(int milliseconds)
    {
        for (int slept = 0; slept < milliseconds && !interrupted; slept += 25)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    static std::string seconds(double value)
    {
        std::ostringstream text;
        text << std::fixed << std::setprecision(1) << value;
        return text.str();
    }

    // ---- commands
    int ports()
    {
        Json j;
        j["command"] = "ports";
        j["ok"] = true;
        j["ports"] = Json::array();
        std::string text;
        for (const SerialDevice& device : listSerialDevices()) {
            j["ports"].push_back({{"path", device.path}, {"device", device.device}});
            text += device.path;
            if (device.device != device.path)
                text += "  -> " + device.device;
            text += '\n';
        }
        if (j["ports"].empty())
            text = "no serial devices found\n";
        return done(j, text);
    }

    int info()
    {
        Session* s = loaded("info");
        if (!s)
            return ExitFailed;
        MountDriverInterface& d = s->driver();
        // Linked first when a port is given: linked, the driver names the controller.
        const bool withMount = !opts.port.empty() || opts.sim;
        if (withMount && !linked("info"))
            return ExitFailed;
        hostkit::HostText shortName, longName, description, model, details;
        d.deviceInfoNameShort(shortName);
        d.deviceInfoNameLong(longName);
        d.deviceInfoDetailedDescription(description);
        d.deviceInfoModel(model);
        d.driverInfoDetailedInfo(details);
        Json j;
        j["command"] = "info";
        j["ok"] = true;
        j["plugin"] = s->plugin();
        j["plugin_name"] = s->pluginName();
        j["driver_version"] = d.driverInfoVersion();
        j["driver_info"] = details.text;
        j["name_short"] = shortName.text;
        j["name_long"] = longName.text;
        j["description"] = description.text;
        j["model"] = model.text;
        std::string firmware = "(not linked; give --port to read it)";
        if (withMount) {
            hostkit::HostText version;
            d.deviceInfoFirmwareVersion(version);
            firmware = version.text;
            j["firmware"] = version.text;
        } else {
            j["firmware"] = nullptr;
        }
        std::ostringstream text;
        text << "plug-in         " << s->plugin() << '\n'
             << "name            " << s->pluginName() << '\n'
             << "driver version  " << d.driverInfoVersion() << '\n'
             << "driver info     " << details.text << '\n'
             << "short name      " << shortName.text << '\n'
             << "long name       " << longName.text << '\n'
             << "description     " << description.text << '\n'
             << "model           " << model.text << '\n'
             << "firmware        " << firmware << '\n';
        return done(j, text.str());
    }

    int status()
    {
        Session* s = linked("status");
        if (!s)
            return ExitFailed;
        double ra = 0.0;
        double dec = 0.0;
        const int read = s->driver().raDec(ra, dec, false);
        if (read != Result::Ok)
            return failure("status", read);
        Json j;
        j["command"] = "status";
        j["ok"] = true;
        j["ra_hours"] = ra;
        j["dec_degrees"] = dec;
        j["ra"] = formatRightAscension(ra);
        j["dec"] = formatDeclination(dec);
        std::ostringstream text;
        text << "RA         " << formatRightAscension(ra) << '\n'
             << "Dec        " << formatDeclination(dec) << '\n';
        if (auto* rates = s->query<TrackingRatesInterface>(InterfaceId::TrackingRates)) {
            bool on = false;
            double raRate = 0.0;
            double decRate = 0.0;
            const int result = rates->trackingRates(on, raRate, decRate);
            if (result == Result::Ok) {
                const std::string name = trackingName(on, raRate, decRate);
                j["tracking"] = name != "off";
                j["tracking_rate"] = name;
                j["ra_rate_offset"] = raRate;
                j["dec_rate_offset"] = decRate;
                // Off, the driver answers the sidereal rate as its offset: not a rate to show.
                text << "tracking   ";
                if (name == "off")
                    text << "off\n";
                else
                    text << "on, " << name << "  (offsets " << raRate << ", " << decRate
                         << " arcsec/s)\n";
            } else {
                j["tracking_error"] = result;
                text << "tracking   unknown: " << failureLine("tracking", result) << '\n';
            }
        }
        if (auto* parkInterface = s->query<ParkInterface>(InterfaceId::Park)) {
            const bool parked = parkInterface->isParked();
            j["parked"] = parked;
            text << "parked     " << (parked ? "yes" : "no") << '\n';
        }
        if (auto* gem = s->query<AsymmetricalEquatorialInterface>(
                InterfaceId::AsymmetricalEquatorial)) {
            bool beyond = false;
            const int side = gem->beyondThePole(beyond);
            if (side == Result::Ok) {
                j["pier_side"] = beyond ? "west" : "east";
                text << "pier side  " << (beyond ? "west" : "east") << '\n';
            } else {
                j["pier_side_error"] = side;
                text << "pier side  unknown: " << failureLine("pier side", side) << '\n';
            }
            double east = 0.0;
            double west = 0.0;
            const int limits = gem->gemLimits(east, west);
            if (limits == Result::Ok) {
                j["east_limit_hours"] = east;
                j["west_limit_hours"] = west;
                text << "limits     east " << east << " h, west " << west << " h\n";
            } else {
                j["limits_error"] = limits;
                text << "limits     unknown: " << failureLine("limits", limits) << '\n';
            }
        }
        return done(j, text.str());
    }

    int slew(const CommandArgs& args)
    {
        double ra = 0.0, dec = 0.0;
        std::string error;
        parseRightAscension(args.ra, ra, error);
        parseDeclination(args.dec, dec, error);
        Session* s = linked("goto");
        if (!s)
            return ExitFailed;
        auto* slewTo = need<SlewToInterface>(*s, InterfaceId::SlewTo, "goto");
        if (!slewTo)
            return ExitFailed;
        const int started = slewTo->startSlewTo(ra, dec);
        if (started != Result::Ok)
            return failure("goto", started);
        const auto start = std::chrono::steady_clock::now();
        const int waited =
            waitFor(*s, "goto", [&](bool& complete) { return slewTo->isCompleteSlewTo(complete); });
        if (waited != ExitOk)
            return waited;
        const int ended = slewTo->endSlewTo();
        if (ended != Result::Ok)
            return failure("goto", ended);
        return finished(*s, "goto", start);
    }

    // The line after a completed motion: where the mount is and how long it took.
    int finished(Session& s, const std::string& operation,
                 std::chrono::steady_clock::time_point start)
    {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        double ra = 0.0, dec = 0.0;
        const int read = s.driver().raDec(ra, dec, false);
        Json j;
        j["command"] = operation;
        j["ok"] = true;
        j["seconds"] = elapsed;
        std::string text = operation + ": complete in " + seconds(elapsed) + " s";
        if (read == Result::Ok) {
            j["ra"] = formatRightAscension(ra);
            j["dec"] = formatDeclination(dec);
            text += ", at RA " + formatRightAscension(ra) + "  Dec " + formatDeclination(dec);
        }
        return done(j, text + "\n");
    }

    int sync(const CommandArgs& args)
    {
        double ra = 0.0, dec = 0.0;
        std::string error;
        parseRightAscension(args.ra, ra, error);
        parseDeclination(args.dec, dec, error);
        Session* s = linked("sync");
        if (!s)
            return ExitFailed;
        auto* syncer = need<SyncMountInterface>(*s, InterfaceId::SyncMount, "sync");
        if (!syncer)
            return ExitFailed;
        const int result = syncer->syncMount(ra, dec);
        if (result != Result::Ok)
            return failure("sync", result);
        Json j {{"command", "sync"}, {"ok", true}, {"ra", formatRightAscension(ra)},
                {"dec", formatDeclination(dec)}};
        return done(j, "sync: synced to RA " + formatRightAscension(ra) + "  Dec " +
                           formatDeclination(dec) + "\n");
    }

    int abortMotion()
    {
        Session* s = linked("abort");
        if (!s)
            return ExitFailed;
        const int result = s->driver().abort();
        if (result != Result::Ok)
            return failure("abort", result);
        return done(Json {{"command", "abort"}, {"ok", true}}, "abort: sent\n");
    }

    int park()
    {
        Session* s = linked("park");
        if (!s)
            return ExitFailed;
        auto* parker = need<ParkInterface>(*s, InterfaceId::Park, "park");
        if (!parker)
            return ExitFailed;
        // The driver slews to its own park position; these values are not used.
        const double azimuth = 0.0, altitude = 0.0;
        const int started = parker->startPark(azimuth, altitude);
        if (started != Result::Ok)
            return failure("park", started);
        const auto start = std::chrono::steady_clock::now();
        const int waited =
            waitFor(*s, "park", [&](bool& complete) { return parker->isCompletePark(complete); });
        if (waited != ExitOk)
            return waited;
        const int ended = parker->endPark();
        if (ended != Result::Ok)
            return failure("park", ended);
        return finished(*s, "park", start);
    }

    int unpark()
    {
        Session* s = linked("unpark");
        if (!s)
            return ExitFailed;
        auto* unparker = need<UnparkInterface>(*s, InterfaceId::Unpark, "unpark");
        if (!unparker)
            return ExitFailed;
        const int started = unparker->startUnpark();
        if (started != Result::Ok)
            return failure("unpark", started);
        const auto start = std::chrono::steady_clock::now();
        const int waited = waitFor(
            *s, "unpark", [&](bool& complete) { return unparker->isCompleteUnpark(complete); });
        if (waited != ExitOk)
            return waited;
        const int ended = unparker->endUnpark();
        if (ended != Result::Ok)
            return failure("unpark", ended);
        return finished(*s, "unpark", start);
    }

    int track(const std::string& mode)
    {
        Session* s = linked("track");
        if (!s)
            return ExitFailed;
        auto* rates = need<TrackingRatesInterface>(*s, InterfaceId::TrackingRates, "track");
        if (!rates)
            return ExitFailed;
        int result = Result::Ok;
        if (mode == "on") {
            result = rates->siderealTrackingOn();
        } else if (mode == "off") {
            result = rates->trackingOff();
        } else {
            const bool on = true, ignoreRates = false;
            const double raRate = mode == "lunar" ? LunarOffset : SolarOffset;
            const double decRate = 0.0;
            result = rates->setTrackingRates(on, ignoreRates, raRate, decRate);
        }
        if (result != Result::Ok)
            return failure("track " + mode, result);
        if (!inShell && mode != "off" && s->setting("StopTrackingOnDisconnect", 1) != 0)
            err << "onstep-mount: note: the driver stops tracking when this program unlinks "
                   "(StopTrackingOnDisconnect=1); use `shell`, or `onstep-mount settings set "
                   "StopTrackingOnDisconnect 0`\n";
        return done(Json {{"command", "track"}, {"ok", true}, {"mode", mode}},
                    "track: " + mode + "\n");
    }

    int move(const CommandArgs& args)
    {
        Session* s = linked("move");
        if (!s)
            return ExitFailed;
        auto* mover = need<OpenLoopMoveInterface>(*s, InterfaceId::OpenLoopMove, "move");
        if (!mover)
            return ExitFailed;
        return timedMove(*s, *mover, "move", directionOf(args.direction), args.rate,
                         static_cast<int>(std::lround(args.seconds * 1000.0)));
    }

    int guide(const CommandArgs& args)
    {
        Session* s = linked("guide");
        if (!s)
            return ExitFailed;
        auto* pulse = need<PulseGuideInterface2>(*s, InterfaceId::PulseGuide2, "guide");
        if (!pulse)
            return ExitFailed;
        int rateIndex = 0;
        OpenLoopMoveInterface* mover = nullptr;
        const int result = pulse->useOpenLoopMoveInterface(rateIndex, &mover);
        if (result != Result::Ok || !mover)
            return result != Result::Ok ? failure("guide", result)
                                        : problem("guide", "the plug-in offered no move interface");
        return timedMove(*s, *mover, "guide", directionOf(args.direction), rateIndex,
                         args.milliseconds);
    }

    int timedMove(Session& s, OpenLoopMoveInterface& mover, const std::string& operation,
                  MountDriverInterface::MoveDir direction, int rate, int milliseconds)
    {
        const int started = mover.startOpenLoopMove(direction, rate);
        if (started != Result::Ok)
            return failure(operation, started);
        {
            InterruptScope scope;
            const auto end =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
            while (!interrupted && std::chrono::steady_clock::now() < end) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    end - std::chrono::steady_clock::now());
                std::this_thread::sleep_for(
                    std::min(left, std::chrono::milliseconds(25)));
            }
        }
        const int ended = mover.endOpenLoopMove();
        if (interrupted) {
            s.driver().abort();
            s.unlink();
            return interruptedBy(operation, "interrupted; motion stopped, unlinked");
        }
        if (ended != Result::Ok)
            return failure(operation, ended);
        Json j {{"command", operation}, {"ok", true}, {"rate", rate},
                {"milliseconds", milliseconds}};
        return done(j, operation + ": " + std::to_string(milliseconds) + " ms at rate " +
                           std::to_string(rate) + "\n");
    }

    // The driver's settings dialog, opened as the planetarium program opens it:
    // linked when a port is known (else its mount actions are disabled), then
    // the driver's settings as stored afterwards.
    int settingsDialog()
    {
        Session* s = loaded("dialog");
        if (!s)
            return ExitFailed;
        std::string detail;
        const int linkResult = s->link(detail);
        if (linkResult == Session::NoPortChosen)
            err << "onstep-mount: note: not linked (" << detail
                << "); the dialog's mount actions are disabled\n";
        else if (linkResult != Result::Ok)
            return failure("dialog: link", linkResult, detail);
        auto* dialog = need<ModalSettingsDialogInterface>(*s, InterfaceId::ModalSettingsDialog,
                                                          "dialog");
        if (!dialog)
            return ExitFailed;
        const auto driverSettings = [this] {
            std::vector<std::pair<std::string, std::string>> values;
            for (const auto& entry : hostkit::IniSettingsStore(settingsPath(opts)).entries())
                if (entry.section == Section)
                    values.emplace_back(entry.key, entry.value);
            return values;
        };
        const auto before = driverSettings();
        const int result = dialog->execModalSettingsDialog();
        if (result != Result::Ok)
            return failure("dialog", result);
        const auto after = driverSettings();
        Json j {{"command", "dialog"}, {"ok", true}, {"gui", guiServiceKind()},
                {"linked", s->linked()}, {"changed", before != after},
                {"file", settingsPath(opts)}};
        j["stored"] = Json::object();
        std::ostringstream text;
        text << "dialog: closed; " << (before != after ? "settings stored" : "nothing changed")
             << " in " << settingsPath(opts) << '\n';
        for (const auto& value : after) {
            j["stored"][value.first] = value.second;
            text << "  " << value.first << '=' << value.second << '\n';
        }
        return done(j, text.str());
    }

    int settingsShow()
    {
        hostkit::IniSettingsStore store(settingsPath(opts));
        Json j;
        j["command"] = "settings";
        j["ok"] = true;
        j["file"] = store.path();
        j["problem"] = store.problem().empty() ? Json(nullptr) : Json(store.problem());
        j["values"] = Json::object();
        std::ostringstream text;
        text << "file: " << store.path() << '\n';
        if (!store.problem().empty())
            text << "PROBLEM: " << store.problem()
                 << "; defaults are used until it is fixed or removed\n";
        for (const KnownKey& known : KnownKeys) {
            std::string value;
            const bool stored = store.lookup(known.section, known.key, value);
            const std::string name = std::string(known.section) + "." + known.key;
            j["values"][name] = {{"value", stored ? value : known.fallback}, {"stored", stored}};
            text << std::left << std::setw(38) << name << ' '
                 << std::setw(20) << (stored ? value : std::string(known.fallback) + " (default)")
                 << "  " << known.meaning << '\n';
        }
        for (const auto& entry : store.entries()) {
            bool known = false;
            for (const KnownKey& k : KnownKeys)
                known = known || (entry.section == k.section && entry.key == k.key);
            if (known)
                continue;
            const std::string name = entry.section + "." + entry.key;
            j["values"][name] = {{"value", entry.value}, {"stored", true}};
            text << std::left << std::setw(38) << name << ' ' << entry.value << '\n';
        }
        return done(j, text.str());
    }

    int settingsSet(const CommandArgs& args)
    {
        std::string section, key;
        splitKey(args.key, section, key);
        const std::string why = checkSetting(section, key, args.value);
        if (!why.empty()) {
            err << "onstep-mount: settings set: " << why << '\n' << UsageLine << '\n';
            return ExitUsage;
        }
        hostkit::IniSettingsStore store(settingsPath(opts));
        const int result = store.writeString(section.c_str(), key.c_str(), args.value.c_str());
        if (result != Result::Ok)
            return failure("settings set", result,
                           result == HostCode::SettingsUnreadable ? store.problem()
                                                                           : store.path());
        Json j {{"command", "settings"}, {"ok", true}, {"file", store.path()},
                {"key", section + "." + key}, {"value", args.value}};
        return done(j, section + "." + key + "=" + args.value + "  (" + store.path() + ")\n");
    }

    int shell();

    GlobalOptions opts;
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    bool terminal = false;
    bool inShell = false;
    bool progressShown = false;
    std::unique_ptr<Session> session;
};

// The parser's complaint, or "unknown command" when a word in the command's
// place named none (the parser itself would only say one is required).
std::string parseFailure(const CLI::App& app, const CLI::ParseError& error)
{
    if (app.get_subcommands().empty()) {
        for (const std::string& word : app.remaining(true)) {
            if (!word.empty() && word[0] != '-')
                return "unknown command \"" + word + "\"";
        }
    }
    return error.what();
}

// Which command (and settings action) the parser chose.
bool chosen(const CommandSet& set, std::string& command, std::string& sub)
{
    for (CLI::App* app : set.all) {
        if (app->parsed()) {
            command = app->get_name();
            if (app == set.settings)
                sub = set.settingsSet->parsed() ? "set" : "show";
            return true;
        }
    }
    return false;
}

int Runner::shell()
{
    inShell = true;
    int status = ExitOk;  // the last failure, if any
    const bool prompt = &in == &std::cin && ::isatty(STDIN_FILENO);
    std::string line;
    for (;;) {
        if (prompt)
            out << "onstep> " << std::flush;
        if (!std::getline(in, line))
            break;
        const std::vector<std::string> argv = words(line);
        if (argv.empty())
            continue;
        if (argv[0] == "quit" || argv[0] == "exit")
            break;
        CLI::App app {"commands: info status goto sync abort park unpark track move guide "
                      "settings; help; quit"};
        app.name("");
        CommandArgs args;
        const CommandSet set = addCommands(app, args, true);
        app.require_subcommand(1);
        if (argv[0] == "help") {
            out << app.help();
            continue;
        }
        std::vector<std::string> reversed(argv.rbegin(), argv.rend());
        try {
            app.parse(reversed);
        } catch (const CLI::ParseError& e) {
            err << line << ": " << parseFailure(app, e) << "  (help lists the commands)\n";
            status = ExitUsage;
            continue;
        }
        std::string command, sub;
        if (chosen(set, command, sub)) {
            const int result = run(command, sub, args);
            if (result != ExitOk)
                status = result;
        }
    }
    // A script fed to the shell learns that something in it failed.
    return status;
}

}  // namespace

int runCli(int argc, const char* const* argv, std::istream& in, std::ostream& out,
           std::ostream& err)
{
    CLI::App app {
        "onstep-mount: check and drive an OnStep mount through the mount plug-in, without the "
        "planetarium program.\n"
        "Site longitude is given EAST positive (map convention, e.g. --site 48.8566,2.3522); it "
        "is handed to the driver west positive, as the controller expects."};
    app.name("onstep-mount");
    GlobalOptions options;
    std::string speedText;
    app.add_option("--port", options.port,
                   "serial device, e.g. /dev/ttyUSB0 or /dev/serial/by-id/...");
    app.add_option("--speed", options.speed, "serial speed in bit/s for this run (\"PortSpeed\")")
        ->check(CLI::Validator(
            [](std::string& text) {
                long value = 0;
                return parseInteger(text, value) && value > 0 &&
                               hostkit::PosixSerialPort::supportedSpeed(
                                   static_cast<std::uint64_t>(value))
                           ? std::string()
                           : "not a standard speed from 1200 to 460800: " + text;
            },
            "BPS"));
    app.add_option("--plugin", options.plugin,
                   "plug-in library (default: libOnStepMount.so beside this program)");
    app.add_option("--settings", options.settings,
                   "settings file (default: $XDG_CONFIG_HOME/onstep-mount/settings.ini)");
    app.add_option("--site", options.site,
                   "site latitude,longitude in degrees, longitude EAST positive (48.8566,2.3522)")
        ->check(CLI::Validator(
            [](std::string& text) {
                double lat = 0, lon = 0;
                std::string error;
                return parseSite(text, lat, lon, error) ? std::string() : error;
            },
            "LAT,LON"));
    app.add_option("--tz", options.timeZone,
                   "time zone in hours east of UTC, standard time (default: the system's)")
        ->check(CLI::Range(-12.0, 14.0));
    app.add_flag("--trace", options.trace, "show every byte on the serial line, timed, on stderr");
    app.add_flag("--json", options.json, "print one JSON object per command");
    app.add_option("--timeout", options.timeoutSeconds, "longest wait for goto, park, unpark (s)")
        ->check(CLI::Range(0.1, 86400.0));
    app.add_flag("--sim", options.sim,
                 "use the simulator (onstep-sim on a pseudo-terminal, stopped on exit); the "
                 "default when no port is given or stored");
    std::string simArgs;
    app.add_option("--sim-args", simArgs, "options for the simulator, e.g. \"--baud 9600\"");
    // A later flag wins over an earlier one (handy for aliases and scripts).
    for (CLI::Option* option : app.get_options())
        option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    CommandArgs args;
    const CommandSet set = addCommands(app, args, false);
    app.require_subcommand(1);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return ExitOk;
    } catch (const CLI::CallForAllHelp&) {
        out << app.help("", CLI::AppFormatMode::All);
        return ExitOk;
    } catch (const CLI::ParseError& e) {
        err << "onstep-mount: " << parseFailure(app, e) << '\n' << UsageLine << '\n';
        return ExitUsage;
    }
    std::string command, sub;
    if (!chosen(set, command, sub)) {
        err << UsageLine << '\n';
        return ExitUsage;
    }
    options.simArgs = words(simArgs);
    // The simulator's sky starts with a one-shot goto's target an hour east of
    // the meridian, so that it is above the horizon whatever the time of day.
    double targetRa = 0.0;
    std::string unused;
    const bool lstGiven =
        std::find(options.simArgs.begin(), options.simArgs.end(), "--lst") != options.simArgs.end();
    if (command == "goto" && !lstGiven && parseRightAscension(args.ra, targetRa, unused)) {
        std::ostringstream lst;
        lst << std::fixed << std::setprecision(4) << std::fmod(targetRa + 23.0, 24.0);
        options.simArgs.push_back("--lst");
        options.simArgs.push_back(lst.str());
    }
    Runner runner(options, in, out, err);
    return runner.run(command, sub, args);
}

}  // namespace cli
