/*
 * Carries the controller's byte stream over TCP behind the host's serial-port interface. An open
 * parses the address, resolves it and tries each endpoint until one connects; reads and writes
 * then poll the non-blocking socket, sleeping between tries until a deadline on the link's clock.
 * The state ties the calls together: a hang-up noticed by a read, poll, purge or write drops the
 * socket but leaves the link open, and the next write connects again before it sends. If that
 * fails, the link counts as closed until a new open.
 */
#include "driver/network/network_link.h"

#include <algorithm>

namespace netlink {
namespace {

// A read never waits longer than this, whatever the caller asks.
constexpr std::uint64_t LongestReadMs = 3600000;
// One purge discards at most this much, so a flooding peer cannot hold it.
constexpr std::size_t PurgeLimit = 65536;

}  // namespace

NetworkLink::NetworkLink(CommandClock& linkClock, SocketMaker maker, Resolver resolver)
    : clock(linkClock), makeSocket(std::move(maker)), resolve(std::move(resolver))
{
}

NetworkLink::~NetworkLink() = default;

// Division drops the fraction, so a deadline is never met early: 2,999,999 microseconds count as
// 2999 ms, still below a limit of 3000.
std::int64_t NetworkLink::elapsedMsSince(std::int64_t startMicros)
{
    return (clock.nowMicros() - startMicros) / 1000;
}

// Sets the text and hands back the code, so a caller can report both in one return statement.
int NetworkLink::fail(int code, const std::string& text)
{
    errorText = text;
    return code;
}

// Gone answers 208, so a transport that keeps calling after a failed reconnection still sees a
// vanished device; a link that was closed or never opened answers 404.
int NetworkLink::notOpenCode() const
{
    return state == State::Gone ? LinkCode::PeerGone : LinkCode::NotOpen;
}

// Used by both open() and reconnect(), with `address` already set. The old socket goes first, so
// two connections of this link never compete for the controller. The state is left to the caller.
int NetworkLink::connectAny()
{
    socket.reset();
    if (!runtime.ready())
        return fail(LinkCode::SocketFailed, "the system's socket library could not be started");
    std::vector<Endpoint> endpoints;
    std::string reason;
    if (!resolve || !resolve(address.host, address.port, endpoints, reason))
        return fail(LinkCode::Unresolved, reason);
    std::string failures;
    for (const Endpoint& endpoint : endpoints) {
        std::string why;
        std::unique_ptr<TcpSocket> candidate = makeSocket(endpoint, why);
        // The time-out starts anew for each endpoint, so three silent addresses take about 9 s in
        // all before the call fails.
        const std::int64_t start = clock.nowMicros();
        while (candidate) {
            const Io progress = candidate->connectProgress(why);
            if (progress == Io::Done) {
                socket = std::move(candidate);
                errorText.clear();
                return LinkCode::Ok;
            }
            // A refused connect ends this endpoint at once, with its reason in `why`; the next
            // endpoint is still tried.
            if (progress != Io::WouldBlock) {
                candidate.reset();
                break;
            }
            if (elapsedMsSince(start) >= ConnectTimeoutMs) {
                why = "no answer within " + std::to_string(ConnectTimeoutMs / 1000) + " s";
                candidate.reset();
                break;
            }
            clock.sleepMs(WaitStepMs);
        }
        // Collects one reason per endpoint, as in "A: refused; B: no answer within 3 s", so the
        // user sees why each one failed.
        failures += (failures.empty() ? "" : "; ") +
                    (endpoint.text.empty() ? address.host : endpoint.text) + ": " + why;
    }
    return fail(LinkCode::Unreachable, address.text() + ": " + failures);
}

int NetworkLink::open(const char* portName, const std::uint64_t& /*baudRate*/,
                      const Parity& /*parity*/, const char* /*options*/)
{
    // PeerClosed counts as open here too: the caller must close() first, or simply write again.
    // Closed and Gone both allow a new open.
    if (state == State::Open || state == State::PeerClosed)
        return fail(LinkCode::AlreadyOpen, address.text() + " is already open here");
    NetworkAddress parsed;
    std::string reason;
    if (!portName || !parseNetworkAddress(portName, parsed, reason))
        return fail(LinkCode::BadAddress,
                    std::string("network address \"") + (portName ? portName : "") + "\": " + reason);
    // Stored before connecting, because connectAny() reads it now and again at each later
    // reconnection. Text that does not parse leaves the former address and state as they were.
    address = parsed;
    const int connected = connectAny();
    // A failed open ends in Closed, not Gone, so later calls answer 404 and not 208.
    state = connected == LinkCode::Ok ? State::Open : State::Closed;
    return connected;
}

int NetworkLink::close()
{
    socket.reset();
    state = State::Closed;
    return LinkCode::Ok;
}

// PeerClosed reports open so that the transport goes on to its next command, whose write makes the
// connection again.
bool NetworkLink::isOpen() const { return state == State::Open || state == State::PeerClosed; }

int NetworkLink::flushOutput()
{
    // With TCP_NODELAY every write leaves at once; the system sends what it holds.
    return isOpen() ? LinkCode::Ok : fail(notOpenCode(), "link not open");
}

// Leaves isOpen() true although the socket is gone, so code that uses `socket` must first check
// that the state is Open.
int NetworkLink::peerClosed()
{
    // The next command connects again.
    socket.reset();
    state = State::PeerClosed;
    return fail(LinkCode::PeerGone, "the controller closed the connection");
}

bool NetworkLink::reconnect()
{
    if (connectAny() == LinkCode::Ok) {
        ++reconnects;
        state = State::Open;
        return true;
    }
    // From here isOpen() is false, and open() is accepted without a close() before it. The error
    // text stays the one connectAny() set.
    state = State::Gone;
    return false;
}

bool NetworkLink::peerReady(bool& reconnected)
{
    // The state test must come first: in PeerClosed the socket is null.
    if (state == State::Open && socket->peerState() != Io::Closed)
        return true;
    // Set before the attempt, so write() knows its one reconnection is spent and does not try a
    // second for the same command.
    reconnected = true;
    return reconnect();
}

int NetworkLink::purgeInput()
{
    if (state != State::Open)
        return isOpen() ? LinkCode::Ok : fail(notOpenCode(), "link not open");
    char scratch[512];
    std::size_t discarded = 0;
    // Measured once, so bytes that arrive during the purge stay for the next read. With 600
    // waiting, the loop takes 512 and then 88.
    const std::size_t waiting = std::min(socket->pendingBytes(), PurgeLimit);
    while (discarded < waiting) {
        const IoResult got = socket->receive(scratch, std::min(sizeof scratch, waiting - discarded));
        if (got.status == Io::Closed) {
            // The returned code is dropped on purpose: the input is empty either way, so the purge
            // succeeds, and the state change makes the next write reconnect.
            peerClosed();
            break;
        }
        if (got.status != Io::Done || got.bytes == 0)
            break;
        discarded += got.bytes;
    }
    return LinkCode::Ok;
}

int NetworkLink::bytesWaiting(int& count)
{
    count = 0;
    if (state != State::Open)
        return isOpen() ? LinkCode::Ok : fail(notOpenCode(), "link not open");
    const std::size_t waiting = socket->pendingBytes();
    // Closed with nothing left to read: the reply awaited cannot come.
    if (waiting == 0 && socket->peerState() == Io::Closed)
        return peerClosed();
    // Capped before the cast so that the count fits an int.
    count = waiting > 1000000 ? 1000000 : static_cast<int>(waiting);
    return LinkCode::Ok;
}

// Running out of time is not an error: the call returns Ok with fewer bytes than asked, so the
// caller must compare `actuallyRead` with `toRead`. After a hang-up, the bytes that came before it
// remain in the buffer and are counted.
int NetworkLink::read(void* buffer, std::uint64_t toRead, std::uint64_t& actuallyRead,
                      std::uint64_t& timeoutMs)
{
    actuallyRead = 0;
    if (state != State::Open)
        return fail(state == State::PeerClosed ? LinkCode::PeerGone : notOpenCode(),
                    state == State::PeerClosed ? "the controller closed the connection"
                                               : "link not open");
    if (!buffer && toRead > 0)
        return fail(LinkCode::SocketFailed, "no read buffer");
    const std::int64_t start = clock.nowMicros();
    // The minimum is taken while still unsigned, so even the largest 64-bit time-out fits the
    // signed type. The bound covers the whole read and is not renewed as bytes arrive.
    const std::int64_t bound = static_cast<std::int64_t>(std::min(timeoutMs, LongestReadMs));
    unsigned char* out = static_cast<unsigned char*>(buffer);
    while (actuallyRead < toRead) {
        const IoResult got = socket->receive(out + actuallyRead,
                                             static_cast<std::size_t>(toRead - actuallyRead));
        if (got.status == Io::Done) {
            actuallyRead += got.bytes;
            continue;
        }
        if (got.status == Io::Closed)
            return peerClosed();  // in the middle of a reply: as a serial hang-up
        if (got.status == Io::Failed)
            return fail(LinkCode::SocketFailed, "receive failed");
        // Tested after a receive that found nothing, so a time-out of 0 still collects what has
        // already arrived.
        if (elapsedMsSince(start) >= bound)
            break;
        clock.sleepMs(WaitStepMs);
    }
    errorText.clear();
    return LinkCode::Ok;
}

int NetworkLink::write(const void* data, std::uint64_t& length, std::uint64_t& written)
{
    written = 0;
    if (!isOpen())
        return fail(notOpenCode(), "link not open");
    if (!data && length > 0)
        return fail(LinkCode::SocketFailed, "no data to write");
    bool reconnected = false;
    if (!peerReady(reconnected))
        return LinkCode::PeerGone;

    const unsigned char* in = static_cast<const unsigned char*>(data);
    // Unlike the bound in read(), this restarts with each byte accepted: a slow peer may take
    // longer than SendTimeoutMs in total, but not stand still that long.
    std::int64_t lastProgress = clock.nowMicros();
    while (written < length) {
        const IoResult put =
            socket->send(in + written, static_cast<std::size_t>(length - written));
        if (put.status == Io::Done && put.bytes > 0) {
            written += put.bytes;
            lastProgress = clock.nowMicros();
            continue;
        }
        if (put.status == Io::Closed) {
            // Closed between the check and the send: nothing of this command
            // left, so it may go on a new connection (once).
            if (written == 0 && !reconnected) {
                reconnected = true;
                if (reconnect())
                    continue;
                return LinkCode::PeerGone;
            }
            // Part of the command has left, or the one reconnection is used up. Sending the rest
            // on a new connection would give the controller a command without its beginning.
            return peerClosed();
        }
        if (put.status == Io::Failed)
            return fail(LinkCode::SocketFailed, "send failed");
        if (elapsedMsSince(lastProgress) >= SendTimeoutMs)
            return fail(LinkCode::SendStalled, address.text() + ": write stalled for " +
                                                   std::to_string(SendTimeoutMs) + " ms");
        clock.sleepMs(WaitStepMs);
    }
    errorText.clear();
    return LinkCode::Ok;
}

}  // namespace netlink
