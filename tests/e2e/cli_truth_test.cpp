// What onstep-mount says is what the controller said: the clock it sends is
// the true UTC in every time zone, a value not read is never shown as read,
// and a fault of the link is told as one; on the serial line and over the
// network alike, through the built plug-in and the simulator.

#include <nlohmann/json.hpp>

#include <cctype>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "cli_run.h"
#include "e2e_rig.h"

using namespace e2e;

namespace {

// The link of a case, in a test's name.
std::string linkName(bool network) { return network ? "OverTheNetwork" : "OnTheSerialLine"; }

// The name of a (case, over the network) parameter.
struct CaseOnLink {
    template <class Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& p) const
    {
        return std::get<0>(p.param).name + linkName(std::get<1>(p.param));
    }
};

// onstep-mount's arguments: settings in `folder`, the simulator with
// `options` (served on loopback TCP when `network`), then `words`.
std::vector<std::string> onSim(const TempFolder& folder, std::string options, bool network,
                               const std::vector<std::string>& words)
{
    if (network)
        options += " --listen 127.0.0.1:0";
    std::vector<std::string> args {"--sim", "--sim-args", options};
    args.insert(args.end(), words.begin(), words.end());
    return withSettings(folder, args);
}

// `status`, with --json or as text.
std::vector<std::string> statusWords(bool json)
{
    return json ? std::vector<std::string> {"--json", "status"} : std::vector<std::string> {"status"};
}

// ---- The clock sent when linking, in the zone of the computer and the zone chosen.

struct ZoneCase {
    const char* name;
    const char* computerZone;  // TZ of the program
    const char* chosen;        // --tz, or empty: the computer's own zone
    const char* zoneCommand;   // the :SG command sent
};

void PrintTo(const ZoneCase& c, std::ostream* out) { *out << c.name; }

class CliClock : public ::testing::TestWithParam<ZoneCase> {};

// The text of the command traced as "> :XX...#" that starts with `prefix`.
std::string traced(const std::string& trace, const std::string& prefix)
{
    const std::size_t at = trace.find("> " + prefix);
    if (at == std::string::npos)
        return "";
    const std::size_t end = trace.find('#', at);
    return trace.substr(at + 2, end == std::string::npos ? end : end + 1 - at - 2);
}

}  // namespace

TEST_P(CliClock, TheDateAndTimeSentWithTheZoneAreTheTrueUtc)
{
    const ZoneCase& c = GetParam();
    TempFolder folder;
    std::vector<std::string> args {"--site", "0,0"};
    if (*c.chosen)
        args.insert(args.end(), {"--tz", c.chosen});
    args.insert(args.end(), {"--sim", "--trace", "status"});
    const std::time_t before = std::time(nullptr);
    CliRun run(withSettings(folder, args), "", {std::string("TZ=") + c.computerZone});
    ASSERT_EQ(run.finish(30.0), 0) << run.err;
    const std::time_t after = std::time(nullptr);

    const std::string zone = traced(run.err, ":SG");
    EXPECT_EQ(zone, c.zoneCommand) << run.err;
    const std::string date = traced(run.err, ":SC");
    const std::string time = traced(run.err, ":SL");
    std::tm local {};
    double seconds = 0;
    ASSERT_EQ(std::sscanf(date.c_str(), ":SC%d/%d/%d#", &local.tm_mon, &local.tm_mday,
                          &local.tm_year),
              3)
        << date;
    ASSERT_EQ(std::sscanf(time.c_str(), ":SL%d:%d:%lf#", &local.tm_hour, &local.tm_min, &seconds),
              3)
        << time;
    local.tm_mon -= 1;
    local.tm_year += 100;  // the year modulo 1000, this century
    local.tm_sec = static_cast<int>(seconds);
    // The controller adds the :SG hours to its local time to get UTC.
    // sHH, or sHH:MM
    char sign = 0;
    int hours = 0, minutes = 0;
    ASSERT_GE(std::sscanf(zone.c_str(), ":SG%c%d:%d#", &sign, &hours, &minutes), 2) << zone;
    const double addHours = (sign == '-' ? -1.0 : 1.0) * (hours + minutes / 60.0);
    const double utc = static_cast<double>(timegm(&local)) + addHours * 3600.0;
    EXPECT_GE(utc, static_cast<double>(before) - 1.0) << date << ' ' << time << ' ' << zone;
    EXPECT_LE(utc, static_cast<double>(after) + 1.0) << date << ' ' << time << ' ' << zone;
}

