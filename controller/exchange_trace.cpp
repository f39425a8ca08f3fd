/*
 * Appends timed lines to the trace file while a link is open. The setting gives the path, the
 * start of the link sets the time origin and opens the file, and each line then goes through
 * writeLocked, which rotates the file at the cap and stops the trace on failure. Public methods
 * take the mutex, which is not recursive, so the private ...Locked helpers must be called with it
 * held and never take it themselves. `fileOpen` lets active() answer without the mutex.
 */
#include "controller/exchange_trace.h"

#include <cerrno>

#include "controller/trace_line.h"
#include "controller/trace_path.h"
#include "platform/platform.h"

void ExchangeTrace::setClock(CommandClock* newClock)
{
    std::lock_guard<std::mutex> lock(guard);
    // Not owned: the clock must outlive its use here; null selects the monotonic clock.
    clock = newClock;
}

void ExchangeTrace::setCapBytes(std::int64_t bytes)
{
    std::lock_guard<std::mutex> lock(guard);
    capBytes = bytes;
}

void ExchangeTrace::setSetting(const std::string& newSetting)
{
    std::lock_guard<std::mutex> lock(guard);
    // With a link open but no file, the same setting passes through, so setting it again retries a
    // trace that stopped.
    if (newSetting == settingText && (file || !linkOpen))
        return;
    closeLocked();
    settingText = newSetting;
    std::string why;
    filePath = trace_path::resolve(settingText, why);
    problemText = why.empty() ? std::string()
                              : "The trace file \"" + settingText + "\" cannot be used: " + why +
                                    "; the driver runs without a trace.";
    // The time origin is kept, so line times still count from the start of the link.
    if (linkOpen && openLocked())
        writeLocked(startLineLocked("trace on during the link"));
}

std::string ExchangeTrace::setting() const
{
    std::lock_guard<std::mutex> lock(guard);
    return settingText;
}

std::string ExchangeTrace::problem() const
{
    std::lock_guard<std::mutex> lock(guard);
    return problemText;
}

bool ExchangeTrace::linkStarts()
{
    std::lock_guard<std::mutex> lock(guard);
    linkOpen = true;
    originMicros = nowMicros();
    return file || openLocked();
}

void ExchangeTrace::started(const std::string& what)
{
    std::lock_guard<std::mutex> lock(guard);
    if (file)
        writeLocked(startLineLocked(what));
}

void ExchangeTrace::linkEnds(const std::string& what)
{
    std::lock_guard<std::mutex> lock(guard);
    if (file) {
        std::string text;
        trace_line::appendLine(text, nowMicros() - originMicros, trace_line::Session, what.data(),
                               what.size());
        writeLocked(text);
    }
    closeLocked();
    linkOpen = false;
}

void ExchangeTrace::line(char tag, const void* data, std::size_t length)
{
    std::lock_guard<std::mutex> lock(guard);
    if (!file)
        return;
    std::string text;
    text.reserve(32 + length);
    trace_line::appendLine(text, nowMicros() - originMicros, tag, data, length);
    writeLocked(text);
}

bool ExchangeTrace::openLocked()
{
    // Returns before touching problemText, so a reason found while resolving the setting survives.
    if (filePath.empty())
        return false;
    std::string why;
    file.reset(platform::openForAppend(filePath, why));
    if (!file) {
        problemText = "The trace file " + filePath + " cannot be opened (" + why +
                      "); the driver runs without a trace.";
        return false;
    }
    // Lines left by earlier links count towards the cap too.
    std::fseek(file.get(), 0, SEEK_END);
    const long size = std::ftell(file.get());
    fileBytes = size > 0 ? size : 0;
    problemText.clear();
    fileOpen.store(true, std::memory_order_release);
    return true;
}

void ExchangeTrace::closeLocked()
{
    fileOpen.store(false, std::memory_order_release);
    file.reset();
}

void ExchangeTrace::stopLocked(const std::string& why)
{
    closeLocked();
    problemText = "The trace to " + filePath + " stopped: " + why +
                  "; the driver runs without a trace.";
}

bool ExchangeTrace::writeLocked(const std::string& text)
{
    if (!file)
        return false;
    // With a cap of 100, 90 bytes present and a line of 20, the file is rotated first. An empty
    // file takes a line of any length, which also keeps the start line written by rotateLocked
    // from rotating again.
    if (fileBytes > 0 && fileBytes + static_cast<std::int64_t>(text.size()) > capBytes &&
        !rotateLocked())
        return false;
    // Cleared so that a failure that sets no error number is not reported with an older one.
    errno = 0;
    const std::size_t put = std::fwrite(text.data(), 1, text.size(), file.get());
    // Flushed line by line, so that a host that dies leaves a whole trace.
    if (put != text.size() || std::fflush(file.get()) != 0) {
        const int error = errno;
        stopLocked("it cannot be written (" +
                   (error ? platform::errorText(error) : std::string("write failed")) + ")");
        return false;
    }
    fileBytes += static_cast<std::int64_t>(text.size());
    return true;
}

bool ExchangeTrace::rotateLocked()
{
    // Closed before the rename, since some systems refuse to rename an open file. `fileOpen` stays
    // true meanwhile; other threads' lines wait on the mutex.
    file.reset();
    const std::string older = filePath + ".1";
    std::string why;
    if (!platform::replaceFile(filePath, older, why)) {
        stopLocked("it cannot be renamed to " + older + " (" + why + ")");
        return false;
    }
    file.reset(platform::openForAppend(filePath, why));
    if (!file) {
        stopLocked("a new file cannot be started after the old one became " + older + " (" +
                   why + ")");
        return false;
    }
    fileBytes = 0;
    return writeLocked(startLineLocked("continued; the lines before are in " + older));
}

std::string ExchangeTrace::startLineLocked(const std::string& what)
{
    // The wall-clock time beside the offset lets a reader turn the offsets of later lines into
    // times of day.
    CommandClock& source = clock ? *clock : monotonicClock();
    const std::string text = trace_line::wallClockText(source.wallMicros()) + " " + what;
    std::string out;
    trace_line::appendLine(out, nowMicros() - originMicros, trace_line::Session, text.data(),
                           text.size());
    return out;
}

std::int64_t ExchangeTrace::nowMicros() const
{
    return clock ? clock->nowMicros() : monotonicClock().nowMicros();
}
