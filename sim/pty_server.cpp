/*
 * Passes bytes between the master side of a pseudo-terminal and a line session that decides what
 * to send and when. open() must succeed before run(), whose loop writes what is due, checks for a
 * hang-up, then sleeps in poll until the session's next wake time, client input or the wake
 * descriptor. Nothing announces a client, so its coming and going is inferred from poll and read
 * results.
 */
#include "sim/pty_server.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iostream>

namespace sim {

PtyServer::PtyServer(CommandProcessor& p, FaultInjector& f, Script* s, const ServerOptions& o)
    : session(p, f, s, o), faults(f), opts(o) {}

PtyServer::~PtyServer() { removeLink(); }

bool PtyServer::open(std::string& error) {
    // The slave cannot be opened until grantpt and unlockpt have succeeded; O_NOCTTY keeps the
    // terminal from becoming this process's controlling one.
    master.reset(::posix_openpt(O_RDWR | O_NOCTTY));
    if (master.get() < 0 || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) {
        error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    const char* name = ::ptsname(master.get());
    if (name == nullptr) {
        error = "no name for the pseudo-terminal";
        return false;
    }
    slavePath = name;
    // Raw mode on the slave side, so that no echo or line editing stands
    // between the client and the controller.
    {
        // Closed again at the end of this block: a slave descriptor held here would hide the
        // client's departure from the master.
        Fd slave(::open(slavePath.c_str(), O_RDWR | O_NOCTTY));
        termios t{};
        if (slave.get() >= 0 && ::tcgetattr(slave.get(), &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(slave.get(), TCSANOW, &t);
        }
    }
    // With a full terminal buffer, write must fail with EAGAIN and not stall the loop.
    int flags = ::fcntl(master.get(), F_GETFL);
    ::fcntl(master.get(), F_SETFL, flags | O_NONBLOCK);
    if (!opts.link.empty()) {
        struct stat st {};
        // lstat looks at the link itself, so a dangling link is replaced too, while a regular file
        // or directory is refused.
        if (::lstat(opts.link.c_str(), &st) == 0) {
            if (!S_ISLNK(st.st_mode)) {
                error = opts.link + " exists and is not a symbolic link";
                return false;
            }
            ::unlink(opts.link.c_str());
        }
        if (::symlink(slavePath.c_str(), opts.link.c_str()) != 0) {
            error = "cannot link " + opts.link + ": " + std::strerror(errno);
            return false;
        }
        linked = true;
    }
    return true;
}

void PtyServer::removeLink() {
    if (!linked) return;
    linked = false;
    char target[4096];
    // readlink adds no terminator, hence the explicit length. A link that now points elsewhere is
    // left alone.
    ssize_t n = ::readlink(opts.link.c_str(), target, sizeof target - 1);
    if (n >= 0 && std::string(target, static_cast<std::size_t>(n)) == slavePath)
        ::unlink(opts.link.c_str());
}

// Writes the bytes that are due; without a reader they are lost, as on a real line.
void PtyServer::flushDue(double t) {
    const std::string chunk = session.step(t);
    if (chunk.empty()) return;
    ssize_t n = ::write(master.get(), chunk.data(), chunk.size());
    // After EAGAIN or EINTR nothing is reported as sent; other errors count the whole chunk as
    // gone.
    if (n < 0) {
        if (errno != EAGAIN && errno != EINTR) session.sent(chunk.size());
        return;
    }
    session.sent(static_cast<std::size_t>(n));
}

int PtyServer::run(int wakeFd) {
    bool clientSeen = false;
    for (;;) {
        double t = LineSession::now();
        flushDue(t);
        if (session.hangupDue(t)) {
            // The port vanishes, as when the cable is pulled.
            std::cerr << "onstep-sim: hanging up after " << faults.commands() << " commands\n";
            master.reset();
            removeLink();
            return 0;
        }

        double next = session.nextWake(t);
        // Rounded up so that a remaining 0.4 ms waits 1 ms; 0 would make the loop spin until the
        // time came.
        int timeoutMs = static_cast<int>(std::ceil(std::max(0.0, next - t) * 1000.0));

        pollfd fds[2] = {{master.get(), POLLIN, 0}, {wakeFd, POLLIN, 0}};
        int n = ::poll(fds, 2, timeoutMs);
        if (n < 0 && errno != EINTR) return 1;
        if (n < 0) continue;
        if (n == 0) {
            clientSeen = true;  // no hang-up reported: a client holds the slave side
            continue;
        }
        if (fds[1].revents != 0) return 0;

        bool gone = false;
        // Input goes before POLLHUP, since both can be set while a departed client's last bytes
        // are still unread.
        if (fds[0].revents & POLLIN) {
            char buf[4096];
            ssize_t got = ::read(master.get(), buf, sizeof buf);
            if (got > 0) {
                clientSeen = true;
                session.received(buf, static_cast<std::size_t>(got), LineSession::now());
            } else if (got < 0 && errno == EIO) {
                gone = true;
            }
        } else if (fds[0].revents & POLLHUP) {
            gone = true;
        }
        if (!gone) continue;
        // No client holds the slave side open.
        if (clientSeen) {
            // Cleared so that one departure resets the session once, not on every pass without a
            // client.
            clientSeen = false;
            session.reset();
            if (opts.once) return 0;
        }
        // The hang-up condition persists and would make the main poll return at once, so this
        // pauses 20 ms on the wake descriptor alone.
        pollfd wake{wakeFd, POLLIN, 0};
        if (::poll(&wake, 1, 20) > 0) return 0;
    }
}

}  // namespace sim
