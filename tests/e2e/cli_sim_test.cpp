// The onstep-mount program as a user runs it, with the simulator as its port:
// a one-shot goto, a shell session that keeps one link, Ctrl-C during a goto,
// the simulator as the default when no port is known, and refusals. The
// simulator is asked for a link beside its pty; that link is gone once it has
// been stopped.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "cli_run.h"
#include "e2e_rig.h"

using namespace e2e;

namespace {

// True for a symbolic link even when its target is gone, because readlink looks at the link itself
// and does not follow it. A missing path or an ordinary file gives -1, so false.
bool linkExists(const std::string& path)
{
    char target[256];
    // readlink adds no terminating null and cuts a long target to the buffer. Neither matters
    // here, since just the sign of the count is used and the text is never read.
    return ::readlink(path.c_str(), target, sizeof target) > 0;
}

// Each test gets a fresh folder, so the settings file starts absent and the link path is its own.
// The link path lets a test see from outside whether the simulator is running, since the program
// starts that process itself.
class E2eCli : public ::testing::Test {
protected:
    // Settings of the test's own; the simulator makes `simLink` beside its pty.
    std::vector<std::string> with(std::vector<std::string> args,
                                  const std::string& simOptions = "")
    {
        // The simulator's options travel as one argument after --sim-args, for example "--link
        // <folder>/port --lst 4.5", and not as separate words. The caller's simOptions follow the
        // link option.
        std::vector<std::string> all {"--settings", folder.path() + "/settings.ini", "--sim-args",
                                      "--link " + simLink + " " + simOptions};
        // The caller's words go last and in their own order, so a test decides where its options
        // stand relative to the command word.
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }
    // Must stay declared before simLink: members are initialized in declaration order, and
    // simLink's initializer calls folder.path().
    TempFolder folder;
    const std::string simLink = folder.path() + "/port";
};

}  // namespace

// Checks the link twice, present while the program runs and absent after it, around a goto that
// must end at the requested coordinates.
TEST_F(E2eCli, SimGotoOnAFreshMachineReachesTheTargetAndStopsTheSimulator)
{
    // With the sidereal time at 4.5 h and the target at RA 5.5 h, the hour angle is -1 h: the
    // target is one hour east of the meridian whenever the test runs.
    CliRun run(with({"--sim", "--json", "goto", "05:30:00", "-16:42:58"}, "--lst 4.5"), "");
    // Seeing the link first gives the last check its meaning; otherwise "the link is gone" would
    // also hold if it had never been made. pump returns early if both output streams close, so a
    // program that fails at once does not use up the 10 seconds.
    ASSERT_TRUE(run.pump(10.0, [&] { return linkExists(simLink); })) << run.err;
    ASSERT_EQ(run.finish(30.0), 0) << run.err;
    const auto objects = run.objects();
    // Must be an ASSERT: back() on an empty vector is undefined behaviour.
    ASSERT_FALSE(objects.empty()) << run.out;
    // The last object is the one examined, so objects printed before the result would not disturb
    // the test.
    const nlohmann::json& last = objects.back();
    EXPECT_EQ(last["command"], "goto");
    EXPECT_EQ(last["ok"], true);
    EXPECT_EQ(last["ra"], "05:30:00.0");
    EXPECT_EQ(last["dec"], "-16°42'58\"");
    EXPECT_FALSE(linkExists(simLink)) << "the simulator outlived the program";
}

// The goto's object gives the target and the position read at the end as numbers.
TEST_F(E2eCli, GotoJsonGivesTargetAndPositionAsNumbers)
{
    // Unlike the test above, --json comes after the command's own arguments, and exactly one
    // object is expected.
    CliRun run(with({"--sim", "goto", "05:30:00", "-16:42:58", "--json"}), "");
    ASSERT_EQ(run.finish(30.0), 0) << run.err;
    const auto objects = run.objects();
    ASSERT_EQ(objects.size(), 1u) << run.out;
    // 5 h 30 min is 5.5, which a double holds exactly, so no wider tolerance is needed.
    EXPECT_DOUBLE_EQ(objects[0]["target_ra_hours"].get<double>(), 5.5);
    // -(16 + 42/60 + 58/3600) = -16.716111...; the tolerance covers the digits cut from the
    // expected value.
    EXPECT_NEAR(objects[0]["target_dec_degrees"].get<double>(), -16.716111, 1e-5);
    // The position is read back from the mount, so it gets more room than the target: 0.001 h is
    // 3.6 seconds of time, and 0.001 degree on the next line is 3.6 arc-seconds.
    EXPECT_NEAR(objects[0]["ra_hours"].get<double>(), 5.5, 1e-3);
    EXPECT_NEAR(objects[0]["dec_degrees"].get<double>(), -16.716111, 1e-3);
    // The readable progress text is looked for on stderr, while the object is taken from stdout.
    // The search text stops before the degree sign.
    EXPECT_NE(run.err.find("goto: to RA 05:30:00.0  Dec -16"), std::string::npos) << run.err;
}

