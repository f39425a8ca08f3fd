#include "hostkit/sim_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <chrono>
#include <thread>

namespace hostkit {
namespace {

// Closes a descriptor once, on every way out.
class FdGuard {
public:
    explicit FdGuard(int handle = -1) : fd(handle) {}
    ~FdGuard() { reset(); }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    int get() const { return fd; }
    void reset()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

private:
    int fd;
};

using Clock = std::chrono::steady_clock;

int millisecondsLeft(Clock::time_point end)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

std::string exitText(int status)
{
    if (WIFEXITED(status))
        return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("ended by signal ") + ::strsignal(WTERMSIG(status));
    return "ended";
}

}  // namespace

std::string SimProcess::locate(const std::vector<std::string>& candidates)
{
    for (const std::string& path : candidates) {
        struct stat info {};
        if (!path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(path.c_str(), X_OK) == 0)
            return path;
    }
    return "";
}

std::unique_ptr<SimProcess> SimProcess::start(const std::string& program,
                                              const std::vector<std::string>& args,
                                              std::string& error, int startTimeoutMs,
                                              int* exitStatus)
{
    error.clear();
    if (exitStatus)
        *exitStatus = -1;
    if (program.empty()) {
        error = "no simulator program";
        return nullptr;
    }
    // Everything the child needs is made before fork: after it, the child
    // only calls what is safe in a copy of a threaded process.
    std::vector<std::string> words;
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(&word[0]);
    argv.push_back(nullptr);

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + ::strerror(errno);
        return nullptr;
    }
    FdGuard readEnd(fds[0]);
    FdGuard writeEnd(fds[1]);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        error = std::string("fork: ") + ::strerror(errno);
        return nullptr;
    }
    if (pid == 0) {
        ::setpgid(0, 0);
#ifdef __linux__
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
        if (::getppid() != parent)
            ::_exit(126);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGPIPE, SIG_DFL);
        if (::dup2(fds[1], STDOUT_FILENO) < 0)
            ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    writeEnd.reset();
    // Either of the two may win this race; both leave the child in its own group.
    ::setpgid(pid, pid);
    std::unique_ptr<SimProcess> process(new SimProcess(pid, ""));

    std::string line;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(startTimeoutMs);
    for (;;) {
        const int wait = millisecondsLeft(end);
        if (wait == 0) {
            error = program + " named no port within " + std::to_string(startTimeoutMs) + " ms";
            return nullptr;  // the destructor stops the child
        }
        pollfd p {readEnd.get(), POLLIN, 0};
        const int ready = ::poll(&p, 1, wait);
        if (ready < 0 && errno != EINTR) {
            error = std::string("poll: ") + ::strerror(errno);
            return nullptr;
        }
        if (ready <= 0)
            continue;
        char buffer[256];
        const ssize_t got = ::read(readEnd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            int status = 0;
            process->reaped = ::waitpid(pid, &status, 0) == pid;
            if (exitStatus && process->reaped && WIFEXITED(status))
                *exitStatus = WEXITSTATUS(status);
            error = program + (process->reaped ? " " + exitText(status) : std::string(" failed")) +
                    " before naming its port";
            return nullptr;
        }
        line.append(buffer, static_cast<std::size_t>(got));
        const std::size_t newline = line.find('\n');
        if (newline != std::string::npos) {
            process->portPath = line.substr(0, newline);
            break;
        }
        if (line.size() > 4096) {
            error = program + " printed no port on its first line";
            return nullptr;
        }
    }
    if (process->portPath.empty()) {
        error = program + " printed an empty first line";
        return nullptr;
    }
    return process;
}

SimProcess::~SimProcess()
{
    stop();
}

bool SimProcess::running()
{
    if (reaped || child <= 0)
        return false;
    int status = 0;
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child || (done < 0 && errno == ECHILD))
        reaped = true;
    return !reaped;
}

void SimProcess::stop(int graceMs)
{
    if (reaped || child <= 0)
        return;
    ::kill(child, SIGTERM);
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(graceMs);
    while (running() && millisecondsLeft(end) > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!reaped) {
        ::kill(child, SIGKILL);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        reaped = true;
    }
}

}  // namespace hostkit