INSTANTIATE_TEST_SUITE_P(
    ThreeZones, CliClock,
    ::testing::Values(ZoneCase {"EastOfAUtcComputer", "UTC0", "1", ":SG-01#"},
                      ZoneCase {"WestOfAUtcComputer", "UTC0", "-5", ":SG+05#"},
                      ZoneCase {"HalfHourEastOfANewYorkComputer", "EST5EDT,M3.2.0,M11.1.0",
                                "5.5", ":SG-05:30#"},
                      ZoneCase {"UtcOnAParisComputer", "CET-1CEST,M3.5.0,M10.5.0/3", "0",
                                ":SG+00#"},
                      ZoneCase {"TheComputersOwnZone", "JST-9", "", ":SG-09#"}),
    [](const ::testing::TestParamInfo<ZoneCase>& p) { return std::string(p.param.name); });

// ---- A time zone the controller's firmware does not take is not linked with.

namespace {

struct ZoneRangeCase {
    const char* name;
    const char* simulator;  // options: the firmware generation
    const char* zone;       // --tz
    int exit;
    const char* said;  // on stderr; empty: nothing
};

void PrintTo(const ZoneRangeCase& c, std::ostream* out) { *out << c.name; }

class CliZoneRange : public ::testing::TestWithParam<std::tuple<ZoneRangeCase, bool>> {};

}  // namespace

