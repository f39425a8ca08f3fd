// The termios serial port against a real pseudo-terminal pair.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "hostkit/codes.h"
#include "hostkit/serial_port.h"

using hostkit::PosixSerialPort;

namespace {

// Owns both ends of a pseudo-terminal: the master plays the controller, and the slave's path is
// what the port opens. The pair keeps its own slave descriptor open, so a closing port does not
// hang up the line.
class PtyPair {
public:
    PtyPair()
    {
        char name[128] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) == 0)
            path = name;
    }
    ~PtyPair()
    {
        closeMaster();
        if (slave >= 0)
            ::close(slave);
    }
    void closeMaster()
    {
        if (master >= 0)
            ::close(master);
        // Setting -1 lets the destructor call this again after a test has already hung up, without
        // closing a descriptor twice.
        master = -1;
    }
    void send(const std::string& bytes) const
    {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }
    // Reads what arrives at the controller side within a bounded wait.
    std::string receive(std::size_t expected, int timeoutMs = 1000) const
    {
        std::string out;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // Stops at the expected count or at the deadline, so the result can be shorter than asked.
        // The 20 ms poll slices keep the deadline checked even on a silent line.
        while (out.size() < expected && std::chrono::steady_clock::now() < deadline) {
            pollfd entry {master, POLLIN, 0};
            if (::poll(&entry, 1, 20) > 0 && (entry.revents & POLLIN)) {
                char buffer[4096];
                const ssize_t got = ::read(master, buffer, sizeof buffer);
                if (got > 0)
                    out.append(buffer, static_cast<std::size_t>(got));
            }
        }
        return out;
    }
    int master = -1;
    int slave = -1;
    std::string path;
};

class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(pty.path.empty()) << "no pseudo-terminal available"; }
    int openAt(PosixSerialPort& target, std::uint64_t speed, const char* options = nullptr)
    {
        const SerXInterface::Parity parity = SerXInterface::NoParity;
        return target.open(pty.path.c_str(), speed, parity, options);
    }
    // Waits, bounded, until the port reports `count` bytes waiting.
    int waitForBytes(int count)
    {
        int waiting = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (std::chrono::steady_clock::now() < deadline) {
            EXPECT_EQ(port.bytesWaiting(waiting), 0);
            if (waiting >= count)
                break;
            // Bytes cross the pair asynchronously, so the count is asked for again until it is
            // reached or a second has passed. Polling avoids a busy loop while nothing has
            // arrived.
            pollfd entry {pty.slave, POLLIN, 0};
            ::poll(&entry, 1, 5);
        }
        return waiting;
    }
    // Declared before port, so port is destroyed first, while the pair still exists.
    PtyPair pty;
    PosixSerialPort port;
};

// Pairs a plain number with its termios constant, because on Linux the B constants are codes and
// not the speeds themselves.
struct SpeedCase {
    std::uint64_t bps;
    speed_t constant;
};

class SerialPortSpeedTest : public SerialPortTest,
                            public ::testing::WithParamInterface<SpeedCase> {};

