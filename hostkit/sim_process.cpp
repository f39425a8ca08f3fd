/*
 * Runs a program as a child process and learns its port from the first line on its stdout. start()
 * makes two pipes, forks, and polls the child's stdout and stderr against one deadline, echoing
 * stderr and keeping it for the error text. Once the port is known, a thread goes on echoing
 * through forwardErrors(). running() and stop() share the reaped flag, which marks a child already
 * waited for, whose pid must not be signalled again. The destructor stops the child, joins the
 * thread and closes the stderr pipe, in that order.
 */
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
    int release()
    {
        const int held = fd;
        fd = -1;
        return held;
    }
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

// Rounds down to whole milliseconds and gives 0 once the deadline has passed, so a negative wait,
// which poll() takes as endless, does not reach it.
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
        // A folder can pass the X_OK test too, where it means search permission, hence the check
        // for a regular file. stat() follows symbolic links, so a link to a program counts.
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
    // These pointers lead into the strings of words, so words must stay unchanged until execv; the
    // null pointer ends the list.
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
    int errorFds[2];
    if (::pipe2(errorFds, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + ::strerror(errno);
        return nullptr;
    }
    FdGuard errorsRead(errorFds[0]);
    FdGuard errorsWrite(errorFds[1]);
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
        // The parent may have died before prctl took effect, and then no signal would come; a
        // changed parent pid shows that.
        if (::getppid() != parent)
            ::_exit(126);
        // The signal mask and ignored signals survive exec, so without this reset the simulator
        // could start deaf to the SIGTERM that stop() sends.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGPIPE, SIG_DFL);
        // The copies dup2 makes do not carry O_CLOEXEC, so they outlive exec while the original
        // pipe descriptors close there.
        if (::dup2(fds[1], STDOUT_FILENO) < 0 || ::dup2(errorFds[1], STDERR_FILENO) < 0)
            ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // read() reports end of file only when no write end is open, so ours must close for an early
    // end of the child to show.
    writeEnd.reset();
    errorsWrite.reset();
    // Either of the two may win this race; both leave the child in its own group.
    ::setpgid(pid, pid);
    // From here the child has an owner: an early return below destroys process, which stops and
    // reaps the child unless that is already done.
    std::unique_ptr<SimProcess> process(new SimProcess(pid, ""));

    std::string line;
    std::string errors;  // the child's stderr until it names its port
    // The first line the child wrote on stderr, for the reason of an early end.
    const auto firstError = [&errors] {
        const std::string first = errors.substr(0, errors.find('\n'));
        return first.empty() ? std::string() : ": " + first;
    };
    bool errorsOpen = true;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(startTimeoutMs);
    for (;;) {
        const int wait = millisecondsLeft(end);
        if (wait == 0) {
            error = program + " named no port within " + std::to_string(startTimeoutMs) + " ms";
            return nullptr;  // the destructor stops the child
        }
        // poll() skips a negative descriptor, so a stderr that has closed no longer wakes the
        // loop.
        pollfd p[2] = {{readEnd.get(), POLLIN, 0}, {errorsOpen ? errorsRead.get() : -1, POLLIN, 0}};
        const int ready = ::poll(p, 2, wait);
        if (ready < 0 && errno != EINTR) {
            error = std::string("poll: ") + ::strerror(errno);
            return nullptr;
        }
        if (ready <= 0)
            continue;
        char buffer[256];
        if (errorsOpen && (p[1].revents & (POLLIN | POLLHUP))) {
            const ssize_t got = ::read(errorsRead.get(), buffer, sizeof buffer);
            if (got > 0) {
                errors.append(buffer, static_cast<std::size_t>(got));
                ssize_t shown = ::write(STDERR_FILENO, buffer, static_cast<std::size_t>(got));
                (void)shown;
            } else if (got == 0 || errno != EINTR) {
                errorsOpen = false;
            }
            if (!(p[0].revents & (POLLIN | POLLHUP)))
                continue;
        }
        if (!(p[0].revents & (POLLIN | POLLHUP)))
            continue;
        const ssize_t got = ::read(readEnd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // End of file or a read error before a full line. A failed execv also arrives here, as
        // "exited with status 127 before naming its port".
        if (got <= 0) {
            // The rest of what it said on stderr before it ended.
            while (errorsOpen) {
                const ssize_t more = ::read(errorsRead.get(), buffer, sizeof buffer);
                if (more < 0 && errno == EINTR)
                    continue;
                if (more <= 0)
                    break;
                errors.append(buffer, static_cast<std::size_t>(more));
                ssize_t shown = ::write(STDERR_FILENO, buffer, static_cast<std::size_t>(more));
                (void)shown;
            }
            int status = 0;
            process->reaped = ::waitpid(pid, &status, 0) == pid;
            if (exitStatus && process->reaped && WIFEXITED(status))
                *exitStatus = WEXITSTATUS(status);
            error = program + (process->reaped ? " " + exitText(status) : std::string(" failed")) +
                    " before naming its port" + firstError();
            return nullptr;
        }
        // The line may come in pieces: "/dev/pt" and then "s/3" with its newline give the port
        // "/dev/pts/3". Bytes after the newline are dropped.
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
    // The descriptor passes from the guard to process, whose destructor closes it. The thread's
    // raw pointer stays valid because that destructor also joins the thread. Without a reader, a
    // child that writes much on stderr would block once the pipe is full.
    if (errorsOpen) {
        process->errorsFd = errorsRead.release();
        process->forwarder = std::thread([raw = process.get()] { raw->forwardErrors(raw->errorsFd); });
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
    // The child is gone, so its stderr is closed: the forwarder has ended or is ending.
    if (forwarder.joinable())
        forwarder.join();
    // Closed only after the join, since the number could be reused for another file while the
    // thread still reads from it.
    if (errorsFd >= 0)
        ::close(errorsFd);
}

void SimProcess::forwardErrors(int fd)
{
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        ssize_t shown = ::write(STDERR_FILENO, buffer, static_cast<std::size_t>(got));
        (void)shown;
    }
}

// Asks without blocking, and reaps the child if it has ended. ECHILD means there is no such child
// left to wait for, so it counts as ended too.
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
    // running() does the reaping here and is asked before the clock, so even with graceMs 0 the
    // child is checked once before SIGKILL.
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
