// The real program on a real pseudo-terminal: its first output line, the
// link, a few exchanges, line speed, hang-up, the store and clean-up. Every wait is a
// poll with a deadline.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "../../support/temp_folder.h"

// Runs the simulator binary as a child process and talks to it as a client would, through the
// pseudo-terminal whose path it prints first. SimProcess holds the read end of the child's stdout:
// the first line gives the port, and the end of that stream tells that the process is ending. Port
// opens the path or the link and exchanges commands and replies. Tests using --once close their
// Port in an inner scope before waiting for the exit, because the client's leaving is what ends
// the program. The help test needs no port and checks the printed defaults against their ranges.
extern char** environ;

namespace {

double nowS() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The simulator as a child process; terminated and reaped when destroyed.
class SimProcess {
public:
    explicit SimProcess(std::vector<std::string> args) {
        int fds[2];
        // Without a pipe pid and out stay -1, so the destructor has nothing to kill or close.
        if (::pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        args.insert(args.begin(), ONSTEP_SIM_PATH);
        std::vector<char*> argv;
        // These pointers lead into the strings of args, which must not change again before the
        // spawn.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // posix_spawn returns an error number and may leave pid unspecified on failure, hence the
        // explicit -1.
        if (posix_spawn(&pid, ONSTEP_SIM_PATH, &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // With the parent's write end closed, reads here meet end of file once the child has
        // exited; waitExit() and all() depend on it.
        out = fds[0];
    }
    ~SimProcess() {
        // waitExit() sets pid to -1 after reaping, so a number the system may have reused is not
        // signalled.
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (out >= 0) ::close(out);
    }

    // The first line on stdout, within the deadline.
    std::string firstLine(double seconds = 5.0) {
        std::string line;
        double end = nowS() + seconds;
        while (nowS() < end) {
            pollfd p{out, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            // Byte by byte, so that output after the newline stays in the pipe for later reads.
            char c;
            if (::read(out, &c, 1) != 1) break;
            if (c == '\n') return line;
            line += c;
        }
        // A line cut short by the deadline or by end of file is dropped and counts as none.
        return "";
    }

    // Exit status once the process ended within the deadline, -1 otherwise.
    int waitExit(double seconds = 3.0) {
        double end = nowS() + seconds;
        while (nowS() < end) {
            pollfd p{out, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) {
                char buf[256];
                // Further output is thrown away, which also keeps a full pipe from blocking the
                // child before it can exit.
                if (::read(out, buf, sizeof buf) > 0) continue;
                int status = 0;
                ::waitpid(pid, &status, 0);
                pid = -1;
                // Death by a signal gives 128 plus its number, 143 for SIGTERM, so it can't pass
                // for a clean exit of 0.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
        }
        // pid is kept here, so the destructor still kills and reaps the process.
        return -1;
    }

    // Everything on stdout until it closes, within the deadline.
    std::string all(double seconds = 5.0) {
        std::string text;
        double end = nowS() + seconds;
        while (nowS() < end) {
            pollfd p{out, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            char buf[4096];
            ssize_t n = ::read(out, buf, sizeof buf);
            if (n <= 0) break;
            text.append(buf, static_cast<std::size_t>(n));
        }
        return text;
    }

    pid_t id() const { return pid; }

private:
    pid_t pid = -1;
    int out = -1;
};

// Closes the descriptor at the end of the scope, also when a failed ASSERT returns early.
struct Fd {
    explicit Fd(int handle) : fd(handle) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    int get() const { return fd; }
    int fd;
};

class Port {
public:
    explicit Port(const std::string& path) : fd(::open(path.c_str(), O_RDWR | O_NOCTTY)) {
        // Raw mode turns off echo, line buffering and the translation of carriage returns.
        // Otherwise a reply would wait for a newline that doesn't come, and "\r\n" would not
        // arrive unchanged.
        termios t{};
        if (fd >= 0 && ::tcgetattr(fd, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(fd, TCSANOW, &t);
        }
    }
    ~Port() { close(); }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    bool ok() const { return fd >= 0; }
    ssize_t write(const std::string& s) { return ::write(fd, s.data(), s.size()); }

    // Reads until `count` bytes or a '#' arrived, or the deadline passed.
    std::string read(std::size_t count = 256, double seconds = 2.0) {
        std::string got;
        double end = nowS() + seconds;
        while (nowS() < end && got.size() < count) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            char buf[64];
            // One byte at a time, so whatever follows a '#' is left for the next call: of
            // "nNPEo020#\r\n" the first read takes up to '#', and read(2) then gets "\r\n".
            ssize_t n = ::read(fd, buf, 1);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
            if (buf[0] == '#') break;
        }
        return got;
    }

private:
    int fd;
};

// The process id keeps test programs running at the same time from sharing a path.
std::string linkPath(const char* name) {
    return "/tmp/onstep-sim-test-" + std::to_string(::getpid()) + "-" + name;
}

bool exists(const std::string& path) {
    struct stat st {};
    // lstat looks at the link itself; stat would follow it and miss a dangling link left behind.
    return ::lstat(path.c_str(), &st) == 0;
}

TEST(SimPty, ServesTheLinkedPortAndLeavesWithTheClient) {
    std::string link = linkPath("once");
    SimProcess sim({"--link", link, "--once"});
    ASSERT_GT(sim.id(), 0);
    std::string path = sim.firstLine();
    ASSERT_FALSE(path.empty());
    // readlink adds no terminator; the zeroed buffer and the size less one supply it.
    char target[256] = {};
    ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(path, target);
    {
        Port port(link);
        ASSERT_TRUE(port.ok());
        port.write(":GVN#");
        EXPECT_EQ(port.read(), "10.28u#");
        port.write(":GU#");
        EXPECT_EQ(port.read(), "nNpHvEo160#");
        port.write(":Sr05:30:00#");
        EXPECT_EQ(port.read(1), "1");
        port.write(":ZZ#:Sd+91*00:00#");  // nothing for the unknown command, "0" for the other
        EXPECT_EQ(port.read(1), "0");
    }
    EXPECT_EQ(sim.waitExit(), 0);
    EXPECT_FALSE(exists(link));
}

TEST(SimPty, LineSpeedDelaysEveryByteAndHangupRemovesThePort) {
    std::string link = linkPath("hangup");
    SimProcess sim({"--link", link, "--baud", "1200", "--hangup-after", "2"});
    ASSERT_FALSE(sim.firstLine().empty());
    // Stays open to the end of the test, since the last check writes to the port after the
    // hang-up.
    Port port(link);
    ASSERT_TRUE(port.ok());
    double start = nowS();
    port.write(":GU#");
    EXPECT_EQ(port.read(), "nNpHvEo160#");
    // 4 bytes in and 10 out at 1200 bit/s: 14 x 8.3 ms.
    EXPECT_GE(nowS() - start, 0.11);
    port.write(":GVN#");
    EXPECT_EQ(port.read(), "10.28u#");
    EXPECT_EQ(sim.waitExit(), 0);
    EXPECT_FALSE(exists(link));
    EXPECT_LT(port.write(":GU#"), 0) << "the line is gone";
}

TEST(SimPty, ScriptRepliesComeFirstThenTheModel) {
    std::string script = linkPath("script.txt");
    {
        Fd file(::open(script.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
        // The doubled backslashes put the characters \r\n into the script as text; the program
        // turns them into the two real bytes read below.
        const std::string text = "// replay\n:GVN# 4.24a#\n:GU# nNPEo020#\\r\\n\n";
        ASSERT_EQ(::write(file.get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    SimProcess sim({"--script", script, "--once"});
    std::string path = sim.firstLine();
    ASSERT_FALSE(path.empty());
    {
        Port port(path);
        ASSERT_TRUE(port.ok());
        port.write(":GVN#");
        EXPECT_EQ(port.read(), "4.24a#");
        port.write(":GU#");
        EXPECT_EQ(port.read(), "nNPEo020#");
        EXPECT_EQ(port.read(2), "\r\n");
        port.write(":GVN#");  // the script is over: the model answers
        EXPECT_EQ(port.read(), "10.28u#");
    }
    EXPECT_EQ(sim.waitExit(), 0);
    ::unlink(script.c_str());
}

// Each run is one power-up: the store given to the program is its memory.
TEST(SimPty, TheStoreKeepsSettingsFromOneRunToTheNext) {
    ScratchFolder folder("onstep-sim-pty-store");
    ASSERT_TRUE(folder.ok());
    const std::string store = folder.file("mount.nv");
    auto session = [&](const std::vector<std::string>& args,
                       const std::vector<std::pair<std::string, std::string>>& exchanges) {
        std::vector<std::string> all = args;
        all.insert(all.end(), {"--store", store, "--once"});
        SimProcess sim(all);
        const std::string path = sim.firstLine();
        ASSERT_FALSE(path.empty());
        {
            Port port(path);
            ASSERT_TRUE(port.ok());
            for (const auto& [command, reply] : exchanges) {
                port.write(command);
                // The expected length ends the read for replies without a '#', such as "1", which
                // would otherwise wait out the deadline.
                EXPECT_EQ(port.read(reply.size()), reply) << command;
            }
        }
        EXPECT_EQ(sim.waitExit(), 0);
    };
    session({"--generation", "4"},
            {{":GVN#", "4.24a#"}, {":Sh-5#", "1"}, {":SXE9,30#", "1"}, {":SX95,1#", "1"}});
    // On the older line only some settings return as sent: -5 is kept, 30 reads back as 28, and
    // :SX95 is 0 again.
    session({"--generation", "4"}, {{":Gh#", "-5*#"}, {":GXE9#", "28#"}, {":GX95#", "0#"}});
    // The current line reads the older line's memory as never written.
    session({}, {{":GVN#", "10.28u#"}, {":Gh#", "-10*#"}, {":GXE9#", "60#"}});
}

TEST(SimPty, TerminationCleansUp) {
    std::string link = linkPath("term");
    SimProcess sim({"--link", link});
    ASSERT_FALSE(sim.firstLine().empty());
    ASSERT_TRUE(exists(link));
    ::kill(sim.id(), SIGTERM);
    // A 0 shows that the program caught the signal and left by itself.
    EXPECT_EQ(sim.waitExit(), 0);
    EXPECT_FALSE(exists(link));
}

}  // namespace

// Each default the help shows lies within the values its option takes
// (a "never" or "none" in words where the option has no number for it).
TEST(SimHelp, EveryDefaultShownIsAValueItsOptionTakes) {
    SimProcess sim({"--help"});
    const std::string help = sim.all();
    ASSERT_NE(help.find("--generation"), std::string::npos) << help;
    // Groups: 1 the option, 3 the members in braces, 4 the lower bound, 5 the upper bound, 6 the
    // default. "from 1 to 9=5" gives 4 = 1, 5 = 9 and 6 = 5; with "up" group 5 stays unmatched.
    const std::regex ranged(R"((--[a-z0-9-]+) (?:INT|FLOAT):(\{([^}]*)\}|from (\S+) (?:up|to (\S+)))=(\S+))");
    int seen = 0;
    for (auto it = std::sregex_iterator(help.begin(), help.end(), ranged); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        const std::string shown = m[6];
        ++seen;
        if (shown == "never" || shown == "none") continue;
        if (m[3].matched) {
            // Commas at both ends make the search match whole members: ",1," is not found in
            // ",10,20,".
            const std::string members = "," + std::string(m[3]) + ",";
            EXPECT_NE(members.find("," + shown + ","), std::string::npos) << m[0];
            continue;
        }
        const double value = std::stod(shown);
        EXPECT_GE(value, std::stod(m[4])) << m[0];
        if (m[5].matched) {
            EXPECT_LE(value, std::stod(m[5])) << m[0];
        }
    }
    // Guards against a changed help layout, where the pattern would match nothing and the loop
    // would pass without a check.
    EXPECT_GE(seen, 5) << help;
}
