// The words of a refusal from what the controller states: its reason for the
// last command and its error state in place of the guesses, and the date hint
// of "outside the limits" only when the date is the cause.

#include <gtest/gtest.h>

#include <string>

#include "cli/controller_state.h"
#include "host/result_codes.h"

namespace {

// Checks the exact wording that cli::refusalWords builds from an operation name, a result code and
// what the controller stated. Each row of the table below becomes one test: its cause comes from
// reason() or state(), or is left default for the case where nothing was read, and the full
// returned text is compared. A separate test checks which result codes cli::explainable accepts at
// all.
struct WordsCase {
    const char* name;
    const char* operation;
    int code;
    cli::StatedCause cause;
    const char* words;  // "": the usual words stand
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name for the
// parameter; without it, a failure would show the struct as raw bytes.
void PrintTo(const WordsCase& c, std::ostream* out) { *out << c.name; }

class RefusalWords : public ::testing::TestWithParam<WordsCase> {};

TEST_P(RefusalWords, GiveTheStatedCause)
{
    const WordsCase& c = GetParam();
    EXPECT_EQ(cli::refusalWords(c.operation, c.code, c.cause), c.words);
}

// Builds a cause with a stated reason and no error state. Reasons and error states are numbered
// separately: reason(12, "no park position") ends in "(reason 12)", while state(12) gives "above
// the overhead limit (error 12)".
cli::StatedCause reason(int code, const char* words)
{
    cli::StatedCause cause;
    cause.reason = code;
    cause.reasonWords = words;
    cause.error = 0;
    return cause;
}

// Builds a cause with an error state and leaves the reason at its defaults. The date flags matter
// for GotoOutsideLimits: state(0) expects "" because the date was not read, state(0, true, false)
// expects the plain refusal, and state(0, true, true) adds the date hint.
cli::StatedCause state(int error, bool dateKnown = false, bool dateUnset = false)
{
    cli::StatedCause cause;
    cause.error = error;
    cause.dateKnown = dateKnown;
    cause.dateUnset = dateUnset;
    return cause;
}


// Row names become test name suffixes through the lambda at the end, so they must be unique and
// hold only letters, digits or underscores. With error 14 the date hint is expected even though
// dateUnset is false, since that state itself says the date is not initialised.
INSTANTIATE_TEST_SUITE_P(
    Cli, RefusalWords,
    ::testing::Values(
        WordsCase{"NothingStated", "park", Result::CommandFailed, state(0), ""},
        WordsCase{"NothingRead", "unpark", Result::CommandFailed, cli::StatedCause {}, ""},
        WordsCase{"ParkReason", "park", Result::CommandFailed, reason(12, "no park position"),
                  "the controller refused to park: no park position (reason 12)"},
        WordsCase{"StandbyReasonSaysWhatWakes", "park", Result::CommandFailed,
                  reason(17, "the mount is in standby"),
                  "the controller refused to park: the mount is in standby (reason 17); move "
                  "the mount or turn tracking on first"},
        WordsCase{"ParkInALimit", "park", Result::CommandFailed, state(12),
                  "the controller refused to park, or the park failed; controller stopped: "
                  "above the overhead limit (error 12)"},
        WordsCase{"TrackInALimit", "track on", Result::CommandFailed, state(2),
                  "the controller refused to track; controller stopped: below the horizon "
                  "limit (error 2)"},
        WordsCase{"GotoBelowTheHorizonInAMeridianLimit", "goto", Result::GotoBelowHorizon,
                  state(7),
                  "the controller refused the goto: below the horizon; controller stopped: "
                  "meridian limit (error 7)"},
        WordsCase{"OutsideWithTheDateSet", "goto", Result::GotoOutsideLimits, state(0, true, false),
                  "the controller refused the goto: outside the limits"},
        WordsCase{"OutsideWithThePowerUpDate", "goto", Result::GotoOutsideLimits,
                  state(0, true, true),
                  "the controller refused the goto: outside the limits: its date and time are "
                  "not set (set SyncTime 1, or use --site and --tz)"},
        WordsCase{"OutsideWithTheDateUnread", "goto", Result::GotoOutsideLimits, state(0), ""},
        WordsCase{"OutsideInALimitWithTheDateSet", "goto", Result::GotoOutsideLimits,
                  state(12, true, false),
                  "the controller refused the goto: outside the limits; controller stopped: "
                  "above the overhead limit (error 12)"},
        WordsCase{"OutsideWithTheSiteNotInitialised", "goto", Result::GotoOutsideLimits,
                  state(14, true, false),
                  "the controller refused the goto: outside the limits; controller stopped: "
                  "site, date and time not initialised (error 14), and its date and time are "
                  "not set (set SyncTime 1, or use --site and --tz)"},
        WordsCase{"NoCodesWithoutMeaning", "park", Result::CommandFailed, reason(0, ""), ""}),
    [](const ::testing::TestParamInfo<WordsCase>& p) { return std::string(p.param.name); });

// A time-out or a missing link is no refusal by the controller, so those codes must stay out, as
// must success.
TEST(RefusalWordsScope, OnlyRefusalsAreExplained)
{
    EXPECT_TRUE(cli::explainable(Result::CommandFailed));
    EXPECT_TRUE(cli::explainable(Result::GotoOutsideLimits));
    EXPECT_FALSE(cli::explainable(Result::Timeout));
    EXPECT_FALSE(cli::explainable(Result::NotLinked));
    EXPECT_FALSE(cli::explainable(Result::Ok));
}

}  // namespace
