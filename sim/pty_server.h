#pragma once
// Serves the command interpreter on a pseudo-terminal: the client opens the
// slave side like a serial port. Line speed, fault injection and a replayed
// script act on the way.

#include <string>

#include "sim/fd.h"
#include "sim/line_session.h"

namespace sim {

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
    void removeLink();
    void flushDue(double now);

    LineSession session;
    FaultInjector& faults;
    ServerOptions opts;
    Fd master;
    std::string slavePath;
    bool linked = false;
};

}  // namespace sim
