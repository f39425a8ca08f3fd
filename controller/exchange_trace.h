#pragma once
// The trace file of the controller exchange: one line per command written,
// reply read or reply missed (format in trace_line.h), appended to the file
// that the TraceFile setting names. It is written only while a link is open;
// a file that cannot be written never fails the link, the trace just stops and
// says why in problem(). At the size cap the file becomes <name>.1 (replacing
// an older one) and a new file starts. Lines from several threads never mix.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "controller/clock.h"
#include "controller/trace_line.h"

class ExchangeTrace {
public:
    static constexpr std::int64_t DefaultCapBytes = 5 * 1024 * 1024;

    ExchangeTrace() = default;
    ~ExchangeTrace() = default;
    ExchangeTrace(const ExchangeTrace&) = delete;
    ExchangeTrace& operator=(const ExchangeTrace&) = delete;

    void setClock(CommandClock* clock);
    void setCapBytes(std::int64_t bytes);

    // The TraceFile setting: empty turns the trace off; a relative path, or
    // one starting with ~, is taken from the user's home folder. While a link
    // is open the change applies at once.
    void setSetting(const std::string& setting);
    std::string setting() const;
    // Why the trace is not written; empty while all is well or while it is off.
    std::string problem() const;

    // A link starts: the line times count from here; opens the file. True
    // when lines are written (then say what started with started()).
    bool linkStarts();
    // A line with the wall-clock time and what started.
    void started(const std::string& what);
    // The link ends: writes a last line and closes the file.
    void linkEnds(const std::string& what);

    // True while lines are written; callers skip all tracing work otherwise.
    bool active() const { return fileOpen.load(std::memory_order_acquire); }
    void written(const void* data, std::size_t length) { line(trace_line::Written, data, length); }
    void read(const void* data, std::size_t length) { line(trace_line::Read, data, length); }
    // A reply that did not come, a refusal, a hang-up.
    void missing(const std::string& text) { line(trace_line::Missing, text.data(), text.size()); }
    void session(const std::string& text) { line(trace_line::Session, text.data(), text.size()); }

private:
    struct FileCloser {
        void operator()(std::FILE* open) const { std::fclose(open); }
    };

    void line(char tag, const void* data, std::size_t length);
    // Caller holds `guard`.
    bool openLocked();
    void closeLocked();
    bool writeLocked(const std::string& text);
    bool rotateLocked();
    void stopLocked(const std::string& why);
    std::string startLineLocked(const std::string& what);
    std::int64_t nowMicros() const;

    mutable std::mutex guard;
    CommandClock* clock = nullptr;
    std::int64_t capBytes = DefaultCapBytes;
    std::string settingText;
    std::string filePath;
    std::string problemText;
    std::unique_ptr<std::FILE, FileCloser> file;
    std::int64_t fileBytes = 0;
    std::int64_t originMicros = 0;
    bool linkOpen = false;
    std::atomic<bool> fileOpen{false};
};
