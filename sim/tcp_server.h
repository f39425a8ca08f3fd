#pragma once
// Serves the command interpreter on a TCP port, as the controller's network
// command channel does: one client at a time (a second connection waits,
// accepted by the system, until the first client leaves), a client silent
// for the idle time is disconnected, and a hang-up closes the connection and
// stops listening. Line speed, fault injection and a replayed script act on
// the way, as on the pseudo-terminal.

#include <string>

#include "sim/fd.h"
#include "sim/line_session.h"

namespace sim {

class TcpServer {
public:
    TcpServer(CommandProcessor& processor, FaultInjector& faults, Script* script,
              const ServerOptions& options);
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    // Listens on `address` (HOST:PORT, port 0: any free port). False with a
    // message on failure.
    bool open(const std::string& address, std::string& error);
    // tcp://HOST:PORT with the port actually listened on.
    const std::string& url() const { return listenUrl; }

    // Serves until wakeFd becomes readable, the client leaves (with `once`)
    // or the hang-up. Returns the exit status.
    int run(int wakeFd);

private:
    void flushDue(double now);
    void dropClient(const char* why);

    LineSession session;
    FaultInjector& faults;
    ServerOptions opts;
    Fd listener;
    Fd client;
    std::string listenUrl;
    double lastHeard = 0.0;
};

}  // namespace sim