// Words a user types for the same thing, and options after the command word.
TEST_F(E2eCli, TrackWordsAndOptionsAfterTheCommandWord)
{
    // The whole session is written at once and stdin is then closed; the shell works through the
    // lines in order over one run.
    CliRun run(with({"--sim", "shell", "--json"}),
               "track sidereal\nstatus\ntrack OFF\ntrack ON\nstatus\ntrack Lunar\nquit\n");
    ASSERT_EQ(run.finish(30.0), 0) << run.err;
    const auto objects = run.objects();
    // Seven input lines give seven objects. Objects 0 to 5 answer the track and status lines in
    // order, and one more follows them.
    ASSERT_EQ(objects.size(), 7u) << run.out;
    // "sidereal" and "ON" are both reported as "on", and "Lunar" as "lunar": the object carries
    // one fixed spelling whatever the user typed. The status lines in between show that tracking
    // really runs.
    EXPECT_EQ(objects[0]["mode"], "on");
    EXPECT_EQ(objects[1]["tracking"], true);
    EXPECT_EQ(objects[2]["mode"], "off");
    EXPECT_EQ(objects[3]["mode"], "on");
    EXPECT_EQ(objects[4]["tracking"], true);
    EXPECT_EQ(objects[5]["mode"], "lunar");
}

// `info` links as every command does (here: to the simulator, the default);
// --no-link shows the plug-in alone.
TEST_F(E2eCli, InfoLinksLikeEveryCommand)
{
    // Neither --sim nor --port is given and the settings are fresh, so this run falls back to the
    // simulator.
    CliRun linked(with({"--json", "info"}), "");
    ASSERT_EQ(linked.finish(30.0), 0) << linked.err;
    auto objects = linked.objects();
    ASSERT_EQ(objects.size(), 1u) << linked.out;
    EXPECT_EQ(objects[0]["firmware"], "10.28u");
    EXPECT_EQ(objects[0]["road"], "serial");
    // Uses the same settings file as the run above, so --no-link is the one thing that differs
    // between the two.
    CliRun alone(with({"--json", "info", "--no-link"}), "");
    ASSERT_EQ(alone.finish(30.0), 0) << alone.err;
    objects = alone.objects();
    ASSERT_EQ(objects.size(), 1u) << alone.out;
    // Holds for a null value and for an absent key alike, since operator[] on a non-const JSON
    // object adds a missing key as null.
    EXPECT_TRUE(objects[0]["firmware"].is_null());
    // A simulator started by default is announced on stderr, which
    // WithoutAPortTheSimulatorIsTheDefault checks; no such word here means that none was
    // announced.
    EXPECT_EQ(alone.err.find("simulator"), std::string::npos) << alone.err;
}

