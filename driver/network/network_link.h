#pragma once
// A byte link to the controller's network command channel, offered to the
// controller object through the host's serial-port interface, so that the
// transport above it works unchanged: same pacing, polls, time-outs and codes.
//
// The channel serves one client and drops it after a while without traffic:
// before each command, a connection the controller has closed is made again
// once; when that fails the link answers 208, as a serial device that
// vanished, and reports itself closed so that the next open starts afresh.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controller/clock.h"
#include "driver/network/network_address.h"
#include "driver/network/tcp_socket.h"
#include "host/services.h"

namespace netlink {

// The link's own codes, outside the driver's range; 208 is the serial
// service's code for a device that is gone.
namespace LinkCode {
constexpr int Ok = 0;
constexpr int PeerGone = 208;       // the controller closed and could not be reached again
constexpr int BadAddress = 401;     // the address text does not parse
constexpr int Unresolved = 402;     // the name has no address
constexpr int Unreachable = 403;    // no address accepted a connection in time
constexpr int NotOpen = 404;        // an operation on a link that is not open
constexpr int AlreadyOpen = 405;    // open on a link that is open
constexpr int SendStalled = 406;    // the peer took no byte for the write time-out
constexpr int SocketFailed = 407;   // any other socket failure
}  // namespace LinkCode

class NetworkLink final : public SerXInterface {
public:
    static constexpr int ConnectTimeoutMs = 3000;  // per address
    static constexpr int SendTimeoutMs = 2000;     // without progress
    static constexpr int WaitStepMs = 1;

    // Makes the socket for one address and begins its connect (connectTo,
    // unless a test stands in for the network).
    using SocketMaker =
        std::function<std::unique_ptr<TcpSocket>(const Endpoint& endpoint, std::string& error)>;
    // Turns a host and port into the addresses to try (resolveTcp, unless a
    // test answers for the name service).
    using Resolver = std::function<bool(const std::string& host, int port,
                                        std::vector<Endpoint>& endpoints, std::string& error)>;

    // Waits and deadlines run on `clock` (not owned; outlives the link).
    explicit NetworkLink(CommandClock& clock, SocketMaker maker = connectTo,
                         Resolver resolver = resolveTcp);
    ~NetworkLink() override;
    NetworkLink(const NetworkLink&) = delete;
    NetworkLink& operator=(const NetworkLink&) = delete;

    // `portName` is the network address; speed, parity and options do not
    // apply to a network link and are ignored.
    int open(const char* portName, const std::uint64_t& baudRate, const Parity& parity,
             const char* options) override;
    int close() override;
    bool isOpen() const override;
    int flushOutput() override;
    int purgeInput() override;
    int read(void* buffer, std::uint64_t toRead, std::uint64_t& actuallyRead,
             std::uint64_t& timeoutMs) override;
    int write(const void* data, std::uint64_t& length, std::uint64_t& written) override;
    int bytesWaiting(int& count) override;

    // Text of the last failure; empty after a success.
    const std::string& lastError() const { return errorText; }
    // Connections made again after the controller had closed one.
    int reconnectCount() const { return reconnects; }

private:
    enum class State {
        Closed,      // never opened, or closed
        Open,        // connected
        PeerClosed,  // the controller ended the connection; the next write connects again
        Gone,        // connecting again failed: writes answer 208 until the next open
    };

    // Tries every address of `address` in turn, each for ConnectTimeoutMs;
    // Ok once one is connected.
    int connectAny();
    // Before a command: connects again once when the controller has closed.
    bool peerReady(bool& reconnected);
    bool reconnect();
    // The controller ended the connection: drops it and answers 208.
    int peerClosed();
    int notOpenCode() const;
    int fail(int code, const std::string& text);
    std::int64_t elapsedMsSince(std::int64_t startMicros);

    SocketRuntime runtime;
    CommandClock& clock;
    SocketMaker makeSocket;
    Resolver resolve;
    NetworkAddress address;
    std::unique_ptr<TcpSocket> socket;
    State state = State::Closed;
    std::string errorText;
    int reconnects = 0;
};

// What a network link is made with: the clock its waits run on, how it
// resolves names and how it makes sockets. The product's are the monotonic
// clock and the system's resolver and sockets; tests give their own.
struct LinkSeam {
    CommandClock* clock = nullptr;  // null: the monotonic clock
    NetworkLink::SocketMaker makeSocket = connectTo;
    NetworkLink::Resolver resolve = resolveTcp;

    CommandClock& linkClock() const { return clock ? *clock : monotonicClock(); }
    std::unique_ptr<NetworkLink> makeLink() const
    {
        return std::make_unique<NetworkLink>(linkClock(), makeSocket, resolve);
    }
};

}  // namespace netlink
