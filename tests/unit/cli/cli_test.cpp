// The command-line host: usage errors, commands that need no mount, result texts,
// coordinate texts.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/app.h"
#include "cli/coordinates.h"
#include "cli/result_text.h"
#include "cli/session.h"
#include "cli/setting_rules.h"
#include "host/result_codes.h"
#include "tests/support/comma_locale.h"
#include "tests/support/temp_folder.h"

namespace {

struct Outcome {
    int code;
    std::string out;
    std::string err;
};

// Gives each test an empty folder, so that no settings from the user's home or from another test
// play a part. The settings file does not exist until a test or a run writes it.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(makeTempFolder("onstep-cli", folder));
        settings = folder + "/settings.ini";
    }
    void TearDown() override { ASSERT_TRUE(removeTempFolder(folder)); }

    // Runs the program in-process with its own settings file and the built plug-in.
    Outcome run(std::vector<std::string> args, const std::string& input = "")
    {
        // No --port is given here; a test that wants one passes it. The test's words come after
        // these options, so a second --plugin in them takes the place of this one.
        std::vector<std::string> all = {"onstep-mount", "--settings", settings, "--plugin",
                                        CLI_PLUGIN_PATH};
        all.insert(all.end(), args.begin(), args.end());
        // The pointers lead into the strings of all, which must stay unchanged until runCli
        // returns.
        std::vector<const char*> argv;
        for (const std::string& arg : all)
            argv.push_back(arg.c_str());
        // Standard input for the run. The shell tests pass their command lines this way; with the
        // default text the input ends at once.
        std::istringstream in(input);
        std::ostringstream out, err;
        const int code = cli::runCli(static_cast<int>(argv.size()), argv.data(), in, out, err);
        return Outcome {code, out.str(), err.str()};
    }
    std::string folder;
    std::string settings;
};

// Adds a parameter to the fixture: one list of words that must be refused. Both tests below run
// once for each list, so a new list is checked in plain and in JSON form.
class CliUsageTest : public CliTest,
                     public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(CliUsageTest, UsageErrorExitsTwoWithTheUsageLine)
{
    const Outcome result = run(GetParam());
    EXPECT_EQ(result.code, cli::ExitUsage) << result.err;
    EXPECT_NE(result.err.find("Usage: onstep-mount"), std::string::npos) << result.err;
    // Standard output stays empty, so a script that reads it does not take an error for a result.
    EXPECT_EQ(result.out, "");
}

// With --json a usage error is one object too, wherever --json stands.
TEST_P(CliUsageTest, UsageErrorWithJsonIsOneObjectWithItsExitStatus)
{
    std::vector<std::string> args = {"--json"};
    // GetParam() returns a reference to the stored list, so begin() and end() belong to the same
    // vector.
    args.insert(args.end(), GetParam().begin(), GetParam().end());
    const Outcome result = run(args);
    EXPECT_EQ(result.code, cli::ExitUsage) << result.err;
    // Exactly one line end means one object on one line. Checked with ASSERT because parse() would
    // throw on empty output.
    ASSERT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1) << result.out;
    const auto object = nlohmann::json::parse(result.out);
    EXPECT_EQ(object["ok"], false);
    EXPECT_EQ(object["exit"], cli::ExitUsage);
    EXPECT_FALSE(object["message"].get<std::string>().empty());
}

// The first list is empty: no command at all. Most faults in options are paired with the valid
// command status, so that the option alone is to blame. Limits are tried just outside, such as
// 24:00:00 for hours below 24, -91 for declination, and ports 0 and 99999 around 1 to 65535. An
// empty port is given in both spellings, and --sim with --port in both orders.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CliUsageTest,
    ::testing::Values(std::vector<std::string> {}, std::vector<std::string> {"fly"},
                      std::vector<std::string> {"goto", "5.5"},
                      std::vector<std::string> {"goto", "24:00:00", "10"},
                      std::vector<std::string> {"sync", "5.5", "-91"},
                      std::vector<std::string> {"goto", "05:61:00", "+10:00:00"},
                      std::vector<std::string> {"track", "sideways"},
                      std::vector<std::string> {"move", "x"},
                      std::vector<std::string> {"move", "n", "--rate", "10"},
                      std::vector<std::string> {"guide", "n", "-5"},
                      std::vector<std::string> {"guide", "n"},
                      std::vector<std::string> {"--speed", "12345", "status"},
                      std::vector<std::string> {"--site", "48.8", "status"},
                      std::vector<std::string> {"--site", "48.8,200", "status"},
                      std::vector<std::string> {"--tz", "15", "status"},
                      std::vector<std::string> {"settings"},
                      std::vector<std::string> {"settings", "set", "PortName"},
                      std::vector<std::string> {"settings", "set", "PortSpeed", "1234"},
                      std::vector<std::string> {"settings", "set", "SyncTime", "yes"},
                      std::vector<std::string> {"status", "extra"},
                      std::vector<std::string> {"--tz", "east", "status"},
                      std::vector<std::string> {"settings", "set", "NoSuchKey", "1"},
                      std::vector<std::string> {"settings", "unset", "NoSuchKey"},
                      std::vector<std::string> {"--port", "", "status"},
                      std::vector<std::string> {"--port=", "status"},
                      std::vector<std::string> {"--port", "127.0.0.1:99999", "status"},
                      std::vector<std::string> {"--port", "tcp://127.0.0.1:0", "status"},
                      std::vector<std::string> {"--port", "[::1]:70000", "status"},
                      std::vector<std::string> {"--sim", "--port", "/dev/ttyUSB0", "status"},
                      std::vector<std::string> {"--port", "/dev/ttyUSB0", "status", "--sim"}));

