/*
 * Drives a serial line through POSIX calls: a port is opened for exclusive use, set to raw bytes,
 * then read and written under time limits. The descriptor is non-blocking, so waiting happens in
 * poll against a steady-clock deadline, not inside read or write. Calls that touch the port hold
 * one mutex for their full length, waits included, so a second thread calling close or isOpen
 * waits until a running read returns. Failures pass through one helper that stores the text for
 * lastError and returns the code. A hang-up marks the device gone but keeps the descriptor until
 * close or the next open.
 */
#include "hostkit/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iomanip>

#include "controller/trace_line.h"
#include "hostkit/codes.h"

namespace hostkit {
namespace {

// Pairs a plain bit rate with its termios constant; the two need not be the same number, so a rate
// cannot be passed to cfsetispeed directly.
struct SpeedEntry {
    std::uint64_t bps;
    speed_t constant;
};

constexpr SpeedEntry Speeds[] = {
    {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800},
};

// Looks for an exact match only: 9600 gives B9600, while 9601 returns false and leaves `out`
// unset, so callers must test the result first.
bool speedConstant(std::uint64_t bps, speed_t& out)
{
    for (const SpeedEntry& entry : Speeds) {
        if (entry.bps == bps) {
            out = entry.constant;
            return true;
        }
    }
    return false;
}

// These errors are taken to mean that the device itself is gone; they decide between DeviceGone
// and a plain I/O error.
bool vanished(int error)
{
    return error == EIO || error == ENXIO || error == ENODEV;
}

std::string errnoText(int error)
{
    return std::strerror(error);
}

// Remaining milliseconds until a deadline, never negative.
int remainingMs(std::chrono::steady_clock::time_point deadline)
{
    // Rounded up, so that 0.4 ms left still counts as 1. Rounding down would give 0, which callers
    // take as time run out.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Closes the descriptor unless released; keeps open() free of leaks on every error path.
class FdGuard {
public:
    explicit FdGuard(int descriptor) : fd(descriptor) {}
    ~FdGuard()
    {
        if (fd >= 0)
            ::close(fd);
    }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    // Hands the descriptor to the caller; the -1 left behind keeps the destructor from closing it.
    int release()
    {
        const int out = fd;
        fd = -1;
        return out;
    }

private:
    int fd;
};

}  // namespace

PosixSerialPort::PosixSerialPort() : traceStart(std::chrono::steady_clock::now()) {}

// Gives up the lock and the descriptor if the port is still open; close does nothing on a port
// that is not.
PosixSerialPort::~PosixSerialPort()
{
    close();
}

// Uses the same table as open, so the two cannot disagree about a speed.
bool PosixSerialPort::supportedSpeed(std::uint64_t bitsPerSecond)
{
    speed_t unused;
    return speedConstant(bitsPerSecond, unused);
}

// The stream must outlive its use here; null turns tracing off. Set it before open to get the
// session line and times counted from the opening.
void PosixSerialPort::setTrace(std::ostream* stream)
{
    std::lock_guard<std::mutex> guard(stateMutex);
    traceStream = stream;
}

std::string PosixSerialPort::lastError() const
{
    std::lock_guard<std::mutex> guard(stateMutex);
    return errorText;
}

// The caller must already hold stateMutex. It is not recursive, so code reached from here must not
// call lastError or another locking method.
int PosixSerialPort::fail(int code, const std::string& text)
{
    errorText = text;
    return code;
}

int PosixSerialPort::gone(const std::string& what)
{
    // Traced once: every later call on the dead descriptor fails the same way.
    if (!vanishedDevice)
        traceText(trace_line::Missing, "hang-up: device gone (" + what + ")");
    // The descriptor stays open, so later reads and writes still reach the system and report the
    // device gone, not a port that was never opened.
    vanishedDevice = true;
    return fail(HostCode::DeviceGone, openName + ": device gone (" + what + ")");
}

int PosixSerialPort::ioFailure(const char* operation)
{
    // Copied first, because the calls and string building below may change errno.
    const int error = errno;
    if (vanished(error))
        return gone(errnoText(error));
    return fail(HostCode::PortIoError,
                openName + ": " + operation + " failed: " + errnoText(error));
}

int PosixSerialPort::waitReady(short events, int waitMs)
{
    pollfd entry {fd, events, 0};
    const int ready = ::poll(&entry, 1, waitMs);
    // An interrupted poll counts as Ok, like a time-out: the callers loop, try the transfer again
    // and work out the time left afresh.
    if (ready < 0 && errno != EINTR)
        return fail(HostCode::PortIoError, openName + ": poll failed: " + errnoText(errno));
    // poll reports these three conditions even though `events` does not ask for them.
    if (ready > 0 && (entry.revents & (POLLHUP | POLLERR | POLLNVAL)))
        return gone("hung up");
    return HostCode::Ok;
}

void PosixSerialPort::trace(char tag, const void* data, std::size_t length)
{
    if (!traceStream || length == 0)
        return;
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - traceStart);
    std::string line;
    trace_line::appendLine(line, elapsed.count(), tag, data, length);
    *traceStream << line;
    // Flushed after each entry, so the trace is up to date even if the program stops abruptly.
    traceStream->flush();
}

void PosixSerialPort::traceText(char tag, const std::string& text)
{
    trace(tag, text.data(), text.size());
}

int PosixSerialPort::open(const char* portName, const std::uint64_t& baudRate,
                          const Parity& parity, const char* options)
{
    std::lock_guard<std::mutex> guard(stateMutex);
    if (!portName || !*portName)
        return fail(HostCode::BadArgument, "no serial port named");
    // Only a live port blocks a second open; one whose device vanished is closed below and opened
    // anew.
    if (fd >= 0 && !vanishedDevice)
        return fail(HostCode::PortBusy, openName + " is already open here");
    if (fd >= 0) {  // the descriptor of a device that is gone
        ::close(fd);
        fd = -1;
    }
    vanishedDevice = false;
    speed_t speed;
    // Checked before the device is touched, so a wrong speed or parity has no effect on the line.
    if (!speedConstant(baudRate, speed))
        return fail(HostCode::UnsupportedSpeed,
                    std::to_string(baudRate) +
                        " bit/s is not a supported speed (1200 to 460800, standard rates only)");
    if (parity != NoParity && parity != OddParity && parity != EvenParity)
        return fail(HostCode::BadArgument, "mark and space parity are not supported");

    // Non-blocking so that opening a modem line does not wait for carrier.
    const int descriptor = ::open(portName, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    // From here each early return closes the descriptor; a failed open leaves -1, which the guard
    // ignores.
    FdGuard guardFd(descriptor);
    if (descriptor < 0) {
        const int error = errno;
        if (error == EBUSY)
            return fail(HostCode::PortBusy,
                        std::string(portName) + ": port busy (in use by another program)");
        return fail(HostCode::PortOpenError, std::string(portName) + ": " + errnoText(error));
    }
    // flock keeps out other programs even when TIOCEXCL does not (it does not stop root).
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK)
            return fail(HostCode::PortBusy,
                        std::string(portName) + ": port busy (in use by another program)");
        return fail(HostCode::PortOpenError,
                    std::string(portName) + ": cannot lock: " + errnoText(error));
    }
    termios settings {};
    if (::tcgetattr(descriptor, &settings) != 0)
        return fail(HostCode::PortOpenError,
                    std::string(portName) + ": not a serial port: " + errnoText(errno));
    if (::ioctl(descriptor, TIOCEXCL) != 0)
        return fail(HostCode::PortOpenError,
                    std::string(portName) + ": cannot get exclusive access: " + errnoText(errno));

