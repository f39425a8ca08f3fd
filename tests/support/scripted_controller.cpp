/*
 * Plays a serial device from a script. A write is journaled, looked up by its exact text among the
 * one-shot and then the standing replies, and its reply is cut into timed pieces on pending_. The
 * read side hands out only pieces whose time has come on the virtual clock, so a test must advance
 * that clock before delayed bytes show up. One mutex guards the scripts, the queue and the journal
 * entries made here.
 */
#include "scripted_controller.h"

#include <algorithm>
#include <cstring>

#include "counting_mutex.h"

std::vector<std::string> WireJournal::commands() const
{
    std::vector<std::string> out;
    for (const auto& w : writes)
        out.push_back(w.text);
    return out;
}

ScriptedController::ScriptedController(VirtualClock& clock)
    : clock_(clock), journal_(std::make_shared<WireJournal>())
{
}

void ScriptedController::on(const std::string& command, const std::string& bytes)
{
    ScriptedReply reply;
    reply.bytes = bytes;
    on(command, reply);
}

void ScriptedController::on(const std::string& command, const ScriptedReply& reply)
{
    std::lock_guard<std::mutex> lock(mutex_);
    standing_[command] = reply;
}

void ScriptedController::once(const std::string& command, const std::string& bytes)
{
    ScriptedReply reply;
    reply.bytes = bytes;
    once(command, reply);
}

void ScriptedController::once(const std::string& command, const ScriptedReply& reply)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Queued behind earlier one-shots for the same command; the standing reply takes over once the
    // queue is used up.
    oneShot_[command].push_back(reply);
}

void ScriptedController::silent(const std::string& command)
{
    std::lock_guard<std::mutex> lock(mutex_);
    standing_.erase(command);
    oneShot_.erase(command);
}

void ScriptedController::inject(const std::string& bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.push_back({clock_.nowMicros(), bytes});
}

void ScriptedController::clearJournal()
{
    // Assigns into the existing journal object, so holders of the shared pointer see it emptied
    // too. Scripts and unread bytes stay.
    std::lock_guard<std::mutex> lock(mutex_);
    *journal_ = WireJournal{};
}

int ScriptedController::open(const char* portName, const std::uint64_t& baudRate,
                             const Parity& parity, const char* options)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Journaled before the result is decided, so refused opens are listed as well; null options
    // appear as "-".
    journal_->events.push_back("open " + std::string(portName ? portName : "") + " " +
                               std::to_string(baudRate) + " " + std::to_string(parity) + " " +
                               (options ? options : "-"));
    if (openResult != 0)
        return openResult;
    portOpen = true;
    return 0;
}

int ScriptedController::close()
{
    std::lock_guard<std::mutex> lock(mutex_);
    journal_->events.push_back("close");
    portOpen = false;
    // Unread pieces, even those not yet due, are lost on close; the scripted replies remain for
    // the next open.
    pending_.clear();
    return 0;
}

int ScriptedController::flushOutput()
{
    std::lock_guard<std::mutex> lock(mutex_);
    journal_->events.push_back("flush");
    return 0;
}

int ScriptedController::purgeInput()
{
    std::lock_guard<std::mutex> lock(mutex_);
    journal_->events.push_back("purge");
    const std::int64_t now = clock_.nowMicros();
    // Only bytes that have already arrived are dropped. Pieces due later survive, so the tail of a
    // delayed reply can still turn up after a purge.
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                  [now](const Pending& p) { return p.availableAt <= now; }),
                   pending_.end());
    return 0;
}

int ScriptedController::bytesWaiting(int& count)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const std::int64_t now = clock_.nowMicros();
    std::size_t n = 0;
    for (const auto& p : pending_)
        if (p.availableAt <= now)
            n += p.bytes.size();
    count = static_cast<int>(n);
    return 0;
}

int ScriptedController::read(void* buffer, std::uint64_t toRead, std::uint64_t& actuallyRead,
                             std::uint64_t& /*timeoutMs*/)
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++readCalls;
    actuallyRead = 0;
    // A scripted read error is delivered once and takes no bytes; those sent with the same reply
    // stay queued for the next read.
    if (pendingReadError_ != 0) {
        const int code = pendingReadError_;
        pendingReadError_ = 0;
        return code;
    }
    const std::int64_t now = clock_.nowMicros();
    char* out = static_cast<char*>(buffer);
    // Never waits: it returns what is due, possibly nothing, with result 0. Pieces are taken
    // strictly from the front, so one not yet due holds back those behind it, and a partly read
    // piece keeps its remainder.
    while (actuallyRead < toRead && !pending_.empty() && pending_.front().availableAt <= now) {
        Pending& p = pending_.front();
        const std::size_t take =
            std::min<std::size_t>(p.bytes.size(), static_cast<std::size_t>(toRead - actuallyRead));
        std::memcpy(out + actuallyRead, p.bytes.data(), take);
        actuallyRead += take;
        p.bytes.erase(0, take);
        if (p.bytes.empty())
            pending_.pop_front();
    }
    return 0;
}

int ScriptedController::write(const void* data, std::uint64_t& length, std::uint64_t& written)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string text(static_cast<const char*>(data), static_cast<std::size_t>(length));
    if (requiredLock && !requiredLock->heldByCurrentThread())
        ++journal_->unlockedWrites;
    // The clock moves by the write's duration before the reply is scheduled, so reply delays count
    // from the end of the write.
    const std::int64_t start = clock_.nowMicros();
    clock_.advanceMicros(writeDurationMicros);
    journal_->writes.push_back({text, start, clock_.nowMicros()});
    journal_->events.push_back("write " + text);
    written = 0;

    // Checked before the scripts are consulted, so a general failure uses up no one-shot reply.
    // The attempt is already in the journal.
    if (failAllWrites_ != 0)
        return failAllWrites_;

    ScriptedReply reply;
    bool found = false;
    auto shot = oneShot_.find(text);
    if (shot != oneShot_.end() && !shot->second.empty()) {
        reply = shot->second.front();
        shot->second.pop_front();
        found = true;
    } else {
        auto standing = standing_.find(text);
        if (standing != standing_.end()) {
            reply = standing->second;
            found = true;
        }
    }
    // A failing one-shot has been consumed by now; written stays 0 and no reply is scheduled.
    if (found && reply.writeResult != 0)
        return reply.writeResult;
    written = length;
    if (found)
        schedule(reply);
    return 0;
}

// Called from write with mutex_ held, so it must not lock again. For "12:34:56#" with chunks 3 and
// 2, delayMs 10 and chunkGapMs 30, "12:" is due at 10 ms, "34" at 40 ms and the rest, ":56#", at
// 70 ms.
void ScriptedController::schedule(const ScriptedReply& reply)
{
    // Overwrites any error not yet read, so a later reply with readResult 0 cancels it.
    pendingReadError_ = reply.readResult;
    std::int64_t at = clock_.nowMicros() + static_cast<std::int64_t>(reply.delayMs) * 1000;
    std::size_t offset = 0;
    for (std::size_t size : reply.chunks) {
        if (offset >= reply.bytes.size())
            break;
        pending_.push_back({at, reply.bytes.substr(offset, size)});
        offset += size;
        at += static_cast<std::int64_t>(reply.chunkGapMs) * 1000;
    }
    if (offset < reply.bytes.size())
        pending_.push_back({at, reply.bytes.substr(offset)});
}
