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

#include "e2e_rig.h"

using namespace e2e;

namespace {

// onstep-mount as a child process with its own stdin, stdout and stderr;
// killed and reaped if the test ends first.
class CliRun {
public:
    CliRun(const std::vector<std::string>& args, const std::string& input)
    {
        int in[2], toOut[2], toErr[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(toOut, O_CLOEXEC) != 0 ||
            ::pipe2(toErr, O_CLOEXEC) != 0)
            return;
        std::vector<std::string> words {E2E_CLI_PATH};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(&word[0]);
        argv.push_back(nullptr);
        pid = ::fork();
        if (pid == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(toOut[1], STDOUT_FILENO);
            ::dup2(toErr[1], STDERR_FILENO);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(toOut[1]);
        ::close(toErr[1]);
        outFd = toOut[0];
        errFd = toErr[0];
        // The input is small: it fits the pipe, and closing it ends the shell.
        if (!input.empty())
            writeAll(in[1], input);
        ::close(in[1]);
    }
    ~CliRun()
    {
        if (pid > 0 && !reaped) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (outFd >= 0)
            ::close(outFd);
        if (errFd >= 0)
            ::close(errFd);
    }
    CliRun(const CliRun&) = delete;
    CliRun& operator=(const CliRun&) = delete;

    // Collects output until `seen` holds or `seconds` pass.
    bool pump(double seconds, const std::function<bool()>& seen = {})
    {
        const Clock::time_point start = Clock::now();
        while (secondsSince(start) < seconds) {
            if (seen && seen())
                return true;
            pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
            if (::poll(fds, 2, 50) <= 0)
                continue;
            bool open = false;
            open |= drain(fds[0], outFd, out);
            open |= drain(fds[1], errFd, err);
            if (!open)
                return seen ? seen() : true;
        }
        return seen ? seen() : false;
    }
    // Exit status once the program ends within `seconds`; -1 if it does not.
    int finish(double seconds)
    {
        pump(seconds);
        const Clock::time_point start = Clock::now();
        while (secondsSince(start) < 5.0) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                reaped = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            pauseMs(20);
        }
        return -1;
    }
    void interrupt() const { ::kill(pid, SIGINT); }

    // The JSON objects printed on stdout, one a line.
    std::vector<nlohmann::json> objects() const
    {
        std::vector<nlohmann::json> all;
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line))
            if (!line.empty() && line[0] == '{')
                all.push_back(nlohmann::json::parse(line, nullptr, false));
        return all;
    }

    std::string out, err;

private:
    static void writeAll(int fd, const std::string& bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (put <= 0)
                return;
            done += static_cast<std::size_t>(put);
        }
    }
    static bool drain(const pollfd& entry, int fd, std::string& into)
    {
        if (fd < 0)
            return false;
        if (!(entry.revents & (POLLIN | POLLHUP)))
            return true;
        char buffer[4096];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0)
            into.append(buffer, static_cast<std::size_t>(got));
        return got > 0;
    }

    pid_t pid = -1;
    bool reaped = false;
    int outFd = -1, errFd = -1;
};

bool linkExists(const std::string& path)
{
    char target[256];
    return ::readlink(path.c_str(), target, sizeof target) > 0;
}

class E2eCli : public ::testing::Test {
protected:
    // Settings of the test's own; the simulator makes `simLink` beside its pty.
    std::vector<std::string> with(std::vector<std::string> args,
                                  const std::string& simOptions = "")
    {
        std::vector<std::string> all {"--settings", folder.path() + "/settings.ini", "--sim-args",
                                      "--link " + simLink + " " + simOptions};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }
    TempFolder folder;
    const std::string simLink = folder.path() + "/port";
};

}  // namespace

