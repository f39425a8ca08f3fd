#pragma once
// onstep-mount run as a user runs it, for the end-to-end tests.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_rig.h"

namespace e2e {

// onstep-mount as a child process with its own stdin, stdout and stderr;
// killed and reaped if the test ends first.
class CliRun {
public:
    // `environment`: NAME=VALUE entries set for the program alone. A simulator
    // that the program starts gets a fixed sky unless `sky` asks for the clock.
    CliRun(const std::vector<std::string>& args, const std::string& input,
           std::vector<std::string> environment = {}, testsky::Sky sky = testsky::Sky::Fixed)
    {
        int in[2], toOut[2], toErr[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(toOut, O_CLOEXEC) != 0 ||
            ::pipe2(toErr, O_CLOEXEC) != 0)
            return;
        std::vector<std::string> words {E2E_CLI_PATH};
        const std::vector<std::string> given = testsky::cliArguments(args, sky);
        words.insert(words.end(), given.begin(), given.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(&word[0]);
        argv.push_back(nullptr);
        pid = ::fork();
        if (pid == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(toOut[1], STDOUT_FILENO);
            ::dup2(toErr[1], STDERR_FILENO);
            for (std::string& entry : environment)
                ::putenv(&entry[0]);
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

// The program's arguments with settings of the test's own.
inline std::vector<std::string> withSettings(const TempFolder& folder, std::vector<std::string> args)
{
    std::vector<std::string> all {"--settings", folder.path() + "/settings.ini"};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

}  // namespace e2e
