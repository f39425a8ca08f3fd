#pragma once
// A TCP server on the loopback interface, in a thread of the test process:
// it answers each piece of received bytes with what a responder returns,
// optionally in pieces, and can drop its client or stop listening at a
// test's request. POSIX sockets, or Winsock on Windows (the DLL tests).

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class LoopbackServer {
public:
    // Given the bytes received so far and not yet answered, returns the reply
    // (empty: none yet) and how many of those bytes it used.
    using Responder = std::function<std::string(const std::string& pending, std::size_t& used)>;

    struct Options {
        std::size_t pieceSize = 0;   // send replies in pieces of this size (0: whole)
        int pieceGapMs = 0;          // pause between pieces
        int readDelayMs = 0;         // after accepting, wait this long before reading
        bool readNothing = false;    // never read (the client's sends stall)
        bool resetOnDrop = false;    // drops end with a reset, not an orderly close
        std::size_t hangUpAfter = 0; // once this many reply bytes are sent, close (0: never)
    };

    explicit LoopbackServer(Responder respond, Options options);
    explicit LoopbackServer(Responder respond) : LoopbackServer(std::move(respond), Options {}) {}
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    bool listening() const { return listenPort != 0; }
    int port() const { return listenPort; }
    std::string address() const { return "127.0.0.1:" + std::to_string(listenPort); }

    // Closes the current client's connection, as an idle drop; keeps listening.
    void dropClient();
    // Closes everything and stops listening: later connects are refused.
    void stop();
    // Sends these bytes to the current client now, unasked.
    void push(const std::string& bytes);

    int acceptedCount() const { return accepted.load(); }
    std::string received() const;       // every byte received, all clients
    std::size_t receivedCount() const;  // their number, without copying

    // Answers each command ending in '#' with `replies(command)`.
    static Responder commands(std::function<std::string(const std::string&)> replies);

private:
    void serve();

    Responder responder;
    Options opts;
    std::intptr_t listener = -1;
    int listenPort = 0;
    std::atomic<bool> stopping {false};
    std::atomic<bool> dropRequested {false};
    std::atomic<int> accepted {0};
    mutable std::mutex dataMutex;
    std::string all;
    std::string toPush;
    std::thread worker;
};