    ::cfmakeraw(&settings);
    // Cleared before the wanted bits are set, since settings from an earlier user of the line may
    // hold two stop bits, parity or hardware flow control. CLOCAL then ignores the modem lines and
    // CREAD turns the receiver on.
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    if (parity == OddParity)
        settings.c_cflag |= PARENB | PARODD;
    else if (parity == EvenParity)
        settings.c_cflag |= PARENB;
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // With both at 0 a read returns at once with whatever has arrived, possibly 0 bytes; the
    // waiting is left to poll.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    if (::cfsetispeed(&settings, speed) != 0 || ::cfsetospeed(&settings, speed) != 0 ||
        ::tcsetattr(descriptor, TCSANOW, &settings) != 0)
        return fail(HostCode::PortOpenError,
                    std::string(portName) + ": cannot set " + std::to_string(baudRate) +
                        " bit/s 8N1: " + errnoText(errno));
    // tcsetattr reports success when it could make just some of the changes, so the speed is read
    // back to catch a device that kept another one.
    termios check {};
    if (::tcgetattr(descriptor, &check) != 0 || ::cfgetospeed(&check) != speed)
        return fail(HostCode::UnsupportedSpeed,
                    std::string(portName) + ": the device refused " + std::to_string(baudRate) +
                        " bit/s");
    ::tcflush(descriptor, TCIOFLUSH);

    std::string warning;
    // Matched as a piece of text, with exactly one space before the 1. Failing to raise DTR does
    // not fail the open: the result is Ok and lastError holds the warning.
    if (options && std::strstr(options, "-DTR_CONTROL 1")) {
        int bits = TIOCM_DTR;
        if (::ioctl(descriptor, TIOCMBIS, &bits) != 0)
            warning = std::string(portName) + ": DTR not raised: " + errnoText(errno);
    }
    // Ownership passes to the object only now, after the last step that can fail, so a failed open
    // leaves the port closed.
    fd = guardFd.release();
    openName = portName;
    errorText = warning;
    if (traceStream) {
        // Line times count from the opening, as in the plug-in's trace file.
        traceStart = std::chrono::steady_clock::now();
        const auto wall = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::system_clock::now().time_since_epoch());
        traceText(trace_line::Session, trace_line::wallClockText(wall.count()) + " open " +
                                           openName + " at " + std::to_string(baudRate) +
                                           " bit/s");
    }
    return HostCode::Ok;
}

