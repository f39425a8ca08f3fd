// The exchange record our own tools read: how each exchange of a controller
// operation ended, and the driver handing it out only under its own identifier.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "controller/exchange_diagnostics.h"
#include "host/result_codes.h"
#include "support/controller_rig.h"
#include "support/mount_rig.h"

namespace {

using Outcome = ExchangeOutcome;
using Entries = std::vector<std::pair<std::string, Outcome>>;

// Reads the record back through its public interface, oldest entry first. Reply texts are left
// out, so the cases compare commands, outcomes and their order.
Entries recorded(ExchangeDiagnosticsInterface& record)
{
    Entries all;
    for (int i = 0; i < record.exchangeCount(); ++i) {
        // Zeroed on every pass: if exchangeAt failed, an empty command would enter the list
        // instead of the previous entry's text.
        ExchangeEntry entry {};
        EXPECT_TRUE(record.exchangeAt(i, entry));
        all.emplace_back(entry.command, static_cast<Outcome>(entry.outcome));
    }
    return all;
}

// Sets the reply text alone; the delay and the write and read results keep the defaults of
// ScriptedReply.
ScriptedReply bytes(const std::string& text)
{
    ScriptedReply reply;
    reply.bytes = text;
    return reply;
}

// One operation with the complete list of exchanges it must leave: a missing, extra or reordered
// entry fails the case. A command with no reply left in `replies` goes unanswered, as in
// SilenceTwice.
struct RecordCase {
    const char* name;
    std::vector<std::pair<std::string, ScriptedReply>> replies;  // one-shot, in order
    std::function<void(OnStep&)> operation;
    Entries expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RecordCase; failure messages then show the case name instead of raw bytes.
void PrintTo(const RecordCase& c, std::ostream* out) { *out << c.name; }

// Sends :GRH# and goes on to :GDH# only after a readable first reply. The result and the values
// are dropped because the record alone is judged.
void position(OnStep& onStep)
{
    double ra = 0, dec = 0;
    onStep.getRaAndDec(ra, dec);
}

void pierSide(OnStep& onStep)
{
    bool beyond = false;
    onStep.IsBeyondThePole(beyond);
}

// Sends :GXEe# and then :GXEw#, so one call leaves two entries that can end differently.
void limits(OnStep& onStep)
{
    double east = 0, west = 0;
    onStep.getLimits(east, west);
}

// A position query that gets no complete reply is sent once more, so silence leaves two entries; a
// complete but garbled one, such as "x5:#0:00#", is not repeated and leaves one. A failing write
// counts as HangUp for NotConnected and as Refused for code 3. Answered means the reply could be
// read, not that the request was granted: "0" to :hP# is a refusal and still Answered.
const RecordCase RecordCases[] = {
    {"BothAnswered", {{":GRH#", bytes("05:30:00#")}, {":GDH#", bytes("+10*00:00#")}}, position,
     {{":GRH#", Outcome::Answered}, {":GDH#", Outcome::Answered}}},
    {"SilenceTwice", {}, position, {{":GRH#", Outcome::NoAnswer}, {":GRH#", Outcome::NoAnswer}}},
    {"PartThenSilence", {{":GRH#", bytes("05:3")}, {":GRH#", bytes("05:3")}}, position,
     {{":GRH#", Outcome::Incomplete}, {":GRH#", Outcome::Incomplete}}},
    {"GarbledRaStopsBeforeDec", {{":GRH#", bytes("x5:#0:00#")}}, position,
     {{":GRH#", Outcome::Unreadable}}},
    {"GarbledDecAfterGoodRa", {{":GRH#", bytes("05:30:00#")}, {":GDH#", bytes("45:30#")}},
     position, {{":GRH#", Outcome::Answered}, {":GDH#", Outcome::Unreadable}}},
    {"EmptyDecIsUnreadable", {{":GRH#", bytes("05:30:00#")}, {":GDH#", bytes("#")}}, position,
     {{":GRH#", Outcome::Answered}, {":GDH#", Outcome::Unreadable}}},
    {"HangUpThenRetryAnswered",
     {{":GRH#", ControllerRig::failingWrite(Result::NotConnected)},
      {":GRH#", bytes("05:30:00#")},
      {":GDH#", bytes("+10*00:00#")}},
     position,
     {{":GRH#", Outcome::HangUp}, {":GRH#", Outcome::Answered}, {":GDH#", Outcome::Answered}}},
    {"PortRefusesWrites",
     {{":GRH#", ControllerRig::failingWrite(3)}, {":GRH#", ControllerRig::failingWrite(3)}},
     position, {{":GRH#", Outcome::Refused}, {":GRH#", Outcome::Refused}}},
    {"PierSideRead", {{":Gm#", bytes("W#")}}, pierSide, {{":Gm#", Outcome::Answered}}},
    {"PierSideGarbled", {{":Gm#", bytes("Q#")}}, pierSide, {{":Gm#", Outcome::Unreadable}}},
    {"LimitsOneUnreadable", {{":GXEe#", bytes("-180#")}, {":GXEw#", bytes("1x0#")}}, limits,
     {{":GXEe#", Outcome::Answered}, {":GXEw#", Outcome::Unreadable}}},
    {"StatusRead", {{":GU#", bytes("nNpHEo020#")}}, [](OnStep& o) { o.getStatus(); },
     {{":GU#", Outcome::Answered}}},
    // A late reply of another command is no status.
    {"StatusThatIsATime", {{":GU#", bytes("12:34:56.7890#")}}, [](OnStep& o) { o.getStatus(); },
     {{":GU#", Outcome::Unreadable}}},
    // Line noise made of letters: characters no firmware sends in a status.
    {"StatusOfGarbledLetters", {{":GU#", bytes("GqEMmpuzMR#")}}, [](OnStep& o) { o.getStatus(); },
     {{":GU#", Outcome::Unreadable}}},
    {"StatusWithTheErrorCharacters", {{":GU#", bytes("nNpHvEo16>#")}},
     [](OnStep& o) { o.getStatus(); }, {{":GU#", Outcome::Answered}}},
    {"ParkAnswerNotADigit", {{":hP#", bytes("x")}}, [](OnStep& o) { o.gotoPark(); },
     {{":hP#", Outcome::Unreadable}}},
    {"ParkRefusedIsRead", {{":hP#", bytes("0")}}, [](OnStep& o) { o.gotoPark(); },
     {{":hP#", Outcome::Answered}}},
    // The rate command has no reply: written, not a failure.
    {"GotoAnswerNotADigit",
     {{":Sr05:30:00.0000#", bytes("1")}, {":Sd+10*00:00.000#", bytes("1")}, {":MS#", bytes("?")}},
     [](OnStep& o) { o.startSlewTo(5.5, 10.0); },
     {{":R6#", Outcome::Written},
      {":Sr05:30:00.0000#", Outcome::Answered},
      {":Sd+10*00:00.000#", Outcome::Answered},
      {":MS#", Outcome::Unreadable}}},
    {"SyncAnswerNeitherNorRefusal",
     {{":Sr05:30:00.0000#", bytes("1")}, {":Sd+10*00:00.000#", bytes("1")}, {":CM#", bytes("Q7#")}},
     [](OnStep& o) { o.syncTo(5.5, 10.0); },
     {{":Sr05:30:00.0000#", Outcome::Answered},
      {":Sd+10*00:00.000#", Outcome::Answered},
      {":CM#", Outcome::Unreadable}}},
};

class Record : public ::testing::TestWithParam<RecordCase> {};

TEST_P(Record, TellsHowEachExchangeEnded)
{
    const RecordCase& c = GetParam();
    ControllerRig rig;
    // GotoAnswerNotADigit expects :R6#, which comes from this rate; the other operations in the
    // table do not send it.
    rig.onStep.setGoToSlewRate(6);
    // Replies queue per command: HangUpThenRetryAnswered scripts :GRH# twice, so the first attempt
    // meets the failing write and the second reads "05:30:00#".
    for (const auto& reply : c.replies)
        rig.wire.once(reply.first, reply.second);
    ExchangeDiagnosticsInterface& record = rig.onStep.diagnostics();
    // Emptied right before the operation, so that nothing recorded during set-up can join the
    // compared list.
    record.restartExchangeRecord();
    c.operation(rig.onStep);
    EXPECT_EQ(recorded(record), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Record, ::testing::ValuesIn(RecordCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

// Adding Capacity + 5 entries pushes out :C0# to :C4#, so index 0 must then hold :C5#. Valid
// indexes run from 0 to exchangeCount() - 1; the count itself and -1 are both refused.
TEST(RecordBounds, KeepsTheLatestEntriesAndStartsAgainEmpty)
{
    ExchangeRecord record;
    const int extra = 5;
    for (int i = 0; i < static_cast<int>(ExchangeRecord::Capacity) + extra; ++i)
        record.add(":C" + std::to_string(i) + "#", "", Outcome::Answered);
    ASSERT_EQ(record.exchangeCount(), static_cast<int>(ExchangeRecord::Capacity));
    ExchangeEntry entry {};
    ASSERT_TRUE(record.exchangeAt(0, entry));
    EXPECT_STREQ(entry.command, (":C" + std::to_string(extra) + "#").c_str());
    EXPECT_FALSE(record.exchangeAt(record.exchangeCount(), entry));
    EXPECT_FALSE(record.exchangeAt(-1, entry));

    // A long command and reply are cut to fit, never overrun.
    record.add(std::string(100, 'S'), std::string(100, 'r'), Outcome::Answered);
    ASSERT_TRUE(record.exchangeAt(record.exchangeCount() - 1, entry));
    // The string is built up to the first null, so equality shows that the text fills the array
    // except for its last byte, which holds the terminator.
    EXPECT_EQ(std::string(entry.command), std::string(sizeof entry.command - 1, 'S'));
    EXPECT_EQ(std::string(entry.reply), std::string(sizeof entry.reply - 1, 'r'));

    record.restartExchangeRecord();
    EXPECT_EQ(record.exchangeCount(), 0);
    record.markLastUnreadable();  // nothing to mark: no effect
    EXPECT_EQ(record.exchangeCount(), 0);
}

// The driver answers the host as before (the remembered position, success);
// the record, reached under our own identifier, says the reading failed.
TEST(RecordFromTheDriver, HandedOutUnderItsOwnIdentifierOnly)
{
    MountRig rig;
    rig.build();
    ASSERT_EQ(rig.link(), Result::Ok);
    // A non-null start value shows that queryAbstraction really writes the pointer. Its return
    // value is 0 for known and unknown identifiers alike, so `out` is the one sign of a match.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(rig.mount->queryAbstraction(ExchangeDiagnosticsId, &out), 0);
    // The void pointer must be the address of the ExchangeDiagnosticsInterface part itself,
    // because the cast below turns it straight back without adjusting it. The assertion stops the
    // test before a wrong pointer is used.
    ASSERT_EQ(out, static_cast<void*>(&rig.onStep().diagnostics()));
    auto* record = static_cast<ExchangeDiagnosticsInterface*>(out);

    // Near misses: no version, no prefix, and a trailing blank. They show that the whole
    // identifier is compared, not a part of it.
    for (const char* near : {"org.onstep-mount.ExchangeDiagnostics", "ExchangeDiagnostics/1.0",
                             "org.onstep-mount.ExchangeDiagnostics/1.0 "}) {
        out = reinterpret_cast<void*>(1);
        EXPECT_EQ(rig.mount->queryAbstraction(near, &out), 0);
        EXPECT_EQ(out, nullptr) << near;
    }

    record->restartExchangeRecord();
    double ra = 1.0, dec = 2.0;
    // Passing false for `cached` makes the driver ask the controller. No reply is scripted for
    // :GRH#, so both attempts end in silence while the host still gets Ok.
    EXPECT_EQ(rig.mount->raDec(ra, dec, false), Result::Ok);
    EXPECT_EQ(recorded(*record),
              (Entries {{":GRH#", Outcome::NoAnswer}, {":GRH#", Outcome::NoAnswer}}));
}

}  // namespace
