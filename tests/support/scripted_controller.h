#pragma once
// A controller behind the serial-port service, scripted per command. Replies
// become readable after their delay in virtual time, optionally in chunks;
// every call is journaled with its virtual timestamp.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/services.h"
#include "virtual_clock.h"

class CountingMutex;

struct ScriptedReply {
    std::string bytes;           // exactly what the controller sends back
    int delayMs = 0;             // after the end of the write
    std::vector<std::size_t> chunks;  // sizes of successive pieces; rest in the last
    int chunkGapMs = 30;         // virtual time between pieces
    int writeResult = 0;         // non-zero: the write fails with this code, no reply
    int readResult = 0;          // non-zero: the next read fails with this code
};

// What happened on the line, kept alive beyond the service (the driver object
// deletes the service it owns).
struct WireJournal {
    struct Write {
        std::string text;
        std::int64_t startMicros;
        std::int64_t endMicros;
    };
    std::vector<Write> writes;
    std::vector<std::string> events;  // "open <port> <speed> <options>", "write <text>", "flush", "purge", "close"
    int unlockedWrites = 0;           // writes made while the required mutex was not held

    std::vector<std::string> commands() const;  // the written texts, in order
};

class ScriptedController final : public SerXInterface {
public:
    explicit ScriptedController(VirtualClock& clock);

    // The reply to `command` every time it is written (replaces earlier ones).
    void on(const std::string& command, const std::string& bytes);
    void on(const std::string& command, const ScriptedReply& reply);
    // One-shot replies, used before the standing one, in order.
    void once(const std::string& command, const std::string& bytes);
    void once(const std::string& command, const ScriptedReply& reply);
    // The controller says nothing to this command (also the default for
    // commands never scripted).
    void silent(const std::string& command);
    // Every write fails with this code from now on (0 clears it).
    void failAllWrites(int code) { failAllWrites_ = code; }
    // Bytes that arrive now, unasked (stale input).
    void inject(const std::string& bytes);

    // Open behaviour and state.
    int openResult = 0;
    bool portOpen = false;
    std::int64_t writeDurationMicros = 0;  // virtual time one write takes
    const CountingMutex* requiredLock = nullptr;

    std::shared_ptr<WireJournal> journal() const { return journal_; }
    std::vector<std::string> commands() const { return journal_->commands(); }
    void clearJournal();

    // SerXInterface
    int open(const char* portName, const std::uint64_t& baudRate, const Parity& parity,
             const char* options) override;
    int close() override;
    bool isOpen() const override { return portOpen; }
    int flushOutput() override;
    int purgeInput() override;
    int read(void* buffer, std::uint64_t toRead, std::uint64_t& actuallyRead,
             std::uint64_t& timeoutMs) override;
    int write(const void* data, std::uint64_t& length, std::uint64_t& written) override;
    int bytesWaiting(int& count) override;

    int readCalls = 0;

private:
    struct Pending {
        std::int64_t availableAt;
        std::string bytes;
    };
    void schedule(const ScriptedReply& reply);

    VirtualClock& clock_;
    std::map<std::string, ScriptedReply> standing_;
    std::map<std::string, std::deque<ScriptedReply>> oneShot_;
    std::deque<Pending> pending_;
    int pendingReadError_ = 0;
    int failAllWrites_ = 0;
    std::shared_ptr<WireJournal> journal_;
    mutable std::mutex mutex_;
};
