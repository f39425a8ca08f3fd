#include <algorithm>
#include <cstring>

#include "controller/OnStep.h"
#include "controller/trace_line.h"
#include "host/result_codes.h"

namespace {
constexpr int MinCommandSpacingMs = 100;
constexpr int PollStepMs = 25;
const std::string ReplyTrimSet = "\n\r#";
}  // namespace

int OnStep::sendCommand(std::string command, std::string& reply, int timeoutMs, char terminator,
                        int count)
{
    // Pacing: at least 100 ms between the end of the last write and this one.
    TimeValue now = currentTime();
    float elapsed = static_cast<float>(now.seconds - lastCommandTime.seconds) +
                    static_cast<float>(now.microseconds - lastCommandTime.microseconds) * 1e-6f;
    // Seconds and microseconds are subtracted separately, so the second part may be negative: from
    // 5.950000 to 6.020500 is 1 - 0.9295 = 0.0705 s. Truncated to 70 whole ms, that gives a sleep
    // of 30 ms; dropping the fraction lengthens the pause rather than cutting it short.
    if (elapsed < 0.1f) {
        now = currentTime();
        elapsed = static_cast<float>(now.seconds - lastCommandTime.seconds) +
                  static_cast<float>(now.microseconds - lastCommandTime.microseconds) * 1e-6f;
        // Converted only once known to lie in [0, 100): a clock set back
        // counts as no time elapsed, and never sleeps longer than 100 ms.
        const float elapsedMs = elapsed * 1000.0f;
        if (elapsedMs < static_cast<float>(MinCommandSpacingMs)) {
            const int wholeMs = elapsedMs > 0.0f ? static_cast<int>(elapsedMs) : 0;
            clock->sleepMs(MinCommandSpacingMs - wholeMs);
        }
        clock->yieldThread();
    }

    // Stale bytes (a late reply, chatter) must not be taken for this reply.
    int waiting = 0;
    serialPort->bytesWaiting(waiting);
    if (waiting != 0) {
        serialPort->purgeInput();
        if (trace.active())
            trace.missing(std::to_string(waiting) + " unread bytes discarded before the command");
    }

    reply.clear();
    std::uint64_t length = command.size();
    std::uint64_t written = 0;
    const int writeResult = serialPort->write(command.data(), length, written);
    // Stamped before the result is examined, so a failed write also holds back the next command.
    lastCommandTime = currentTime();
    serialPort->flushOutput();
    if (writeResult != Result::Ok) {
        // Only NotConnected marks the link as down; after other write errors the driver still
        // counts as connected.
        if (writeResult == Result::NotConnected)
            connected = false;
        if (trace.active()) {
            std::string refused;
            trace_line::appendPrintable(refused, command.data(), command.size());
            trace.missing(writeResult == Result::NotConnected
                              ? "hang-up: writing " + refused + " answered " +
                                    std::to_string(writeResult) + ", the link is down"
                              : "write of " + refused + " refused: " + std::to_string(writeResult));
        }
        recordExchange(command, writeResult, reply);
        return writeResult;
    }
    if (trace.active())
        trace.written(command.data(), command.size());

    // A zero time-out or a fixed count of 0 means that no reply is due. Calling readResponse for
    // these would be pointless: with a count of 0 and a silent port it would poll for the whole
    // time-out and then report a failure. The outcome Written records that nothing confirmed the
    // command.
    if (timeoutMs == 0 || (terminator == FixedCountMode && count == 0)) {
        clock->sleepMs(MinCommandSpacingMs);
        exchanges.add(command, reply, ExchangeOutcome::Written);
        return Result::Ok;
    }
    const int result = readResponse(reply, timeoutMs, terminator, count);
    recordExchange(command, result, reply);
    return result;
}

// Judges the first character alone: "1" and "0" pass, "x1" marks the last exchange unreadable. An
// empty reply keeps the outcome it was recorded with.
void OnStep::checkNumericReply(const std::string& reply)
{
    if (!reply.empty() && reply[0] != '0' && reply[0] != '1')
        exchanges.markLastUnreadable();
}

// Serves failed writes, which come with an empty reply, as well as reads. A time-out is split by
// what arrived: nothing is NoAnswer, a partial text is Incomplete. Result codes not listed here
// stay Refused.
void OnStep::recordExchange(const std::string& command, int result, const std::string& reply)
{
    ExchangeOutcome outcome = ExchangeOutcome::Refused;
    if (result == Result::Ok)
        outcome = ExchangeOutcome::Answered;
    else if (result == Result::Timeout)
        outcome = reply.empty() ? ExchangeOutcome::NoAnswer : ExchangeOutcome::Incomplete;
    else if (result == Result::ReplyTooLong)
        outcome = ExchangeOutcome::TooLong;
    else if (result == Result::NotConnected)
        outcome = ExchangeOutcome::HangUp;
    exchanges.add(command, reply, outcome);
}