// The simulator's usage errors: its own prefix and exit status 2, alone and
// through --sim-args, where onstep-mount too ends with 2 and one object.
TEST_F(E2eCli, SimulatorUsageErrorsExitTwoAloneAndThroughSimArgs)
{
    // One row serves both halves of the test: options is split into words for the simulator alone,
    // and passed as a single argument through --sim-args.
    struct Case {
        const char* options;
        const char* message;
    };
    // The last row gives just the prefix, which leaves the wording for an unknown option open.
    const Case cases[] = {
        {"--garble 2", "onstep-sim: --garble: 2 is out of range: from 0 to 1"},
        {"--delay-ms soon", "onstep-sim: --delay-ms: not a number: soon"},
        {"--no-such-option", "onstep-sim: "},
    };
    for (const Case& c : cases) {
        std::istringstream words(c.options);
        // Stream iterators split the text at white space: "--garble 2" becomes "--garble" and "2".
        const std::vector<std::string> alone {std::istream_iterator<std::string>(words),
                                              std::istream_iterator<std::string>()};
        std::string error;
        // Starts at a value that is no exit status, so the check for 2 fails if start never
        // reports one.
        int exited = -1;
        // A simulator that ends with a usage error yields no process object, so null is the
        // expected result; the status comes back through exited.
        EXPECT_EQ(hostkit::SimProcess::start(E2E_SIM_PATH, alone, error, 10000, &exited),
                  nullptr);
        EXPECT_EQ(exited, 2) << c.options << ": " << error;
        // Built by hand and not by with(), so that the simulator receives the row's options and no
        // --link beside them.
        CliRun run({"--settings", folder.path() + "/settings.ini", "--json", "--sim-args",
                    c.options, "status"},
                   "");
        // The simulator's status 2 must come through as the program's own, distinct from the 1
        // that refusals and failed links give.
        EXPECT_EQ(run.finish(30.0), 2) << c.options << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        const auto objects = run.objects();
        ASSERT_EQ(objects.size(), 1u) << run.out;
        EXPECT_EQ(objects[0]["exit"], 2);
        EXPECT_EQ(objects[0]["usage"], true);
        EXPECT_NE(objects[0]["message"].get<std::string>().find(c.message), std::string::npos)
            << objects[0].dump();
    }
}

// Checks that the mount's state carries over from one shell line to the next: a park made by one
// command is seen, and undone, by later ones.
TEST_F(E2eCli, ShellKeepsOneLinkThroughParkAndUnpark)
{
    // "track on" comes before "park" because a mount still in its power-up standby refuses to
    // park, as the ParkStraightAfterPowerUp row shows.
    CliRun run(with({"--sim", "--json", "shell"}, "--slew-rate 90"),
               "status\ntrack on\npark\nstatus\nunpark\nstatus\nquit\n");
    ASSERT_EQ(run.finish(60.0), 0) << run.err;
    const auto objects = run.objects();
    std::vector<bool> parked;
    for (const auto& object : objects) {
        // An object without "ok" counts as a failure, since false is the default.
        EXPECT_EQ(object.value("ok", false), true) << object.dump();
        if (object.value("command", "") == "status")
            parked.push_back(object.value("parked", false));
    }
    // The three status lines stand before the park, after it and after the unpark. The parentheses
    // around the vector are needed: without them the macro would take the commas between the
    // braces as separating its own arguments.
    EXPECT_EQ(parked, (std::vector<bool> {false, true, false})) << run.out;
    // One simulator, one link: announced once.
    EXPECT_EQ(run.err.find("simulator"), run.err.rfind("simulator")) << run.err;
    EXPECT_FALSE(linkExists(simLink));
}

// The order matters: wait until the goto is under way, see the link, interrupt, then check that
// program and simulator have both ended.
TEST_F(E2eCli, CtrlCDuringAGotoAbortsUnlinksAndStopsTheSimulator)
{
    // The low slew rate keeps the goto running long enough to be interrupted. Sidereal time 11 h
    // puts the target at RA 12 h one hour east of the meridian.
    CliRun run(with({"--sim", "goto", "12:00:00", "+10"}, "--slew-rate 3 --lst 11"), "");
    // Progress may appear on either stream, so both are searched.
    ASSERT_TRUE(run.pump(15.0, [&] { return run.err.find("goto: RA") != std::string::npos ||
                                            run.out.find("goto: RA") != std::string::npos; }))
        << run.err;
    ASSERT_TRUE(linkExists(simLink));
    // The signal goes to the program's process alone, whereas Ctrl-C at a terminal reaches the
    // whole foreground group. The simulator's end must therefore come from the program.
    run.interrupt();
    // 130 is 128 + 2, the number of SIGINT. finish() gives the same value for an exit with 130 and
    // for death by the signal, so the message checked next is what shows that the program handled
    // it.
    EXPECT_EQ(run.finish(15.0), 130) << run.err;
    EXPECT_NE(run.err.find("interrupted"), std::string::npos) << run.err;
    EXPECT_FALSE(linkExists(simLink)) << "the simulator outlived the program";
}

TEST_F(E2eCli, WithoutAPortTheSimulatorIsTheDefault)
{
    // No --sim, no --port and an empty settings folder: nothing names a port.
    CliRun run(with({"--json", "status"}), "");
    ASSERT_EQ(run.finish(30.0), 0) << run.err;
    const auto objects = run.objects();
    ASSERT_EQ(objects.size(), 1u) << run.out;
    EXPECT_EQ(objects[0]["ok"], true);
    // A freshly started simulator reports the celestial pole, as no goto has moved it.
    EXPECT_EQ(objects[0]["dec"], "+90°00'00\"");
    EXPECT_NE(run.err.find("simulator"), std::string::npos) << run.err;
}

