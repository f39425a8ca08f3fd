// The shell's prompt on a pseudo-terminal, as a person uses it: line editing
// and history, Ctrl-C clearing the line, Ctrl-D ending the session with the
// status of its last command line.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace {

// onstep-mount shell on the child side of a pseudo-terminal.
class ShellOnTerminal {
public:
    explicit ShellOnTerminal(const std::string& folder)
    {
        const std::string settings = folder + "/settings.ini";
        winsize size {};
        size.ws_col = 120;
        size.ws_row = 40;
        child = ::forkpty(&master, nullptr, nullptr, &size);
        if (child == 0) {
            ::setenv("HOME", folder.c_str(), 1);
            ::setenv("XDG_STATE_HOME", (folder + "/state").c_str(), 1);
            ::setenv("TERM", "xterm", 1);
            ::execl(CLI_PROGRAM_PATH, CLI_PROGRAM_PATH, "--settings", settings.c_str(),
                    "--plugin", CLI_PLUGIN_PATH, "shell", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~ShellOnTerminal()
    {
        if (child > 0 && !reaped) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        if (master >= 0)
            ::close(master);
    }
    bool started() const { return child > 0; }
    void type(const std::string& keys)
    {
        ASSERT_EQ(::write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    // Reads until `wanted` appears after what earlier waits consumed; false
    // after 10 s without it. Answers the text read up to and with it.
    bool waitFor(const std::string& wanted, std::string* seen = nullptr)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            const std::size_t at = screen.find(wanted, consumed);
            if (at != std::string::npos) {
                if (seen)
                    *seen = screen.substr(consumed, at + wanted.size() - consumed);
                consumed = at + wanted.size();
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p {master, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char buffer[4096];
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got <= 0)
                return false;  // the child closed the terminal
            screen.append(buffer, static_cast<std::size_t>(got));
        }
    }
    // The prompt, and then the line editor's raw mode: keys typed while the
    // terminal is still canonical would be echoed and edited by the kernel
    // instead. False after 10 s.
    bool waitForPrompt(std::string* seen = nullptr)
    {
        if (!waitFor("onstep> ", seen))
            return false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            termios mode {};
            if (::tcgetattr(master, &mode) == 0 && (mode.c_lflag & ICANON) == 0)
                return true;
            if (std::chrono::steady_clock::now() >= end)
                return false;
            ::poll(nullptr, 0, 5);
        }
    }
    // The exit status, waiting up to 10 s; -1 when it did not end.
    int exitStatus()
    {
        for (int tries = 0; tries < 1000; ++tries) {
            int status = 0;
            const pid_t done = ::waitpid(child, &status, WNOHANG);
            if (done == child) {
                reaped = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            // Drains the terminal so that the child never blocks on its output.
            pollfd p {master, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0) {
                char buffer[4096];
                if (::read(master, buffer, sizeof buffer) > 0)
                    continue;
            }
        }
        return -1;
    }
    std::string screen;

private:
    int master = -1;
    pid_t child = -1;
    bool reaped = false;
    std::size_t consumed = 0;
};

class ShellTerminalTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(makeTempFolder("onstep-shell-pty", folder)); }
    void TearDown() override { ASSERT_TRUE(removeTempFolder(folder)); }
    std::string folder;
};

TEST_F(ShellTerminalTest, CtrlCClearsTheLineHistoryRecallsAndCtrlDEndsWithTheLastStatus)
{
    ShellOnTerminal shell(folder);
    ASSERT_TRUE(shell.started());
    ASSERT_TRUE(shell.waitForPrompt()) << shell.screen;

    // Ctrl-C at the prompt drops the line and leaves the session running.
    shell.type("settings sh");
    shell.type("\x03");
    std::string seen;
    ASSERT_TRUE(shell.waitForPrompt(&seen)) << shell.screen;
    EXPECT_NE(seen.find("^C"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("file: "), std::string::npos) << "the cleared line ran: " << seen;

    // A typo fixed with the line editor's keys (Ctrl-A home, Ctrl-E end, Backspace).
    shell.type("ettings showX\x01s\x05\x7f\r");
    ASSERT_TRUE(shell.waitFor("file: " + folder + "/settings.ini")) << shell.screen;
    ASSERT_TRUE(shell.waitForPrompt()) << shell.screen;

    // Up recalls the last line.
    shell.type("\x1b[A\r");
    ASSERT_TRUE(shell.waitFor("file: " + folder + "/settings.ini")) << shell.screen;
    ASSERT_TRUE(shell.waitForPrompt()) << shell.screen;

    shell.type("bogus\r");
    ASSERT_TRUE(shell.waitFor("unknown command \"bogus\"")) << shell.screen;
    ASSERT_TRUE(shell.waitForPrompt()) << shell.screen;

    // Ctrl-D on an empty line: the session ends with the last line's status.
    shell.type("\x04");
    EXPECT_EQ(shell.exitStatus(), 2) << shell.screen;
}

TEST_F(ShellTerminalTest, QuitAfterAGoodLineEndsWithZeroAndTheHistoryIsKept)
{
    {
        ShellOnTerminal shell(folder);
        ASSERT_TRUE(shell.started());
        ASSERT_TRUE(shell.waitForPrompt()) << shell.screen;
        shell.type("bogus\r");
        ASSERT_TRUE(shell.waitForPrompt()) << shell.screen;
        shell.type("settings show\r");
        ASSERT_TRUE(shell.waitForPrompt()) << shell.screen;
        shell.type("quit\r");
        EXPECT_EQ(shell.exitStatus(), 0) << shell.screen;
    }
    // The next session recalls the earlier one's lines.
    ShellOnTerminal next(folder);
    ASSERT_TRUE(next.waitForPrompt()) << next.screen;
    next.type("\x1b[A\x1b[A\r");
    ASSERT_TRUE(next.waitFor("file: " + folder + "/settings.ini")) << next.screen;
    ASSERT_TRUE(next.waitForPrompt()) << next.screen;
    next.type("\x04");
    EXPECT_EQ(next.exitStatus(), 0) << next.screen;
}

}  // namespace