TEST_P(CliZoneRange, IsCheckedAgainstTheLinkedFirmware)
{
    const ZoneRangeCase& c = std::get<0>(GetParam());
    TempFolder folder;
    CliRun run(onSim(folder, std::string("--lst 3 ") + c.simulator, std::get<1>(GetParam()),
                     {"--tz", c.zone, "--trace", "status"}),
               "");
    EXPECT_EQ(run.finish(30.0), c.exit) << run.err;
    EXPECT_NE(traced(run.err, ":SG"), "") << run.err;
    if (*c.said) {
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    } else {
        EXPECT_EQ(run.err.find("takes time zones"), std::string::npos) << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Zones, CliZoneRange,
    ::testing::Combine(
        ::testing::Values(
            ZoneRangeCase {"FourteenOnTheCurrentFirmware", "", "14", 1,
                           "status: link: the controller (firmware 10.28u) takes time zones "
                           "from -12 to +13.75 hours east of UTC, not +14 (--tz)"},
            ZoneRangeCase {"ItsHighestOnTheCurrentFirmware", "", "13.75", 0, ""},
            ZoneRangeCase {"FourteenOnTheOlderFirmware", "--generation 4", "14", 0, ""}),
        ::testing::Bool()),
    CaseOnLink());

// ---- Faults of the controller, on both kinds of link, with status, goto and park.

namespace {

struct Fault {
    const char* name;
    const char* options;  // for the simulator; {n}: the commands answered first
    // What the failure of goto and park names (any of these).
    std::vector<const char*> motionWords;
    const char* statusReason;  // in the RA line; empty: any reason
};

struct Command {
    const char* name;
    const char* operation;  // the command whose outcome is checked
    std::vector<std::string> words;
    const char* input;  // for the shell
    int answeredFirst;  // the link's commands and those that start the motion
};

// Linking with the clock set takes 9 commands; a goto's start 4 more. The
// simulator powers up in standby, where a park is refused: tracking (3
// commands, the status read after its start) wakes the motors first, then
// the park's start is 1 more. A sync's target is 2 commands before :CM#.
const Command Commands[] = {
    {"Status", "status", {"status"}, "", 9},
    {"Goto", "goto", {"goto", "5.5", "10"}, "", 13},
    {"Park", "park", {"shell"}, "track on\npark\n", 13},
    {"Sync", "sync", {"sync", "5.5", "10"}, "", 11},
};

const Fault Faults[] = {
    {"Silence", "--silent-after {n}", {"the controller did not answer"}, "no answer"},
    // Every reply 3 s late, past the 2 s time-out: once one went unanswered,
    // any reply may answer an earlier command.
    {"Delay",
     "--delay-ms 3000",
     {"could not be read", "the controller did not answer", "may be late answers",
      "no reply"},
     ""},
    {"Garble", "--garble 1 --seed 3", {"could not be read"}, "unreadable reply"},
    {"HangUp", "--hangup-after {n}", {"the controller is gone", "the controller did not answer"},
     "link lost"},
};

using FaultParam = std::tuple<Fault, Command, bool>;  // bool: over the network

// Words of a motion judged out of step (its own abort is said otherwise).
const char* const ExchangeLateWords = "may be late answers";

class CliFault : public ::testing::TestWithParam<FaultParam> {};

std::string simOptions(const Fault& fault, const Command& command)
{
    std::string options = fault.options;
    const std::size_t mark = options.find("{n}");
    if (mark != std::string::npos)
        options.replace(mark, 3, std::to_string(command.answeredFirst));
    options += " --lst 4.5 --slew-rate 5";
    return options;
}

}  // namespace

TEST_P(CliFault, NothingUnreadIsShownAsReadAndTheFaultIsNamed)
{
    const Fault& fault = std::get<0>(GetParam());
    const Command& command = std::get<1>(GetParam());
    const bool network = std::get<2>(GetParam());
    TempFolder folder;
    std::vector<std::string> arguments {"--timeout", "15"};
    arguments.insert(arguments.end(), command.words.begin(), command.words.end());
    CliRun run(onSim(folder, simOptions(fault, command), network, arguments), command.input);
    ASSERT_EQ(run.finish(90.0), 1) << run.out << run.err;
    const std::string operation = command.operation;
    if (operation == "status") {
        EXPECT_NE(run.out.find(network ? "link       network" : "link       serial"),
                  std::string::npos)
            << run.out;
        // Every value marked, with why; RA and Dec never a number.
        EXPECT_NE(run.out.find("RA         not read: " + std::string(fault.statusReason)),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("Dec        not read: "), std::string::npos) << run.out;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("RA ", 0) == 0 || line.rfind("Dec ", 0) == 0) {
                EXPECT_NE(line.find("not read"), std::string::npos) << line;
            }
        }
        // Nothing read once linked; or the link itself was not answered.
        EXPECT_TRUE(run.err.find("status: nothing could be read") != std::string::npos ||
                    run.err.find("status: link: 6 ") != std::string::npos)
            << run.err;
    } else {
        EXPECT_EQ(run.out.find("complete"), std::string::npos) << run.out;
        EXPECT_NE(run.err.find("onstep-mount: " + operation + ": "), std::string::npos)
            << run.err;
        bool named = false;
        for (const char* words : fault.motionWords)
            named = named || run.err.find(words) != std::string::npos;
        EXPECT_TRUE(named) << run.err;
        // Never the refusal reasons for what was a fault of the link.
        EXPECT_EQ(run.err.find("refused"), std::string::npos) << run.err;
        // A motion cut off is sent one abort, and the line says what became of it.
        const bool linked = run.err.find(operation + ": link: ") == std::string::npos;
        if (operation == "goto" && linked && run.err.find(ExchangeLateWords) == std::string::npos) {
            EXPECT_NE(run.err.find("abort"), std::string::npos) << run.err;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    KindsRoadsCommands, CliFault,
    ::testing::Combine(::testing::ValuesIn(Faults), ::testing::ValuesIn(Commands),
                       ::testing::Bool()),
    [](const ::testing::TestParamInfo<FaultParam>& p) {
        return std::string(std::get<0>(p.param).name) + std::get<1>(p.param).name +
               linkName(std::get<2>(p.param));
    });

// A link the controller never answers: status still shows every value, each
// marked as not read, exits 1 and names the link's failure; with --json as one object.
class CliUnansweredLink : public ::testing::TestWithParam<bool> {};

TEST_P(CliUnansweredLink, StatusMarksEveryValueAndNamesTheLinksFailure)
{
    for (const bool json : {false, true}) {
        TempFolder folder;
        CliRun run(onSim(folder, "--silent-after 0", GetParam(), statusWords(json)), "");
        ASSERT_EQ(run.finish(60.0), 1) << run.out << run.err;
        EXPECT_NE(run.err.find("onstep-mount: status: link: 6 "), std::string::npos) << run.err;
        if (!json) {
            EXPECT_NE(run.out.find("RA         not read: no answer\n"), std::string::npos)
                << run.out;
            EXPECT_NE(run.out.find("Dec        not read: no answer\n"), std::string::npos)
                << run.out;
            continue;
        }
        const auto objects = run.objects();
        ASSERT_EQ(objects.size(), 1u) << run.out;
        const nlohmann::json& j = objects[0];
        EXPECT_FALSE(j.value("ok", true)) << j.dump();
        EXPECT_EQ(j.value("exit", 0), 1) << j.dump();
        EXPECT_NE(j.value("message", "").find("status: link: 6 "), std::string::npos) << j.dump();
        EXPECT_TRUE(j["ra"].is_null() && j["dec"].is_null()) << j.dump();
        EXPECT_EQ(j["not_read"].value("ra", ""), "no answer") << j.dump();
        EXPECT_EQ(j["not_read"].value("dec", ""), "no answer") << j.dump();
    }
}

INSTANTIATE_TEST_SUITE_P(BothLinks, CliUnansweredLink, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return linkName(p.param);
                         });