// Refusals and failures as a user sees them: one line on stderr with the code
// and what it most likely means, exit status 1, and no "complete". A
// simulator of the test's own, named with --port, is sent no site, date or
// time when linking; the one that --sim starts is.
namespace {

// One row of the table: the command to run, the simulator to run it on, what to do to that
// simulator first, and what must appear afterwards. ReportsTheRefusalOrTheEnd reads the fields.
struct CliOutcome {
    const char* name;
    std::vector<std::string> args;
    const char* simOptions;
    // True: the test starts the simulator with simOptions and names it with --port. False:
    // simOptions go through --sim-args and the program starts it. The fields before and
    // beforeInput are read just when this is true.
    bool ownSimulator;
    int exitStatus;
    // Matched from the "onstep-mount: " prefix to the end of the line, so words added at the end
    // fail the row. A warning is also given here, together with exit status 0.
    const char* errorLine;  // null: success, and `outText` on stdout
    // Any part of stdout; null skips the check. It is searched for whatever the exit status.
    const char* outText;
    // Run first on the test's own simulator: the motors leave their power-up
    // standby only when something moves or tracks, as on a real controller.
    std::vector<std::string> before;
    const char* beforeInput;  // its standard input (the lines of a shell); null: none
};

// A German mount at 45 N tracking at Dec +30 on the meridian (altitude 75),
// or at -40 (altitude 5), whose controller then gets a limit that stops it.
const char* const kHigh = "--latitude 45 --lst 6 --clock-set";
// Same sky and site as kHigh, so the altitudes of 75 and 5 degrees hold for both generations.
const char* const kHighOlder = "--latitude 45 --lst 6 --clock-set --generation 4";
const std::vector<std::string> kShell {"shell"};
// At 45 N, Dec +30 on the meridian stands at 90 - (45 - 30) = 75 degrees, above the limit of 60.
// --force is needed because the program otherwise keeps back a limit that the present position
// breaks.
const char* const kStoppedOverhead =
    "goto 06:00:00 +30\ncontroller set overhead-limit 60 --force\nquit\n";
// Dec -40 on the meridian stands at 90 - (45 + 40) = 5 degrees, below the limit of 10, so this one
// too needs --force.
const char* const kStoppedHorizon =
    "goto 06:00:00 -40\ncontroller set horizon-limit 10 --force\nquit\n";
const char* const kOverheadError = "controller stopped: above the overhead limit (error 12)";

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CliOutcome. Failure messages then show the row's name and not a dump of its bytes.
void PrintTo(const CliOutcome& c, std::ostream* out) { *out << c.name; }

const char* const kParkRefused =
    "park: 206 the controller refused to park, or the park failed (its motors still in standby "
    "since power-up: move the mount or turn tracking on first; no park position saved; a goto or "
    "guiding under way; or a fault)";

// Adds the parameter through WithParamInterface because E2eCli is already a Test; TestWithParam
// would bring in a second Test base.
class E2eCliOutcome : public E2eCli, public ::testing::WithParamInterface<CliOutcome> {};

}  // namespace