TEST_F(E2eCli, SimGotoOnAFreshMachineReachesTheTargetAndStopsTheSimulator)
{
    CliRun run(with({"--sim", "--json", "goto", "05:30:00", "-16:42:58"}), "");
    ASSERT_TRUE(run.pump(10.0, [&] { return linkExists(simLink); })) << run.err;
    ASSERT_EQ(run.finish(30.0), 0) << run.err;
    const auto objects = run.objects();
    ASSERT_FALSE(objects.empty()) << run.out;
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
    CliRun run(with({"--sim", "goto", "05:30:00", "-16:42:58", "--json"}), "");
    ASSERT_EQ(run.finish(30.0), 0) << run.err;
    const auto objects = run.objects();
    ASSERT_EQ(objects.size(), 1u) << run.out;
    EXPECT_DOUBLE_EQ(objects[0]["target_ra_hours"].get<double>(), 5.5);
    EXPECT_NEAR(objects[0]["target_dec_degrees"].get<double>(), -16.716111, 1e-5);
    EXPECT_NEAR(objects[0]["ra_hours"].get<double>(), 5.5, 1e-3);
    EXPECT_NEAR(objects[0]["dec_degrees"].get<double>(), -16.716111, 1e-3);
    EXPECT_NE(run.err.find("goto: to RA 05:30:00.0  Dec -16"), std::string::npos) << run.err;
}

// Words a user types for the same thing, and options after the command word.
TEST_F(E2eCli, TrackWordsAndOptionsAfterTheCommandWord)
{
    CliRun run(with({"--sim", "shell", "--json"}),
               "track sidereal\nstatus\ntrack OFF\ntrack ON\nstatus\ntrack Lunar\nquit\n");
    ASSERT_EQ(run.finish(30.0), 0) << run.err;
    const auto objects = run.objects();
    ASSERT_EQ(objects.size(), 7u) << run.out;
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
    CliRun linked(with({"--json", "info"}), "");
    ASSERT_EQ(linked.finish(30.0), 0) << linked.err;
    auto objects = linked.objects();
    ASSERT_EQ(objects.size(), 1u) << linked.out;
    EXPECT_EQ(objects[0]["firmware"], "10.28u");
    EXPECT_EQ(objects[0]["road"], "serial");
    CliRun alone(with({"--json", "info", "--no-link"}), "");
    ASSERT_EQ(alone.finish(30.0), 0) << alone.err;
    objects = alone.objects();
    ASSERT_EQ(objects.size(), 1u) << alone.out;
    EXPECT_TRUE(objects[0]["firmware"].is_null());
    EXPECT_EQ(alone.err.find("simulator"), std::string::npos) << alone.err;
}

