// The command-line host against a controller on a pseudo-terminal that answers
// a few commands from a table: what it reads after linking, what it sends, and
// how a wait ends on Ctrl-C.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/app.h"
#include "hostkit/trace_reader.h"
#include "tests/support/comma_locale.h"
#include "tests/support/temp_folder.h"

namespace {

// Controller side of a pseudo-terminal: every command that starts with a key
// of the table gets its reply; others get none. `onCommand` sees each command
// before it is answered.
class AnsweringController {
public:
    // Sets up the terminal pair and starts the answering thread as its last step. If openpty
    // fails, path stays empty and no thread runs, which is why tests check path before they go on.
    AnsweringController(std::map<std::string, std::string> table,
                        std::function<void(const std::string&)> onCommand = {})
        : replies(std::move(table)), seen(std::move(onCommand))
    {
        char name[128] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return;
        // In the default mode the terminal would echo the controller's replies back to it as if
        // they were commands, and would hold them from the program until a line end, which these
        // replies lack.
        termios raw {};
        ::tcgetattr(slave, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(slave, TCSANOW, &raw);
        path = name;
        // Started in the body and not in the initialiser list, because guard and received are
        // declared after worker and must exist before serve() uses them.
        worker = std::thread([this] { serve(); });
    }
    ~AnsweringController()
    {
        // The order matters: serve() uses master until it returns, so the thread is joined before
        // the descriptors are closed. An idle thread notices stop within one 20 ms poll.
        stop = true;
        if (worker.joinable())
            worker.join();
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
    }
    // Answers a copy made under the lock, so a caller can walk through it while serve() goes on
    // appending.
    std::vector<std::string> commands() const
    {
        std::lock_guard<std::mutex> hold(guard);
        return received;
    }
    // Compares the start of each command, so a test can leave out the end: ":Sg-002*21" matches
    // whether or not more digits follow before the '#'.
    bool sawCommand(const std::string& prefix) const
    {
        for (const std::string& command : commands())
            if (command.compare(0, prefix.size(), prefix) == 0)
                return true;
        return false;
    }
    // Device name of the slave side, given to the program as its --port; empty when no terminal
    // could be opened.
    std::string path;

private:
    void serve()
    {
        // Keeps the bytes of an unfinished command from one read to the next.
        std::string pending;
        while (!stop) {
            pollfd entry {master, POLLIN, 0};
            // The time limit brings the loop back to its check of stop even when nothing arrives.
            if (::poll(&entry, 1, 20) <= 0 || !(entry.revents & POLLIN))
                continue;
            char buffer[512];
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got <= 0)
                continue;
            pending.append(buffer, static_cast<std::size_t>(got));
            std::size_t end;
            // Reads do not respect command borders. If one brings ":GU#:GV", then ":GU#" is
            // handled now and ":GV" waits in pending for its '#'.
            while ((end = pending.find('#')) != std::string::npos) {
                const std::string command = pending.substr(0, end + 1);
                pending.erase(0, end + 1);
                {
                    // The inner block frees the lock before the callback and the write. The
                    // command is recorded before its reply goes out, so once the program has the
                    // reply, commands() already holds the command.
                    std::lock_guard<std::mutex> hold(guard);
                    received.push_back(command);
                }
                if (seen)
                    seen(command);
                // The first matching key wins, in the map's sorted order. A key that is the start
                // of another comes first and hides it: with ":Sr" and ":Sr0" in a table, ":Sr"
                // would answer both.
                for (const auto& reply : replies) {
                    if (command.compare(0, reply.first.size(), reply.first) == 0) {
                        ssize_t put = ::write(master, reply.second.data(), reply.second.size());
                        (void)put;
                        break;
                    }
                }
            }
        }
    }

    std::map<std::string, std::string> replies;
    std::function<void(const std::string&)> seen;
    int master = -1;
    // Held open for the object's whole life, so that the master sees no hang-up when the program
    // closes its own end, and one controller can serve several runs.
    int slave = -1;
    std::atomic<bool> stop {false};
    std::thread worker;
    // Mutable so that the const function commands() can lock it.
    mutable std::mutex guard;
    std::vector<std::string> received;
};

struct Outcome {
    int code;
    std::string out;
    std::string err;
};

// Each test gets its own folder and settings file. Runs within one test share that file, so a
// setting stored by one run is in force in the next.
class CliMountTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(makeTempFolder("onstep-cli-mount", folder));
        settings = folder + "/settings.ini";
    }
    void TearDown() override { ASSERT_TRUE(removeTempFolder(folder)); }

    // Runs the program inside the test process, with the fixed options ahead of the test's own
    // words: {"status"} becomes onstep-mount --settings ... --plugin ... --port ... status.
    Outcome run(const std::string& port, std::vector<std::string> args)
    {
        std::vector<std::string> all = {"onstep-mount", "--settings", settings, "--plugin",
                                        CLI_PLUGIN_PATH, "--port", port};
        all.insert(all.end(), args.begin(), args.end());
        // These pointers lead into the strings of all, which must not change until runCli returns.
        std::vector<const char*> argv;
        for (const std::string& arg : all)
            argv.push_back(arg.c_str());
        std::istringstream in;
        std::ostringstream out, err;
        const int code = cli::runCli(static_cast<int>(argv.size()), argv.data(), in, out, err);
        return Outcome {code, out.str(), err.str()};
    }
    std::string folder;
    std::string settings;
};

