/*
 * Runs a TCP server for one client at a time on the loopback interface. The constructor listens
 * before it starts the worker thread, so a client can connect as soon as it returns. The worker
 * does all accepting, reading and sending; other threads reach it through flags and through the
 * two byte strings guarded by dataMutex. Received bytes collect in a pending buffer, the responder
 * consumes commands from it, and the options delay, split or cut the replies.
 */
#include "loopback_server.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstring>

namespace {

#ifdef _WIN32
using Handle = SOCKET;
constexpr Handle NoSocket = INVALID_SOCKET;
void closeHandle(Handle s) { ::closesocket(s); }
struct Runtime {
    Runtime()
    {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~Runtime() { ::WSACleanup(); }
};
#else
using Handle = int;
constexpr Handle NoSocket = -1;
void closeHandle(Handle s) { ::close(s); }
struct Runtime {};
#endif

// Winsock must be started before the first socket call; the local static does this once and cleans
// up at program exit.
Runtime& runtime()
{
    static Runtime instance;
    return instance;
}

// Waits up to ms for either socket to be readable.
void waitReadable(Handle a, Handle b, int ms, bool& aReady, bool& bReady)
{
    fd_set reads;
    FD_ZERO(&reads);
    Handle highest = 0;
    if (a != NoSocket) {
        FD_SET(a, &reads);
        highest = a;
    }
    if (b != NoSocket) {
        FD_SET(b, &reads);
        if (b > highest)
            highest = b;
    }
    // The wait is given in microseconds only, so ms must stay below 1000; 5 becomes 5000.
    timeval wait {0, ms * 1000};
    aReady = bReady = false;
    if (::select(static_cast<int>(highest + 1), &reads, nullptr, nullptr, &wait) > 0) {
        aReady = a != NoSocket && FD_ISSET(a, &reads);
        bReady = b != NoSocket && FD_ISSET(b, &reads);
    }
}

void sendAll(Handle client, const std::string& bytes)
{
    std::size_t sent = 0;
    // send may take only part of the bytes, so the rest is offered again; an error drops the
    // remainder.
    while (sent < bytes.size()) {
        const auto put = ::send(client, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
        if (put <= 0)
            return;
        sent += static_cast<std::size_t>(put);
    }
}

void closeClient(Handle& client, bool reset)
{
    if (client == NoSocket)
        return;
    if (reset) {
        // Lingering for zero seconds makes the close send a reset, so the peer sees an error
        // instead of an orderly end.
        linger hard {1, 0};
        ::setsockopt(client, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard),
                     sizeof hard);
    }
    closeHandle(client);
    client = NoSocket;
}

}  // namespace

LoopbackServer::LoopbackServer(Responder respond, Options options)
    : responder(std::move(respond)), opts(options)
{
    runtime();
    const Handle s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == NoSocket)
        return;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname reads back below.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(s, 4) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        closeHandle(s);
        return;
    }
    listener = static_cast<std::intptr_t>(s);
    listenPort = ntohs(address.sin_port);
    worker = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer() { stop(); }

void LoopbackServer::stop()
{
    stopping = true;
    // A worker that never started or was already joined is skipped, so stop may be called again by
    // the destructor.
    if (worker.joinable())
        worker.join();
}