// Closing twice is harmless. Exclusive use and the lock are given up while the descriptor is still
// valid, and their results are ignored because a vanished device may refuse them.
int PosixSerialPort::close()
{
    std::lock_guard<std::mutex> guard(stateMutex);
    if (fd < 0)
        return HostCode::Ok;
    ::ioctl(fd, TIOCNXCL);
    ::flock(fd, LOCK_UN);
    ::close(fd);
    fd = -1;
    vanishedDevice = false;
    return HostCode::Ok;
}

// False for a vanished device although the descriptor is still held, which tells the caller that
// open may be called again.
bool PosixSerialPort::isOpen() const
{
    std::lock_guard<std::mutex> guard(stateMutex);
    return fd >= 0 && !vanishedDevice;
}

int PosixSerialPort::flushOutput()
{
    std::lock_guard<std::mutex> guard(stateMutex);
    if (fd < 0)
        return fail(HostCode::PortNotOpen, "port not open");
    // tcdrain has no time-out of its own: wait for the output queue to empty
    // first, so that a stalled line cannot hang the caller.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(writeTimeoutMs);
    for (;;) {
        int queued = 0;
        if (::ioctl(fd, TIOCOUTQ, &queued) != 0) {
            if (vanished(errno))
                return gone(errnoText(errno));
            break;  // the driver cannot tell; let tcdrain decide
        }
        // Tested before the deadline, so a queue that empties at the last moment still counts as
        // sent.
        if (queued <= 0)
            break;
        if (remainingMs(deadline) == 0)
            return fail(HostCode::PortTimeout,
                        openName + ": output not sent within " + std::to_string(writeTimeoutMs) +
                            " ms");
        // Asks for no events, so the poll is a pause of up to 5 ms that ends early only on a
        // hang-up or an interruption.
        pollfd entry {fd, 0, 0};
        ::poll(&entry, 1, 5);
        if (entry.revents & (POLLHUP | POLLERR | POLLNVAL))
            return gone("hung up");
    }
    // An empty queue may still leave bytes in the hardware; tcdrain waits for those too.
    if (::tcdrain(fd) != 0)
        return ioFailure("drain");
    return HostCode::Ok;
}

