/*
 * Feeds bytes written through the driver's serial interface straight to the simulated command
 * processor and queues its replies until they are read. Nothing waits: a reply is pending as soon
 * as write() returns, and a read with nothing pending gives zero bytes. The clock adapter and the
 * line reach the simulator by reference, so the simulator's objects must outlive them.
 */
#pragma once
// The simulated controller as the driver's serial port, in one virtual time:
// the driver's sleeps advance the simulator's clock, and the test advances
// it between timer ticks. No pseudo-terminal, no waiting.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "controller/clock.h"
#include "host/services.h"
#include "sim/command_processor.h"
#include "sim/sim_clock.h"

class SimCommandClock final : public CommandClock {
public:
    explicit SimCommandClock(sim::ManualClock& simClock) : clock(simClock) {}
    std::int64_t nowMicros() override
    {
        // Simulated seconds become whole microseconds: 1.5 s reads as 1500000.
        return static_cast<std::int64_t>(clock.monotonic() * 1e6);
    }
    void sleepMs(int milliseconds) override
    {
        // A zero or negative sleep leaves the clock where it is; 250 ms advances it by 0.25 s.
        if (milliseconds > 0)
            clock.advance(milliseconds / 1000.0);
    }
    // A yield still moves time a little, so a poll loop cannot spin forever.
    void yieldThread() override { clock.advance(1e-4); }

private:
    sim::ManualClock& clock;
};

// Lives outside the line and must outlive it. Reopening overwrites name and speed but leaves the
// written bytes to accumulate.
struct SimLineRecord {
    std::string portName;
    std::uint64_t speed = 0;
    int opens = 0;
    std::string written;
};

class SimLine final : public SerXInterface {
public:
    SimLine(sim::CommandProcessor& commandProcessor, SimLineRecord& lineRecord)
        : processor(commandProcessor), record(lineRecord)
    {
    }

    int open(const char* portName, const std::uint64_t& baudRate, const Parity&,
             const char*) override
    {
        record.portName = portName ? portName : "";
        record.speed = baudRate;
        ++record.opens;
        opened = true;
        // Replies left from an earlier session would otherwise answer the first command of the new
        // one.
        pending.clear();
        processor.reset();
        return 0;
    }
    int close() override
    {
        opened = false;
        return 0;
    }
    bool isOpen() const override { return opened; }
    int flushOutput() override { return 0; }
    int purgeInput() override
    {
        pending.clear();
        return 0;
    }
    int read(void* buffer, std::uint64_t toRead, std::uint64_t& actuallyRead,
             std::uint64_t&) override
    {
        const std::size_t count = std::min<std::size_t>(toRead, pending.size());
        std::memcpy(buffer, pending.data(), count);
        pending.erase(0, count);
        actuallyRead = count;
        return 0;
    }
    int write(const void* data, std::uint64_t& length, std::uint64_t& written) override
    {
        const std::string bytes(static_cast<const char*>(data), length);
        record.written += bytes;
        written = length;
        // The bytes are still recorded, but the processor never sees them, so they have no late
        // effect once silence ends.
        if (silent)
            return 0;
        for (const sim::Exchange& exchange : processor.feed(bytes))
            pending += exchange.reply;
        return 0;
    }
    int bytesWaiting(int& count) override
    {
        count = static_cast<int>(pending.size());
        return 0;
    }

    bool silent = false;  // the controller stops answering

private:
    sim::CommandProcessor& processor;
    SimLineRecord& record;
    bool opened = false;
    std::string pending;
};