// Runs one row: start a simulator if the row wants its own, bring it into the needed state with a
// first run, then run the command and compare status, stderr and stdout.
TEST_P(E2eCliOutcome, ReportsTheRefusalOrTheEnd)
{
    const CliOutcome& c = GetParam();
    std::vector<std::string> args = c.args;
    // Declared outside the block below so that the simulator lives on through the main run; inside
    // it, the process object would be destroyed before the command starts.
    std::unique_ptr<hostkit::SimProcess> own;
    if (c.ownSimulator) {
        std::istringstream words(c.simOptions);
        // The empty braces are the end-of-stream iterator. Empty options therefore give no
        // arguments, not one empty argument.
        std::vector<std::string> simArgs {std::istream_iterator<std::string>(words), {}};
        std::string error;
        own = hostkit::SimProcess::start(E2E_SIM_PATH, testsky::simArguments(simArgs), error);
        ASSERT_TRUE(own) << error;
        // Put in front, so that it precedes the command word and the command's arguments.
        args.insert(args.begin(), {"--port", own->port()});
        if (!c.before.empty()) {
            // The preparing run is a separate process that ends before the main one links. What it
            // leaves behind, such as tracking or a limit error, stays in the simulator, which
            // keeps running.
            std::vector<std::string> first {"--port", own->port()};
            first.insert(first.end(), c.before.begin(), c.before.end());
            CliRun before(with(first, ""), c.beforeInput ? c.beforeInput : "");
            // An ASSERT, because the row's expectations mean nothing if the mount never reached
            // the state they rely on.
            ASSERT_EQ(before.finish(60.0), 0) << before.err;
        }
    }
    // A simulator of the test's own already has its options from its start, so none are passed
    // again here.
    CliRun run(with(args, c.ownSimulator ? "" : c.simOptions), "");
    // EXPECT and not ASSERT, so a wrong status still lets the text checks below run and show what
    // the program said.
    EXPECT_EQ(run.finish(60.0), c.exitStatus) << run.err;
    if (c.errorLine) {
        // The newline is part of the match. In GotoInAnOverheadLimitError, for instance, it proves
        // that no hint about the date follows the cause.
        EXPECT_NE(run.err.find(std::string("onstep-mount: ") + c.errorLine + "\n"),
                  std::string::npos)
            << run.err;
    }
    // A refused or failed command must not also claim to have finished, whichever text the row
    // looks for.
    if (c.exitStatus != 0) {
        EXPECT_EQ(run.out.find("complete"), std::string::npos) << run.out;
    }
    if (c.outText) {
        EXPECT_NE(run.out.find(c.outText), std::string::npos) << run.out << run.err;
    }
}