// Reads the settings back through the pair's own slave descriptor. Termios settings belong to the
// terminal and not to a descriptor, so what port has set shows there.
TEST_P(SerialPortSpeedTest, OpensRaw8N1AtStandardSpeed)
{
    ASSERT_EQ(openAt(port, GetParam().bps), 0) << port.lastError();
    EXPECT_TRUE(port.isOpen());
    termios now {};
    ASSERT_EQ(::tcgetattr(pty.slave, &now), 0);
    EXPECT_EQ(::cfgetospeed(&now), GetParam().constant);
    EXPECT_EQ(::cfgetispeed(&now), GetParam().constant);
    EXPECT_EQ(now.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(now.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    // ICANON would hold back a reply ending in # until a line end came, and ECHO would send
    // received bytes back to the controller.
    EXPECT_EQ(now.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(now.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    EXPECT_EQ(now.c_oflag & OPOST, 0u);
}

INSTANTIATE_TEST_SUITE_P(Speeds, SerialPortSpeedTest,
                         ::testing::Values(SpeedCase {1200, B1200}, SpeedCase {9600, B9600},
                                           SpeedCase {38400, B38400},
                                           SpeedCase {115200, B115200},
                                           SpeedCase {460800, B460800}));

TEST_F(SerialPortTest, RefusesSpeedsOutsideTheStandardSet)
{
    // 300 and 921600 have termios constants on Linux and are refused all the same, so the accepted
    // set is the port's own.
    for (std::uint64_t odd : {0ull, 300ull, 12345ull, 921600ull}) {
        EXPECT_EQ(openAt(port, odd), HostCode::UnsupportedSpeed) << odd;
        EXPECT_FALSE(port.isOpen());
        EXPECT_NE(port.lastError().find(std::to_string(odd)), std::string::npos);
    }
    // Nothing was left open: the port can still be taken at a good speed.
    EXPECT_EQ(openAt(port, 9600), 0);
}

TEST_F(SerialPortTest, MissingDeviceFailsWithItsName)
{
    const SerXInterface::Parity parity = SerXInterface::NoParity;
    EXPECT_EQ(port.open("/dev/ttyNoSuchPort9", 9600, parity, nullptr), HostCode::PortOpenError);
    EXPECT_NE(port.lastError().find("/dev/ttyNoSuchPort9"), std::string::npos);
    EXPECT_FALSE(port.isOpen());
}

// The exclusion has to hold between two objects in one process, while the slave descriptor held by
// the pair must not count as a user.
TEST_F(SerialPortTest, SecondUserGetsPortBusyUntilTheFirstCloses)
{
    ASSERT_EQ(openAt(port, 9600), 0);
    PosixSerialPort other;
    EXPECT_EQ(openAt(other, 9600), HostCode::PortBusy);
    EXPECT_NE(other.lastError().find("busy"), std::string::npos);
    EXPECT_FALSE(other.isOpen());
    port.close();
    EXPECT_EQ(openAt(other, 9600), 0) << other.lastError();
}

TEST_F(SerialPortTest, ReadWaitsNoLongerThanItsTimeout)
{
    ASSERT_EQ(openAt(port, 9600), 0);
    char buffer[16];
    std::uint64_t got = 99;
    std::uint64_t timeout = 40;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.read(buffer, sizeof buffer, got, timeout), 0);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(got, 0u);
    // A timeout is a success with no bytes. The lower bound shows that read did wait, the upper
    // one leaves room for a slow machine.
    EXPECT_GE(elapsed, std::chrono::milliseconds(40));
    EXPECT_LT(elapsed, std::chrono::milliseconds(1000));
}

TEST_F(SerialPortTest, ReadReturnsTheCountAskedForOrWhatArrivedInTime)
{
    ASSERT_EQ(openAt(port, 9600), 0);
    // Seven bytes: the first read asks for 5 and leaves 12 queued; the second asks for 16, gets 2
    // and returns them once its 30 ms are over.
    pty.send("nNpH#12");
    char buffer[16] = {};
    std::uint64_t got = 0;
    std::uint64_t timeout = 1000;
    ASSERT_EQ(port.read(buffer, 5, got, timeout), 0);
    EXPECT_EQ(std::string(buffer, got), "nNpH#");
    timeout = 30;
    ASSERT_EQ(port.read(buffer, sizeof buffer, got, timeout), 0);
    EXPECT_EQ(std::string(buffer, got), "12");
}

TEST_F(SerialPortTest, PurgeDropsWaitingInput)
{
    ASSERT_EQ(openAt(port, 9600), 0);
    pty.send("stale#");
    // Without this wait the bytes could arrive after the purge, and the count below would say
    // nothing about purged input.
    EXPECT_EQ(waitForBytes(6), 6);
    EXPECT_EQ(port.purgeInput(), 0);
    int waiting = -1;
    EXPECT_EQ(port.bytesWaiting(waiting), 0);
    EXPECT_EQ(waiting, 0);
}

TEST_F(SerialPortTest, WriteThenFlushDeliversTheCommand)
{
    ASSERT_EQ(openAt(port, 9600), 0);
    const std::string command = ":GU#";
    std::uint64_t length = command.size();
    std::uint64_t written = 0;
    ASSERT_EQ(port.write(command.data(), length, written), 0);
    EXPECT_EQ(written, length);
    EXPECT_EQ(port.flushOutput(), 0);
    EXPECT_EQ(pty.receive(command.size()), command);
}

TEST_F(SerialPortTest, LargeWriteCompletesAcrossPartialWrites)
{
    ASSERT_EQ(openAt(port, 460800), 0);
    std::string data(256 * 1024, '\0');
    // The letters A to W repeat every 23 bytes, which does not divide a power of two. Losing 4096
    // bytes would shift the pattern by 2 letters (4096 = 178 * 23 + 2), so the comparison would
    // notice.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>('A' + i % 23);
    std::string received;
    // Has to run alongside the write: 256 KiB is more than the pair buffers, so with nobody
    // draining the master the write would stall.
    std::thread reader([&] { received = pty.receive(data.size(), 10000); });
    std::uint64_t length = data.size();
    std::uint64_t written = 0;
    const int result = port.write(data.data(), length, written);
    reader.join();
    EXPECT_EQ(result, 0) << port.lastError();
    EXPECT_EQ(written, length);
    // Compared as a bool so that a failure prints the size and not 256 KiB of text.
    EXPECT_TRUE(received == data) << "received " << received.size() << " bytes";
}

// Nobody reads the master here, so the buffers fill and the write stops advancing. The 50 ms limit
// then ends it with PortTimeout, and written stays below length.
TEST_F(SerialPortTest, WriteThatMakesNoProgressGivesUpInTime)
{
    ASSERT_EQ(openAt(port, 9600), 0);
    port.setWriteTimeoutMs(50);
    const std::string data(1024 * 1024, 'x');  // far more than the line buffers hold
    std::uint64_t length = data.size();
    std::uint64_t written = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.write(data.data(), length, written), HostCode::PortTimeout);
    EXPECT_LT(written, length);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(SerialPortTest, HungUpPeerAnswersDeviceGone)
{
    ASSERT_EQ(openAt(port, 9600), 0);
    // Closing the master hangs up the slave. The write and the read after it both have to answer
    // 208.
    pty.closeMaster();
    const std::string command = ":GU#";
    std::uint64_t length = command.size();
    std::uint64_t written = 0;
    EXPECT_EQ(port.write(command.data(), length, written), 208);
    char buffer[8];
    std::uint64_t got = 0;
    std::uint64_t timeout = 50;
    EXPECT_EQ(port.read(buffer, sizeof buffer, got, timeout), 208);
    EXPECT_NE(port.lastError().find("gone"), std::string::npos);
    // The port no longer counts as open, so linking again opens the device
    // that is there now (the cable plugged back in).
    EXPECT_FALSE(port.isOpen());
    PtyPair replugged;
    ASSERT_FALSE(replugged.path.empty());
    const std::uint64_t speed = 9600;
    ASSERT_EQ(port.open(replugged.path.c_str(), speed, SerXInterface::NoParity, nullptr), 0);
    EXPECT_TRUE(port.isOpen());
    length = command.size();
    EXPECT_EQ(port.write(command.data(), length, written), 0);
    EXPECT_EQ(replugged.receive(command.size()), command);
}

TEST_F(SerialPortTest, OperationsOnAClosedPortFail)
{
    int waiting = 0;
    char buffer[4];
    std::uint64_t got = 0;
    std::uint64_t timeout = 10;
    std::uint64_t length = 1;
    std::uint64_t written = 0;
    EXPECT_EQ(port.bytesWaiting(waiting), HostCode::PortNotOpen);
    EXPECT_EQ(port.read(buffer, 1, got, timeout), HostCode::PortNotOpen);
    EXPECT_EQ(port.write("x", length, written), HostCode::PortNotOpen);
    EXPECT_EQ(port.flushOutput(), HostCode::PortNotOpen);
    EXPECT_EQ(port.purgeInput(), HostCode::PortNotOpen);
}

TEST_F(SerialPortTest, TraceShowsBothDirectionsPrintably)
{
    std::ostringstream trace;
    port.setTrace(&trace);
    ASSERT_EQ(openAt(port, 9600, "-DTR_CONTROL 1"), 0) << port.lastError();
    std::uint64_t length = 4;
    std::uint64_t written = 0;
    ASSERT_EQ(port.write(":GU#", length, written), 0);
    pty.send("nNpH#\r\x06");
    // Waits for all seven bytes, so that one read takes them and the trace shows them on one line.
    ASSERT_EQ(waitForBytes(7), 7);
    char buffer[16];
    std::uint64_t got = 0;
    std::uint64_t timeout = 1000;
    ASSERT_EQ(port.read(buffer, 7, got, timeout), 0);
    const std::string text = trace.str();
    // The search starts at " ms " because the time before it changes from run to run.
    EXPECT_NE(text.find(" ms > :GU#\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" ms < nNpH#\\r\\x06\n"), std::string::npos) << text;
}

}  // namespace
