#pragma once
// The controller's side of one line, whatever carries it (pseudo-terminal or
// TCP): received bytes reach the interpreter at line speed, replies go through
// the fault injector (or a replayed script) and leave at line speed, and a
// decided hang-up waits until the last reply had time to be read.

#include <cstddef>
#include <deque>
#include <string>

#include "sim/command_processor.h"
#include "sim/faults.h"
#include "sim/script.h"

namespace sim {

struct ServerOptions {
    std::string link;    // symlink to the slave side, made and removed by the server
    bool once = false;   // stop when the first client closes the line
    int baud = 0;        // each byte takes 10/baud seconds each way (0: no delay)
    bool trace = false;  // every exchange on stderr
    double idleDropS = 10.0;  // TCP: a client silent this long is disconnected (0: never)
};

class LineSession {
public:
    LineSession(CommandProcessor& processor, FaultInjector& faults, Script* script,
                const ServerOptions& options);

    // Bytes that arrived from the client at `now`.
    void received(const char* bytes, std::size_t count, double now);
    // Feeds the input due by `now` to the interpreter; the output due by then.
    std::string step(double now);
    // The first `count` bytes of the due output have left.
    void sent(std::size_t count);
    // The client went away: forget its partial command and everything queued.
    void reset();

    // A hang-up is decided (after --hangup-after commands).
    bool hangupPending() const { return hangup; }
    // ... and its moment has come: all sent, and the last reply had time to be read.
    bool hangupDue(double now) const;
    // When something next needs doing, no later than now + 0.2 s.
    double nextWake(double now) const;
    static double now();

private:
    struct Timed {
        double due;
        char byte;
    };
    void handle(const Exchange& exchange, double now);

    CommandProcessor& processor;
    FaultInjector& faults;
    Script* script;
    ServerOptions opts;
    double byteTime = 0.0;
    std::deque<Timed> input, output;
    double lastInDue = 0.0, lastOutDue = 0.0;
    bool hangup = false;
};

// Bytes as text for traces: printable ASCII kept, the rest as \xNN.
std::string printable(const std::string& bytes);

}  // namespace sim