// The simulator's usage errors: its own prefix and exit status 2, alone and
// through --sim-args, where onstep-mount too ends with 2 and one object.
TEST_F(E2eCli, SimulatorUsageErrorsExitTwoAloneAndThroughSimArgs)
{
    struct Case {
        const char* options;
        const char* message;
    };
    const Case cases[] = {
        {"--garble 2", "onstep-sim: --garble: 2 is out of range: from 0 to 1"},
        {"--delay-ms soon", "onstep-sim: --delay-ms: not a number: soon"},
        {"--no-such-option", "onstep-sim: "},
    };
    for (const Case& c : cases) {
        std::istringstream words(c.options);
        const std::vector<std::string> alone {std::istream_iterator<std::string>(words),
                                              std::istream_iterator<std::string>()};
        std::string error;
        int exited = -1;
        EXPECT_EQ(hostkit::SimProcess::start(E2E_SIM_PATH, alone, error, 10000, &exited),
                  nullptr);
        EXPECT_EQ(exited, 2) << c.options << ": " << error;
        CliRun run({"--settings", folder.path() + "/settings.ini", "--json", "--sim-args",
                    c.options, "status"},
                   "");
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

TEST_F(E2eCli, ShellKeepsOneLinkThroughParkAndUnpark)
{
    CliRun run(with({"--sim", "--json", "shell"}, "--slew-rate 90"),
               "status\ntrack on\npark\nstatus\nunpark\nstatus\nquit\n");
    ASSERT_EQ(run.finish(60.0), 0) << run.err;
    const auto objects = run.objects();
    std::vector<bool> parked;
    for (const auto& object : objects) {
        EXPECT_EQ(object.value("ok", false), true) << object.dump();
        if (object.value("command", "") == "status")
            parked.push_back(object.value("parked", false));
    }
    EXPECT_EQ(parked, (std::vector<bool> {false, true, false})) << run.out;
    // One simulator, one link: announced once.
    EXPECT_EQ(run.err.find("simulator"), run.err.rfind("simulator")) << run.err;
    EXPECT_FALSE(linkExists(simLink));
}

TEST_F(E2eCli, CtrlCDuringAGotoAbortsUnlinksAndStopsTheSimulator)
{
    CliRun run(with({"--sim", "goto", "12:00:00", "+10"}, "--slew-rate 3"), "");
    ASSERT_TRUE(run.pump(15.0, [&] { return run.err.find("goto: RA") != std::string::npos ||
                                            run.out.find("goto: RA") != std::string::npos; }))
        << run.err;
    ASSERT_TRUE(linkExists(simLink));
    run.interrupt();
    EXPECT_EQ(run.finish(15.0), 130) << run.err;
    EXPECT_NE(run.err.find("interrupted"), std::string::npos) << run.err;
    EXPECT_FALSE(linkExists(simLink)) << "the simulator outlived the program";
}

TEST_F(E2eCli, WithoutAPortTheSimulatorIsTheDefault)
{
    CliRun run(with({"--json", "status"}), "");
    ASSERT_EQ(run.finish(30.0), 0) << run.err;
    const auto objects = run.objects();
    ASSERT_EQ(objects.size(), 1u) << run.out;
    EXPECT_EQ(objects[0]["ok"], true);
    EXPECT_EQ(objects[0]["dec"], "+90°00'00\"");
    EXPECT_NE(run.err.find("simulator"), std::string::npos) << run.err;
}

// Refusals and failures as a user sees them: one line on stderr with the code
// and what it most likely means, exit status 1, and no "complete". A
// simulator of the test's own, named with --port, is sent no site, date or
// time when linking; the one that --sim starts is.
namespace {

struct CliOutcome {
    const char* name;
    std::vector<std::string> args;
    const char* simOptions;
    bool ownSimulator;
    int exitStatus;
    const char* errorLine;  // null: success, and `outText` on stdout
    const char* outText;
    // Run first on the test's own simulator: the motors leave their power-up
    // standby only when something moves or tracks, as on a real controller.
    std::vector<std::string> before;
};

void PrintTo(const CliOutcome& c, std::ostream* out) { *out << c.name; }

const char* const kParkRefused =
    "park: 206 the controller refused to park, or the park failed (its motors still in standby "
    "since power-up: move the mount or turn tracking on first; no park position saved; a goto or "
    "guiding under way; or a fault)";

class E2eCliOutcome : public E2eCli, public ::testing::WithParamInterface<CliOutcome> {};

}  // namespace

TEST_P(E2eCliOutcome, ReportsTheRefusalOrTheEnd)
{
    const CliOutcome& c = GetParam();
    std::vector<std::string> args = c.args;
    std::unique_ptr<hostkit::SimProcess> own;
    if (c.ownSimulator) {
        std::istringstream words(c.simOptions);
        std::vector<std::string> simArgs {std::istream_iterator<std::string>(words), {}};
        std::string error;
        own = hostkit::SimProcess::start(E2E_SIM_PATH, simArgs, error);
        ASSERT_TRUE(own) << error;
        args.insert(args.begin(), {"--port", own->port()});
        if (!c.before.empty()) {
            std::vector<std::string> first {"--port", own->port()};
            first.insert(first.end(), c.before.begin(), c.before.end());
            CliRun before(with(first, ""), "");
            ASSERT_EQ(before.finish(60.0), 0) << before.err;
        }
    }
    CliRun run(with(args, c.ownSimulator ? "" : c.simOptions), "");
    EXPECT_EQ(run.finish(60.0), c.exitStatus) << run.err;
    if (c.errorLine) {
        EXPECT_NE(run.err.find(std::string("onstep-mount: ") + c.errorLine + "\n"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.out.find("complete"), std::string::npos) << run.out;
    } else {
        EXPECT_NE(run.out.find(c.outText), std::string::npos) << run.out << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, E2eCliOutcome,
    ::testing::Values(
        CliOutcome{"ParkWithoutAParkPosition", {"--sim", "park"}, "--no-park-position", false, 1,
                   kParkRefused, nullptr, {}},
        CliOutcome{"ParkStraightAfterPowerUp", {"--sim", "park"}, "", false, 1, kParkRefused,
                   nullptr, {}},
        CliOutcome{"ParkThatFails", {"park"}, "--park-fails", true, 1, kParkRefused, nullptr,
                   {"track", "on"}},
        CliOutcome{"ParkThatSucceeds", {"park"}, "", true, 0, nullptr, "park: complete in ",
                   {"track", "on"}},
        CliOutcome{"UnparkWithTheClockNotSet", {"unpark"}, "--parked", true, 1,
                   "unpark: 206 the controller refused to unpark (the mount is not parked, no "
                   "park position saved, its date and time are not set, or a fault)",
                   nullptr, {}},
        CliOutcome{"UnparkOnTheSimulator", {"--sim", "unpark"}, "--parked", false, 0, nullptr,
                   "unpark: complete in ", {}},
        CliOutcome{"TrackingOnWhileParked", {"--sim", "track", "on"}, "--parked", false, 1,
                   "track on: 206 the controller refused to track: the mount is parked", nullptr,
                   {}},
        CliOutcome{"GotoOnAFreshController", {"goto", "05:30:00", "-16:42:58"}, "--lst 4.5",
                   true, 1,
                   "goto: 230 the controller refused the goto: outside the limits, or its date "
                   "and time are not set (set SyncTime 1, or use --site and --tz)",
                   nullptr, {}},
        CliOutcome{"GotoWithSiteAndTimeZone",
                   {"--site", "45,0", "--tz", "0", "goto", "05:30:00", "-16:42:58"},
                   "--lst 4.5", true, 0, nullptr, "goto: complete in ", {}}),
    [](const ::testing::TestParamInfo<CliOutcome>& p) { return std::string(p.param.name); });

namespace {

// The program's arguments with settings of the test's own.
std::vector<std::string> withSettings(const TempFolder& folder, std::vector<std::string> args)
{
    std::vector<std::string> all {"--settings", folder.path() + "/settings.ini"};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

}  // namespace

TEST(E2eCliNetwork, SimOnTcpGotoReachesTheTargetOverTheNetwork)
{
    TempFolder folder;
    CliRun run(withSettings(folder, {"--sim", "--sim-args", "--listen 127.0.0.1:0 --slew-rate 30",
                                     "--trace", "--json", "goto", "05:30:00", "-16:42:58"}),
               "");
    ASSERT_EQ(run.finish(30.0), 0) << run.err;
    const auto objects = run.objects();
    ASSERT_FALSE(objects.empty()) << run.out;
    EXPECT_EQ(objects.back()["ok"], true);
    EXPECT_EQ(objects.back()["ra"], "05:30:00.0");
    EXPECT_EQ(objects.back()["dec"], "-16°42'58\"");
    EXPECT_NE(run.err.find("linking over the network road to tcp://127.0.0.1:"), std::string::npos)
        << run.err;
}

TEST(E2eCliNetwork, PortAndStoredAddressTakeTheNetworkRoadAndStatusShowsIt)
{
    TempFolder folder;
    Rig sim;
    ASSERT_TRUE(sim.startNetworkSim());
    const std::string address = sim.networkAddress();
    for (const std::string& port : {address, "tcp://" + address}) {
        CliRun run(withSettings(folder, {"--port", port, "--json", "status"}), "");
        ASSERT_EQ(run.finish(30.0), 0) << run.err;
        const auto objects = run.objects();
        ASSERT_EQ(objects.size(), 1u) << run.out;
        EXPECT_EQ(objects[0]["road"], "network");
        EXPECT_EQ(objects[0]["link"], "tcp://" + address);
    }
    CliRun store(withSettings(folder, {"settings", "set", "NetworkAddress", address}), "");
    ASSERT_EQ(store.finish(10.0), 0) << store.err;
    CliRun stored(withSettings(folder, {"status"}), "");
    ASSERT_EQ(stored.finish(30.0), 0) << stored.err;
    EXPECT_NE(stored.out.find("link       network tcp://" + address), std::string::npos)
        << stored.out;
}

TEST(E2eCliNetwork, AChannelHeldByAnotherClientIsReportedAsPossiblyBusy)
{
    TempFolder folder;
    Rig holder;  // the plug-in of another program holds the channel
    ASSERT_TRUE(holder.startNetworkSim());
    ASSERT_TRUE(holder.load());
    ASSERT_TRUE(holder.link());
    CliRun run(withSettings(folder, {"--port", holder.networkAddress(), "status"}), "");
    EXPECT_EQ(run.finish(30.0), 1);
    EXPECT_NE(run.err.find("the channel may be busy"), std::string::npos) << run.err;
}