// The last argument turns each row's name into the test's name, so names must be unique and hold
// no spaces or punctuation. Rows come in pairs where the two generations must give the same words,
// with kHigh for one and kHighOlder for the other.
INSTANTIATE_TEST_SUITE_P(
    Refusals, E2eCliOutcome,
    ::testing::Values(
        CliOutcome{"ParkWithoutAParkPosition", {"--sim", "park"}, "--no-park-position", false, 1,
                   "park: 206 the controller refused to park: no park position (reason 12)",
                   nullptr, {}, nullptr},
        CliOutcome{"ParkStraightAfterPowerUp", {"--sim", "park"}, "", false, 1,
                   "park: 206 the controller refused to park: the mount is in standby (reason "
                   "17); move the mount or turn tracking on first",
                   nullptr, {}, nullptr},
        // A park that started and then failed is sent one abort, and says so.
        CliOutcome{"ParkThatFails", {"park"}, "--park-fails --clock-set", true, 1,
                   "park: 206 the controller refused to park, or the park failed (its motors "
                   "still in standby since power-up: move the mount or turn tracking on first; "
                   "no park position saved; a goto or guiding under way; or a fault) (abort sent)",
                   nullptr, {"track", "on"}, nullptr},
        CliOutcome{"ParkThatSucceeds", {"park"}, "--clock-set", true, 0, nullptr,
                   "park: complete in ", {"track", "on"}, nullptr},
        // The controller takes :Te# before its date and time are set, and starts nothing.
        CliOutcome{"TrackingOnWithTheClockNotSet", {"track", "on"}, "", true, 1,
                   "track on: 206 tracking did not start: the controller took the command but "
                   "still reports not tracking, as it does while it has no date and time yet; "
                   "link with the site and time sent (settings set SyncTime 1, or --site and "
                   "--tz), or send them",
                   nullptr, {}, nullptr},
        CliOutcome{"UnparkWithTheClockNotSet", {"unpark"}, "--parked", true, 1,
                   "unpark: 206 the controller refused to unpark (the mount is not parked, no "
                   "park position saved, its date and time are not set, or a fault)",
                   nullptr, {}, nullptr},
        CliOutcome{"UnparkOnTheSimulator", {"--sim", "unpark"}, "--parked", false, 0, nullptr,
                   "unpark: complete in ", {}, nullptr},
        CliOutcome{"TrackingOnWhileParked", {"--sim", "track", "on"}, "--parked", false, 1,
                   "track on: 206 the controller refused to track: the mount is parked (reason 9)",
                   nullptr, {}, nullptr},
        // Its date read as the power-up one: the date is the cause.
        CliOutcome{"GotoOnAFreshController", {"goto", "05:30:00", "-16:42:58"}, "--lst 4.5",
                   true, 1,
                   "goto: 230 the controller refused the goto: outside the limits: its date "
                   "and time are not set (set SyncTime 1, or use --site and --tz)",
                   nullptr, {}, nullptr},
        CliOutcome{"GotoWithSiteAndTimeZone",
                   {"--site", "45,0", "--tz", "0", "goto", "05:30:00", "-16:42:58"},
                   "--lst 4.5", true, 0, nullptr, "goto: complete in ", {}, nullptr},
        // Stopped at a limit: status says so, and every refusal gives it as the cause.
        CliOutcome{"StatusInAnOverheadLimitError", {"status"}, kHigh, true, 0, nullptr,
                   "controller  stopped: above the overhead limit (error 12)\n", kShell,
                   kStoppedOverhead},
        CliOutcome{"StatusInAnOverheadLimitErrorOlder", {"status"}, kHighOlder, true, 0,
                   nullptr, "controller  stopped: above the overhead limit (error 12)\n", kShell,
                   kStoppedOverhead},
        CliOutcome{"StatusJsonInAnOverheadLimitError", {"--json", "status"}, kHigh, true, 0,
                   nullptr, "\"controller_error\":{\"code\":12,\"text\":\"above the overhead limit\"}",
                   kShell, kStoppedOverhead},
        CliOutcome{"StatusInAHorizonLimitErrorOlder", {"--json", "status"}, kHighOlder, true, 0,
                   nullptr, "\"controller_error\":{\"code\":2,\"text\":\"below the horizon limit\"}",
                   kShell, kStoppedHorizon},
        CliOutcome{"StatusInAHorizonLimitError", {"status"}, kHigh, true, 0, nullptr,
                   "controller  stopped: below the horizon limit (error 2)\n", kShell,
                   kStoppedHorizon},
        CliOutcome{"ParkInAnOverheadLimitError", {"park"}, kHigh, true, 1,
                   "park: 206 the controller refused to park, or the park failed; controller "
                   "stopped: above the overhead limit (error 12)",
                   nullptr, kShell, kStoppedOverhead},
        CliOutcome{"ParkInAnOverheadLimitErrorOlder", {"park"}, kHighOlder, true, 1,
                   "park: 206 the controller refused to park, or the park failed; controller "
                   "stopped: above the overhead limit (error 12)",
                   nullptr, kShell, kStoppedOverhead},
        // The date is set: no word of it.
        CliOutcome{"GotoInAnOverheadLimitError", {"goto", "06:00:00", "+30"}, kHigh, true, 1,
                   "goto: 230 the controller refused the goto: outside the limits; controller "
                   "stopped: above the overhead limit (error 12)",
                   nullptr, kShell, kStoppedOverhead},
        CliOutcome{"GotoInAHorizonLimitErrorOlder", {"goto", "06:00:00", "-40"}, kHighOlder,
                   true, 1,
                   "goto: 230 the controller refused the goto: outside the limits; controller "
                   "stopped: below the horizon limit (error 2)",
                   nullptr, kShell, kStoppedHorizon},
        CliOutcome{"GuideInAnOverheadLimitError", {"guide", "n", "300"}, kHigh, true, 0,
                   "warning: guide: the controller ignores motion in its present state: "
                   "stopped: above the overhead limit (error 12)",
                   "guide: 300 ms at rate", kShell, kStoppedOverhead},
        CliOutcome{"GuideInAnOverheadLimitErrorOlder", {"guide", "n", "300"}, kHighOlder, true,
                   0,
                   "warning: guide: the controller ignores motion in its present state: "
                   "stopped: above the overhead limit (error 12)",
                   "guide: 300 ms at rate", kShell, kStoppedOverhead},
        CliOutcome{"MoveInAHorizonLimitError", {"move", "n", "--seconds", "0.3"}, kHigh, true, 0,
                   "warning: move: the controller ignores motion in its present state: "
                   "stopped: below the horizon limit (error 2)",
                   "move: 300 ms at rate 5", kShell, kStoppedHorizon},
        // A limit that the mount's present altitude breaks: sent only with --force.
        CliOutcome{"OverheadLimitThePositionBreaks", {"controller", "set", "overhead-limit", "60"},
                   kHigh, true, 1,
                   "controller set overhead-limit: the mount stands at altitude 75.0\u00b0, above "
                   "a limit of 60\u00b0: the controller will stop tracking at once, and refuse "
                   "gotos and a park until the mount is back within it; not sent (--force sends "
                   "it)",
                   nullptr, {"goto", "06:00:00", "+30"}, nullptr},
        CliOutcome{"HorizonLimitThePositionBreaksForced",
                   {"controller", "set", "horizon-limit", "10", "--force"}, kHighOlder, true, 0,
                   "warning: controller set horizon-limit: the mount stands at altitude 5.0\u00b0, "
                   "below a limit of 10\u00b0: the controller will stop tracking at once, and "
                   "refuse gotos and a park until the mount is back within it",
                   "(read back)", {"goto", "06:00:00", "-40"}, nullptr},
        CliOutcome{"OverheadLimitAboveTheMountIsSent",
                   {"controller", "set", "overhead-limit", "76"}, kHigh, true, 0, nullptr,
                   "overhead-limit  76", {"goto", "06:00:00", "+30"}, nullptr}),
    [](const ::testing::TestParamInfo<CliOutcome>& p) { return std::string(p.param.name); });