// Drops only bytes received but not yet read; output still queued is not touched.
int PosixSerialPort::purgeInput()
{
    std::lock_guard<std::mutex> guard(stateMutex);
    if (fd < 0)
        return fail(HostCode::PortNotOpen, "port not open");
    if (::tcflush(fd, TCIFLUSH) != 0)
        return ioFailure("purge");
    return HostCode::Ok;
}

// Returns Ok on a time-out too, so the caller must compare actuallyRead with toRead: asking for 10
// bytes when only 4 arrive gives Ok and 4. A time-out of 0 takes what is waiting and returns.
// After an error, actuallyRead still counts the bytes already stored.
int PosixSerialPort::read(void* buffer, std::uint64_t toRead, std::uint64_t& actuallyRead,
                          std::uint64_t& timeoutMs)
{
    std::lock_guard<std::mutex> guard(stateMutex);
    actuallyRead = 0;
    if (fd < 0)
        return fail(HostCode::PortNotOpen, "port not open");
    if (!buffer && toRead > 0)
        return fail(HostCode::BadArgument, "no read buffer");
    // Capped at one hour, so a huge value can neither overflow the deadline nor the int that poll
    // takes.
    const std::uint64_t cappedMs = timeoutMs > 3600000u ? 3600000u : timeoutMs;
    // Set once for the whole call; arriving bytes do not extend it.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(cappedMs);
    unsigned char* out = static_cast<unsigned char*>(buffer);
    while (actuallyRead < toRead) {
        const ssize_t got = ::read(fd, out + actuallyRead, toRead - actuallyRead);
        if (got > 0) {
            trace(trace_line::Read, out + actuallyRead, static_cast<std::size_t>(got));
            actuallyRead += static_cast<std::uint64_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return ioFailure("read");
        // Nothing waiting (or end of file on a closed peer): wait for more.
        const int waitMs = remainingMs(deadline);
        if (waitMs == 0)
            break;
        // Reached only with nothing left to read, so a hang-up means the device is gone.
        const int waited = waitReady(POLLIN, waitMs);
        if (waited != HostCode::Ok)
            return waited;
    }
    errorText.clear();
    return HostCode::Ok;
}

// Ok means the driver has taken the bytes, not that they have left the line; flushOutput waits for
// that. On failure `written` tells how many were taken.
int PosixSerialPort::write(const void* data, std::uint64_t& length, std::uint64_t& written)
{
    std::lock_guard<std::mutex> guard(stateMutex);
    written = 0;
    if (fd < 0)
        return fail(HostCode::PortNotOpen, "port not open");
    if (!data && length > 0)
        return fail(HostCode::BadArgument, "no data to write");
    const unsigned char* in = static_cast<const unsigned char*>(data);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(writeTimeoutMs);
    while (written < length) {
        const ssize_t put = ::write(fd, in + written, length - written);
        if (put > 0) {
            trace(trace_line::Written, in + written, static_cast<std::size_t>(put));
            written += static_cast<std::uint64_t>(put);
            // Progress restarts the limit, so it bounds a stall and not the whole transfer. At
            // 1200 bit/s, about 120 bytes a second, 1000 bytes need over 8 s and still pass the
            // default 2000 ms limit while the driver keeps taking some.
            deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(writeTimeoutMs);
            continue;
        }
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return ioFailure("write");
        const int waitMs = remainingMs(deadline);
        if (waitMs == 0)
            return fail(HostCode::PortTimeout, openName + ": write stalled for " +
                                                   std::to_string(writeTimeoutMs) + " ms");
        // Ok does not promise room: the loop tries the write again and the deadline test above
        // ends it.
        const int waited = waitReady(POLLOUT, waitMs);
        if (waited != HostCode::Ok)
            return waited;
    }
    errorText.clear();
    return HostCode::Ok;
}

// Reports how many bytes can be read without waiting; `count` is 0 on failure.
int PosixSerialPort::bytesWaiting(int& count)
{
    std::lock_guard<std::mutex> guard(stateMutex);
    count = 0;
    if (fd < 0)
        return fail(HostCode::PortNotOpen, "port not open");
    int waiting = 0;
    if (::ioctl(fd, FIONREAD, &waiting) != 0)
        return ioFailure("FIONREAD");
    count = waiting;
    return HostCode::Ok;
}

}  // namespace hostkit
