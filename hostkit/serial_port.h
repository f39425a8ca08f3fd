#pragma once
// Serial-port service over POSIX termios: raw 8N1, no flow control, exclusive.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>

#include "host/services.h"

namespace hostkit {

class PosixSerialPort final : public SerXInterface {
public:
    PosixSerialPort();
    ~PosixSerialPort() override;
    PosixSerialPort(const PosixSerialPort&) = delete;
    PosixSerialPort& operator=(const PosixSerialPort&) = delete;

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

    // Every write and read goes to this stream when set (not owned), in the
    // line format of the plug-in's trace file (controller/trace_line.h).
    void setTrace(std::ostream* stream);
    // A write, or a drain, that makes no progress for this long gives up.
    void setWriteTimeoutMs(int ms) { writeTimeoutMs = ms; }
    // Text of the last failure, for the user; empty after a success.
    std::string lastError() const;
    const std::string& portName() const { return openName; }

    // True for the speeds open accepts.
    static bool supportedSpeed(std::uint64_t bitsPerSecond);

private:
    int fail(int code, const std::string& text);
    int gone(const std::string& what);
    // After a failed system call: gone when the device vanished, otherwise an
    // I/O error naming the operation ("read", "drain", ...).
    int ioFailure(const char* operation);
    // Waits up to waitMs for the descriptor to be ready for `events`; Ok also
    // when the wait ends without it, an error on a failed poll or a hang-up.
    int waitReady(short events, int waitMs);
    void trace(char tag, const void* data, std::size_t length);
    void traceText(char tag, const std::string& text);

    int fd = -1;
    // The device vanished under an open descriptor: the port reports itself
    // closed, so that the next open takes the name afresh (a new device there).
    bool vanishedDevice = false;
    std::string openName;
    std::string errorText;
    int writeTimeoutMs = 2000;
    std::ostream* traceStream = nullptr;
    std::chrono::steady_clock::time_point traceStart;
    mutable std::mutex stateMutex;
};

}  // namespace hostkit
