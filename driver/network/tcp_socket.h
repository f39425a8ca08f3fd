#pragma once
// The platform's TCP sockets behind one small interface: POSIX sockets in
// tcp_socket_posix.cpp, Winsock 2 in tcp_socket_windows.cpp. No call waits:
// sockets are non-blocking and the caller does the waiting on its own clock,
// so every wait is bounded by the caller's deadline.

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace netlink {

enum class Io {
    Done,        // the call did what it could (bytes may be 0 only for a zero length)
    WouldBlock,  // nothing can move now; try again later
    Closed,      // the peer closed or reset the connection
    Failed,      // any other failure
};

struct IoResult {
    Io status = Io::Failed;
    std::size_t bytes = 0;
};

// One resolved address to try, kept as the system's socket address bytes.
struct Endpoint {
    int family = 0;
    int socketType = 0;
    int protocol = 0;
    std::array<unsigned char, 128> address {};
    std::size_t length = 0;
    std::string text;  // numeric form, for messages
};

// The socket library held open while any object of this type lives
// (WSAStartup / WSACleanup on Windows; nothing elsewhere).
class SocketRuntime {
public:
    SocketRuntime();
    ~SocketRuntime();
    SocketRuntime(const SocketRuntime&) = delete;
    SocketRuntime& operator=(const SocketRuntime&) = delete;
    bool ready() const { return started; }

private:
    bool started = false;
};

class TcpSocket {
public:
    virtual ~TcpSocket() = default;
    // Progress of the connect begun by connectTo: Done once connected,
    // WouldBlock while it is under way, Failed (with the reason) otherwise.
    virtual Io connectProgress(std::string& error) = 0;
    // Sends what the system takes now, never raising SIGPIPE.
    virtual IoResult send(const void* data, std::size_t length) = 0;
    // Receives what has arrived, up to length bytes; Closed at the peer's end.
    virtual IoResult receive(void* buffer, std::size_t length) = 0;
    // Closed when the peer has closed or reset the connection and nothing is
    // left to read before that end; Done otherwise (also with bytes waiting).
    virtual Io peerState() = 0;
    // Bytes received and not yet read.
    virtual std::size_t pendingBytes() = 0;
};

// Resolves host and port (names, IPv4, IPv6) into the addresses to try, in
// the resolver's order. False with the reason when there is none.
bool resolveTcp(const std::string& host, int port, std::vector<Endpoint>& endpoints,
                std::string& error);

// A non-blocking socket for `endpoint` whose connect has begun, with
// TCP_NODELAY set; null with the reason when the connect failed at once.
std::unique_ptr<TcpSocket> connectTo(const Endpoint& endpoint, std::string& error);

}  // namespace netlink
