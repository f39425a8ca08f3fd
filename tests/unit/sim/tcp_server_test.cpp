// The simulator's TCP server in this process: one client at a time, the idle
// drop, and the hang-up that closes the connection and stops listening.
// Every wait is a poll with a deadline.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "sim/command_processor.h"
#include "sim/faults.h"
#include "sim/mount_model.h"
#include "sim/sim_clock.h"
#include "sim/tcp_server.h"

namespace {

// A client socket to 127.0.0.1:port; closed when destroyed.
class Client {
public:
    explicit Client(int port) : fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Client() { ::close(fd); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // True once the system has completed the handshake. That can happen while the connection still
    // waits in the listen queue, so it doesn't show that the server is serving this client.
    bool connected = false;
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE
    // would end the whole test process.
    void send(const std::string& text) { ::send(fd, text.data(), text.size(), MSG_NOSIGNAL); }
    // What arrives up to a '#' or within `ms`; "<closed>" when the server closed.
    std::string reply(int ms = 1000) {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{fd, POLLIN, 0};
            // Short 10 ms polls bring the loop back to its deadline check while nothing arrives.
            if (::poll(&p, 1, 10) <= 0) continue;
            char c = 0;
            // One byte per call, so what follows a '#' stays in the socket for the next reply().
            // The hang-up test counts on this for its chatter bytes.
            const ssize_t n = ::recv(fd, &c, 1, 0);
            // Zero is an orderly close and a negative value an error such as a reset; both end the
            // text with the same mark, after the bytes already received.
            if (n <= 0) return got + "<closed>";
            got += c;
            if (c == '#') break;
        }
        return got;
    }

private:
    int fd;
};

// The server on a port of its own in a thread, stopped through its wake pipe.
struct ServedSim {
    sim::SystemClock clock;
    sim::MountConfig mount;
    sim::FaultConfig faultConfig;
    // Set options and faultConfig before start(), which hands them to the objects it builds.
    sim::ServerOptions options;
    std::unique_ptr<sim::MountModel> model;
    std::unique_ptr<sim::CommandProcessor> processor;
    std::unique_ptr<sim::FaultInjector> faults;
    std::unique_ptr<sim::TcpServer> server;
    int wake[2] = {-1, -1};
    int port = 0;
    // Stays -1 until run() returns and its thread stores the result here. It is atomic because the
    // test thread polls it in finished() meanwhile.
    std::atomic<int> status {-1};
    std::thread runner;

    bool start() {
        model = std::make_unique<sim::MountModel>(mount, clock);
        processor = std::make_unique<sim::CommandProcessor>(*model);
        faults = std::make_unique<sim::FaultInjector>(faultConfig);
        server = std::make_unique<sim::TcpServer>(*processor, *faults, nullptr, options);
        std::string error;
        if (::pipe(wake) != 0 || !server->open("127.0.0.1:0", error)) return false;
        const std::string url = server->url();
        port = std::stoi(url.substr(url.rfind(':') + 1));
        // The thread starts after open() has succeeded, so a client can connect even before run()
        // gets to it.
        runner = std::thread([this] { status = server->run(wake[0]); });
        return url.rfind("tcp://127.0.0.1:", 0) == 0 && port > 0;
    }
    bool finished(int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (status < 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return status >= 0;
    }
    // A byte in the pipe asks run() to return. The join has to come before the pipe is closed and
    // the members are destroyed, as the thread uses them. After a failed start() there is no
    // thread to join.
    ~ServedSim() {
        if (wake[1] >= 0) {
            char c = 1;
            (void)!::write(wake[1], &c, 1);
        }
        if (runner.joinable()) runner.join();
        ::close(wake[0]);
        ::close(wake[1]);
    }
};

TEST(SimTcpServer, ServesOneClientAtATimeAndTheNextWhenTheFirstLeaves) {
    ServedSim sim;
    ASSERT_TRUE(sim.start());
    auto first = std::make_unique<Client>(sim.port);
    Client second(sim.port);
    ASSERT_TRUE(first->connected);
    ASSERT_TRUE(second.connected);  // accepted by the system, not yet served

    second.send(":GVN#");
    first->send(":GU#");
    EXPECT_EQ(first->reply().back(), '#');
    // The command of the second client has been sent, but 300 ms pass without a byte because the
    // first still holds the server.
    EXPECT_EQ(second.reply(300), "");
    // Closing the first socket frees the server, which then answers the ":GVN#" that was waiting
    // in the second connection.
    first.reset();
    EXPECT_EQ(second.reply().back(), '#');
}

TEST(SimTcpServer, DisconnectsAClientSilentForTheIdleTime) {
    ServedSim sim;
    sim.options.idleDropS = 0.3;
    ASSERT_TRUE(sim.start());
    Client client(sim.port);
    client.send(":GU#");
    EXPECT_EQ(client.reply().back(), '#');
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.reply(2000), "<closed>");
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The limit lies below the 0.3 s setting because the idle time may already be running when
    // `start` is taken, after the reply has come in.
    EXPECT_GT(waited, 0.2);
    // The idle drop ends one connection, not the server: a new client is answered.
    Client next(sim.port);
    next.send(":GU#");
    EXPECT_EQ(next.reply().back(), '#');
}

TEST(SimTcpServer, AHangUpClosesTheConnectionAndStopsListening) {
    ServedSim sim;
    sim.faultConfig.hangupAfter = 1;
    sim.faultConfig.chatter = true;  // the fault options act on TCP too
    ASSERT_TRUE(sim.start());
    Client client(sim.port);
    client.send(":GU#");
    const std::string reply = client.reply();
    EXPECT_EQ(reply.back(), '#');
    // The first reply() stopped at '#', so the chatter is read here and substr(2) cuts it off.
    EXPECT_EQ(client.reply(1000).substr(2), "<closed>");  // the two chatter bytes, then the end
    ASSERT_TRUE(sim.finished(1000));
    EXPECT_EQ(sim.status, 0);
    // With the listening socket gone, the system refuses the connection.
    Client late(sim.port);
    EXPECT_FALSE(late.connected);
}

}  // namespace
