// The network link's read path under arbitrary peers: the controller's bytes
// arrive in arbitrary pieces at arbitrary times, and the connection may end
// (closed, reset, refused when made again) at any point, while the controller
// object's transport runs its commands over the link in virtual time.
//
// Input: a command mode byte per command; each connection is made from the
// bytes that follow it: a refusal byte, then events until an end event:
//   0..3  deliver the next 1..64 bytes (count byte, then the bytes) after a
//         gap of 0..2550 ms (gap byte)
//   4     the peer closes;  5  the peer resets;  6  sends stall
//   7     sends take one byte at a time

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "controller/OnStep.h"
#include "driver/network/network_link.h"
#include "fuzz_support.h"
#include "host/result_codes.h"
#include "support/virtual_clock.h"

namespace {

using netlink::Io;
using netlink::IoResult;

struct Piece {
    std::int64_t dueMicros;
    std::string bytes;
};

// A peer whose whole life was read from the fuzzer's bytes when it was made.
class ScriptedPeer final : public netlink::TcpSocket {
public:
    ScriptedPeer(FuzzInput& in, VirtualClock& clock) : clock_(clock)
    {
        std::int64_t at = clock.nowMicros();
        for (int events = 0; events < 16 && !in.empty(); ++events) {
            const std::uint8_t kind = in.byte() % 8;
            if (kind <= 3) {
                at += static_cast<std::int64_t>(in.byte()) * 10000;
                pieces_.push_back({at, in.bytes(1 + in.byte() % 64)});
            } else if (kind == 4 || kind == 5) {
                endMicros_ = at;
                reset_ = kind == 5;
                break;
            } else if (kind == 6) {
                stalled_ = true;
            } else {
                trickle_ = true;
            }
        }
    }

    Io connectProgress(std::string&) override { return Io::Done; }

    IoResult send(const void*, std::size_t length) override
    {
        if (ended())
            return {Io::Closed, 0};
        if (stalled_)
            return {Io::WouldBlock, 0};
        return {Io::Done, trickle_ ? std::min<std::size_t>(length, 1) : length};
    }

    IoResult receive(void* buffer, std::size_t length) override
    {
        std::size_t given = 0;
        char* out = static_cast<char*>(buffer);
        while (given < length && !pieces_.empty() && pieces_.front().dueMicros <= clock_.nowMicros()) {
            std::string& front = pieces_.front().bytes;
            const std::size_t take = std::min(length - given, front.size());
            std::copy(front.begin(), front.begin() + static_cast<std::ptrdiff_t>(take), out + given);
            front.erase(0, take);
            given += take;
            if (front.empty())
                pieces_.pop_front();
        }
        if (given > 0)
            return {Io::Done, given};
        if (ended() && (reset_ || arrived() == 0))
            return {Io::Closed, 0};
        return {length == 0 ? Io::Done : Io::WouldBlock, 0};
    }

    Io peerState() override
    {
        return ended() && (reset_ || arrived() == 0) ? Io::Closed : Io::Done;
    }

    std::size_t pendingBytes() override { return reset_ && ended() ? 0 : arrived(); }

private:
    bool ended() const { return endMicros_ >= 0 && clock_.nowMicros() >= endMicros_; }
    std::size_t arrived() const
    {
        std::size_t count = 0;
        for (const Piece& piece : pieces_)
            if (piece.dueMicros <= clock_.nowMicros())
                count += piece.bytes.size();
        return count;
    }

    VirtualClock& clock_;
    std::deque<Piece> pieces_;
    std::int64_t endMicros_ = -1;
    bool reset_ = false;
    bool stalled_ = false;
    bool trickle_ = false;
};

struct Mode {
    int timeoutMs;
    char terminator;
    int count;
};
constexpr Mode Modes[] = {{2000, '#', 1}, {2000, 4, 1}, {2000, 4, 0}, {0, '#', 1}, {500, '#', 1}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    VirtualClock clock;
    int connections = 0;
    netlink::NetworkLink link(clock, [&](const netlink::Endpoint&, std::string& error) {
        ++connections;
        if (in.byte() % 5 == 4) {
            error = "refused";
            return std::unique_ptr<netlink::TcpSocket>();
        }
        return std::unique_ptr<netlink::TcpSocket>(new ScriptedPeer(in, clock));
    });
    OnStep onStep;
    onStep.setClock(&clock);
    onStep.setSerialPort(&link);
    const std::uint64_t speed = 9600;
    const SerXInterface::Parity parity = SerXInterface::NoParity;
    if (link.open("127.0.0.1:9999", speed, parity, nullptr) != netlink::LinkCode::Ok)
        return 0;

    for (int command = 0; command < 6 && !in.empty(); ++command) {
        const Mode mode = Modes[in.byte() % (sizeof Modes / sizeof Modes[0])];
        const int before = connections;
        std::string reply = "left over";
        const std::int64_t start = clock.nowMicros();
        const int result = onStep.sendCommand(":GU#", reply, mode.timeoutMs, mode.terminator,
                                              mode.count);
        const std::int64_t tookMs = (clock.nowMicros() - start) / 1000;

        // At most one new connection per command, each given its 3 s; a
        // stalled send its 2 s; then the reply's time-out per piece.
        FUZZ_CHECK(connections - before <= 1);
        FUZZ_CHECK(tookMs <= 200 + netlink::NetworkLink::ConnectTimeoutMs +
                                 netlink::NetworkLink::SendTimeoutMs + 18 * (mode.timeoutMs + 30));
        FUZZ_CHECK(reply.size() <= 256);
        FUZZ_CHECK(result == Result::Ok || result == Result::Timeout ||
                   result == Result::ReplyTooLong || result == Result::NotConnected ||
                   result == netlink::LinkCode::SendStalled);
        if (result == Result::NotConnected || result == netlink::LinkCode::SendStalled)
            FUZZ_CHECK(reply.empty());
        if (!link.isOpen()) {
            // Gone for good: every later command answers 208 at once.
            std::string again;
            FUZZ_CHECK(onStep.sendCommand(":GU#", again, 2000, '#', 1) == Result::NotConnected);
            FUZZ_CHECK(again.empty());
            break;
        }
    }
    return 0;
}