// Messages that people read: the range as written by hand, and "not a number".
TEST_F(CliTest, UsageMessagesNameTheRangeAsPeopleWriteIt)
{
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Each message must name the option, the value given and the permitted range in words. The
    // option is named by its long form even when the short one was typed: -n 0 is reported as
    // --lines.
    const Case cases[] = {
        {{"--tz", "15", "status"}, "--tz: 15 is out of range: hours from -12 to 14"},
        {{"--tz", "x", "status"}, "--tz: not a number: x"},
        {{"--timeout", "0", "status"}, "--timeout: 0 is out of range: seconds from 0.1 to 86400"},
        {{"move", "n", "--rate", "12"}, "--rate: 12 is out of range: rate index from 0 to 9"},
        {{"move", "n", "--seconds", "fast"}, "--seconds: not a number: fast"},
        {{"trace", "show", "-n", "0"}, "--lines: 0 is out of range: lines from 1 to 1000000"},
        {{"goto", "24", "0"}, "hours from 0 up to 24 (24 is 0)"},
        {{"controller"}, "controller needs one of its commands: show or set"},
        {{"plugin"}, "plugin needs one of its commands: install, uninstall or status"},
    };
    for (const Case& c : cases) {
        const Outcome result = run(c.args);
        EXPECT_EQ(result.code, cli::ExitUsage) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("1797693"), std::string::npos) << result.err;
    }
    const Outcome help = run({"move", "--help"});
    EXPECT_NE(help.out.find("(default 5)"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("(default 1)"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("[-12 - 14]"), std::string::npos);
    // The keys are listed in the help, those of the Site section with the section's name in front.
    const Outcome keys = run({"settings", "set", "--help"});
    EXPECT_NE(keys.out.find("SlewRate"), std::string::npos) << keys.out;
    EXPECT_NE(keys.out.find("Site.TimeZone"), std::string::npos) << keys.out;
}

// A time zone has one meaning wherever it is given: the offset in force, summer
// time included. A stored zone read as the standard offset puts the clock an
// hour off in summer.
TEST_F(CliTest, TimeZoneHelpSaysTheOffsetInForceEverywhere)
{
    const Outcome keys = run({"settings", "set", "--help"});
    const Outcome options = run({"--help"});
    const std::size_t stored = keys.out.find("  Site.TimeZone ");
    const std::size_t given = options.out.find("--tz ");
    ASSERT_NE(stored, std::string::npos) << keys.out;
    ASSERT_NE(given, std::string::npos) << options.out;
    // One line of the key list, from the key to the line end.
    const std::string storedLine = keys.out.substr(stored, keys.out.find('\n', stored) - stored);
    // An option's text may fill more than one line, so it is cut at the next line that begins an
    // option. If there is none, find() gives npos and substr() takes the rest of the text.
    const std::string givenText = options.out.substr(given, options.out.find("\n  --", given) - given);
    for (const std::string& text : {storedLine, givenText}) {
        // The sentence is searched for in one piece, so a line break inside it would fail the test
        // as surely as a changed word.
        EXPECT_NE(text.find("offset from UTC in force at the site, hours east positive, summer "
                            "time included (Paris: 1 in winter, 2 in summer)"),
                  std::string::npos)
            << text;
        // Neither text may speak of a standard offset, which in summer differs from the one in
        // force.
        EXPECT_EQ(text.find("standard"), std::string::npos) << text;
    }
}

TEST_F(CliTest, HelpListsEveryCommandAndTheLongitudeConvention)
{
    const Outcome result = run({"--help"});
    EXPECT_EQ(result.code, 0);
    for (const char* command : {"ports", "info", "status", "goto", "sync", "abort", "park",
                                "unpark", "track", "move", "guide", "settings", "shell"}) {
        // The line end and two spaces tie the match to the start of a list entry. Without them
        // "park" would be found inside "unpark", and "track" in the middle of a description.
        EXPECT_NE(result.out.find("\n  " + std::string(command) + " "), std::string::npos)
            << command;
    }
    EXPECT_NE(result.out.find("EAST positive"), std::string::npos);
}

TEST_F(CliTest, InfoNeedsNoMountWithNoLink)
{
    const Outcome text = run({"info", "--no-link"});
    ASSERT_EQ(text.code, 0) << text.err;
    EXPECT_NE(text.out.find("OnStep Mount PlugIn"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("not linked"), std::string::npos);

    const Outcome json = run({"--json", "info", "--no-link"});
    ASSERT_EQ(json.code, 0) << json.err;
    const auto object = nlohmann::json::parse(json.out);
    EXPECT_EQ(object["command"], "info");
    EXPECT_EQ(object["ok"], true);
    EXPECT_EQ(object["plugin_name"], "OnStep Mount PlugIn");
    EXPECT_TRUE(object["driver_version"].is_number());
    // The firmware comes from the controller, so without a link it is null. The object is const,
    // and that matters: on a non-const one, [] would add a missing key as null and this check
    // would pass without the key.
    EXPECT_TRUE(object["firmware"].is_null());
}

TEST_F(CliTest, MissingPlugInIsAFailureNamingTheFile)
{
    // This --plugin comes after the one that run() puts in front, and the later one counts.
    const Outcome result = run({"--plugin", folder + "/libNothing.so", "info"});
    EXPECT_EQ(result.code, cli::ExitFailed);
    EXPECT_NE(result.err.find(folder + "/libNothing.so"), std::string::npos) << result.err;
}

TEST_F(CliTest, VersionNamesTheReleaseAndThePlugInWithItsDriverVersion)
{
    const Outcome loaded = run({"--version"});
    EXPECT_EQ(loaded.code, cli::ExitOk) << loaded.err;
    EXPECT_EQ(loaded.out, std::string("onstep-mount ") + CLI_PROJECT_VERSION + "\nplug-in " +
                              CLI_PLUGIN_PATH + ", driver version 1.2\n");

    // Without a plug-in the release is still printed; the failure says why.
    const Outcome missing = run({"--plugin", folder + "/libNothing.so", "--version"});
    EXPECT_EQ(missing.code, cli::ExitFailed);
    // rfind() with position 0 looks at the very start and nowhere else, so this tests that the
    // output begins with the release and the plug-in label. The reason for the failure follows on
    // standard output as well.
    EXPECT_EQ(missing.out.rfind(std::string("onstep-mount ") + CLI_PROJECT_VERSION + "\nplug-in: ", 0),
              0u)
        << missing.out;
    EXPECT_NE(missing.out.find(folder + "/libNothing.so"), std::string::npos) << missing.out;
}

TEST_F(CliTest, SettingsAreStoredAndShownWithoutAMount)
{
    ASSERT_EQ(run({"settings", "set", "PortName", "/dev/ttyACM0"}).code, 0);
    // A bare name such as PortName belongs to the OnStepMount section; a key of the other section
    // is written with its name and a dot.
    ASSERT_EQ(run({"settings", "set", "Site.Longitude", "2.3522"}).code, 0);
    const Outcome shown = run({"--json", "settings", "show"});
    ASSERT_EQ(shown.code, 0) << shown.err;
    const auto object = nlohmann::json::parse(shown.out);
    EXPECT_EQ(object["file"], settings);
    // The dot is part of the key: values is one flat object, not a section holding keys.
    EXPECT_EQ(object["values"]["OnStepMount.PortName"]["value"], "/dev/ttyACM0");
    EXPECT_EQ(object["values"]["Site.Longitude"]["value"], "2.3522");
    // A key that was not stored is still listed, with its default, and stored tells the two apart.
    EXPECT_EQ(object["values"]["OnStepMount.PortSpeed"]["value"], "9600");
    EXPECT_EQ(object["values"]["OnStepMount.PortSpeed"]["stored"], false);
    const Outcome text = run({"settings", "show"});
    EXPECT_NE(text.out.find("/dev/ttyACM0"), std::string::npos);
    EXPECT_NE(text.out.find("9600 (default)"), std::string::npos);
}

TEST_F(CliTest, TraceShowReachesIntoTheOlderFileAndSaysWhyWhenThereIsNone)
{
    // No TraceFile is stored yet, so there is no file to look for, and the message says that the
    // trace is off.
    const Outcome off = run({"trace", "show"});
    EXPECT_EQ(off.code, cli::ExitFailed);
    EXPECT_NE(off.err.find("the trace is off"), std::string::npos) << off.err;

    const std::string path = folder + "/t.log";
    ASSERT_EQ(run({"settings", "set", "TraceFile", path}).code, 0);
    // Now a file is named but does not exist; this message has to give its path instead.
    const Outcome missing = run({"trace", "show"});
    EXPECT_EQ(missing.code, cli::ExitFailed);
    EXPECT_NE(missing.err.find(path), std::string::npos) << missing.err;

    // The older file carries the same name with .1 added. The current file has two lines, so a
    // request for three must take the last line of the older one and put it first.
    std::ofstream(path + ".1") << "     0.000 ms > :GU#\n     0.100 ms < nN#\n     1.000 ms > :GRH#\n";
    std::ofstream(path) << "     2.000 ms = 2026-12-24T19:32:00.000Z continued\n     2.500 ms < 01:02:03#\n";
    const Outcome shown = run({"trace", "show", "--lines", "3"});
    ASSERT_EQ(shown.code, 0) << shown.err;
    EXPECT_EQ(shown.out, "     1.000 ms > :GRH#\n"
                         "     2.000 ms = 2026-12-24T19:32:00.000Z continued\n"
                         "     2.500 ms < 01:02:03#\n");
    const Outcome json = run({"--json", "trace", "show", "--file", path, "-n", "1"});
    ASSERT_EQ(json.code, 0) << json.err;
    const auto object = nlohmann::json::parse(json.out);
    EXPECT_EQ(object["lines"][0]["tag"], "<");
    EXPECT_EQ(object["lines"][0]["text"], "01:02:03#");
    // The time at the start of the line, 2.500 ms, comes back as a number, apart from the tag and
    // the text.
    EXPECT_EQ(object["lines"][0]["ms"], 2.5);

    // A path of 256 characters is refused when it is set, as a usage error, and is not left to
    // fail when the trace is written.
    EXPECT_EQ(run({"settings", "set", "TraceFile", std::string(256, 'x')}).code, cli::ExitUsage);
}

TEST_F(CliTest, NetworkAddressIsCheckedBeforeItIsStored)
{
    // A port number ends at 65535. The IPv6 address below needs its brackets to keep its own
    // colons apart from the one before the port.
    EXPECT_EQ(run({"settings", "set", "NetworkAddress", "onstep.local:99999"}).code,
              cli::ExitUsage);
    EXPECT_EQ(run({"settings", "set", "NetworkAddress", "[fe80::1]:9998"}).code, 0);
    EXPECT_EQ(run({"settings", "set", "NetworkAddress", ""}).code, 0);  // back to the serial port
    const auto object = nlohmann::json::parse(run({"--json", "settings", "show"}).out);
    EXPECT_EQ(object["values"]["OnStepMount.NetworkAddress"]["value"], "");
    // An empty address is a stored value, not a missing one: the key stays in the file, unlike
    // after settings unset.
    EXPECT_EQ(object["values"]["OnStepMount.NetworkAddress"]["stored"], true);
}

// A stored value is checked on load with the rules of `settings set`: a bad
// one is named with a PROBLEM line and not used, and its text stays stored.
TEST_F(CliTest, StoredValuesBreakingTheirRulesAreNamedAndNotUsed)
{
    // The texts for one bad line: the line itself, the section it stands in, the full name under
    // which it is shown, and the value that must be used in its place.
    struct Case {
        const char* line;  // in its section
        const char* section;
        const char* name;
        const char* used;
    };
    // The last column is the key's default. For the network address that is the empty text, and
    // for the time zone the word system.
    const Case cases[] = {
        {"SlewRate=42", "OnStepMount", "OnStepMount.SlewRate", "6"},
        {"SyncTime=7", "OnStepMount", "OnStepMount.SyncTime", "0"},
        {"PortSpeed=abc", "OnStepMount", "OnStepMount.PortSpeed", "9600"},
        {"ParkPos=3", "OnStepMount", "OnStepMount.ParkPos", "0"},
        {"NetworkAddress=host:99999", "OnStepMount", "OnStepMount.NetworkAddress", ""},
        {"Latitude=500", "Site", "Site.Latitude", "0"},
        {"Longitude=east", "Site", "Site.Longitude", "0"},
        {"TimeZone=99", "Site", "Site.TimeZone", "system"},
    };
    for (const Case& c : cases) {
        const std::string file = std::string("[") + c.section + "]\n" + c.line + "\n";
        std::ofstream(settings) << file;
        const Outcome text = run({"settings", "show"});
        EXPECT_EQ(text.code, 0) << text.err;
        // The part after the '=', which is what the user wrote: "SlewRate=42" gives "42".
        const std::string stored = std::string(c.line).substr(std::string(c.line).find('=') + 1);
        EXPECT_NE(text.out.find("PROBLEM: "), std::string::npos) << text.out;
        EXPECT_NE(text.out.find("stored " + stored + " not used"), std::string::npos) << text.out;
        const auto object = nlohmann::json::parse(run({"--json", "settings", "show"}).out);
        EXPECT_EQ(object["values"][c.name]["value"], c.used) << c.line;
        // The refused text is reported beside the value in use, so the user can see both.
        EXPECT_EQ(object["values"][c.name]["stored_value"], stored) << c.line;
        // One bad line gives one problem; the keys left at their defaults add none.
        EXPECT_EQ(object["problems"].size(), 1u) << c.line;
        std::ifstream kept(settings);
        std::stringstream again;
        again << kept.rdbuf();
        // Showing the settings must not repair the file, so its text has to be the same after both
        // runs.
        EXPECT_EQ(again.str(), file);
    }
    // A good value has no problem.
    std::ofstream(settings) << "[OnStepMount]\nSlewRate=4\n";
    const auto good = nlohmann::json::parse(run({"--json", "settings", "show"}).out);
    EXPECT_TRUE(good["problems"].empty());
    EXPECT_EQ(good["values"]["OnStepMount.SlewRate"]["value"], "4");
}

TEST_F(CliTest, SettingsSetTakesKnownKeysInAnyCaseAndUnsetBringsBackTheDefault)
{
    // The file starts with a comment, a value out of range and a good one, to show what each later
    // command touches and what it leaves alone.
    std::ofstream(settings) << "; mine\n[OnStepMount]\nSlewRate=42\nGuideRate=3\n";
    // Writing over the bad 42 is allowed, so a user can mend a refused value with the same
    // command.
    EXPECT_EQ(run({"settings", "set", "slewrate", "5"}).code, 0);
    EXPECT_EQ(run({"settings", "set", "site.LATITUDE", "48.5"}).code, 0);
    const Outcome unknown = run({"settings", "set", "SlewRat", "5"});
    EXPECT_EQ(unknown.code, cli::ExitUsage);
    // The refusal lists the known keys, so that a typing error can be put right from the message.
    EXPECT_NE(unknown.err.find("PortName, NetworkAddress"), std::string::npos) << unknown.err;
    EXPECT_EQ(run({"settings", "unset", "GUIDERATE"}).code, 0);
    EXPECT_EQ(run({"settings", "unset", "ParkPos"}).code, 0);  // not stored: nothing to do
    std::ifstream file(settings);
    std::stringstream text;
    text << file.rdbuf();
    // SlewRate keeps its place and its spelling although it was typed in small letters. The
    // GuideRate line is gone, the comment is kept, and the new section follows after an empty
    // line.
    EXPECT_EQ(text.str(), "; mine\n[OnStepMount]\nSlewRate=5\n\n[Site]\nLatitude=48.5\n");
    const auto object = nlohmann::json::parse(run({"--json", "settings", "show"}).out);
    EXPECT_EQ(object["values"]["OnStepMount.GuideRate"]["stored"], false);
    EXPECT_EQ(object["values"]["OnStepMount.GuideRate"]["value"], "2");
}

TEST_F(CliTest, FoldersWhereFilesBelongAreErrors)
{
    const Outcome settingsFolder = run({"--settings", folder, "settings", "show"});
    EXPECT_EQ(settingsFolder.code, cli::ExitFailed);
    EXPECT_NE(settingsFolder.err.find("is a folder"), std::string::npos) << settingsFolder.err;

    const Outcome traceFolder = run({"trace", "show", "--file", folder});
    EXPECT_EQ(traceFolder.code, cli::ExitFailed);
    EXPECT_NE(traceFolder.err.find("is a folder"), std::string::npos) << traceFolder.err;
    // Storing the folder's name succeeds; the error comes when the trace is to be shown.
    ASSERT_EQ(run({"settings", "set", "TraceFile", folder}).code, 0);
    EXPECT_EQ(run({"trace", "show"}).code, cli::ExitFailed);

    // A trace file in a folder that does not exist is stored, with a warning.
    const Outcome missing = run({"settings", "set", "TraceFile", folder + "/none/t.log"});
    EXPECT_EQ(missing.code, 0);
    EXPECT_NE(missing.err.find("the folder " + folder + "/none does not exist"),
              std::string::npos)
        << missing.err;
    // Here the folder exists and the file does not, which is the normal state before the first
    // trace, so no warning is given.
    EXPECT_EQ(run({"settings", "set", "TraceFile", folder + "/t.log"}).err, "");
}

TEST(NetworkPortText, TellsNetworkAddressesFromDevicePaths)
{
    // The function answers false both for a device path and for a faulty network address.
    // complaint tells them apart: it is true when an error text must come with the answer.
    struct Case {
        const char* text;
        bool network;
        const char* address;
        bool complaint;
    };
    const Case cases[] = {
        {"/dev/ttyUSB0", false, "", false},
        {"/dev/serial/by-id/usb-FTDI:port0", false, "", false},
        {"ttyACM0", false, "", false},
        {"192.168.0.7:9998", true, "192.168.0.7:9998", false},
        {"tcp://onstep.local", true, "onstep.local", false},
        {"tcp://[fe80::1]:9999", true, "[fe80::1]:9999", false},
        {"tcp://host:0", false, "", true},
        {"tcp://", false, "", true},
    };
    for (const Case& c : cases) {
        std::string address, error;
        EXPECT_EQ(cli::networkAddressOf(c.text, address, error), c.network) << c.text;
        // The address has a meaning only when the answer is true, so it is not compared otherwise.
        if (c.network) {
            EXPECT_EQ(address, c.address) << c.text;
        }
        EXPECT_EQ(!error.empty(), c.complaint) << c.text << ": " << error;
    }
}

TEST_F(CliTest, SettingThatCouldInjectIsRefusedWithItsCode)
{
    // Written as it stands, the line break would end the value and "[Evil" would begin a new line
    // in the settings file, where sections start with a bracket.
    const Outcome result = run({"settings", "set", "PortName", "/dev/x]\n[Evil"});
    EXPECT_EQ(result.code, cli::ExitFailed);
    EXPECT_NE(result.err.find("settings set: 310"), std::string::npos) << result.err;
    std::ifstream file(settings);
    // The file did not exist before the run, so failing to open it shows that the refused setting
    // created nothing.
    EXPECT_FALSE(file.good());  // nothing was written
}

TEST_F(CliTest, CorruptSettingsFileIsNamedWithItsLineAndKept)
{
    // The second line has no '=', so it is neither a section nor a key with a value.
    std::ofstream(settings) << "[OnStepMount]\nPortName\n";
    const Outcome shown = run({"settings", "show"});
    EXPECT_EQ(shown.code, 0);
    EXPECT_NE(shown.out.find(settings + ":2: cannot be parsed"), std::string::npos) << shown.out;
    // A change means writing the file anew, so it is refused while a line cannot be read; show and
    // info carry on and report the line.
    const Outcome set = run({"settings", "set", "PortSpeed", "19200"});
    EXPECT_EQ(set.code, cli::ExitFailed);
    EXPECT_NE(set.err.find(settings + ":2"), std::string::npos) << set.err;
    const Outcome info = run({"info", "--no-link"});
    EXPECT_EQ(info.code, 0);
    EXPECT_NE(info.err.find("warning: " + settings + ":2"), std::string::npos) << info.err;
    std::ifstream file(settings);
    std::stringstream text;
    text << file.rdbuf();
    // The broken line is still there after all three runs, for the user to mend.
    EXPECT_EQ(text.str(), "[OnStepMount]\nPortName\n");
}

TEST_F(CliTest, MountCommandWithoutAPortSaysHowToNameOne)
{
    // Without a port the simulator is the default; here there is none to start.
    ::setenv("ONSTEP_SIM_PROGRAM", (folder + "/no-simulator").c_str(), 1);
    // The run happens in this process, so it sees the variable set above. The variable is removed
    // again right after the run, before the checks, so that later tests do not inherit it.
    const Outcome result = run({"status"});
    ::unsetenv("ONSTEP_SIM_PROGRAM");
    EXPECT_EQ(result.code, cli::ExitFailed);
    EXPECT_NE(result.err.find("--port"), std::string::npos) << result.err;
}

TEST_F(CliTest, MountCommandOnAMissingDeviceReportsTheOpenFailure)
{
    const Outcome result = run({"--port", folder + "/ttyNone", "--json", "status"});
    EXPECT_EQ(result.code, cli::ExitFailed);
    // With --json the object goes to standard output and the readable message still goes to
    // standard error, so both are checked.
    const auto object = nlohmann::json::parse(result.out);
    EXPECT_EQ(object["ok"], false);
    EXPECT_EQ(object["code"], Result::PortOpenFailed);
    EXPECT_NE(result.err.find("status: link: 200 the serial port could not be opened"),
              std::string::npos)
        << result.err;
    // The system's own reason is passed on, together with the name of the device.
    EXPECT_NE(result.err.find("ttyNone: No such file"), std::string::npos) << result.err;
}

TEST_F(CliTest, ShellRunsSeveralCommandsSurvivesBadOnesAndReportsThem)
{
    // Four lines: a good command, an unknown one, an empty one and a good one. The unknown one
    // must not end the session, and the last line decides the exit status.
    const Outcome result = run({"shell"}, "settings set GuideRate 3\nbogus\n\nsettings show\n");
    EXPECT_EQ(result.code, 0) << "the last line succeeded";
    EXPECT_NE(result.out.find("OnStepMount.GuideRate=3"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("file: " + settings), std::string::npos);
    EXPECT_NE(result.err.find("unknown command \"bogus\""), std::string::npos) << result.err;
}

// The session ends with the status of its last command line, whether the
// input ends or `quit` ends it; nothing after `quit` runs.
TEST_F(CliTest, ShellEndsWithTheStatusOfItsLastCommandLine)
{
    struct Case {
        const char* script;
        int status;
    };
    // An empty session gives 0. Neither quit nor an empty line changes the status reached so far:
    // "bogus, quit" stays at 2, and a failed trace show followed by an empty line stays at 1. help
    // counts as a command that succeeds, so "bogus, help, exit" gives 0.
    const Case cases[] = {
        {"", 0},
        {"settings show\nbogus\n", 2},
        {"bogus\nsettings show\n", 0},
        {"bogus\nquit\n", 2},
        {"bogus\nhelp\nexit\n", 0},
        {"settings show\nquit\nbogus\n", 0},
        {"trace show\n\n", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run({"shell"}, c.script).code, c.status) << c.script;
}

TEST_F(CliTest, ShellHelpListsEveryCommandAndQuitAndSaysWhereOptionsGo)
{
    // --json applies to the whole session, so on a line inside the shell it is refused with a hint
    // on where to put it.
    const Outcome misplaced = run({"shell"}, "status --json\n");
    EXPECT_EQ(misplaced.code, cli::ExitUsage);
    EXPECT_NE(misplaced.err.find("give it before the word shell"), std::string::npos)
        << misplaced.err;
    const Outcome result = run({"shell"}, "help\n");
    ASSERT_EQ(result.code, 0) << result.err;
    // Every command at the prompt, each help starting in the same column.
    std::size_t column = std::string::npos;
    for (const char* command : {"ports", "info", "status", "goto", "sync", "abort", "park",
                                "unpark", "track", "move", "guide", "dialog", "settings",
                                "controller", "trace", "plugin", "help", "quit"}) {
        // Position of the line end before the entry, so that the columns below are counted from
        // the same point in each line.
        const std::size_t at = result.out.find("\n  " + std::string(command) + " ");
        ASSERT_NE(at, std::string::npos) << command << "\n" << result.out;
        // Skips the line end, the two spaces and the name. For goto that is at + 7, the first
        // space after the name; the next character that is not a space begins the help text.
        const std::size_t help = result.out.find_first_not_of(' ', at + 3 + std::strlen(command));
        // The first command sets the column, and the others are compared with it.
        if (column == std::string::npos)
            column = help - at;
        EXPECT_EQ(help - at, column) << command << "\n" << result.out;
    }
    // And they run there.
    EXPECT_EQ(run({"shell"}, "ports\n").err.find("unknown command"), std::string::npos);
    const Outcome plugin = run({"shell"}, "plugin\n");
    EXPECT_NE(plugin.err.find("plugin needs one of its commands: install, uninstall or status"),
              std::string::npos)
        << plugin.err;
}

// With --json, every line of the shell gives one object, bad lines included,
// each with the exit status that line would have.
TEST_F(CliTest, JsonShellGivesOneObjectPerLine)
{
    const Outcome result =
        run({"--json", "shell"},
            "settings show\nbogus\n\nsettings set SlewRate 42\nhelp\ngoto 99 0\n"
            "settings set nokey 1\ntrace show\nquit\n");
    EXPECT_EQ(result.code, 1);
    std::istringstream lines(result.out);
    std::vector<nlohmann::json> objects;
    // Each line is parsed by itself, so an object spread over several lines would make parse()
    // throw.
    for (std::string line; std::getline(lines, line);)
        objects.push_back(nlohmann::json::parse(line));
    // One status for each line of the script except the empty one, which gives no object: nine
    // lines, eight objects. quit repeats the status of the line before it, here the 1 of trace
    // show, which fails because no trace file is set.
    const int exits[] = {0, 2, 2, 0, 2, 2, 1, 1};
    ASSERT_EQ(objects.size(), std::size(exits)) << result.out;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        EXPECT_EQ(objects[i]["exit"], exits[i]) << objects[i].dump();
        EXPECT_EQ(objects[i]["ok"], exits[i] == 0) << objects[i].dump();
        if (exits[i] != 0) {
            EXPECT_FALSE(objects[i]["message"].get<std::string>().empty()) << objects[i].dump();
        }
    }
    // A line whose command is unknown is reported with its text, so a reader can match the object
    // to its input.
    EXPECT_EQ(objects[1]["line"], "bogus");
    EXPECT_EQ(objects[7]["command"], "quit");
}

TEST_F(CliTest, UnknownCommandIsNamedAfterTheOptionsAndTheirValues)
{
    // The values "/dev/null" and "1" must not be taken for the command. The first word that
    // belongs to no option is fly, and that one is named.
    const Outcome result = run({"--port", "/dev/null", "--tz", "1", "fly", "high"});
    EXPECT_EQ(result.code, cli::ExitUsage);
    EXPECT_NE(result.err.find("unknown command \"fly\""), std::string::npos) << result.err;
}

TEST(ResultText, EveryCodeTheDriverProducesHasItsMeaning)
{
    // A result code added to the driver belongs in this list too; otherwise nothing here notices
    // that it has no text.
    const int codes[] = {Result::Ok,
                         Result::BadCoordinateText,
                         Result::BadRateIndex,
                         Result::RateNameIndex,
                         Result::Timeout,
                         Result::PortOpenFailed,
                         Result::CommandFailed,
                         Result::NotConnected,
                         Result::ReplyTooLong,
                         Result::NoDialogService,
                         Result::NotLinked,
                         Result::GotoBelowHorizon,
                         Result::GotoAboveOverhead,
                         Result::GotoStandby,
                         Result::GotoParked,
                         Result::GotoInProgress,
                         Result::GotoOutsideLimits};
    for (int code : codes) {
        EXPECT_TRUE(cli::knownResult(code)) << code;
        EXPECT_NE(cli::resultText(code), "unknown result") << code;
    }
    EXPECT_EQ(cli::failureLine("goto", 229), "goto: 229 the controller refused the goto: below the horizon");
    // The numbers are written out instead of the constants, so a constant that changed its value
    // would not carry the test along with it.
    EXPECT_NE(cli::resultText(255).find("above the overhead limit"), std::string::npos);
    EXPECT_NE(cli::resultText(22011).find("standby"), std::string::npos);
    EXPECT_NE(cli::resultText(278).find("parked"), std::string::npos);
    EXPECT_NE(cli::resultText(279).find("already in progress"), std::string::npos);
    EXPECT_NE(cli::resultText(230).find("outside the limits"), std::string::npos);
    EXPECT_NE(cli::resultText(215).find("not linked"), std::string::npos);
    EXPECT_FALSE(cli::knownResult(12345));
    EXPECT_EQ(cli::resultText(12345), "unknown result");
    // A refusal names its likely reasons only for the operation refused, not
    // for a step on the way (the link) nor for a command with no such reasons.
    EXPECT_NE(cli::failureLine("park", 206).find("no park position saved"), std::string::npos);
    EXPECT_NE(cli::failureLine("unpark", 206).find("date and time are not set"), std::string::npos);
    // The same code 206 as above, but with a step after the colon: the text stops at the plain
    // meaning.
    EXPECT_EQ(cli::failureLine("park: link", 206),
              "park: link: 206 the controller refused or failed the command");
    EXPECT_EQ(cli::failureLine("track off", 206),
              "track off: 206 the controller refused or failed the command");
    // The likely reasons go with a refusal. A time-out of the same command gets just its own
    // meaning.
    EXPECT_EQ(cli::failureLine("park", 6),
              "park: 6 no reply, or an incomplete reply, from the controller in time");
}

// One text for one of the two parsers: rightAscension chooses hours or degrees. value is compared
// only when valid is true, so refused texts carry a 0 as filler.
struct AngleCase {
    const char* text;
    bool rightAscension;
    bool valid;
    double value;
};

class CoordinateParseTest : public ::testing::TestWithParam<AngleCase> {};

TEST_P(CoordinateParseTest, ReadsDecimalAndSexagesimalForms)
{
    const AngleCase c = GetParam();
    // Lies outside both ranges, so a parser that reports success without setting the value cannot
    // pass by chance.
    double value = -999;
    std::string error;
    const bool ok = c.rightAscension ? cli::parseRightAscension(c.text, value, error)
                                     : cli::parseDeclination(c.text, value, error);
    ASSERT_EQ(ok, c.valid) << c.text << " " << error;
    if (ok) {
        // A small tolerance, because the sums of sixtieths are not exact in binary.
        EXPECT_NEAR(value, c.value, 1e-9) << c.text;
    }
}

// Seconds may be left out, and a fraction may stand in the last field but not before a colon, so
// 5.5:10 is refused. In -0:30:00 the sign has to be kept apart from the degrees, since minus zero
// as a whole number loses it; the result is -0.5. 90 is the last good declination, and one second
// more is refused. The degree sign is split from "42" so that those digits do not join the hex
// escape.
INSTANTIATE_TEST_SUITE_P(
    Texts, CoordinateParseTest,
    ::testing::Values(AngleCase {"5.5", true, true, 5.5},
                      AngleCase {"05:30:00", true, true, 5.5},
                      AngleCase {"05:30", true, true, 5.5},
                      AngleCase {"23:59:59.9", true, true, 23 + 59 / 60.0 + 59.9 / 3600},
                      AngleCase {"24:00:00", true, false, 0},
                      AngleCase {"-1", true, false, 0},
                      AngleCase {"05:60:00", true, false, 0},
                      AngleCase {"5.5:10", true, false, 0},
                      AngleCase {"abc", true, false, 0},
                      AngleCase {"", true, false, 0},
                      AngleCase {"-16:42:58", false, true, -(16 + 42 / 60.0 + 58 / 3600.0)},
                      AngleCase {"+16:42:58.018", false, true, 16 + 42 / 60.0 + 58.018 / 3600},
                      AngleCase {"-16\xC2\xB0" "42'58\"", false, true,
                                 -(16 + 42 / 60.0 + 58 / 3600.0)},
                      AngleCase {"-0:30:00", false, true, -0.5},
                      AngleCase {"-16.716116", false, true, -16.716116},
                      AngleCase {"90", false, true, 90},
                      AngleCase {"90:00:01", false, false, 0},
                      AngleCase {"--5", false, false, 0}));

TEST(CoordinateFormat, RoundsWithCarryAndKeepsTheSign)
{
    EXPECT_EQ(cli::formatRightAscension(5.5), "05:30:00.0");
    // 59.96 seconds round to 60.0, which must carry into the minutes: 05:31:00.0, not 05:30:60.0.
    EXPECT_EQ(cli::formatRightAscension(5.0 + 30 / 60.0 + 59.96 / 3600), "05:31:00.0");
    // Rounding reaches 24 hours, which is written as 0.
    EXPECT_EQ(cli::formatRightAscension(23.99999999), "00:00:00.0");
    EXPECT_EQ(cli::formatDeclination(-16.716116), "-16\xC2\xB0" "42'58\"");
    // The whole degrees are 0 here, so the sign has to come from the value itself.
    EXPECT_EQ(cli::formatDeclination(-0.5), "-00\xC2\xB0" "30'00\"");
    // 0.99999 degrees are 3599.96 seconds of arc; rounded to 3600 they carry through the minutes
    // into the degrees.
    EXPECT_EQ(cli::formatDeclination(45.99999), "+46\xC2\xB0" "00'00\"");
    // A position that is not a number gets dashes in the usual layout.
    EXPECT_EQ(cli::formatRightAscension(std::nan("")), "--:--:--.-");
}

TEST(SiteText, LongitudeIsTakenEastPositive)
{
    double latitude = 0, longitude = 0;
    std::string error;
    ASSERT_TRUE(cli::parseSite("48.8566,2.3522", latitude, longitude, error));
    EXPECT_DOUBLE_EQ(latitude, 48.8566);
    EXPECT_DOUBLE_EQ(longitude, 2.3522);
    // Refused in turn: a latitude beyond 90, a single number without its longitude, and a word in
    // place of a number.
    EXPECT_FALSE(cli::parseSite("91,0", latitude, longitude, error));
    EXPECT_FALSE(cli::parseSite("48.8566", latitude, longitude, error));
    EXPECT_FALSE(cli::parseSite("48.8566,east", latitude, longitude, error));
}

// Numbers typed or stored read the same whatever the process locale.
TEST(NumberText, ReadsThePointInADecimalCommaLocale)
{
    // Stays in force until the end of the test, so each parser below runs under the comma locale.
    CommaLocale comma;
    if (!comma.active())
        GTEST_SKIP() << "no locale with a decimal comma here, and de_DE.UTF-8 could not be made "
                        "(localedef and Debian's locales package)";
    double latitude = 0, longitude = 0, value = 0;
    std::string error;
    ASSERT_TRUE(cli::parseSite("48.8566,2.3522", latitude, longitude, error)) << error;
    EXPECT_DOUBLE_EQ(latitude, 48.8566);
    EXPECT_DOUBLE_EQ(longitude, 2.3522);
    ASSERT_TRUE(cli::parseDeclination("-16.7161", value, error)) << error;
    EXPECT_DOUBLE_EQ(value, -16.7161);
    // The check answers with a complaint, so an empty text means that the value is accepted.
    EXPECT_EQ(cli::checkSetting("Site", "TimeZone", "5.5"), "");
    // A decimal comma is refused even where the locale uses one. In a site the comma stands
    // between latitude and longitude, so it could not serve both purposes.
    EXPECT_FALSE(cli::parseNumber("2,5", value));
}

}  // namespace

// The dialog opened unlinked does not touch the port: a stored port that is
// not there fails the linked dialog, not the unlinked one.
TEST_F(CliTest, DialogOpensUnlinkedWithNoLink)
{
    // The name is stored although no such device exists; settings set does not look for the port.
    ASSERT_EQ(run({"settings", "set", "PortName", folder + "/no-such-port"}).code, cli::ExitOk);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    // The display variables removed above stay unset for the rest of the process, so tests that
    // run later have no display either.
    const Outcome unlinked = run({"--json", "dialog", "--no-link"});
    ASSERT_EQ(unlinked.code, cli::ExitOk) << unlinked.err;
    const auto j = nlohmann::json::parse(unlinked.out);
    EXPECT_EQ(j["linked"], false);
    // The same command without --no-link has to open the stored port first, and fails there.
    EXPECT_EQ(run({"dialog"}).code, cli::ExitFailed);
}
