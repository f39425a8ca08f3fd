/*
 * Carries one client's bytes to the command processor and its replies back through two queues
 * whose entries each hold the time they come due. received() stamps input, step() feeds what is
 * due to the processor, handle() queues each reply, and sent() drops what the transport has
 * written. Callers pass in the time, which has to come from one clock throughout, as now() gives
 * it, because due times are compared with it directly.
 */
#include "sim/line_session.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>

namespace sim {
namespace {

// The last reply before a hang-up gets this long to be read: closing the
// line discards what the client has not read yet.
constexpr double kHangupLingerS = 0.2;

}  // namespace

std::string printable(const std::string& bytes) {
    std::string s;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7f) {
            s += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            s += buf;
        }
    }
    return s;
}

LineSession::LineSession(CommandProcessor& p, FaultInjector& f, Script* s, const ServerOptions& o)
    : processor(p), faults(f), script(s), opts(o) {
    if (opts.baud > 0) byteTime = 10.0 / opts.baud;
    if (faults.hangupDue()) hangup = true;  // --hangup-after 0: the line goes at once
}

double LineSession::now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void LineSession::received(const char* bytes, std::size_t count, double arrival) {
    for (std::size_t i = 0; i < count; ++i) {
        // Each byte queues behind the one before it. At 9600 baud a byte takes about 1.04 ms, so
        // three bytes arriving together come due about 1.04, 2.08 and 3.12 ms later.
        double due = std::max(arrival, lastInDue) + byteTime;
        lastInDue = due;
        input.push_back({due, bytes[i]});
    }
}

void LineSession::handle(const Exchange& exchange, double when) {
    std::string reply = exchange.reply;
    if (script != nullptr && !script->finished()) {
        // The processor has already produced its own reply by now, so a script replaces the text
        // sent, not the command's effect on the model.
        if (auto scripted = script->next(exchange.command)) {
            reply = *scripted;
        } else {
            std::cerr << "onstep-sim: script expected " << script->expected() << ", got "
                      << exchange.command << "; the model answers\n";
        }
    }
    Outgoing out = faults.apply(reply);
    if (opts.trace) {
        std::cerr << "onstep-sim: " << printable(exchange.command) << " -> " << printable(out.bytes)
                  << (out.bytes == reply ? "" : "  (model: " + printable(reply) + ")") << "\n";
    }
    // The delay counts from the command, but a reply never starts before the last byte of the
    // previous one. This keeps the queue ordered by due time, which the early break in step()
    // relies on.
    double due = std::max(when + out.delayMs / 1000.0, lastOutDue);
    for (char c : out.bytes) {
        due += byteTime;
        output.push_back({due, c});
    }
    lastOutDue = due;
    if (out.hangup) hangup = true;
}

std::string LineSession::step(double t) {
    std::string ready;
    while (!input.empty() && input.front().due <= t) {
        ready += input.front().byte;
        input.pop_front();
    }
    // Once the hang-up is decided, later commands go unanswered: a host
    // that keeps talking must not put the hang-up off for ever.
    if (!ready.empty() && !hangup) {
        for (const Exchange& e : processor.feed(ready)) handle(e, t);
    }
    // The due bytes are copied, not removed. They stay queued until sent() confirms them, so after
    // a partial write the next call returns the remainder.
    std::string chunk;
    for (const Timed& b : output) {
        if (b.due > t) break;
        chunk += b.byte;
    }
    return chunk;
}

void LineSession::sent(std::size_t count) {
    count = std::min(count, output.size());
    output.erase(output.begin(), output.begin() + static_cast<std::ptrdiff_t>(count));
}

// The hang-up decision and the last due times survive, so a pending hang-up still falls due for
// the next client.
void LineSession::reset() {
    processor.reset();
    input.clear();
    output.clear();
}

bool LineSession::hangupDue(double t) const {
    return hangup && output.empty() && t >= lastOutDue + kHangupLingerS;
}

// The result can lie at or before t when a byte is already due, so a wait computed from it may be
// zero or negative.
double LineSession::nextWake(double t) const {
    double next = t + 0.2;
    if (hangup) next = std::min(next, lastOutDue + kHangupLingerS);
    if (!input.empty()) next = std::min(next, input.front().due);
    if (!output.empty()) next = std::min(next, output.front().due);
    return next;
}

}  // namespace sim
