// The network link against a server in this process on the loopback
// interface: exchanges through the controller object's transport, partial
// sends and reads, connects that fail within their bound, the controller's
// idle drop, a controller gone for good, and no SIGPIPE on a dead peer.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <chrono>
#include <string>
#include <thread>

#include "controller/OnStep.h"
#include "driver/X2Mount.h"
#include "driver/network/network_link.h"
#include "host/result_codes.h"
#include "support/host_string.h"
#include "support/loopback_server.h"
#include "support/memory_settings.h"
#include "support/scripted_controller.h"
#include "support/test_access.h"
#include "support/virtual_clock.h"

namespace {

namespace LinkCode = netlink::LinkCode;
using netlink::NetworkLink;
using Clock = std::chrono::steady_clock;

// A controller that knows the status and firmware questions.
std::string controllerReply(const std::string& command)
{
    if (command == ":GU#")
        return "nNpHEo020#";
    if (command == ":GVN#")
        return "10.24c#";
    if (command == ":GR#")
        return "05:30:00#";
    return "";
}

int openLink(NetworkLink& link, const std::string& address)
{
    const std::uint64_t speed = 9600;
    const SerXInterface::Parity parity = SerXInterface::NoParity;
    return link.open(address.c_str(), speed, parity, nullptr);
}

int writeText(NetworkLink& link, const std::string& text)
{
    std::uint64_t length = text.size();
    std::uint64_t written = 0;
    const int result = link.write(text.data(), length, written);
    return result == LinkCode::Ok && written != text.size() ? -1 : result;
}

// Polls until `done` holds, for at most two seconds of real time.
template <class Condition>
bool eventually(Condition done)
{
    const Clock::time_point end = Clock::now() + std::chrono::seconds(2);
    while (!done()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The controller object on a network link to a loopback server, in real time.
struct LinkedController : ::testing::Test {
    LoopbackServer server {LoopbackServer::commands(controllerReply)};
    NetworkLink link {monotonicClock()};
    OnStep onStep;

    void SetUp() override
    {
        ASSERT_TRUE(server.listening());
        onStep.setSerialPort(&link);
        ASSERT_EQ(onStep.Connect(server.address()), Result::Ok) << link.lastError();
    }

    int ask(const std::string& command, std::string& reply)
    {
        return onStep.sendCommand(command, reply, 2000, '#', 1);
    }
};

TEST_F(LinkedController, CommandsAndRepliesCrossByteForByte)
{
    std::string reply;
    EXPECT_EQ(ask(":GVN#", reply), Result::Ok);
    EXPECT_EQ(reply, "10.24c");
    // Connect sent the status query and the goto rate (no reply) before.
    EXPECT_EQ(server.received(), ":GU#:R0#:GVN#");
    EXPECT_EQ(server.acceptedCount(), 1);
}

TEST_F(LinkedController, StaleBytesArePurgedBeforeTheNextCommand)
{
    server.push("junk#junk");
    ASSERT_TRUE(eventually([&] {
        int waiting = 0;
        link.bytesWaiting(waiting);
        return waiting == 9;
    }));
    std::string reply;
    EXPECT_EQ(ask(":GVN#", reply), Result::Ok);
    EXPECT_EQ(reply, "10.24c");
}

TEST_F(LinkedController, ReconnectsOnceAfterTheControllerDroppedAnIdleClient)
{
    server.dropClient();
    std::string reply;
    EXPECT_EQ(ask(":GVN#", reply), Result::Ok);
    EXPECT_EQ(reply, "10.24c");
    EXPECT_TRUE(onStep.isConnected());
    EXPECT_EQ(server.acceptedCount(), 2);
    EXPECT_EQ(link.reconnectCount(), 1);
}

TEST_F(LinkedController, AControllerGoneForGoodAnswers208AndUnlinks)
{
    server.stop();
    std::string reply;
    EXPECT_EQ(ask(":GVN#", reply), Result::NotConnected);
    EXPECT_FALSE(onStep.isConnected());
    EXPECT_FALSE(link.isOpen());  // the next link opens afresh
    EXPECT_EQ(ask(":GVN#", reply), Result::NotConnected);

    // A controller back at another address links again on the same object.
    LoopbackServer replacement {LoopbackServer::commands(controllerReply)};
    EXPECT_EQ(onStep.Connect(replacement.address()), Result::Ok) << link.lastError();
    EXPECT_EQ(ask(":GVN#", reply), Result::Ok);
}

TEST(NetworkLinkReplies, APeerGoneInTheMiddleOfAReplyEndsLikeASerialHangUp)
{
    // The first status query is answered (10 bytes); the second gets three
    // bytes of its reply and the connection ends.
    LoopbackServer::Options options;
    options.hangUpAfter = 13;
    LoopbackServer server {LoopbackServer::commands(controllerReply), options};
    NetworkLink link {monotonicClock()};
    OnStep onStep;
    onStep.setSerialPort(&link);
    ASSERT_EQ(onStep.Connect(server.address()), Result::Ok);

    std::string reply;
    EXPECT_EQ(onStep.sendCommand(":GU#", reply, 500, '#', 1), Result::NotConnected);
    EXPECT_EQ(reply, "");
    ExchangeEntry last {};
    ASSERT_TRUE(onStep.diagnostics().exchangeAt(onStep.diagnostics().exchangeCount() - 1, last));
    EXPECT_EQ(last.outcome, static_cast<int>(ExchangeOutcome::HangUp));
    // The next command goes on a new connection.
    EXPECT_EQ(onStep.sendCommand(":GVN#", reply, 2000, '#', 1), Result::Ok);
    EXPECT_EQ(reply, "10.24c");
    EXPECT_EQ(link.reconnectCount(), 1);
}

TEST(NetworkLinkReplies, AReadCollectsAReplyThatComesInPieces)
{
    LoopbackServer::Options pieces;
    pieces.pieceSize = 3;
    pieces.pieceGapMs = 20;
    LoopbackServer server {LoopbackServer::commands(controllerReply), pieces};
    NetworkLink link {monotonicClock()};
    ASSERT_EQ(openLink(link, server.address()), LinkCode::Ok);
    ASSERT_EQ(writeText(link, ":GR#"), LinkCode::Ok);

    char buffer[16] = {};
    std::uint64_t got = 0;
    std::uint64_t timeout = 1000;
    EXPECT_EQ(link.read(buffer, 9, got, timeout), LinkCode::Ok);
    EXPECT_EQ(std::string(buffer, got), "05:30:00#");

    // Asked for more than comes: what arrived within the time-out, and Ok.
    ASSERT_EQ(writeText(link, ":GR#"), LinkCode::Ok);
    timeout = 150;
    EXPECT_EQ(link.read(buffer, sizeof buffer, got, timeout), LinkCode::Ok);
    EXPECT_EQ(std::string(buffer, got), "05:30:00#");
}

TEST(NetworkLinkSends, ABlockLargerThanTheSocketBuffersArrivesWholeAndInOrder)
{
    LoopbackServer::Options slow;
    slow.readDelayMs = 150;  // the link's sends fill the buffers and must wait
    LoopbackServer server {nullptr, slow};
    NetworkLink link {monotonicClock()};
    ASSERT_EQ(openLink(link, server.address()), LinkCode::Ok);

    std::string block(6 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    EXPECT_EQ(writeText(link, block), LinkCode::Ok);
    ASSERT_TRUE(eventually([&] { return server.receivedCount() == block.size(); }));
    EXPECT_TRUE(server.received() == block);
}

TEST(NetworkLinkSends, APeerThatTakesNothingStallsTheWriteWithinItsBound)
{
    LoopbackServer::Options deaf;
    deaf.readNothing = true;
    LoopbackServer server {nullptr, deaf};
    VirtualClock clock;
    NetworkLink link {clock};
    ASSERT_EQ(openLink(link, server.address()), LinkCode::Ok);

    const std::string block(64 * 1024 * 1024, 'x');
    std::uint64_t length = block.size();
    std::uint64_t written = 0;
    EXPECT_EQ(link.write(block.data(), length, written), LinkCode::SendStalled);
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, length);
    // The stall is counted from the last progress, on the link's clock.
    EXPECT_GE(clock.elapsedMicros(), NetworkLink::SendTimeoutMs * 1000);
}

#ifndef _WIN32
TEST(NetworkLinkSends, WritingToAPeerThatResetTheConnectionRaisesNoSigpipe)
{
    // Default disposition: a SIGPIPE would end this test program.
    struct sigaction previous {};
    struct sigaction deflt {};
    deflt.sa_handler = SIG_DFL;
    sigemptyset(&deflt.sa_mask);
    ::sigaction(SIGPIPE, &deflt, &previous);

    LoopbackServer::Options options;
    options.resetOnDrop = true;
    LoopbackServer server {nullptr, options};
    NetworkLink link {monotonicClock()};
    ASSERT_EQ(openLink(link, server.address()), LinkCode::Ok);
    ASSERT_EQ(writeText(link, ":GU#"), LinkCode::Ok);
    ASSERT_TRUE(eventually([&] { return server.receivedCount() == 4; }));
    server.stop();  // reset, and nothing listens any more

    const std::string block(1024 * 1024, 'x');
    for (int i = 0; i < 3; ++i) {
        std::uint64_t length = block.size();
        std::uint64_t written = 0;
        EXPECT_EQ(link.write(block.data(), length, written), LinkCode::PeerGone);
    }
    EXPECT_FALSE(link.isOpen());
    ::sigaction(SIGPIPE, &previous, nullptr);
}
#endif

// ---- Opening: every failure within the bound, on the link's clock.

struct FailedOpen {
    const char* name;
    std::string address;
    int code;
};

class NetworkLinkOpen : public ::testing::TestWithParam<FailedOpen> {};

std::string refusedAddress()
{
    // A port that was listening a moment ago and no longer is.
    LoopbackServer gone {nullptr};
    const std::string address = gone.address();
    gone.stop();
    return address;
}

TEST_P(NetworkLinkOpen, FailsWithinTheConnectBound)
{
    VirtualClock clock;
    NetworkLink link {clock};
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(openLink(link, GetParam().address), GetParam().code) << link.lastError();
    EXPECT_FALSE(link.isOpen());
    EXPECT_FALSE(link.lastError().empty());
    // One address tried: at most its 3 s (plus one wait step) of link time,
    // and no real wait to speak of.
    EXPECT_LE(clock.elapsedMicros(), (NetworkLink::ConnectTimeoutMs + 2) * 1000);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 2.0);
    int waiting = 0;
    EXPECT_EQ(link.bytesWaiting(waiting), LinkCode::NotOpen);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NetworkLinkOpen,
    ::testing::Values(FailedOpen {"refused", refusedAddress(), LinkCode::Unreachable},
                      FailedOpen {"no_port", "127.0.0.1:", LinkCode::BadAddress},
                      FailedOpen {"empty", "", LinkCode::BadAddress}),
    [](const ::testing::TestParamInfo<FailedOpen>& param) { return std::string(param.param.name); });

#ifndef _WIN32
// A listener whose accept queue is full: the system drops further connection
// requests, so a connect to it stays pending, as to a host that is down or an
// address routed nowhere. (A real unroutable address is no good here: what
// becomes of it depends on the machine's network.)
class UnansweringListener {
public:
    UnansweringListener()
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener, 0);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        filler = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    ~UnansweringListener()
    {
        ::close(filler);
        ::close(listener);
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(port); }

private:
    int listener = -1;
    int filler = -1;
    int port = 0;
};

TEST(NetworkLinkOpenSilent, AHostThatNeverAnswersIsGivenUpAfterThreeSeconds)
{
    UnansweringListener silent;
    VirtualClock clock;
    NetworkLink link {clock};
    EXPECT_EQ(openLink(link, silent.address()), LinkCode::Unreachable);
    EXPECT_NE(link.lastError().find("no answer within 3 s"), std::string::npos) << link.lastError();
    EXPECT_GE(clock.elapsedMicros(), NetworkLink::ConnectTimeoutMs * 1000);
    EXPECT_LE(clock.elapsedMicros(), (NetworkLink::ConnectTimeoutMs + 2) * 1000);
}
#endif

TEST(NetworkLinkState, OperationsOnAClosedLinkFailWithoutTouchingTheNetwork)
{
    NetworkLink link {monotonicClock()};
    char byte = 0;
    std::uint64_t got = 0, timeout = 10;
    EXPECT_EQ(link.read(&byte, 1, got, timeout), LinkCode::NotOpen);
    EXPECT_EQ(writeText(link, ":GU#"), LinkCode::NotOpen);
    EXPECT_EQ(link.purgeInput(), LinkCode::NotOpen);
    EXPECT_EQ(link.flushOutput(), LinkCode::NotOpen);

    LoopbackServer server {nullptr};
    ASSERT_EQ(openLink(link, server.address()), LinkCode::Ok);
    EXPECT_EQ(openLink(link, server.address()), LinkCode::AlreadyOpen);
    EXPECT_EQ(link.close(), LinkCode::Ok);
    EXPECT_FALSE(link.isOpen());
}

// ---- The driver object takes the network road when "NetworkAddress" is set.

TEST(NetworkRoad, ANetworkAddressLinksOverTheNetworkAndLeavesTheSerialPortAlone)
{
    LoopbackServer server {LoopbackServer::commands(controllerReply)};
    VirtualClock unused;
    auto* wire = new ScriptedController(unused);
    const auto journal = wire->journal();
    auto data = std::make_shared<SettingsData>();
    data->texts[SettingsData::path("OnStepMount", "PortName")] = "/dev/ttyACM0";
    data->texts[SettingsData::path("OnStepMount", "NetworkAddress")] = " " + server.address() + " ";
    data->ints[SettingsData::path("OnStepMount", "StopTrackingOnDisconnect")] = 0;
    X2Mount mount("OnStep", 0, wire, nullptr, nullptr, new MemorySettings(data), nullptr, nullptr,
                  nullptr);

    ASSERT_EQ(mount.establishLink(), Result::Ok);
    EXPECT_TRUE(mount.isLinked());
    HostString firmware;
    mount.deviceInfoFirmwareVersion(firmware);
    EXPECT_EQ(firmware.text, "10.24c");
    EXPECT_EQ(server.received(), ":GU#:R6#:GVN#");
    EXPECT_TRUE(journal->events.empty());
    EXPECT_EQ(mount.terminateLink(), Result::Ok);

    // Cleared, the next link goes over the serial port again.
    data->texts[SettingsData::path("OnStepMount", "NetworkAddress")] = "";
    wire->on(":GU#", "nNpHEo020#");
    EXPECT_EQ(mount.establishLink(), Result::Ok);
    ASSERT_FALSE(journal->events.empty());
    EXPECT_EQ(journal->events.front().rfind("open /dev/ttyACM0", 0), 0u);
}

}  // namespace
