/*
 * Turns the argument vector into one exit status. The global options and the commands are
 * registered on a CLI11 parser, whose parse ends in a chosen command, in help or version text, or
 * in a usage error. Checks that need the finished options follow, and only then is a Context built
 * and the command's Run called with it. The parser writes through references into locals of
 * runCli, so registering, parsing and running belong to that one call. Until the parse has
 * succeeded the json flag may not be set yet, so errors up to there look for it in the arguments
 * themselves.
 */
#include "cli/app.h"

#include <cstdint>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/command.h"
#include "cli/context.h"
#include "cli/coordinates.h"
#include "cli/number_checks.h"
#include "cli/output.h"
#include "cli/setting_rules.h"
#include "cli/trace_file_check.h"
#include "cli/version.h"
#include "cli/words.h"
#include "hostkit/serial_port.h"

namespace cli {
namespace {

// The options before the command word, for every command.
void addGlobalOptions(CLI::App& app, GlobalOptions& options, std::string& simArgs)
{
    app.add_option("--port", options.port,
                   "serial device, e.g. /dev/ttyUSB0 or /dev/serial/by-id/..., or the "
                   "controller's network channel HOST:PORT or tcp://HOST[:PORT]")
        ->check(CLI::Validator(
            [](std::string& text) {
                // Holds for an empty text as well as for one of blanks alone. In these validators
                // an empty answer accepts the value and any other text is the complaint.
                if (text.find_first_not_of(" \t") == std::string::npos)
                    return std::string("empty: name a device or HOST:PORT (leave "
                                       "--port out, or give --sim, for the simulator)");
                // Only the error counts here; the address is dropped and the option keeps the text
                // as it was typed.
                std::string address, error;
                networkAddressOf(text, address, error);
                return error.empty() ? std::string() : text + ": " + error;
            },
            "PATH|HOST:PORT"));
    app.add_option("--speed", options.speed,
                   "serial speed in bit/s for this run (default: the stored PortSpeed, else 9600)")
        ->check(CLI::Validator(
            [](std::string& text) {
                long value = 0;
                // The test for a positive value must come before the cast: -1 as an unsigned
                // 64-bit number would be huge. A text that is no integer stops the chain at once.
                return parseInteger(text, value) && value > 0 &&
                               hostkit::PosixSerialPort::supportedSpeed(
                                   static_cast<std::uint64_t>(value))
                           ? std::string()
                           : "not a standard speed from 1200 to 460800: " + text;
            },
            "BPS"));
    app.add_option("--plugin", options.plugin,
                   "plug-in library (default: libOnStepMount.so beside this program, else the "
                   "installed one in ../lib/onstep-mount/)");
    app.add_option("--settings", options.settings,
                   "settings file (default: $XDG_CONFIG_HOME/onstep-mount/settings.ini)");
    app.add_option("--site", options.site,
                   "site latitude,longitude in degrees, longitude EAST positive (48.8566,2.3522)")
        ->check(CLI::Validator(
            [](std::string& text) {
                // Parsed just to judge the text: both numbers are dropped, and options.site
                // receives the string itself.
                double lat = 0, lon = 0;
                std::string error;
                return parseSite(text, lat, lon, error) ? std::string() : error;
            },
            "LAT,LON"));
    app.add_option("--tz", options.timeZone,
                   std::string(TimeZoneMeaning) +
                       "; default: the computer's zone and its summer-time rule")
        ->check(numberFrom(-12.0, 14.0, "hours"));
    app.add_flag("--trace", options.trace,
                 "show the connection taken and every byte exchanged with the controller, timed, "
                 "on stderr (over the network, the plug-in's own trace, followed live)");
    app.add_flag("--json", options.json,
                 "print one JSON object per command line (usage errors too), with ok and exit");
    app.add_option("--timeout", options.timeoutSeconds,
                   "longest wait for goto, park, unpark in seconds (default 180)")
        ->check(numberFrom(0.1, 86400.0, "seconds"));
    app.add_flag("--sim", options.sim,
                 "use the simulator (onstep-sim on a pseudo-terminal, stopped on exit); the "
                 "default when no port is given or stored; not with --port");
    // Kept as one string outside the options while parsing; runCli splits it into words once the
    // parse is done.
    app.add_option("--sim-args", simArgs,
                   "options for the simulator, e.g. \"--baud 9600\" (onstep-sim --help lists them with "
                   "their defaults); \"--listen 127.0.0.1:0\" serves it on TCP and links over "
                   "the network");
    // A later flag wins over an earlier one (handy for aliases and scripts).
    for (CLI::Option* option : app.get_options())
        option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

// --json anywhere before "--": known even when the parse failed before it took the flag.
bool jsonAsked(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // What follows a bare "--" is positional text, so a "--json" there is not the flag.
        if (word == "--")
            return false;
        if (word == "--json")
            return true;
    }
    return false;
}

// The command word the parser took, empty when none.
std::string chosenWord(const CLI::App& app)
{
    // Without a filter CLI11 lists the subcommands that were parsed, not those that were
    // registered, so this also works after a failed parse.
    const auto chosen = app.get_subcommands();
    return chosen.empty() ? "" : chosen.front()->get_name();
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
    // A name set here keeps the parser from using argv[0], so help shows the same name whatever
    // path started the program.
    app.name("onstep-mount");
    GlobalOptions options;
    std::string simArgs;
    addGlobalOptions(app, options, simArgs);
    // Added after --plugin and --settings, whose values it uses.
    bool pluginLoaded = false;
    // The callback runs during the parse, and its text arrives below as CallForVersion.
    // pluginLoaded is captured by reference because the handler reads it afterwards to choose the
    // exit status.
    app.set_version_flag(
        "--version", [&] { return versionText(options, err, pluginLoaded); },
        "print the version, and the plug-in's with its driver version");
    // The options before the command word are taken after it too ("status --json").
    app.fallthrough();
    const CommandSet commands(app, false);
    // Exactly one command word: CLI11 takes a positive count as both the minimum and the maximum.
    app.require_subcommand(1);
    // "--port=" gives the parser no value, and it would take the next word instead.
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--")
            break;
        // Matches just the bare form. "--port=/dev/ttyUSB0" goes on to the parser, and an empty
        // value given as a separate word is turned down by the option's validator.
        if (std::string(argv[i]) == "--port=")
            return Output(jsonAsked(argc, argv), out, err)
                .usage("--port: empty: name a device or HOST:PORT");
    }
    try {
        // Help and version leave the parse as exceptions too, and their classes derive from
        // ParseError. That handler must therefore stay last, or it would report them as usage
        // errors.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // CLI11 hands this on to a subcommand already parsed, so "status --help" prints the help
        // of status and not the program's.
        out << app.help();
        return ExitOk;
    } catch (const CLI::CallForAllHelp&) {
        out << app.help("", CLI::AppFormatMode::All);
        return ExitOk;
    } catch (const CLI::CallForVersion& e) {
        out << e.what() << '\n';
        // The text is printed either way; the exit status tells a script whether the plug-in could
        // be loaded.
        return pluginLoaded ? ExitOk : ExitFailed;
    } catch (const CLI::ParseError& e) {
        return Output(jsonAsked(argc, argv), out, err).usage(parseFailure(app, e), chosenWord(app));
    }
    // The simulator and a named port are two different mounts.
    if (options.sim && app.count("--port") > 0)
        return Output(options.json, out, err)
            .usage("--sim and --port both name the mount: give one of them", chosenWord(app));
    const Run* run = commands.chosen();
    if (!run)
        return Output(options.json, out, err).usage("a command is needed");
    // Checked before the Context exists, so a folder given as the settings file ends the run
    // before a command starts.
    if (isFolder(settingsPath(options)))
        return Output(options.json, out, err)
            .problem(chosenWord(app), "--settings " + settingsPath(options) +
                                          " is a folder; name a settings file");
    options.simArgs = words(simArgs);
    Context context(options, in, out, err);
    const int status = (*run)(context);
    // A usage error noted in the context while the command ran overrides whatever status the
    // command returned.
    return context.usageError ? ExitUsage : status;
}

}  // namespace cli
