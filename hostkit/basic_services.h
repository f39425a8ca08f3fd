#pragma once
// Small host services: recursive mutex, sleeper, tick count, logger, string.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "host/services.h"

namespace hostkit {

// Recursive: the thread that holds it may lock it again and unlocks it as
// often. An unlock by a thread that does not hold it is refused, not undefined.
class RecursiveMutex final : public MutexInterface {
public:
    int lock() override;
    int unlock() override;
    // Depth held by the calling thread.
    int depth() const;

private:
    mutable std::mutex guard;
    std::condition_variable released;
    std::thread::id owner;
    int count = 0;
};

// The three services below offer operations of our own, which the driver
// never calls.
class ThreadSleeper final : public SleeperInterface {
public:
    int sleep(const int& milliseconds);
};

// Milliseconds since the service was made.
class SteadyTickCount final : public TickCountInterface {
public:
    SteadyTickCount() : start(std::chrono::steady_clock::now()) {}
    int elapsed();

private:
    std::chrono::steady_clock::time_point start;
};

// Hands every line to a sink (by default nothing); the driver keeps no log of its own.
class LineLogger final : public LoggerInterface {
public:
    using Sink = std::function<void(const std::string&)>;
    explicit LineLogger(Sink lineSink = {}) : sink(std::move(lineSink)) {}
    int out(const char* text);

private:
    std::mutex guard;
    Sink sink;
};

class HostText final : public BasicStringInterface {
public:
    int setText(const char* value) override
    {
        text = value ? value : "";
        return 0;
    }
    std::string text;
};

}  // namespace hostkit
