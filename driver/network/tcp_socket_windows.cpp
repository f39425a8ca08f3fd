// TCP sockets on Windows (Winsock 2, WS2_32.dll). Windows raises no SIGPIPE.

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>

#include "driver/network/resolved_endpoints.h"
#include "driver/network/tcp_socket.h"

namespace netlink {
namespace {

// Codes without a phrase here keep their number, so 10013 reads "Winsock error 10013".
// resolveTcp() passes getaddrinfo's status through here too, since on Windows that status is a
// Winsock error code.
std::string errorText(int code)
{
    switch (code) {
    case WSAECONNREFUSED: return "connection refused";
    case WSAETIMEDOUT: return "timed out";
    case WSAEHOSTUNREACH: return "no route to host";
    case WSAENETUNREACH: return "network unreachable";
    case WSAECONNRESET: return "connection reset by peer";
    case WSAEADDRNOTAVAIL: return "address not available";
    default: return "Winsock error " + std::to_string(code);
    }
}

// Separates errors that mean the connection is gone, which send() and receive() report as
// Io::Closed, from the rest, which they report as Io::Failed. A timeout or an unreachable network
// counts as gone.
bool peerEnded(int error)
{
    return error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAENOTCONN ||
           error == WSAESHUTDOWN || error == WSAETIMEDOUT || error == WSAENETRESET ||
           error == WSAEHOSTUNREACH || error == WSAENETUNREACH;
}

// select() on one socket with a zero wait: which of the asked states hold now.
struct Readiness {
    bool readable = false;
    bool writable = false;
    // Set from the exception set, and also when select() itself fails.
    bool failed = false;
};

Readiness readiness(SOCKET s, bool read, bool write)
{
    fd_set reads, writes, errors;
    FD_ZERO(&reads);
    FD_ZERO(&writes);
    FD_ZERO(&errors);
    if (read)
        FD_SET(s, &reads);
    if (write)
        FD_SET(s, &writes);
    // Watched whatever the caller asked for: Winsock reports a failed non-blocking connect here,
    // not in the write set. It also keeps select() from getting three empty sets, which Winsock
    // rejects.
    FD_SET(s, &errors);
    timeval none {0, 0};
    Readiness out;
    if (::select(0, &reads, &writes, &errors, &none) == SOCKET_ERROR) {
        out.failed = true;
        return out;
    }
    out.readable = FD_ISSET(s, &reads) != 0;
    out.writable = FD_ISSET(s, &writes) != 0;
    out.failed = FD_ISSET(s, &errors) != 0;
    return out;
}

// Owns one socket handle. connectTo() creates the object with the connect possibly still running;
// connectProgress() is polled until it stops answering WouldBlock, and data moves after Done.
class WinsockTcpSocket final : public TcpSocket {
public:
    explicit WinsockTcpSocket(SOCKET handle) : s(handle) {}
    ~WinsockTcpSocket() override { ::closesocket(s); }
    // A copy would close the same handle a second time.
    WinsockTcpSocket(const WinsockTcpSocket&) = delete;
    WinsockTcpSocket& operator=(const WinsockTcpSocket&) = delete;

    Io connectProgress(std::string& error) override
    {
        const Readiness now = readiness(s, false, true);
        if (now.failed) {
            int socketError = 0;
            int size = sizeof socketError;
            ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&socketError), &size);
            error = errorText(socketError ? socketError : WSAGetLastError());
            return Io::Failed;
        }
        return now.writable ? Io::Done : Io::WouldBlock;
    }

    IoResult send(const void* data, std::size_t length) override
    {
        // The cap keeps the cast to int in range. Of 200000 bytes at most 65536 go out in one
        // call, and the returned count tells the caller where to continue.
        const int chunk = length > 65536 ? 65536 : static_cast<int>(length);
        const int put = ::send(s, static_cast<const char*>(data), chunk, 0);
        if (put != SOCKET_ERROR)
            return {Io::Done, static_cast<std::size_t>(put)};
        const int error = WSAGetLastError();
        if (error == WSAEWOULDBLOCK || error == WSAEINTR)
            return {Io::WouldBlock, 0};
        return {peerEnded(error) ? Io::Closed : Io::Failed, 0};
    }

