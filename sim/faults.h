#pragma once
// Deterministic fault injection on the replies: silence, garbling, drops,
// extra delay, chatter after a reply and hang-up of the line.

#include <cstdint>
#include <random>
#include <string>

namespace sim {

struct FaultConfig {
    std::uint64_t seed = 1;
    long silentAfter = -1;   // answer only the first N commands (-1: always)
    double garble = 0.0;     // probability that a reply becomes random bytes
    int delayMs = 0;         // extra delay before every reply
    double drop = 0.0;       // probability that a reply goes missing
    bool chatter = false;    // extra bytes after a reply's '#'
    long hangupAfter = -1;   // close the line after N commands (-1: never)
};

struct Outgoing {
    std::string bytes;     // what goes on the line
    int delayMs = 0;       // before the first byte
    bool hangup = false;   // close the line once the bytes are out
};

class FaultInjector {
public:
    explicit FaultInjector(const FaultConfig& config) : cfg(config), rng(config.seed) {}

    // Decides the fate of the reply of the next command (empty: none).
    Outgoing apply(const std::string& reply);
    long commands() const { return count; }
    // True once the line is to be closed: after N commands, at once for N = 0.
    bool hangupDue() const { return cfg.hangupAfter >= 0 && count >= cfg.hangupAfter; }

private:
    double uniform();          // [0, 1), the same on every platform for a seed
    char randomPrintable();    // never '#'

    FaultConfig cfg;
    std::mt19937_64 rng;
    long count = 0;
};

}  // namespace sim
