#pragma once
// Shared pieces of the fuzz targets: a front-to-back reader of the fuzzer's
// bytes, a serial line whose replies come from those bytes, and a check that
// turns a broken property into a crash libFuzzer keeps.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/services.h"
#include "support/counting_mutex.h"
#include "support/virtual_clock.h"

#define FUZZ_CHECK(condition)                                                           \
    do {                                                                                \
        if (!(condition)) {                                                             \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__,    \
                         #condition);                                                   \
            std::abort();                                                               \
        }                                                                               \
    } while (0)

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}

    bool empty() const { return p_ == end_; }
    std::size_t left() const { return static_cast<std::size_t>(end_ - p_); }
    // The next byte, or `otherwise` once the input is used up.
    std::uint8_t byte(std::uint8_t otherwise = 0) { return p_ == end_ ? otherwise : *p_++; }
    std::string bytes(std::size_t count)
    {
        if (count > left())
            count = left();
        std::string out(reinterpret_cast<const char*>(p_), count);
        p_ += count;
        return out;
    }
    std::string rest() { return bytes(left()); }
    // Eight raw bytes as a double: every bit pattern, NaNs and infinities included.
    double raw()
    {
        std::uint8_t buffer[8] = {};
        for (std::uint8_t& b : buffer)
            b = byte();
        double value = 0.0;
        std::memcpy(&value, buffer, sizeof value);
        return value;
    }
    // A value in [low, high] from two bytes.
    double scaled(double low, double high)
    {
        const unsigned v = static_cast<unsigned>(byte()) << 8 | byte();
        return low + (high - low) * static_cast<double>(v) / 65535.0;
    }

private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
};

// A controller line that answers every write with the next record of the
// fuzzer's bytes: a length byte L, then (L < 250) a split byte and L bytes,
// the part after the split arriving 30 ms after the first; L >= 250 is
// silence. Once the bytes are used up the line stays silent. Every write made
// without the host mutex held is counted.
class FuzzedLine final : public SerXInterface {
public:
    FuzzedLine(VirtualClock& clock, FuzzInput& input) : clock_(clock), input_(input) {}

    const CountingMutex* requiredLock = nullptr;
    int unlockedWrites = 0;
    int writes = 0;
    bool portOpen = false;
    std::vector<std::string> sent;  // kept only when `keepWritten`
    bool keepWritten = false;

    int open(const char*, const std::uint64_t&, const Parity&, const char*) override
    {
        portOpen = true;
        return 0;
    }
    int close() override
    {
        portOpen = false;
        return 0;
    }
    bool isOpen() const override { return portOpen; }
    int flushOutput() override { return 0; }
    int purgeInput() override
    {
        release();
        now_.clear();
        return 0;
    }
    int write(const void* data, std::uint64_t& length, std::uint64_t& written) override
    {
        ++writes;
        if (requiredLock && !requiredLock->heldByCurrentThread())
            ++unlockedWrites;
        if (keepWritten)
            sent.emplace_back(static_cast<const char*>(data), length);
        written = length;
        now_.clear();
        later_.clear();
        const std::uint8_t length8 = input_.byte(255);
        if (length8 >= 250)
            return 0;
        const std::size_t split = input_.byte();
        const std::string reply = input_.bytes(length8);
        const std::size_t first = reply.empty() ? 0 : split % (reply.size() + 1);
        now_ = reply.substr(0, first);
        later_ = reply.substr(first);
        laterAt_ = clock_.nowMicros() + 30000;
        return 0;
    }
    int bytesWaiting(int& count) override
    {
        release();
        count = static_cast<int>(now_.size());
        return 0;
    }
    int read(void* buffer, std::uint64_t toRead, std::uint64_t& actuallyRead,
             std::uint64_t&) override
    {
        release();
        const std::size_t n = toRead < now_.size() ? static_cast<std::size_t>(toRead) : now_.size();
        std::memcpy(buffer, now_.data(), n);
        now_.erase(0, n);
        actuallyRead = n;
        return 0;
    }

private:
    void release()
    {
        if (!later_.empty() && clock_.nowMicros() >= laterAt_) {
            now_ += later_;
            later_.clear();
        }
    }

    VirtualClock& clock_;
    FuzzInput& input_;
    std::string now_;
    std::string later_;
    std::int64_t laterAt_ = 0;
};