// The network counterpart of the first goto test: same target and sidereal time, but the simulator
// listens on TCP.
TEST(E2eCliNetwork, SimOnTcpGotoReachesTheTargetOverTheNetwork)
{
    TempFolder folder;
    // Port 0 lets the system pick a free port, so parallel runs do not collide. The number is not
    // known beforehand, which is why the stderr check below stops at the colon after the host.
    CliRun run(withSettings(folder, {"--sim", "--sim-args", "--listen 127.0.0.1:0 --slew-rate 30 --lst 4.5",
                                     "--trace", "--json", "goto", "05:30:00", "-16:42:58"}),
               "");
    ASSERT_EQ(run.finish(30.0), 0) << run.err;
    const auto objects = run.objects();
    ASSERT_FALSE(objects.empty()) << run.out;
    EXPECT_EQ(objects.back()["ok"], true);
    EXPECT_EQ(objects.back()["ra"], "05:30:00.0");
    EXPECT_EQ(objects.back()["dec"], "-16°42'58\"");
    EXPECT_NE(run.err.find("linking over the network connection to tcp://127.0.0.1:"), std::string::npos)
        << run.err;
}

TEST(E2eCliNetwork, PortAndStoredAddressTakeTheNetworkRoadAndStatusShowsIt)
{
    TempFolder folder;
    Rig sim;
    ASSERT_TRUE(sim.startNetworkSim());
    const std::string address = sim.networkAddress();
    // The simulator serves one client at a time, so each run has to end before the next can be
    // answered.
    for (const std::string& port : {address, "tcp://" + address}) {
        CliRun run(withSettings(folder, {"--port", port, "--json", "status"}), "");
        ASSERT_EQ(run.finish(30.0), 0) << run.err;
        const auto objects = run.objects();
        ASSERT_EQ(objects.size(), 1u) << run.out;
        EXPECT_EQ(objects[0]["road"], "network");
        EXPECT_EQ(objects[0]["link"], "tcp://" + address);
    }
    // This run just writes the settings file; the next one reads it back, which works because both
    // use the same folder.
    CliRun store(withSettings(folder, {"settings", "set", "NetworkAddress", address}), "");
    ASSERT_EQ(store.finish(10.0), 0) << store.err;
    // No port is named here, so the stored address must be used, and must win over the default of
    // starting a simulator.
    CliRun stored(withSettings(folder, {"status"}), "");
    ASSERT_EQ(stored.finish(30.0), 0) << stored.err;
    EXPECT_NE(stored.out.find("link       network tcp://" + address), std::string::npos)
        << stored.out;
}

// The second client's connection is taken by the system but not served while the first stays, so
// the program sees silence and not a refused connection.
TEST(E2eCliNetwork, AChannelHeldByAnotherClientIsReportedAsPossiblyBusy)
{
    TempFolder folder;
    Rig holder;  // the plug-in of another program holds the channel
    ASSERT_TRUE(holder.startNetworkSim());
    ASSERT_TRUE(holder.load());
    // The link has to be up before the program starts, and holder stays in scope to the end of the
    // test, so the channel remains taken throughout.
    ASSERT_TRUE(holder.link());
    CliRun run(withSettings(folder, {"--port", holder.networkAddress(), "status"}), "");
    // A busy channel is an ordinary failure with status 1, not a usage error with 2.
    EXPECT_EQ(run.finish(30.0), 1);
    EXPECT_NE(run.err.find("the channel may be busy"), std::string::npos) << run.err;
}