void LoopbackServer::dropClient()
{
    // The wait ends after 500 rounds of 2 ms, about a second, even if no worker answers.
    dropRequested = true;
    // Answered once the worker has seen it, so the test goes on after the drop.
    for (int i = 0; i < 500 && dropRequested; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void LoopbackServer::push(const std::string& bytes)
{
    std::lock_guard<std::mutex> lock(dataMutex);
    // Only queued here; the worker sends it on its next turn, or discards it if no client is
    // connected.
    toPush += bytes;
}

std::string LoopbackServer::received() const
{
    std::lock_guard<std::mutex> lock(dataMutex);
    return all;
}

std::size_t LoopbackServer::receivedCount() const
{
    std::lock_guard<std::mutex> lock(dataMutex);
    return all.size();
}

LoopbackServer::Responder LoopbackServer::commands(
    std::function<std::string(const std::string&)> replies)
{
    return [replies](const std::string& pending, std::size_t& used) {
        const std::size_t end = pending.find('#');
        // Without a full command, used stays 0 and the bytes wait for more. From ":Te#:Td#" the
        // first call takes 4 bytes and passes on ":Te#".
        if (end == std::string::npos)
            return std::string();
        used = end + 1;
        return replies(pending.substr(0, end + 1));
    };
}

void LoopbackServer::serve()
{
    Handle listen = static_cast<Handle>(listener);
    Handle client = NoSocket;
    std::string pending;
    // Counted across connections, so the hang-up happens once and a reconnecting client gets whole
    // replies.
    std::size_t replied = 0;  // reply bytes sent, for hangUpAfter
    auto acceptedAt = std::chrono::steady_clock::now();
    while (!stopping) {
        if (dropRequested) {
            closeClient(client, opts.resetOnDrop);
            pending.clear();
            // Cleared only after the close, because dropClient waits on this flag.
            dropRequested = false;
        }
        std::string unasked;
        {
            std::lock_guard<std::mutex> lock(dataMutex);
            // Swapped out so that the lock is not held during a send that may block.
            unasked.swap(toPush);
        }
        if (client != NoSocket && !unasked.empty())
            sendAll(client, unasked);

        const bool holding =
            opts.readNothing ||
            std::chrono::steady_clock::now() - acceptedAt < std::chrono::milliseconds(opts.readDelayMs);
        bool listenReady = false, clientReady = false;
        // The listener is watched only while there is no client; further connections wait in the
        // backlog.
        waitReadable(client == NoSocket ? listen : NoSocket, holding ? NoSocket : client, 5,
                     listenReady, clientReady);
        // Both sockets were left out of the wait, and Winsock's select fails at once on empty
        // sets; the sleep keeps the loop from spinning.
        if (holding && client != NoSocket)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (listenReady) {
            client = ::accept(listen, nullptr, nullptr);
            if (client != NoSocket) {
                ++accepted;
                acceptedAt = std::chrono::steady_clock::now();
            }
            continue;
        }
        if (!clientReady)
            continue;
        char buffer[65536];
        const auto got = ::recv(client, buffer, sizeof buffer, 0);
        // Zero means the peer closed, negative an error; either way the listener is watched again.
        if (got <= 0) {
            closeClient(client, false);
            pending.clear();
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(dataMutex);
            all.append(buffer, static_cast<std::size_t>(got));
        }
        pending.append(buffer, static_cast<std::size_t>(got));
        // One read may hold several commands, so the responder is asked until it consumes nothing.
        for (;;) {
            std::size_t used = 0;
            const std::string reply = responder ? responder(pending, used) : std::string();
            pending.erase(0, used);
            std::string out = reply;
            // With hangUpAfter 10 and 6 bytes already sent, an 8-byte reply is cut to 4 and the
            // client closed.
            const bool hangUp = opts.hangUpAfter > 0 && replied < opts.hangUpAfter &&
                                replied + out.size() >= opts.hangUpAfter;
            if (hangUp)
                out.resize(opts.hangUpAfter - replied);
            replied += out.size();
            // The step is 0 only for an empty reply, which skips the loop. Ten bytes with
            // pieceSize 4 go out as 4, 4 and 2.
            const std::size_t piece = opts.pieceSize ? opts.pieceSize : out.size();
            for (std::size_t at = 0; at < out.size(); at += piece) {
                if (at > 0 && opts.pieceGapMs > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(opts.pieceGapMs));
                sendAll(client, out.substr(at, piece));
            }
            if (hangUp) {
                closeClient(client, opts.resetOnDrop);
                pending.clear();
                break;
            }
            if (used == 0)
                break;
        }
    }
    closeClient(client, opts.resetOnDrop);
    closeHandle(listen);
}
