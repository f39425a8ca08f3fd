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
namespace {

// The last reply before a hang-up gets this long to be read: closing the
// master side discards what the client has not read yet.
constexpr double kHangupLingerS = 0.2;

std::string printable(const std::string& bytes) {
    std::string s;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7f) {
            s += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            s += buf;
        }
    }
    return s;
}

}  // namespace

void Fd::reset(int next) {
    if (fd >= 0) ::close(fd);
    fd = next;
}

PtyServer::PtyServer(CommandProcessor& p, FaultInjector& f, Script* s, const ServerOptions& o)
    : processor(p), faults(f), script(s), opts(o) {
    if (opts.baud > 0) byteTime = 10.0 / opts.baud;
}

PtyServer::~PtyServer() { removeLink(); }

double PtyServer::now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool PtyServer::open(std::string& error) {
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
        Fd slave(::open(slavePath.c_str(), O_RDWR | O_NOCTTY));
        termios t{};
        if (slave.get() >= 0 && ::tcgetattr(slave.get(), &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(slave.get(), TCSANOW, &t);
        }
    }
    int flags = ::fcntl(master.get(), F_GETFL);
    ::fcntl(master.get(), F_SETFL, flags | O_NONBLOCK);
    if (!opts.link.empty()) {
        struct stat st {};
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
    ssize_t n = ::readlink(opts.link.c_str(), target, sizeof target - 1);
    if (n >= 0 && std::string(target, static_cast<std::size_t>(n)) == slavePath)
        ::unlink(opts.link.c_str());
}

void PtyServer::handle(const Exchange& exchange, double when) {
    std::string reply = exchange.reply;
    if (script != nullptr && !script->finished()) {
        if (auto scripted = script->next(exchange.command)) {
            reply = *scripted;
        } else {
            std::cerr << "onstep-sim: script expected " << script->expected() << ", got "
                      << exchange.command << "; the model answers\n";
        }
    }
    Outgoing out = faults.apply(reply);
    if (opts.trace) {
        std::cerr << "onstep-sim: " << printable(exchange.command) << " -> " << printable(out.bytes)
                  << (out.bytes == reply ? "" : "  (model: " + printable(reply) + ")") << "\n";
    }
    double due = std::max(when + out.delayMs / 1000.0, lastOutDue);
    for (char c : out.bytes) {
        due += byteTime;
        output.push_back({due, c});
    }
    lastOutDue = due;
    if (out.hangup) hangupPending = true;
}

// Writes the bytes that are due; without a reader they are lost, as on a real line.
void PtyServer::flushDue(double t) {
    std::string chunk;
    for (const Timed& b : output) {
        if (b.due > t) break;
        chunk += b.byte;
    }
    if (chunk.empty()) return;
    ssize_t n = ::write(master.get(), chunk.data(), chunk.size());
    if (n < 0) {
        if (errno != EAGAIN && errno != EINTR) output.clear();
        return;
    }
    output.erase(output.begin(), output.begin() + n);
}

int PtyServer::run(int wakeFd) {
    bool clientSeen = false;
    if (faults.hangupDue()) hangupPending = true;  // --hangup-after 0: the port vanishes at once
    for (;;) {
        double t = now();
        std::string ready;
        while (!input.empty() && input.front().due <= t) {
            ready += input.front().byte;
            input.pop_front();
        }
        // Once the hang-up is decided, later commands go unanswered: a host
        // that keeps talking must not put the hang-up off for ever.
        if (!ready.empty() && !hangupPending) {
            for (const Exchange& e : processor.feed(ready)) handle(e, t);
        }
        flushDue(t);
        if (hangupPending && output.empty() && t >= lastOutDue + kHangupLingerS) {
            // The port vanishes, as when the cable is pulled.
            std::cerr << "onstep-sim: hanging up after " << faults.commands() << " commands\n";
            master.reset();
            removeLink();
            return 0;
        }

        double next = t + 0.2;
        if (hangupPending) next = std::min(next, lastOutDue + kHangupLingerS);
        if (!input.empty()) next = std::min(next, input.front().due);
        if (!output.empty()) next = std::min(next, output.front().due);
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
        if (fds[0].revents & POLLIN) {
            char buf[4096];
            ssize_t got = ::read(master.get(), buf, sizeof buf);
            if (got > 0) {
                clientSeen = true;
                double arrival = now();
                for (ssize_t i = 0; i < got; ++i) {
                    double due = std::max(arrival, lastInDue) + byteTime;
                    lastInDue = due;
                    input.push_back({due, buf[i]});
                }
            } else if (got < 0 && errno == EIO) {
                gone = true;
            }
        } else if (fds[0].revents & POLLHUP) {
            gone = true;
        }
        if (!gone) continue;
        // No client holds the slave side open.
        if (clientSeen) {
            clientSeen = false;
            processor.reset();
            input.clear();
            output.clear();
            if (opts.once) return 0;
        }
        pollfd wake{wakeFd, POLLIN, 0};
        if (::poll(&wake, 1, 20) > 0) return 0;
    }
}

}  // namespace sim
