// The words the program uses for what the plug-in's exchange record says,
// for failures on each kind of connection, and for a refused sync.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cli/exchange_check.h"
#include "cli/result_text.h"
#include "host/result_codes.h"

namespace {

// A record filled by the test.
class FakeRecord final : public ExchangeDiagnosticsInterface {
public:
    FakeRecord(std::vector<std::pair<const char*, ExchangeOutcome>> made) : entries(std::move(made)) {}
    void restartExchangeRecord() override
    {
        entries.clear();
        ++restarts;
    }
    int exchangeCount() const override { return static_cast<int>(entries.size()); }
    bool exchangeAt(int index, ExchangeEntry& entry) const override
    {
        if (index < 0 || index >= exchangeCount())
            return false;
        entry = {};
        std::strncpy(entry.command, entries[static_cast<std::size_t>(index)].first,
                     sizeof entry.command - 1);
        std::strncpy(entry.reply, "E1", sizeof entry.reply - 1);
        entry.outcome = static_cast<int>(entries[static_cast<std::size_t>(index)].second);
        return true;
    }
    std::vector<std::pair<const char*, ExchangeOutcome>> entries;
    int restarts = 0;
};

using O = ExchangeOutcome;

TEST(ExchangeCheckWords, EachValueIsReadOnlyWhenItsLatestExchangeWasAnswered)
{
    FakeRecord record({{":R6#", O::Written},
                       {":GRH#", O::Unreadable},
                       {":GRH#", O::Answered},
                       {":GDH#", O::Unreadable}});
    cli::ExchangeCheck check(&record);
    EXPECT_EQ(check.notRead(":GRH#"), "");  // the second ask was answered
    EXPECT_EQ(check.notRead(":GDH#"), "unreadable reply");
    EXPECT_EQ(check.notRead(":GXEe#"), "not asked after unreadable reply");
    EXPECT_EQ(check.anyFailure(), "unreadable reply");
    EXPECT_EQ(check.unreadableReplyTo(), ":GDH#");
    EXPECT_FALSE(check.allUnanswered());
    EXPECT_FALSE(check.linkLost());
    EXPECT_EQ(check.replyTo(":GDH#"), "E1");
    check.start();
    EXPECT_EQ(record.restarts, 1);
    EXPECT_EQ(check.anyFailure(), "");
    EXPECT_EQ(check.notRead(":GRH#"), "not asked");
}

TEST(ExchangeCheckWords, SilenceAndHangUpAreToldApart)
{
    FakeRecord silent({{":R6#", O::Written}, {":Sr05:30:00.0000#", O::NoAnswer}});
    cli::ExchangeCheck quiet(&silent);
    EXPECT_TRUE(quiet.allUnanswered());  // the written command awaited no reply
    EXPECT_FALSE(quiet.linkLost());

    FakeRecord gone({{":hP#", O::NoAnswer}, {":GU#", O::HangUp}});
    cli::ExchangeCheck lost(&gone);
    EXPECT_TRUE(lost.linkLost());
    EXPECT_FALSE(lost.allUnanswered());
    EXPECT_EQ(lost.anyFailure(), "link lost");

    FakeRecord onlyWritten({{":Q#", O::Written}});
    EXPECT_FALSE(cli::ExchangeCheck(&onlyWritten).allUnanswered());
}

// Once an exchange went unanswered, a reply that came after it may be the
// late reply to an earlier command: for the rest of the run, not a reading.
TEST(ExchangeCheckWords, RepliesAfterAnUnansweredExchangeMayBeLate)
{
    const std::string late = cli::ExchangeCheck::LateReply;
    FakeRecord record({{":GRH#", O::NoAnswer}, {":GRH#", O::Answered}, {":GDH#", O::Unreadable}});
    cli::ExchangeCheck check(&record);
    EXPECT_EQ(check.notRead(":GRH#"), late);  // the retry's reply may be the first one's
    EXPECT_EQ(check.notRead(":GDH#"), late);
    EXPECT_EQ(check.anyFailure(), late);
    EXPECT_TRUE(check.lateReplyTaken());

    // Remembered across the starts of later calls.
    check.start();
    record.entries = {{":GU#", O::Answered}};
    EXPECT_EQ(check.notRead(":GU#"), late);
    EXPECT_EQ(check.anyFailure(), late);
    EXPECT_TRUE(check.lateReplyTaken());
    check.start();
    record.entries = {{":GU#", O::HangUp}};
    EXPECT_EQ(check.notRead(":GU#"), "link lost");  // a failure is still told as itself
}

TEST(ExchangeCheckWords, OnlyATimeOutPutsTheLineOutOfStep)
{
    // An unreadable reply or a written command: the next reply is this one's.
    FakeRecord record({{":R6#", O::Written}, {":GU#", O::Unreadable}});
    cli::ExchangeCheck check(&record);
    check.start();
    record.entries = {{":GRH#", O::Answered}};
    EXPECT_EQ(check.notRead(":GRH#"), "");
    EXPECT_FALSE(check.lateReplyTaken());

    // Part of a reply, then silence: the rest may still come.
    record.entries = {{":GRH#", O::Incomplete}, {":GDH#", O::Answered}};
    EXPECT_EQ(check.notRead(":GDH#"), cli::ExchangeCheck::LateReply);

    // Nothing answered after the time-out: no reply was taken, only none came.
    FakeRecord silent({{":hP#", O::Answered}, {":GU#", O::NoAnswer}});
    cli::ExchangeCheck quiet(&silent);
    EXPECT_FALSE(quiet.lateReplyTaken());
    EXPECT_EQ(quiet.anyFailure(), "no answer");
    EXPECT_EQ(quiet.notRead(":hP#"), "");
}

TEST(ExchangeCheckWords, WithoutARecordEverythingCountsAsRead)
{
    cli::ExchangeCheck check(nullptr);
    check.start();
    EXPECT_EQ(check.notRead(":GRH#"), "");
    EXPECT_EQ(check.anyFailure(), "");
    EXPECT_FALSE(check.linkLost());
    EXPECT_FALSE(check.allUnanswered());
}

struct ConnectionWords {
    int code;
    const char* connection;
    const char* says;
    const char* never;
};

TEST(ConnectionWording, PortFailuresAreWordedForTheirConnection)
{
    const ConnectionWords cases[] = {
        {Result::PortOpenFailed, "network", "the network connection could not be made", "serial"},
        {Result::NotConnected, "network", "gone from the network", "serial"},
        {Result::PortOpenFailed, "serial", "the serial port could not be opened", "network"},
        {Result::NotConnected, "serial", "the serial device is gone", "network"},
        {Result::Timeout, "network", "no reply", "serial"},
    };
    for (const ConnectionWords& c : cases) {
        const std::string line = cli::failureLine("status: link", c.code, c.connection);
        EXPECT_EQ(line.rfind("status: link: " + std::to_string(c.code) + " ", 0), 0u) << line;
        EXPECT_NE(line.find(c.says), std::string::npos) << line;
        EXPECT_EQ(line.find(c.never), std::string::npos) << line;
        EXPECT_EQ(line.find("road"), std::string::npos) << line;
    }
}

TEST(SyncRefusal, TheDigitOfE1ToE9GivesTheGotoReasons)
{
    const std::pair<const char*, const char*> cases[] = {
        {"E1", "below the horizon"},  {"E2", "above the overhead limit"},
        {"E4", "parked"},             {"E6", "outside the limits"},
        {"E9", "another error"},      {"N/A", nullptr},
        {"E0", nullptr},              {"E", nullptr},
        {"", nullptr},                {"1", nullptr},
    };
    for (const auto& c : cases) {
        const std::string text = cli::syncRefusal(c.first);
        if (!c.second) {
            EXPECT_EQ(text, "") << c.first;
            continue;
        }
        EXPECT_EQ(text.rfind("the controller refused the sync: ", 0), 0u) << text;
        EXPECT_NE(text.find(c.second), std::string::npos) << c.first << ": " << text;
    }
}

}  // namespace