// A goto under line noise either completes at its target, read as such, or
// says that the end position was not read: never a position of the way there.
class CliGarbledGoto : public ::testing::TestWithParam<bool> {};

TEST_P(CliGarbledGoto, CompletesAtATrulyReadPositionOrSaysItWasNotRead)
{
    int completed = 0;
    for (int seed = 1; seed <= 6; ++seed) {
        TempFolder folder;
        const std::string options =
            "--garble 0.25 --seed " + std::to_string(seed) + " --lst 4.5 --slew-rate 30";
        CliRun run(onSim(folder, options, GetParam(),
                         {"--timeout", "20", "--json", "goto", "5.5", "10"}),
                   "");
        const int status = run.finish(60.0);
        const auto objects = run.objects();
        ASSERT_EQ(objects.size(), 1u) << seed << run.out << run.err;
        const nlohmann::json& j = objects[0];
        EXPECT_EQ(j.value("ok", false), status == 0) << j.dump();
        if (status != 0)
            continue;
        ++completed;
        if (j.contains("ra")) {
            EXPECT_EQ(j["ra"], "05:30:00.0") << seed << j.dump();
            EXPECT_EQ(j["dec"], "+10°00'00\"") << seed << j.dump();
        } else {
            EXPECT_FALSE(j.value("position_not_read", "").empty()) << seed << j.dump();
        }
    }
    EXPECT_GT(completed, 0) << "no goto completed: the noise is too strong for the check";
}

INSTANTIATE_TEST_SUITE_P(BothLinks, CliGarbledGoto, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return linkName(p.param);
                         });