int OnStep::readResponse(std::string& reply, int timeoutMs, char terminator, int count)
{
    char buffer[ReplyLimit];
    std::memset(buffer, 0, sizeof buffer);
    int received = 0;
    int idleMs = 0;
    int outcome = Result::Ok;
    int tooMany = 0;  // the batch that would have overrun the buffer

    // One empty poll: true when the time-out is used up, otherwise after a
    // 25 ms pause.
    auto idlePollTimesOut = [&]() {
        idleMs += PollStepMs;
        if (idleMs >= timeoutMs)
            return true;
        clock->sleepMs(PollStepMs);
        clock->yieldThread();
        return false;
    };

    for (;;) {
        int waiting = 0;
        // A port that says the device is gone ends the wait at once: no
        // reply can come, and the exchange is recorded as a hang-up. The
        // link is judged by the next write (a network link may connect again).
        if (serialPort->bytesWaiting(waiting) == Result::NotConnected) {
            if (trace.active())
                traceReply(buffer, received, Result::NotConnected, timeoutMs, 0);
            reply.clear();
            return Result::NotConnected;
        }
        if (waiting <= 0) {
            if (idlePollTimesOut()) {
                outcome = Result::Timeout;
                break;
            }
            continue;
        }
        if (waiting > ReplyLimit - received) {  // no overflow for any count
            outcome = Result::ReplyTooLong;
            tooMany = waiting;
            break;
        }
        std::uint64_t got = 0;
        std::uint64_t readTimeout = static_cast<std::uint64_t>(timeoutMs);
        const int readResult = serialPort->read(buffer + received,
                                                static_cast<std::uint64_t>(waiting), got,
                                                readTimeout);
        if (readResult != Result::Ok) {
            if (trace.active())
                traceReply(buffer, received, readResult, timeoutMs, 0);
            reply.clear();
            return readResult;
        }
        // Never trust a count larger than what was asked for.
        if (got > static_cast<std::uint64_t>(waiting))
            got = static_cast<std::uint64_t>(waiting);
        // Bytes reported but none delivered count as an empty poll, so a port
        // that keeps announcing data it never hands over cannot hold the
        // line beyond the time-out.
        if (got == 0) {
            if (idlePollTimesOut()) {
                outcome = Result::Timeout;
                break;
            }
            continue;
        }
        received += static_cast<int>(got);
        idleMs = 0;

        if (terminator == FixedCountMode && received >= count)
            break;
        if (received >= 3 &&
            (buffer[received - 2] == terminator || buffer[received - 3] == terminator))
            break;
        if (received >= ReplyLimit)
            break;
        if (received > 0 && buffer[received - 1] == terminator)
            break;
    }

    if (trace.active())
        traceReply(buffer, received, outcome, timeoutMs, tooMany);
    if (received == 0) {
        reply.clear();
        return Result::Timeout;
    }
    // A zero byte, if one arrived, ends the text.
    const char* const begin = buffer;
    const char* const end = buffer + received;
    reply.assign(begin, std::find(begin, end, '\0'));
    // Bytes that came after the reply's terminator in the same read (line
    // noise, chatter) are not the reply: a status walk would take them for flags.
    if (terminator != FixedCountMode) {
        const std::size_t text = reply.find_first_not_of(ReplyTrimSet);
        const std::size_t ends = text == std::string::npos ? text : reply.find(terminator, text);
        if (ends != std::string::npos)
            reply.erase(ends + 1);
    }
    trim(reply, ReplyTrimSet);
    return outcome;
}

// Writes the received bytes first, then one line for the failure, so a partial reply shows up
// ahead of its reason. `waiting` matters only for ReplyTooLong.
void OnStep::traceReply(const char* bytes, int received, int outcome, int timeoutMs, int waiting)
{
    if (received > 0)
        trace.read(bytes, static_cast<std::size_t>(received));
    const std::string limit = std::to_string(timeoutMs) + " ms";
    if (outcome == Result::Ok)
        return;
    if (outcome == Result::Timeout)
        trace.missing(received == 0 ? "no reply within " + limit
                                    : "reply incomplete: silence for " + limit);
    else if (outcome == Result::ReplyTooLong)
        trace.missing("reply too long: " + std::to_string(waiting) + " more bytes waiting after " +
                      std::to_string(received) + ", over the " + std::to_string(ReplyLimit) +
                      "-byte limit");
    else if (outcome == Result::NotConnected)
        trace.missing("hang-up: the read answered " + std::to_string(outcome) +
                      ", the link is down");
    else
        trace.missing("read refused: " + std::to_string(outcome));
}

std::string& OnStep::ltrim(std::string& text, const std::string& characters)
{
    // When every character is in the set the search yields npos, and erasing npos characters from
    // 0 empties the text.
    text.erase(0, text.find_first_not_of(characters));
    return text;
}

std::string& OnStep::rtrim(std::string& text, const std::string& characters)
{
    const std::size_t last = text.find_last_not_of(characters);
    text.erase(last == std::string::npos ? 0 : last + 1);
    return text;
}

std::string& OnStep::trim(std::string& text, const std::string& characters)
{
    return ltrim(rtrim(text, characters), characters);
}
