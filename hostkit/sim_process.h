#pragma once
// The controller simulator (onstep-sim) as a child process for the length of
// a run: started on a pseudo-terminal, its port read from the first line it
// prints, and stopped (then reaped) when the object goes. The child runs in a
// process group of its own, so a Ctrl-C at the terminal reaches only this
// program, which can still send its abort before the simulator goes; and it is
// told to stop should this program die without unwinding.

#include <sys/types.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace hostkit {

class SimProcess {
public:
    // Starts `program` with `args` and waits up to startTimeoutMs for its port.
    // Null with a reason when it cannot be started or names no port in time;
    // `exitStatus`, when given, gets the status of a child that exited before
    // naming its port (2: it did not take its options), else -1. What the
    // child writes on stderr goes on to this program's stderr as it comes; the
    // reason ends with the first line of it when the child exited early.
    static std::unique_ptr<SimProcess> start(const std::string& program,
                                             const std::vector<std::string>& args,
                                             std::string& error, int startTimeoutMs = 10000,
                                             int* exitStatus = nullptr);
    // The first of `candidates` that is an executable file; empty when none is.
    static std::string locate(const std::vector<std::string>& candidates);

    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // The pseudo-terminal the simulator serves.
    const std::string& port() const { return portPath; }
    pid_t pid() const { return child; }
    // True while the child has not exited.
    bool running();
    // SIGTERM, up to graceMs for it to end, then SIGKILL; reaps the child.
    // Once stopped, further calls do nothing.
    void stop(int graceMs = 2000);

private:
    SimProcess(pid_t process, std::string port) : child(process), portPath(std::move(port)) {}
    // Copies the child's stderr to ours until the child closes it.
    void forwardErrors(int fd);

    pid_t child;
    std::string portPath;
    bool reaped = false;
    int errorsFd = -1;      // read end of the child's stderr, owned by `forwarder`
    std::thread forwarder;  // runs while the child lives

};

}  // namespace hostkit
