#pragma once
// Our termios port behind the driver's serial interface, every call passed
// through unchanged; a test's port derives from it to watch the writes.
// POSIX hosts only (the end-to-end and soak tests).

#include <cstdint>

#include "hostkit/serial_port.h"

class TermiosPortThrough : public SerXInterface {
public:
    int open(const char* name, const std::uint64_t& baud, const Parity& parity,
             const char* options) override
    {
        return port.open(name, baud, parity, options);
    }
    int close() override { return port.close(); }
    bool isOpen() const override { return port.isOpen(); }
    int flushOutput() override { return port.flushOutput(); }
    int purgeInput() override { return port.purgeInput(); }
    int read(void* buffer, std::uint64_t toRead, std::uint64_t& got,
             std::uint64_t& timeoutMs) override
    {
        return port.read(buffer, toRead, got, timeoutMs);
    }
    int write(const void* data, std::uint64_t& length, std::uint64_t& written) override
    {
        return port.write(data, length, written);
    }
    int bytesWaiting(int& count) override { return port.bytesWaiting(count); }

protected:
    hostkit::PosixSerialPort port;
};
