// TCP sockets on Linux and macOS.

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "driver/network/broken_pipe.h"
#include "driver/network/resolved_endpoints.h"
#include "driver/network/tcp_socket.h"

namespace netlink {
namespace {

// Sorts errno values for send, receive and peerState. A connection lost to a time-out or an
// unreachable network counts as ended by the peer, so NetworkLink can connect again; other errors
// become Failed, which it reports without reconnecting.
bool peerEnded(int error)
{
    return error == ECONNRESET || error == EPIPE || error == ENOTCONN || error == ECONNABORTED ||
           error == ETIMEDOUT || error == EHOSTUNREACH || error == ENETUNREACH;
}

// Owns its descriptor and closes it on destruction; a copy would close the same number twice,
// hence the deleted copies.
class PosixTcpSocket final : public TcpSocket {
public:
    explicit PosixTcpSocket(int descriptor) : fd(descriptor) {}
    ~PosixTcpSocket() override { ::close(fd); }
    PosixTcpSocket(const PosixTcpSocket&) = delete;
    PosixTcpSocket& operator=(const PosixTcpSocket&) = delete;

    Io connectProgress(std::string& error) override
    {
        // A zero time-out makes poll a mere look. The socket turns writable when the connect ends,
        // whether it succeeded or failed.
        pollfd entry {fd, POLLOUT, 0};
        const int ready = ::poll(&entry, 1, 0);
        if (ready == 0 || (ready < 0 && errno == EINTR))
            return Io::WouldBlock;
        if (ready < 0) {
            error = std::strerror(errno);
            return Io::Failed;
        }
        int socketError = 0;
        socklen_t size = sizeof socketError;
        // SO_ERROR tells success from failure: 0 means connected, anything else is the reason the
        // connect failed.
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &socketError, &size) != 0)
            socketError = errno;
        if (socketError != 0) {
            error = std::strerror(socketError);
            return Io::Failed;
        }
        return Io::Done;
    }

    // May take fewer bytes than offered, so the caller advances by `bytes` and calls again. A
    // signal that interrupts the call is retried here and not reported.
    IoResult send(const void* data, std::size_t length) override
    {
        for (;;) {
            const ssize_t put = ::send(fd, data, length, sendFlagsWithoutSignal());
            if (put >= 0)
                return {Io::Done, static_cast<std::size_t>(put)};
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return {Io::WouldBlock, 0};
            return {peerEnded(errno) ? Io::Closed : Io::Failed, 0};
        }
    }

    IoResult receive(void* buffer, std::size_t length) override
    {
        for (;;) {
            const ssize_t got = ::recv(fd, buffer, length, 0);
            if (got > 0)
                return {Io::Done, static_cast<std::size_t>(got)};
            // A result of 0 marks the peer's end of stream, except when nothing was asked for.
            if (got == 0)
                return {length == 0 ? Io::Done : Io::Closed, 0};
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return {Io::WouldBlock, 0};
            return {peerEnded(errno) ? Io::Closed : Io::Failed, 0};
        }
    }

    Io peerState() override
    {
        pollfd entry {fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, 0);
        // Nothing to report, or a poll that failed, is no proof of a hang-up, so the connection is
        // taken as alive.
        if (ready <= 0)
            return Io::Done;
        if (entry.revents & (POLLERR | POLLNVAL))
            return Io::Closed;
        char byte = 0;
        // Readable means either data or the end of the stream. Peeking tells them apart and leaves
        // the byte in place for the next receive().
        const ssize_t got = ::recv(fd, &byte, 1, MSG_PEEK);
        if (got == 0)
            return Io::Closed;
        if (got < 0 && peerEnded(errno))
            return Io::Closed;
        return Io::Done;
    }

    // A failed query counts as nothing waiting; bytesWaiting() then asks peerState() whether the
    // connection has ended.
    std::size_t pendingBytes() override
    {
        int waiting = 0;
        if (::ioctl(fd, FIONREAD, &waiting) != 0 || waiting < 0)
            return 0;
        return static_cast<std::size_t>(waiting);
    }

private:
    int fd;
};

}  // namespace

// There is no library to start here, so ready() is true from construction.
SocketRuntime::SocketRuntime() : started(true) {}
SocketRuntime::~SocketRuntime() = default;

bool resolveTcp(const std::string& host, int port, std::vector<Endpoint>& endpoints,
                std::string& error)
{
    endpoints.clear();
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    // Fixing the socket type keeps the resolver from listing the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    int status = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
#ifdef EAI_ADDRFAMILY
    // Not each system defines this code, hence the guard; where it is missing, EAI_NONAME alone
    // triggers the second query.
    const bool noneOfThatFamily = status == EAI_ADDRFAMILY;
#else
    const bool noneOfThatFamily = false;
#endif
    if (status == EAI_NONAME || noneOfThatFamily) {
        // AI_ADDRCONFIG hides loopback addresses on a machine without any
        // other address of that family: ask again without it.
        hints.ai_flags = AI_NUMERICSERV;
        status = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    }
    if (status != 0) {
        error = host + ": " + ::gai_strerror(status);
        return false;
    }
    // The list passes to collectEndpoints, which frees it, so it must not be touched afterwards.
    return collectEndpoints(found, host, endpoints, error);
}

std::unique_ptr<TcpSocket> connectTo(const Endpoint& endpoint, std::string& error)
{
    int type = endpoint.socketType;
#ifdef SOCK_CLOEXEC
    // Set at creation where the system can, so that a process started by another thread before the
    // fcntl below does not inherit the socket.
    type |= SOCK_CLOEXEC;
#endif
    const int fd = ::socket(endpoint.family, type, endpoint.protocol);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    // From here on the object owns the descriptor, and each early return closes it. The error text
    // is taken before the return, because closing may change errno.
    auto socket = std::make_unique<PosixTcpSocket>(fd);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    const int flags = ::fcntl(fd, F_GETFL);
    // Must come before connect, which would otherwise block until the peer answers or the system
    // gives up.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    const int on = 1;
    // Each command is a few bytes that must leave at once.
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    stopBrokenPipeSignal(fd);
    // An interrupted non-blocking connect goes on in the background, as one in progress.
    const int started = ::connect(fd, reinterpret_cast<const sockaddr*>(endpoint.address.data()),
                                  static_cast<socklen_t>(endpoint.length));
    // In progress is the usual outcome; connectProgress() later finds how it ended. An immediate
    // success takes the same path, as the socket is then already writable.
    if (started != 0 && errno != EINPROGRESS && errno != EINTR) {
        error = std::strerror(errno);
        return nullptr;
    }
    return socket;
}

}  // namespace netlink