// :GU# -> status letters then #; 'N' not slewing, 'n' not tracking.
const std::map<std::string, std::string> IdleMount = {
    {":GU#", "nNpEW060#"}, {":GVN#", "10.28u#"}, {":Td#", "1"},
    {":GC#", "01/01/26#"}, {":GLH#", "00:00:00.0000#"}};

TEST_F(CliMountTest, InfoWithAPortShowsTheIdentityOfTheLinkedDriver)
{
    AnsweringController mount(IdleMount);
    ASSERT_FALSE(mount.path.empty());
    const Outcome result = run(mount.path, {"--json", "info"});
    ASSERT_EQ(result.code, 0) << result.err;
    const auto object = nlohmann::json::parse(result.out);
    // The table's :GVN# reply without its closing '#'.
    EXPECT_EQ(object["firmware"], "10.28u");
    EXPECT_EQ(object["name_short"], "OnStep");
    EXPECT_EQ(object["model"], "OnStep");
}

TEST_F(CliMountTest, StatusShowsPositionTrackingParkPierSideAndLimits)
{
    std::map<std::string, std::string> replies = IdleMount;
    replies[":GRH#"] = "16:02:57.8785#";  // :GRH# -> HH:MM:SS.ssss#
    replies[":GDH#"] = "-05*07:08.000#";  // :GDH# -> sDD*MM:SS.sss#
    replies[":Gm#"] = "W#";               // :Gm# -> pier side then #
    replies[":GXEe#"] = "-180#";          // :GXEe# -> east limit in degrees then #
    replies[":GXEw#"] = "165#";           // :GXEw# -> west limit in degrees then #
    AnsweringController mount(replies);
    ASSERT_FALSE(mount.path.empty());
    const Outcome result = run(mount.path, {"status"});
    ASSERT_EQ(result.code, 0) << result.err;
    // Right ascension is rounded to a tenth, 57.8785 to 57.9. The limits come in degrees and are
    // shown in hours at 15 degrees each: -180 gives -12 and 165 gives 11. The Dec literal is split
    // after \xB0 because the digits that follow would otherwise be read as part of the hex escape.
    EXPECT_EQ(result.out,
              "link       serial " + mount.path + "\n"
              "RA         16:02:57.9\n"
              "Dec        -05\xC2\xB0" "07'08\"\n"
              "controller  ok\n"
              "tracking   off\n"
              "parked     no\n"
              "pier side  west\n"
              "limits     east -12 h, west 11 h\n");
}

TEST_F(CliMountTest, SiteLongitudeEastIsHandedOnWestPositive)
{
    AnsweringController mount(IdleMount);
    ASSERT_FALSE(mount.path.empty());
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // run reads it. SyncTime=1 is needed for the site to be sent at all.
    std::ofstream(settings) << "[OnStepMount]\nSyncTime=1\n";
    const Outcome result = run(mount.path, {"--site", "48.8566,2.3522", "abort"});
    EXPECT_EQ(result.code, 0) << result.err;
    // 2.3522 degrees east is -2.3522 counted west positive, and 0.3522 x 60 = 21.1 gives 21
    // minutes. For the latitude, 0.8566 x 60 = 51.4 gives 51.
    EXPECT_TRUE(mount.sawCommand(":Sg-002*21")) << ::testing::PrintToString(mount.commands());
    EXPECT_TRUE(mount.sawCommand(":St+48*51")) << ::testing::PrintToString(mount.commands());
}