    IoResult receive(void* buffer, std::size_t length) override
    {
        const int chunk = length > 65536 ? 65536 : static_cast<int>(length);
        const int got = ::recv(s, static_cast<char*>(buffer), chunk, 0);
        if (got > 0)
            return {Io::Done, static_cast<std::size_t>(got)};
        // Zero bytes means the peer closed in an orderly way, unless zero bytes were asked for.
        if (got == 0)
            return {length == 0 ? Io::Done : Io::Closed, 0};
        const int error = WSAGetLastError();
        if (error == WSAEWOULDBLOCK || error == WSAEINTR)
            return {Io::WouldBlock, 0};
        return {peerEnded(error) ? Io::Closed : Io::Failed, 0};
    }

    // Done means no sign that the peer has left. A closed connection also turns readable, so a
    // readable socket needs a trial read to tell an ending from waiting data.
    Io peerState() override
    {
        const Readiness now = readiness(s, true, false);
        if (now.failed)
            return Io::Closed;
        if (!now.readable)
            return Io::Done;
        char byte = 0;
        // Peeking leaves the byte queued for the next receive().
        const int got = ::recv(s, &byte, 1, MSG_PEEK);
        if (got == 0)
            return Io::Closed;
        if (got == SOCKET_ERROR && peerEnded(WSAGetLastError()))
            return Io::Closed;
        return Io::Done;
    }

    std::size_t pendingBytes() override
    {
        u_long waiting = 0;
        // A failed query looks the same to the caller as an empty queue.
        if (::ioctlsocket(s, FIONREAD, &waiting) != 0)
            return 0;
        return static_cast<std::size_t>(waiting);
    }

private:
    SOCKET s;
};

}  // namespace

SocketRuntime::SocketRuntime()
{
    WSADATA data;
    started = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

SocketRuntime::~SocketRuntime()
{
    // WSACleanup may only balance a WSAStartup that succeeded.
    if (started)
        ::WSACleanup();
}

bool resolveTcp(const std::string& host, int port, std::vector<Endpoint>& endpoints,
                std::string& error)
{
    endpoints.clear();
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // The port is passed as digits, so no service name is looked up. AF_UNSPEC above admits both
    // IPv4 and IPv6 addresses.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int status = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (status != 0) {
        error = host + ": cannot resolve (" + errorText(status) + ")";
        return false;
    }
    return collectEndpoints(found, host, endpoints, error);
}

std::unique_ptr<TcpSocket> connectTo(const Endpoint& endpoint, std::string& error)
{
    const SOCKET s = ::socket(endpoint.family, endpoint.socketType, endpoint.protocol);
    if (s == INVALID_SOCKET) {
        error = errorText(WSAGetLastError());
        return nullptr;
    }
    // From here the object owns the handle, so the early returns below close it.
    auto socket = std::make_unique<WinsockTcpSocket>(s);
    u_long nonBlocking = 1;
    // Must precede connect(), which would otherwise block until the attempt ends.
    if (::ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
        error = errorText(WSAGetLastError());
        return nullptr;
    }
    const BOOL on = TRUE;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    if (::connect(s, reinterpret_cast<const sockaddr*>(endpoint.address.data()),
                  static_cast<int>(endpoint.length)) == SOCKET_ERROR) {
        const int code = WSAGetLastError();
        // WSAEWOULDBLOCK is the usual answer: the attempt has started. A non-null result therefore
        // does not yet mean connected.
        if (code != WSAEWOULDBLOCK && code != WSAEINPROGRESS) {
            error = errorText(code);
            return nullptr;
        }
    }
    return socket;
}

}  // namespace netlink
