#pragma once
// Serves the command interpreter on a pseudo-terminal: the client opens the
// slave side like a serial port. Line speed, fault injection and a replayed
// script act on the way.

#include <deque>
#include <string>

#include "sim/command_processor.h"
#include "sim/faults.h"
#include "sim/script.h"

namespace sim {

struct ServerOptions {
    std::string link;    // symlink to the slave side, made and removed by the server
    bool once = false;   // stop when the first client closes the line
    int baud = 0;        // each byte takes 10/baud seconds each way (0: no delay)
    bool trace = false;  // every exchange on stderr
};

// Owns a file descriptor; closes it once.
class Fd {
public:
    Fd() = default;
    explicit Fd(int handle) : fd(handle) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd; }
    void reset(int next = -1);

private:
    int fd = -1;
};

class PtyServer {
public:
    PtyServer(CommandProcessor& processor, FaultInjector& faults, Script* script,
              const ServerOptions& options);
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;
    ~PtyServer();

    // Creates the pseudo-terminal (and the link). False with a message on failure.
    bool open(std::string& error);
    const std::string& path() const { return slavePath; }

    // Serves until wakeFd becomes readable, the client leaves (with `once`) or
    // the line is hung up. Returns the exit status.
    int run(int wakeFd);

private:
    struct Timed {
        double due;
        char byte;
    };
    void handle(const Exchange& exchange, double now);
    void removeLink();
    void flushDue(double now);
    static double now();

    CommandProcessor& processor;
    FaultInjector& faults;
    Script* script;
    ServerOptions opts;
    Fd master;
    std::string slavePath;
    bool linked = false;
    double byteTime = 0.0;
    std::deque<Timed> input, output;
    double lastInDue = 0.0, lastOutDue = 0.0;
    bool hangupPending = false;
};

}  // namespace sim