// A command after the controller has hung up says that it is gone, not that
// it refused; a guide or move whose stop could not go out says that the
// mount may still be moving. The hang-up comes after the link's 9 commands
// and the motion's start (a rate and the move: 2 more).
struct LinkLostCase {
    const char* name;
    std::vector<std::string> words;
    const char* input;  // for the shell
    const char* operation;
    bool mayStillMove;
};

const LinkLostCase LinkLostCases[] = {
    {"Park", {"shell"}, "status\npark\n", "park", false},
    {"Guide", {"guide", "n", "300"}, "", "guide", true},
    {"Move", {"move", "n"}, "", "move", true},
};

class CliLinkLost : public ::testing::TestWithParam<std::tuple<LinkLostCase, bool>> {};

TEST_P(CliLinkLost, SaysTheControllerIsGone)
{
    const LinkLostCase& c = std::get<0>(GetParam());
    const bool network = std::get<1>(GetParam());
    TempFolder folder;
    const char* const options = "--hangup-after 11 --lst 4.5";
    CliRun run(onSim(folder, options, network, c.words), c.input);
    EXPECT_EQ(run.finish(60.0), 1) << run.err;
    EXPECT_NE(run.err.find("onstep-mount: " + std::string(c.operation) + ": 2"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(network ? "the controller is gone: the network connection was closed"
                                   : "the controller is gone: the serial line hung up"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("refused"), std::string::npos) << run.err;
    if (c.mayStillMove) {
        EXPECT_NE(run.err.find("abort not sent (link lost): the mount may still be moving"),
                  std::string::npos)
            << run.err;
    }
    // The port's hang-up is traced once, however often the line is tried after it.
    if (!network) {
        std::vector<std::string> withTrace {"--trace"};
        withTrace.insert(withTrace.end(), c.words.begin(), c.words.end());
        CliRun traced(onSim(folder, options, network, withTrace), c.input);
        traced.finish(60.0);
        const std::string line = "! hang-up: device gone";
        const std::size_t first = traced.err.find(line);
        EXPECT_NE(first, std::string::npos) << traced.err;
        EXPECT_EQ(traced.err.find(line, first + 1), std::string::npos) << traced.err;
    }
}

INSTANTIATE_TEST_SUITE_P(BothLinks, CliLinkLost,
                         ::testing::Combine(::testing::ValuesIn(LinkLostCases), ::testing::Bool()),
                         CaseOnLink());

// A status whose link is lost, or goes unanswered, part-way through has
// failed, though what was read before is shown: exit 1, ok false.
struct PartWayCase {
    const char* name;
    const char* options;
    const char* reason;  // of the values not read
};

const PartWayCase PartWayCases[] = {
    {"HangUp", "--hangup-after 10", "not read: link lost"},
    {"Silence", "--silent-after 12", "not read: no answer"},
};

class CliStatusPartWay : public ::testing::TestWithParam<std::tuple<PartWayCase, bool>> {};

TEST_P(CliStatusPartWay, FailsAndShowsWhatWasRead)
{
    const PartWayCase& c = std::get<0>(GetParam());
    const std::string options = std::string(c.options) + " --lst 4.5";
    for (const bool json : {false, true}) {
        TempFolder folder;
        CliRun run(onSim(folder, options, std::get<1>(GetParam()), statusWords(json)), "");
        ASSERT_EQ(run.finish(60.0), 1) << run.out << run.err;
        EXPECT_NE(run.err.find("onstep-mount: status: "), std::string::npos) << run.err;
        if (!json) {
            EXPECT_EQ(run.out.find("RA         not read"), std::string::npos) << run.out;
            EXPECT_NE(run.out.find(c.reason), std::string::npos) << run.out;
            continue;
        }
        const auto objects = run.objects();
        ASSERT_EQ(objects.size(), 1u) << run.out;
        EXPECT_FALSE(objects[0].value("ok", true)) << objects[0].dump();
        EXPECT_EQ(objects[0].value("exit", 0), 1) << objects[0].dump();
        EXPECT_TRUE(objects[0]["ra"].is_string()) << objects[0].dump();
    }
}

INSTANTIATE_TEST_SUITE_P(BothLinks, CliStatusPartWay,
                         ::testing::Combine(::testing::ValuesIn(PartWayCases), ::testing::Bool()),
                         CaseOnLink());

// The controller's own settings under faults: a value from a garbled or late
// reply is never shown as read, a setting never asked says so, and a
// setting the controller keeps as another value fails.
struct ControllerTruthCase {
    const char* name;
    const char* options;
    std::vector<std::string> words;
    std::vector<const char*> outLines;  // each on stdout
    const char* errLine;
    // Every reply late: on a loaded machine the link's own status may go
    // unanswered, and the link then fails (6) before anything is shown.
    bool linkMayFail = false;
};

const ControllerTruthCase ControllerTruthCases[] = {
    {"GarbledShow", "--garble 1 --seed 3", {"controller", "show"},
     {"flip-home          not read: unreadable reply", "compensation-axes  not read: unreadable"},
     "controller show: "},
    {"LateShow", "--delay-ms 3000", {"controller", "show"},
     {"firmware           not read: possibly a late reply", "not read: not asked after"},
     "controller show: nothing could be read from the controller", true},
    {"AxesKeptAsRaOnly", "", {"controller", "set", "compensation-axes", "both"},
     {"compensation-axes  RA only  (read back)"},
     "controller set compensation-axes: not taken as sent: the controller keeps RA only"},
};

class CliControllerTruth
    : public ::testing::TestWithParam<std::tuple<ControllerTruthCase, bool>> {};

TEST_P(CliControllerTruth, ShowsOnlyWhatWasReadAndFailsOtherwise)
{
    const ControllerTruthCase& c = std::get<0>(GetParam());
    TempFolder folder;
    CliRun run(onSim(folder, std::string(c.options) + " --lst 4.5", std::get<1>(GetParam()),
                     c.words),
               "");
    ASSERT_EQ(run.finish(60.0), 1) << run.out << run.err;
    if (c.linkMayFail && run.err.find("controller show: link: 6 ") != std::string::npos) {
        EXPECT_EQ(run.out.find("firmware"), std::string::npos) << run.out;
        return;
    }
    for (const char* line : c.outLines)
        EXPECT_NE(run.out.find(line), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(std::string("onstep-mount: ") + c.errLine), std::string::npos)
        << run.err;
    EXPECT_EQ(run.out.find("an alt-azimuth mount"), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(BothLinks, CliControllerTruth,
                         ::testing::Combine(::testing::ValuesIn(ControllerTruthCases),
                                            ::testing::Bool()),
                         CaseOnLink());

TEST(CliNetworkTrace, ShowsThePluginsOwnExchangeLive)
{
    TempFolder folder;
    CliRun run(withSettings(folder, {"--sim", "--sim-args", "--listen 127.0.0.1:0", "--trace",
                                     "status"}),
               "");
    ASSERT_EQ(run.finish(30.0), 0) << run.err;
    EXPECT_NE(run.err.find("linking over the network connection to tcp://127.0.0.1:"),
              std::string::npos)
        << run.err;
    // Written commands and their replies, in the trace line format.
    const std::size_t asked = run.err.find(" ms > :GRH#\n");
    ASSERT_NE(asked, std::string::npos) << run.err;
    const std::size_t next = run.err.find('\n', asked) + 1;
    const std::string answer = run.err.substr(next, run.err.find('\n', next) - next);
    const std::size_t reply = answer.find(" ms < ");
    ASSERT_NE(reply, std::string::npos) << answer;
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(answer[reply + 6]))) << answer;
    EXPECT_NE(run.err.find(" ms = unlink"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("road"), std::string::npos) << run.err;
}
