/*
 * Exercises how OnStep paces a command, writes it and collects the reply, largely against a
 * scripted controller and a virtual clock, so that waits compare to the exact millisecond.
 * Parameterised rows of scripted bytes each name the result code, reply text and number of serial
 * reads they must produce. A hand-made port that announces arbitrary waiting counts covers floods
 * and bytes that never come. Trimming, slew rates and rate names follow, and the last tests repeat
 * pacing and time-out on the real monotonic clock with loose bounds. Tests that compare recorded
 * sleeps clear the list first, because earlier commands leave their own entries in it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "host/result_codes.h"
#include "support/controller_rig.h"
#include "support/scripted_controller.h"
#include "support/test_access.h"
#include "support/virtual_clock.h"

namespace {

using Commands = std::vector<std::string>;
// Passed in place of a terminator character, this value makes the reply end after `count` bytes
// instead of at a '#'.
constexpr char FixedCount = 4;

struct TransportFixture : ::testing::Test, ControllerRig {
    // The defaults describe the ordinary query: a reply ended by '#', with 2000 ms allowed for
    // silence.
    int send(const std::string& command, std::string& reply, int timeoutMs = 2000,
             char terminator = '#', int count = 1)
    {
        return onStep.sendCommand(command, reply, timeoutMs, terminator, count);
    }
};

TEST_F(TransportFixture, TextReplyIsTrimmed)
{
    wire.on(":GR#", "12:34:56#");
    std::string reply;
    // The terminator is consumed but not handed out, so nine bytes on the line give eight in the
    // reply.
    EXPECT_EQ(onStep.sendCommand(":GR#", reply, 2000, '#', 1), Result::Ok);
    EXPECT_EQ(reply, "12:34:56");
}

// ---- completion of a reply

struct ReplyCase {
    const char* name;
    ScriptedReply script;
    // Either a real end character or FixedCount. With FixedCount a byte of that value still ends
    // the reply early and stays in it: "ab\x04" is complete at three bytes although five were
    // asked for.
    char terminator;
    // Matters in the FixedCount rows, where "123" arriving in three pieces needs count 3 and three
    // reads. The '#' rows all pass 1.
    int count;
    // Plain numbers rather than Result names: 0 for a complete reply, 6 when nothing usable
    // arrived in time, 209 when the reply outgrew its bound.
    int result;
    std::string reply;
    // Pins down that nothing is read after completion; a row expecting 0 shows that the waiting
    // bytes were refused without a read.
    int readCalls;  // serial reads until the reply was complete
};

ScriptedReply bytes(const std::string& b, std::vector<std::size_t> chunks = {}, int gapMs = 30)
{
    // Chunk sizes cut the front of the text and whatever is left forms the last piece: "12:34:56#"
    // with {2, 3} arrives as 2, 3 and 4 bytes, hence three reads.
    ScriptedReply r;
    r.bytes = b;
    r.chunks = std::move(chunks);
    // In the SlowPieces row the gap is 1975 ms, which is 79 sleeps of 25 ms. Two such gaps add up
    // to 3950 ms, so the row passes only if the 2000 ms limit applies to each silence and not to
    // the whole reply.
    r.chunkGapMs = gapMs;
    return r;
}

class ReplyCompletion : public TransportFixture,
                        public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyCompletion, EndsWhereTheRulesSay)
{
    const ReplyCase& c = GetParam();
    wire.on(":X#", c.script);
    // The old text must be gone afterwards even in the rows that fail, so it can never be taken
    // for an answer.
    std::string reply = "stale";
    EXPECT_EQ(send(":X#", reply, 2000, c.terminator, c.count), c.result);
    EXPECT_EQ(reply, c.reply);
    EXPECT_EQ(wire.readCalls, c.readCalls);
}

// Exactly the largest reply accepted. Without any terminator, 256 bytes in two pieces of 128 count
// as complete.
const std::string x256(256, 'x');
// Above the bound of 256. In pieces of 100, the third would make 300, so it stays unread and the
// first 200 bytes are kept with 209. Announced all at once on the first poll, nothing is read and
// the result is 6.
const std::string x300(300, 'x');

INSTANTIATE_TEST_SUITE_P(
    Transport, ReplyCompletion,
    ::testing::Values(
        ReplyCase{"Angle", bytes("+45*30'00#"), '#', 1, 0, "+45*30'00", 1},
        ReplyCase{"TwoTerminators", bytes("##"), '#', 1, 0, "", 1},
        // Complete at once, and what follows the terminator is not the reply.
        ReplyCase{"TerminatorThirdLast", bytes("abc#XY"), '#', 1, 0, "abc", 1},
        ReplyCase{"StatusThenChatter", bytes("pEW060#Nn"), '#', 1, 0, "pEW060", 1},
        ReplyCase{"TerminatorThenLineEnd", bytes("abc#\r\n"), '#', 1, 0, "abc", 1},
        ReplyCase{"LineEndsBothSides", bytes("\r\nabc#"), '#', 1, 0, "abc", 1},
        ReplyCase{"JoinedPieces", bytes("12:34:56#", {2, 3}), '#', 1, 0, "12:34:56", 3},
        // After a piece without a terminator the reader waits for more, and
        // the idle count restarts with every piece.
        ReplyCase{"SlowPieces", bytes("ab#", {1, 1}, 1975), '#', 1, 0, "ab", 3},
        ReplyCase{"OneByte", bytes("1"), FixedCount, 1, 0, "1", 1},
        ReplyCase{"FixedCountOfThree", bytes("123", {1, 1}), FixedCount, 3, 0, "123", 3},
        // The fixed-count marker also ends a reply as a terminator would.
        ReplyCase{"MarkerEndsFixedCount", bytes("ab\x04"), FixedCount, 5, 0, "ab\x04", 1},
        ReplyCase{"NoTerminatorFills256", bytes(x256, {128}), '#', 1, 0, x256, 2},
        ReplyCase{"NoTerminatorThenSilence", bytes("abc"), '#', 1, 6, "abc", 1},
        ReplyCase{"OverflowKeepsEarlierBytes", bytes(x300, {100, 100}), '#', 1, 209,
                  std::string(200, 'x'), 2},
        ReplyCase{"OverflowAtFirstPoll", bytes(x300), '#', 1, 6, "", 0},
        ReplyCase{"Silence", bytes(""), '#', 1, 6, "", 0}),
    [](const ::testing::TestParamInfo<ReplyCase>& param) { return std::string(param.param.name); });

TEST_F(TransportFixture, ZeroByteInsideReply)
{
    // The explicit length 6 is needed because a string built from the literal alone would stop at
    // the zero byte. The reply is cut there too, although the terminator comes later.
    wire.on(":Z#", std::string("ab\0cd#", 6));
    std::string reply;
    EXPECT_EQ(send(":Z#", reply), Result::Ok);
    EXPECT_EQ(reply, "ab");
}

// A silent controller: the 80th empty poll gives up, after 79 sleeps of 25 ms.
TEST_F(TransportFixture, SilentControllerGivesUpOnTheEightiethPoll)
{
    std::string reply;
    clock.sleeps.clear();
    EXPECT_EQ(send(":GU#", reply), Result::Timeout);
    // Comparing the whole list also shows that no pacing sleep was taken before the write. 2000 /
    // 25 gives 80 polls, and there is no sleep after the last one.
    EXPECT_EQ(clock.sleeps, std::vector<int>(79, 25));
    EXPECT_EQ(reply, "");
}

TEST_F(TransportFixture, ShortTimeOutCountsPolls)
{
    std::string reply;
    clock.sleeps.clear();
    EXPECT_EQ(send(":GU#", reply, 100), Result::Timeout);
    // 100 / 25 gives four polls with three sleeps between them, so giving up takes 75 ms of clock
    // time.
    EXPECT_EQ(clock.sleeps, std::vector<int>(3, 25));
}

TEST_F(TransportFixture, ReadErrorPassesThroughWithEmptyReply)
{
    ScriptedReply r = bytes("12:00:00#");
    // The port's own code must reach the caller unchanged, even though the script holds a complete
    // reply.
    r.readResult = 7;
    wire.on(":GR#", r);
    std::string reply = "stale";
    EXPECT_EQ(send(":GR#", reply), 7);
    EXPECT_EQ(reply, "");
}

// A serial service that reports the waiting counts it is given, one per
// query (the last one repeats), and hands out `bytes` when read.
class FloodedPort final : public SerXInterface {
public:
    // Restarts the sequence at its first value. The list must not be empty, because bytesWaiting()
    // indexes its last element once the others are used up.
    void setCounts(std::vector<int> values)
    {
        counts_ = std::move(values);
        next_ = 0;
    }
    std::string bytes;
    // Counts calls, including those that deliver nothing, which is how the tests tell a refused
    // flood from a read one.
    int reads = 0;
    int open(const char*, const std::uint64_t&, const Parity&, const char*) override { return 0; }
    int close() override { return 0; }
    bool isOpen() const override { return true; }
    int flushOutput() override { return 0; }
    int purgeInput() override { return 0; }
    int read(void* buffer, std::uint64_t toRead, std::uint64_t& got, std::uint64_t&) override
    {
        ++reads;
        // May hand out fewer bytes than were announced, down to none, and still reports success.
        // The never-arriving-byte test depends on this.
        got = std::min<std::uint64_t>(toRead, bytes.size());
        std::memcpy(buffer, bytes.data(), static_cast<std::size_t>(got));
        // Bytes leave the port once handed out, so a later read cannot deliver them again.
        bytes.erase(0, static_cast<std::size_t>(got));
        return 0;
    }
    int write(const void*, std::uint64_t&, std::uint64_t& written) override
    {
        written = 0;
        return 0;
    }
    int bytesWaiting(int& count) override
    {
        // The index stops at the last entry: {0, 1} answers 0, then 1 on every further query.
        count = counts_[std::min(next_, counts_.size() - 1)];
        ++next_;
        return 0;
    }

private:
    std::vector<int> counts_{0};
    std::size_t next_ = 0;
};

// The controller object alone on a port that announces what it likes.
struct TransportBound : ::testing::Test {
    // Clock and port are declared before the controller object, so they outlive the pointers it
    // holds to them.
    VirtualClock clock;
    FloodedPort port;
    OnStep onStep;
    void SetUp() override
    {
        onStep.setClock(&clock);
        onStep.setSerialPort(&port);
        // Moves past the 100 ms pacing window that starts with a new object, so the first command
        // of a test goes out without a wait.
        clock.advanceMs(1000);
    }
};

// An absurd waiting count after some bytes: the reply bound holds without
// arithmetic overflow, and the flood is not read.
TEST_F(TransportBound, HugeWaitingCountIsRefusedUnread)
{
    // Adding the last count to the two bytes already held would exceed the range of int, so the
    // bound has to be checked without forming that sum.
    port.setCounts({0, 2, 2147483647});  // before the write, first poll, then the flood
    port.bytes = "ab";
    std::string reply;
    EXPECT_EQ(onStep.sendCommand(":GU#", reply, 2000, '#', 1), Result::ReplyTooLong);
    EXPECT_EQ(reply, "ab");
    // One read fetched "ab"; the flood that followed was turned down on its count alone.
    EXPECT_EQ(port.reads, 1);

    port.setCounts({-1});  // a negative count is nothing waiting
    EXPECT_EQ(onStep.sendCommand(":GU#", reply, 100, '#', 1), Result::Timeout);
    EXPECT_EQ(reply, "");
    // Still the single read from the first command, so -1 led to no read at all and the four polls
    // ran out.
    EXPECT_EQ(port.reads, 1);
}

// A port that keeps announcing a byte it never delivers: the read gives up
// after the time-out's worth of empty polls instead of spinning for ever.
TEST_F(TransportBound, AnnouncedBytesThatNeverArriveTimeOut)
{
    port.setCounts({0, 1});  // nothing before the write, then one byte for ever
    const std::int64_t start = clock.nowMicros();
    std::string reply;
    EXPECT_EQ(onStep.sendCommand(":GU#", reply, 2000, '#', 1), Result::Timeout);
    EXPECT_EQ(reply, "");
    // Every poll sees a byte announced and tries to read it. An empty read has to count as an idle
    // poll, giving 80 reads for 2000 ms.
    EXPECT_EQ(port.reads, 80);
    // 79 sleeps of 25 ms make 1,975,000 microseconds; the 80th poll ends the wait without another.
    EXPECT_EQ(clock.nowMicros() - start, 79 * 25 * 1000);
}

// ---- no-reply modes

struct NoReplyCase {
    // A time-out of 0 selects the no-reply mode by itself, whatever the terminator.
    int timeoutMs;
    char terminator;
    // A count of 0 together with the fixed-count terminator is the second way in, even with a
    // time-out of 2000.
    int count;
};

class NoReplyMode : public TransportFixture, public ::testing::WithParamInterface<NoReplyCase> {};

TEST_P(NoReplyMode, PausesAndReadsNothingEvenIfTheControllerAnswers)
{
    const NoReplyCase& c = GetParam();
    // An answer is scripted on purpose: it must stay on the line unread rather than end up in the
    // reply.
    wire.on(":Q#", "1#");
    std::string reply = "stale";
    const std::int64_t before = clock.nowMicros();
    clock.sleeps.clear();
    EXPECT_EQ(send(":Q#", reply, c.timeoutMs, c.terminator, c.count), Result::Ok);
    EXPECT_EQ(reply, "");
    EXPECT_EQ(wire.readCalls, 0);
    // One pause of 100 ms replaces the polling loop, and the clock difference below confirms that
    // no other wait took place.
    EXPECT_EQ(clock.sleeps, std::vector<int>({100}));
    EXPECT_EQ(clock.nowMicros() - before, 100000);

    // The unread answer is purged before the next command.
    wire.on(":GR#", "01:02:03#");
    EXPECT_EQ(send(":GR#", reply), Result::Ok);
    EXPECT_EQ(reply, "01:02:03");
    const auto& events = wire.journal()->events;
    // Guards the indexing from the end of the list; with fewer entries the subtraction would wrap
    // around.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[events.size() - 3], "purge");
    EXPECT_EQ(events[events.size() - 2], "write :GR#");
    EXPECT_EQ(events.back(), "flush");
}

INSTANTIATE_TEST_SUITE_P(Transport, NoReplyMode,
                         ::testing::Values(NoReplyCase{0, '#', 1}, NoReplyCase{2000, 4, 0}));

// ---- pacing

TEST_F(TransportFixture, PacingIsMeasuredFromTheEndOfTheEarlierWrite)
{
    wire.writeDurationMicros = 7000;  // each write takes 7 ms on the line
    wire.on(":A#", "1");
    wire.on(":B#", "1");
    std::string reply;
    ASSERT_EQ(send(":A#", reply, 2000, FixedCount, 1), Result::Ok);
    // With the write ending 7 ms after it began, 30 ms later 70 ms remain. Measured from the start
    // of the write the gap would come out at 93 ms and the last check would fail.
    clock.advanceMs(30);
    ASSERT_EQ(send(":B#", reply, 2000, FixedCount, 1), Result::Ok);
    const auto& writes = wire.journal()->writes;
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[1].startMicros - writes[0].endMicros, 100000);
}

struct PacingCase {
    // Signed, because one row moves the clock backwards.
    std::int64_t elapsedMicros;  // since the end of the earlier write
    std::vector<int> sleeps;     // before the write
    // The thread is yielded once when a pacing sleep was needed and not at all otherwise.
    int yields;
};

TEST_F(TransportFixture, PacingSleepsTheRestOfOneHundredMilliseconds)
{
    // Elapsed time is cut to whole milliseconds, so the wait can only come out longer than needed:
    // 99.5 ms counts as 99, sleeps 1 and gives a gap of 100.5 ms.
    const PacingCase cases[] = {
        {0, {100}, 1},
        {40000, {60}, 1},
        {99500, {1}, 1},      // 99.5 ms counts as 99
        {100000, {}, 0},
        {5000000, {}, 0},
        {-5000000, {100}, 1},  // the clock went back: never more than 100 ms
    };
    wire.on(":A#", "1");
    for (const PacingCase& c : cases) {
        std::string reply;
        // Sets the reference point for this row; its own pacing is wiped from the records before
        // the second command is measured.
        ASSERT_EQ(send(":A#", reply, 2000, FixedCount, 1), Result::Ok);
        clock.advanceMicros(c.elapsedMicros);
        clock.sleeps.clear();
        clock.yields = 0;
        ASSERT_EQ(send(":A#", reply, 2000, FixedCount, 1), Result::Ok);
        EXPECT_EQ(clock.sleeps, c.sleeps) << c.elapsedMicros;
        EXPECT_EQ(clock.yields, c.yields) << c.elapsedMicros;
        clock.advanceMs(1000);
    }
}

TEST_F(TransportFixture, FirstCommandIsPacedFromConstruction)
{
    // A second object, so that its pacing starts now and not when the fixture was built. 30 ms of
    // the 100 have passed when it first sends, leaving 70.
    OnStep fresh;
    fresh.setClock(&clock);
    fresh.setSerialPort(&wire);
    wire.on(":A#", "1");
    clock.advanceMs(30);
    clock.sleeps.clear();
    std::string reply;
    EXPECT_EQ(fresh.sendCommand(":A#", reply, 2000, FixedCount, 1), Result::Ok);
    EXPECT_EQ(clock.sleeps, std::vector<int>({70}));
}

// ---- stale input and write failures

TEST_F(TransportFixture, StaleInputIsPurgedBeforeTheWrite)
{
    // Left in place, this "0" would be taken for the one-byte answer to the command, and the real
    // "1" would be left over for the next one.
    wire.inject("0");
    wire.on(":Sr05:30:00.0000#", "1");
    std::string reply;
    EXPECT_EQ(send(":Sr05:30:00.0000#", reply, 2000, FixedCount, 1), Result::Ok);
    EXPECT_EQ(reply, "1");
    EXPECT_EQ(wire.journal()->events,
              Commands({"purge", "write :Sr05:30:00.0000#", "flush"}));
}

TEST_F(TransportFixture, NothingWaitingMeansNoPurge)
{
    wire.on(":GU#", "nN#");
    std::string reply;
    EXPECT_EQ(send(":GU#", reply), Result::Ok);
    // Purging depends on the waiting count, so an idle line goes straight to the write.
    EXPECT_EQ(wire.journal()->events, Commands({"write :GU#", "flush"}));
}

struct WriteFailure {
    int code;
    // Code 208 alone marks the link as lost; the other codes are returned and leave it up.
    bool stillConnected;
};

TEST_F(TransportFixture, WriteFailuresPassThroughWithoutReading)
{
    const WriteFailure cases[] = {{208, false}, {1, true}, {5, true}, {-3, true}};
    for (const WriteFailure& c : cases) {
        // Needed on every pass, because the 208 row leaves the object disconnected.
        OnStepTestAccess::setConnected(onStep, true);
        ScriptedReply r = bytes("1#");
        r.writeResult = c.code;
        wire.on(":GU#", r);
        wire.clearJournal();
        // The counter runs on across rows, since the ":A#" command at the end of each pass does
        // read its reply.
        const int readsBefore = wire.readCalls;
        std::string reply = "stale";
        EXPECT_EQ(send(":GU#", reply), c.code);
        EXPECT_EQ(reply, "");
        EXPECT_EQ(wire.readCalls, readsBefore) << c.code;
        EXPECT_EQ(onStep.isConnected(), c.stillConnected) << c.code;
        // The output is flushed and the next command paced from this write.
        EXPECT_EQ(wire.journal()->events, Commands({"write :GU#", "flush"})) << c.code;
        wire.on(":A#", "1");
        clock.sleeps.clear();
        ASSERT_EQ(send(":A#", reply, 2000, FixedCount, 1), Result::Ok);
        // A full 100 ms shows that a failed write still restarts the pacing interval.
        EXPECT_EQ(clock.sleeps, std::vector<int>({100})) << c.code;
        clock.advanceMs(1000);
    }
}

// ---- trimming

TEST(TransportTrim, RemovesTheSetFromTheEnds)
{
    struct Case {
        std::string text;
        std::string trimmed, left, right;
    };
    // A '#' between other characters stays; only runs at the ends go. In "#\r\nab#c\n#" the left
    // trim removes three characters and the right trim two.
    const Case cases[] = {
        {"#\r\nab#c\n#", "ab#c", "ab#c\n#", "#\r\nab#c"},
        {"####", "", "", ""},
        {"", "", "", ""},
        {"plain", "plain", "plain", "plain"},
    };
    const std::string set = "\n\r#";
    for (const Case& c : cases) {
        std::string t = c.text, l = c.text, r = c.text;
        // The argument is changed in place and returned by reference, so calls can be chained
        // without a copy.
        EXPECT_EQ(&OnStep::trim(t, set), &t);
        EXPECT_EQ(t, c.trimmed);
        EXPECT_EQ(OnStep::ltrim(l, set), c.left);
        EXPECT_EQ(OnStep::rtrim(r, set), c.right);
    }
}

// ---- rate operations

TEST_F(TransportFixture, SlewRateIsSelectedWithoutReadingAReply)
{
    std::string reply;
    clock.sleeps.clear();
    EXPECT_EQ(onStep.setSlewRate(2), Result::Ok);
    EXPECT_EQ(wire.commands(), Commands({":R2#"}));
    EXPECT_EQ(wire.readCalls, 0);
    // The single 100 ms pause is that of the no-reply mode, which is also why no read takes place.
    EXPECT_EQ(clock.sleeps, std::vector<int>({100}));
    clock.advanceMs(1000);
    // 0 and 9 are the two ends of the valid range.
    EXPECT_EQ(onStep.setSlewRate(0), Result::Ok);
    EXPECT_EQ(onStep.setSlewRate(9), Result::Ok);
    EXPECT_EQ(wire.commands(), Commands({":R2#", ":R0#", ":R9#"}));
}

TEST_F(TransportFixture, SlewRateOutsideTheTableSendsNothing)
{
    // The last value is the smallest int, written as a subtraction because its magnitude does not
    // fit an int literal.
    for (const int index : {10, 11, -1, -2147483647 - 1})
        EXPECT_EQ(onStep.setSlewRate(index), Result::BadRateIndex) << index;
    // An empty journal means the index is checked before the line is touched, not even purging it.
    EXPECT_TRUE(wire.journal()->events.empty());
}

TEST_F(TransportFixture, GotoSlewRateIsSentOnlyWhileConnected)
{
    // Without a link the rate is only remembered, and that still counts as success.
    EXPECT_EQ(onStep.setGoToSlewRate(7), Result::Ok);
    EXPECT_EQ(onStep.getGoToSlewRate(), 7);
    EXPECT_TRUE(wire.commands().empty());

    OnStepTestAccess::setConnected(onStep, true);
    EXPECT_EQ(onStep.setGoToSlewRate(3), Result::Ok);
    EXPECT_EQ(onStep.getGoToSlewRate(), 3);
    EXPECT_EQ(wire.commands(), Commands({":R3#"}));

    wire.failAllWrites(208);
    EXPECT_EQ(onStep.setGoToSlewRate(4), 208);
    // The new rate is stored although sending it failed, so the getter and the controller may
    // differ after an error.
    EXPECT_EQ(onStep.getGoToSlewRate(), 4);
}

TEST(RateNames, TableAndBounds)
{
    OnStep onStep;
    const char* names[] = {"0.25x", "0.5x", "1x (Guide)", "2x",       "4x (Centering)",
                           "8x (Move)", "24x (Slew)", "48x", "Half-Max", "Max"};
    EXPECT_EQ(onStep.getNbSlewRates(), 10);
    for (int i = 0; i < 10; ++i) {
        std::string name;
        EXPECT_EQ(onStep.getRateName(i, name), Result::Ok);
        EXPECT_EQ(name, names[i]);
    }
    for (const int index : {10, -1}) {
        std::string name = "untouched";
        EXPECT_EQ(onStep.getRateName(index, name), Result::RateNameIndex);
        // On a bad index the caller's string keeps its content.
        EXPECT_EQ(name, "untouched");
    }
}

// ---- on the real clock (kept short)

TEST(TransportRealClock, MonotonicClockSleepsAndNeverGoesBack)
{
    CommandClock& clock = monotonicClock();
    const std::int64_t start = clock.nowMicros();
    clock.sleepMs(20);
    const std::int64_t afterSleep = clock.nowMicros();
    EXPECT_GE(afterSleep - start, 20000);
    // Loose on purpose, since a busy machine may wake the thread late; only the lower bound is
    // exact.
    EXPECT_LT(afterSleep - start, 1000000);
    clock.sleepMs(0);  // no sleep at all
    clock.sleepMs(-5);
    clock.yieldThread();
    // Covers the zero, the negative and the yield call together: a negative time taken as a large
    // unsigned one would show up here.
    EXPECT_LT(clock.nowMicros() - afterSleep, 500000);
    std::int64_t previous = clock.nowMicros();
    for (int i = 0; i < 1000; ++i) {
        const std::int64_t now = clock.nowMicros();
        ASSERT_GE(now, previous);
        previous = now;
    }
}

TEST(TransportRealClock, BackToBackCommandsAreSpacedOnTheMonotonicClock)
{
    VirtualClock replyClock;  // only decides when scripted bytes are readable
    ScriptedController wire(replyClock);
    wire.on(":A#", "1");
    OnStep onStep;
    onStep.setSerialPort(&wire);
    onStep.setClock(nullptr);  // the product clock
    std::string reply;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(onStep.sendCommand(":A#", reply, 2000, FixedCount, 1), Result::Ok);
    const auto afterFirst = std::chrono::steady_clock::now();
    ASSERT_EQ(onStep.sendCommand(":A#", reply, 2000, FixedCount, 1), Result::Ok);
    const auto afterSecond = std::chrono::steady_clock::now();
    using std::chrono::milliseconds;
    // The first is paced from construction, the second from the first.
    EXPECT_GE(afterFirst - start, milliseconds(95));
    // 99 and not 100, because the mark is taken a moment after the first write ended.
    EXPECT_GE(afterSecond - afterFirst, milliseconds(99));
    EXPECT_LT(afterSecond - start, milliseconds(1500));
    EXPECT_EQ(reply, "1");
}

TEST(TransportRealClock, SilenceTimesOutOnTheMonotonicClock)
{
    VirtualClock replyClock;
    ScriptedController wire(replyClock);
    OnStep onStep;
    onStep.setSerialPort(&wire);
    onStep.setClock(nullptr);
    std::string reply;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(onStep.sendCommand(":GU#", reply, 100, '#', 1), Result::Timeout);
    const auto took = std::chrono::steady_clock::now() - start;
    // Pacing from construction, then three 25 ms polls.
    EXPECT_GE(took, std::chrono::milliseconds(170));
    EXPECT_LT(took, std::chrono::milliseconds(1500));
}

}  // namespace
