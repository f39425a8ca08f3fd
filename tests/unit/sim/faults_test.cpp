// Fault injection: deterministic for a seed, and each fault does what its
// option says. Also the replay script.

#include <gtest/gtest.h>

#include <vector>

#include "sim/faults.h"
#include "sim/script.h"

namespace {

// Drives the fault injector and the replay script directly, without a controller. A FaultInjector
// is built from a FaultConfig and counts its apply() calls, so the number of calls decides when
// silence or a hang-up sets in, while the seed decides the random faults. A Script is parsed first
// and then hands out its replies one by one, each only to the command it expects next.
std::vector<sim::Outgoing> run(const sim::FaultConfig& cfg, int n) {
    sim::FaultInjector f(cfg);
    std::vector<sim::Outgoing> out;
    for (int i = 0; i < n; ++i) out.push_back(f.apply(i % 3 == 0 ? "1" : "12:34:56.7890#"));
    return out;
}

std::string joined(const std::vector<sim::Outgoing>& v) {
    std::string s;
    // The bar marks where each reply ends, so a dropped one still shows as an empty piece.
    for (const auto& o : v) s += o.bytes + "|";
    return s;
}

TEST(SimFaults, SameSeedSameFaultsOtherSeedOthers) {
    sim::FaultConfig cfg;
    cfg.garble = 0.3;
    cfg.drop = 0.2;
    cfg.chatter = true;
    cfg.seed = 42;
    std::string a = joined(run(cfg, 300));
    EXPECT_EQ(a, joined(run(cfg, 300)));
    cfg.seed = 43;
    EXPECT_NE(a, joined(run(cfg, 300)));
}

TEST(SimFaults, DropAndGarbleRates) {
    sim::FaultConfig cfg;
    cfg.seed = 7;
    cfg.drop = 0.3;
    cfg.garble = 0.5;
    sim::FaultInjector f(cfg);
    const std::string reply = "12:34:56.7890#";
    int dropped = 0, garbled = 0;
    for (int i = 0; i < 2000; ++i) {
        sim::Outgoing o = f.apply(reply);
        if (o.bytes.empty()) {
            ++dropped;
            continue;
        }
        ASSERT_EQ(o.bytes.size(), reply.size());
        ASSERT_EQ(o.bytes.back(), '#') << "a garbled text reply stays terminated";
        // Garbling must not put in a # of its own either, or one reply would read as two.
        ASSERT_EQ(o.bytes.find('#'), reply.size() - 1) << o.bytes;
        if (o.bytes != reply) ++garbled;
    }
    EXPECT_NEAR(dropped / 2000.0, 0.3, 0.05);
    // A dropped reply cannot be garbled, so the rate is taken over the rest, about 1400 of the
    // 2000.
    EXPECT_NEAR(garbled / (2000.0 - dropped), 0.5, 0.05);
}

TEST(SimFaults, SilenceHangupDelayAndChatter) {
    sim::FaultConfig cfg;
    cfg.silentAfter = 2;
    cfg.hangupAfter = 5;
    cfg.delayMs = 250;
    cfg.chatter = true;
    sim::FaultInjector f(cfg);
    sim::Outgoing first = f.apply("abc#");
    EXPECT_EQ(first.bytes.substr(0, 4), "abc#");
    ASSERT_EQ(first.bytes.size(), 6u) << "two bytes of chatter after '#'";
    EXPECT_EQ(first.bytes.find('#', 4), std::string::npos);
    EXPECT_EQ(first.delayMs, 250);
    EXPECT_FALSE(first.hangup);
    EXPECT_EQ(f.apply("1").bytes, "1") << "no chatter without '#'";
    // The third command: silentAfter = 2 has let two replies through.
    EXPECT_EQ(f.apply("abc#").bytes, "") << "silent after two commands";
    EXPECT_FALSE(f.apply("").hangup);  // commands without a reply count too
    EXPECT_TRUE(f.apply("1").hangup);
    EXPECT_EQ(f.commands(), 5);

    // A hang-up after no command at all is due before the first one.
    sim::FaultConfig none;
    none.hangupAfter = 0;
    EXPECT_TRUE(sim::FaultInjector(none).hangupDue());
    // The count belongs to the injector, not the config: this new one has seen none of its 5
    // commands.
    EXPECT_FALSE(sim::FaultInjector(cfg).hangupDue());
}

TEST(SimScript, ReplaysExactBytesInOrder) {
    sim::Script s;
    std::string error;
    ASSERT_TRUE(s.parse("// link\n:GVN# 4.24a#\\r\\n\n\n:Q#\n:GU# nN\\spH\\x23\n", error)) << error;
    // A wrong command uses nothing up, so :GVN# still matches next.
    EXPECT_FALSE(s.next(":GU#").has_value()) << "out of order";
    EXPECT_EQ(s.next(":GVN#").value(), "4.24a#\r\n");
    EXPECT_EQ(s.next(":Q#").value(), "");
    EXPECT_EQ(s.expected(), ":GU#");
    EXPECT_EQ(s.next(":GU#").value(), "nN pH#");
    EXPECT_TRUE(s.finished());
    EXPECT_FALSE(s.next(":GU#").has_value());

    EXPECT_FALSE(s.parse("GU# x\n", error));
    EXPECT_NE(error.find("line 1"), std::string::npos);
    EXPECT_FALSE(s.parse(":GU# bad\\q\n", error));
    // A hex escape needs two digits; the case before fails on an unknown escape letter.
    EXPECT_FALSE(s.parse(":GU# bad\\x2\n", error));
}

}  // namespace