// The stored site is read with the point as decimal separator even when the
// process locale writes a comma (as it does once the Qt dialog has run).
TEST_F(CliMountTest, StoredSiteReadsTheSameInADecimalCommaLocale)
{
    // Has to live until the run is over. A number reader that follows this locale would stop at
    // the point, take 48.8566 as 48 and send +48*00.
    CommaLocale comma;
    if (!comma.active())
        GTEST_SKIP() << "no locale with a decimal comma here, and de_DE.UTF-8 could not be made "
                        "(localedef and Debian's locales package)";
    AnsweringController mount(IdleMount);
    ASSERT_FALSE(mount.path.empty());
    std::ofstream(settings) << "[OnStepMount]\nSyncTime=1\n"
                               "[Site]\nLatitude=48.8566\nLongitude=2.3522\nTimeZone=5.5\n";
    const Outcome result = run(mount.path, {"abort"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_TRUE(mount.sawCommand(":Sg-002*21")) << ::testing::PrintToString(mount.commands());
    EXPECT_TRUE(mount.sawCommand(":St+48*51")) << ::testing::PrintToString(mount.commands());
}

// Stored values out of their range never reach the controller: the driver
// gets the default, and the file keeps what the user wrote.
TEST_F(CliMountTest, StoredValuesOutOfRangeAreNotSent)
{
    struct Case {
        const char* site;     // [Site] lines
        const char* sent;     // a command that must be sent
        const char* notSent;  // and one that must not
    };
    // A refused latitude or longitude falls back to 0. Longitude and time zone change sign on the
    // way to the controller, so the forbidden texts are -200 for 200 and -99 for 99. The default
    // zone depends on the system, so that case asks for no more than some :SG command.
    const Case cases[] = {
        {"Latitude=500\n", ":St+00*00", ":St+500"},
        {"Longitude=200\n", ":Sg+000*00", ":Sg-200"},
        {"TimeZone=99\n", ":SG", ":SG-99#"},
        {"Latitude=48.8566\nTimeZone=-99\n", ":St+48*51", ":SG+99#"},
    };
    for (const Case& c : cases) {
        // A new controller for each case, so that commands from an earlier case cannot satisfy or
        // fail this one.
        AnsweringController mount(IdleMount);
        ASSERT_FALSE(mount.path.empty());
        const std::string file = std::string("[OnStepMount]\nSyncTime=1\n[Site]\n") + c.site;
        std::ofstream(settings) << file;
        const Outcome result = run(mount.path, {"abort"});
        EXPECT_EQ(result.code, 0) << result.err;
        EXPECT_NE(result.err.find("warning: " + settings), std::string::npos) << result.err;
        EXPECT_TRUE(mount.sawCommand(c.sent)) << ::testing::PrintToString(mount.commands());
        EXPECT_FALSE(mount.sawCommand(c.notSent)) << ::testing::PrintToString(mount.commands());
        std::ifstream kept(settings);
        std::stringstream text;
        text << kept.rdbuf();
        // Compared as a whole, so a rewrite of the file would show even if the values stayed the
        // same.
        EXPECT_EQ(text.str(), file);
    }
    // SyncTime=7 is not 1: nothing is pushed.
    AnsweringController mount(IdleMount);
    // The latitude is valid here, so the missing :St can only come from the SyncTime value.
    std::ofstream(settings) << "[OnStepMount]\nSyncTime=7\n[Site]\nLatitude=10\n";
    EXPECT_EQ(run(mount.path, {"abort"}).code, 0);
    EXPECT_FALSE(mount.sawCommand(":St")) << ::testing::PrintToString(mount.commands());
}

// Restores SIGINT to what it was; ignored meanwhile, so that a signal that
// arrives outside the program's wait cannot end the test run.
class SigintIgnored {
public:
    SigintIgnored()
    {
        // The word struct is required, since the function sigaction hides the type of the same
        // name.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGINT, &ignore, &old);
    }
    ~SigintIgnored() { ::sigaction(SIGINT, &old, nullptr); }

private:
    struct sigaction old {};
};

TEST_F(CliMountTest, CtrlCDuringAGotoAbortsUnlinksAndEndsWithOneJsonObject)
{
    SigintIgnored guard;
    // Both flags are atomic because the callback runs on the controller's thread. They are
    // declared before mount, so they still exist when its destructor joins that thread.
    std::atomic<bool> started {false};
    std::atomic<bool> signalled {false};
    // :MS# -> 0 (goto started); while it runs, :GU# has no 'N'.
    AnsweringController mount(
        {{":GU#", "npEW060#"}, {":Sr", "1"}, {":Sd", "1"}, {":MS#", "0"},
         {":GRH#", "05:00:00.0000#"}, {":GDH#", "+10*00:00.000#"}, {":Td#", "1"}},
        [&](const std::string& command) {
            // The first :GU# after :MS# raises the signal; exchange() keeps later polls from
            // raising it again. The callback runs before the reply is written, so started is set
            // before the program learns that the goto began.
            if (command == ":MS#")
                started = true;
            else if (started && command == ":GU#" && !signalled.exchange(true))
                ::kill(::getpid(), SIGINT);  // the user presses Ctrl-C while the wait polls
        });
    ASSERT_FALSE(mount.path.empty());
    // The table keeps reporting a slewing mount at 5 h, +10 degrees, short of the target, so the
    // goto cannot finish by itself. Without the signal the 20 s limit would end the wait.
    const Outcome result = run(mount.path, {"--json", "--timeout", "20", "goto", "6", "20"});
    EXPECT_EQ(result.code, cli::ExitInterrupted) << result.err;
    EXPECT_NE(result.err.find("goto: interrupted"), std::string::npos) << result.err;
    const auto object = nlohmann::json::parse(result.out);  // exactly one object
    EXPECT_EQ(object["command"], "goto");
    EXPECT_EQ(object["ok"], false);
    EXPECT_EQ(object["interrupted"], true);
    const std::vector<std::string> sent = mount.commands();
    bool abortAfterStart = false;
    bool seenStart = false;
    for (const std::string& command : sent) {
        // seenStart is updated first and stays true, so a :Q# counts only if an :MS# came before
        // it in the list.
        seenStart = seenStart || command == ":MS#";
        abortAfterStart = abortAfterStart || (seenStart && command == ":Q#");
    }
    EXPECT_TRUE(abortAfterStart) << ::testing::PrintToString(sent);
}

// The trace file named by the setting and the --trace on stderr carry the
// same commands, those the controller received; trace show prints the file's end.
TEST_F(CliMountTest, TraceFileSettingTraceFlagAndTraceShowAgree)
{
    std::map<std::string, std::string> replies = IdleMount;
    replies[":GRH#"] = "16:02:57.8785#";
    replies[":GDH#"] = "-05*07:08.000#";
    replies[":Gm#"] = "W#";
    replies[":GXEe#"] = "-180#";
    replies[":GXEw#"] = "165#";
    AnsweringController mount(replies);
    ASSERT_FALSE(mount.path.empty());
    const std::string traceFile = folder + "/exchange.log";
    // Stored in the test's settings file, where the two runs below find it.
    ASSERT_EQ(run(mount.path, {"settings", "set", "TraceFile", traceFile}).code, 0);
    const Outcome status = run(mount.path, {"--trace", "status"});
    ASSERT_EQ(status.code, 0) << status.err;

    // Keeps the entries tagged '>', the commands sent, and drops replies and notes, since the
    // controller's list holds commands alone.
    auto commandsOf = [](const std::string& text) {
        std::vector<std::string> sent;
        for (const hostkit::TraceEntry& entry : hostkit::parseTrace(text))
            if (entry.tag == '>')
                sent.push_back(entry.text);
        return sent;
    };
    std::ifstream in(traceFile);
    std::stringstream file;
    file << in.rdbuf();
    // Vector equality asks for the same commands in the same order and number, so a lost or
    // doubled trace line fails too.
    EXPECT_EQ(commandsOf(file.str()), mount.commands()) << file.str();
    EXPECT_EQ(commandsOf(status.err), mount.commands()) << status.err;

    const Outcome shown = run(mount.path, {"trace", "show", "-n", "3"});
    ASSERT_EQ(shown.code, 0) << shown.err;
    std::vector<std::string> lines;
    std::istringstream all(file.str());
    for (std::string line; std::getline(all, line);)
        lines.push_back(line);
    // Stops the test here when there are fewer lines, since the unsigned size() - 3 below would
    // wrap round to a huge index.
    ASSERT_GE(lines.size(), 3u);
    // Compared with the copy read before this run, so trace show must not add lines of its own to
    // the file.
    EXPECT_EQ(shown.out, lines[lines.size() - 3] + "\n" + lines[lines.size() - 2] + "\n" +
                             lines.back() + "\n");
    EXPECT_NE(lines.back().find(" ms = unlink"), std::string::npos);
}

TEST_F(CliMountTest, FailedLinkInJsonNamesTheCommandAndTheStep)
{
    // The folder is new and empty, so this device cannot exist and the link fails at opening the
    // port.
    const Outcome result = run(folder + "/ttyNone", {"--json", "status"});
    EXPECT_EQ(result.code, cli::ExitFailed);
    const auto object = nlohmann::json::parse(result.out);
    EXPECT_EQ(object["command"], "status");
    EXPECT_EQ(object["step"], "link");
    EXPECT_EQ(object["code"], 200);
}

}  // namespace
