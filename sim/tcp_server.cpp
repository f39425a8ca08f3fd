/*
 * Carries bytes between one TCP client and the line session, which decides what is sent and when.
 * open() has to succeed before run(), because run() polls the listener that open() sets up. Each
 * turn of the loop sends what is due, then tests the hang-up and the idle limit, then sleeps until
 * there is input, a stop request or the next moment something falls due.
 */
#include "sim/tcp_server.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iostream>

#include "driver/network/network_address.h"

namespace sim {
namespace {

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

TcpServer::TcpServer(CommandProcessor& p, FaultInjector& f, Script* s, const ServerOptions& o)
    : session(p, f, s, o), faults(f), opts(o) {}

bool TcpServer::open(const std::string& text, std::string& error) {
    netlink::NetworkAddress address;
    if (!netlink::parseNetworkAddress(text, address, error, true)) {
        error = "--listen " + text + ": " + error;
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int status =
        ::getaddrinfo(address.host.c_str(), std::to_string(address.port).c_str(), &hints, &found);
    if (status != 0) {
        error = "--listen " + text + ": " + ::gai_strerror(status);
        return false;
    }
    std::string why = "no address";
    // The addresses are tried in order until one both binds and listens. If none does, the message
    // carries the reason of the last failure.
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        Fd candidate(::socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol));
        if (candidate.get() < 0) {
            why = std::strerror(errno);
            continue;
        }
        // Lets a restarted simulator bind its port again while old connections to it are still in
        // TIME_WAIT.
        const int on = 1;
        ::setsockopt(candidate.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(candidate.get(), entry->ai_addr, entry->ai_addrlen) != 0 ||
            ::listen(candidate.get(), 4) != 0) {
            why = std::strerror(errno);
            continue;
        }
        sockaddr_storage bound{};
        socklen_t length = sizeof bound;
        ::getsockname(candidate.get(), reinterpret_cast<sockaddr*>(&bound), &length);
        char service[NI_MAXSERV] = {};
        ::getnameinfo(reinterpret_cast<sockaddr*>(&bound), length, nullptr, 0, service,
                      sizeof service, NI_NUMERICSERV);
        address.port = std::atoi(service);
        // A connection can vanish between poll() and accept; a blocking listener would then hold
        // up the whole loop.
        setNonBlocking(candidate.get());
        listener.reset(candidate.release());
        break;
    }
    ::freeaddrinfo(found);
    if (listener.get() < 0) {
        error = "--listen " + text + ": " + why;
        return false;
    }
    listenUrl = "tcp://" + address.text();
    return true;
}

// Does nothing without a client. The session is reset together with the socket, as it belongs to
// that connection.
void TcpServer::dropClient(const char* why) {
    if (client.get() < 0) return;
    if (opts.trace) std::cerr << "onstep-sim: client " << why << "\n";
    client.reset();
    session.reset();
}

void TcpServer::flushDue(double t) {
    const std::string chunk = session.step(t);
    if (chunk.empty() || client.get() < 0) {
        // Without a client the bytes are lost, as on a real line.
        if (client.get() < 0) session.sent(chunk.size());
        return;
    }
    // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would end
    // the process.
    const ssize_t n = ::send(client.get(), chunk.data(), chunk.size(), MSG_NOSIGNAL);
    if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) dropClient("gone");
        return;
    }
    // Reports only what the socket took: if 100 bytes are due and 60 go out, the session is told
    // 60.
    session.sent(static_cast<std::size_t>(n));
}

int TcpServer::run(int wakeFd) {
    for (;;) {
        const double t = LineSession::now();
        flushDue(t);
        // Tested after flushDue(), so output already due is offered to the client before the
        // connection closes.
        if (session.hangupDue(t)) {
            // The controller goes away: the connection closes and nobody listens.
            std::cerr << "onstep-sim: hanging up after " << faults.commands() << " commands\n";
            client.reset();
            listener.reset();
            return 0;
        }
        const bool hasClient = client.get() >= 0;
        if (hasClient && opts.idleDropS > 0 && t - lastHeard >= opts.idleDropS) {
            dropClient("idle: disconnected");
            if (opts.once) return 0;
            continue;
        }

        double next = session.nextWake(t);
        if (hasClient && opts.idleDropS > 0) next = std::min(next, lastHeard + opts.idleDropS);
        // Rounded up: a wait of 0.4 ms becomes 1 ms, where 0 would make the loop spin until the
        // moment comes.
        const int timeoutMs = static_cast<int>(std::ceil(std::max(0.0, next - t) * 1000.0));
        // Only one client is served: while it is there, further connections
        // wait in the system's queue.
        pollfd fds[2] = {{hasClient ? client.get() : listener.get(), POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int n = ::poll(fds, 2, timeoutMs);
        if (n < 0 && errno != EINTR) return 1;
        // A timeout or an interrupting signal starts a new turn, which sends whatever has fallen
        // due.
        if (n <= 0) continue;
        // Looked at before the client's socket, so a stop request wins over waiting input.
        if (fds[1].revents != 0) return 0;
        if (fds[0].revents == 0) continue;

        if (!hasClient) {
            const int accepted = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (accepted < 0) continue;
            client.reset(accepted);
            const int on = 1;
            ::setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            // The idle limit counts from the connection, so a client that never sends is dropped
            // too.
            lastHeard = LineSession::now();
            if (opts.trace) std::cerr << "onstep-sim: client connected\n";
            continue;
        }
        char buf[4096];
        const ssize_t got = ::recv(client.get(), buf, sizeof buf, 0);
        if (got > 0) {
            lastHeard = LineSession::now();
            session.received(buf, static_cast<std::size_t>(got), lastHeard);
            continue;
        }
        // Nothing to read yet is no reason to drop the client; an orderly close (0 bytes) or
        // another error is.
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        dropClient("left");
        if (opts.once) return 0;
    }
}

}  // namespace sim
