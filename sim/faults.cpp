#include "sim/faults.h"

namespace sim {

double FaultInjector::uniform() {
    return static_cast<double>(rng() >> 11) * (1.0 / 9007199254740992.0);
}

char FaultInjector::randomPrintable() {
    // '!'..'~' without '#': 93 characters.
    int k = static_cast<int>(rng() % 93);
    char c = static_cast<char>('!' + k);
    return c >= '#' ? static_cast<char>(c + 1) : c;
}

Outgoing FaultInjector::apply(const std::string& reply) {
    ++count;
    Outgoing out;
    out.hangup = hangupDue();
    if (reply.empty()) return out;
    // Both draws are made for every reply, so a seed gives the same sequence
    // whichever faults are switched on.
    double dropDraw = uniform();
    double garbleDraw = uniform();
    if (cfg.silentAfter >= 0 && count > cfg.silentAfter) return out;
    if (dropDraw < cfg.drop) return out;
    out.bytes = reply;
    if (garbleDraw < cfg.garble) {
        bool terminated = reply.back() == '#';
        for (std::size_t i = 0; i < out.bytes.size(); ++i) out.bytes[i] = randomPrintable();
        if (terminated) out.bytes.back() = '#';
    }
    if (cfg.chatter && out.bytes.back() == '#') {
        out.bytes += randomPrintable();
        out.bytes += randomPrintable();
    }
    out.delayMs = cfg.delayMs;
    return out;
}

}  // namespace sim
