/*
 * Runs the controller object against a scripted wire and checks what it makes of two queries:
 * :GU#, a string of flag characters ending in the error state, and :GVN#, the version text. A test
 * scripts the reply on `wire`, calls the getter, then compares the result code, the commands
 * written and the fields reached through OnStepTestAccess. A reply that cannot be read as a status
 * leaves the flags at fixed defaults (tracking and slewing true, the others false, kind 1), while
 * the error state keeps its last decoded value. The version text is left alone when no text
 * arrived.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "controller/controller_error.h"
#include "host/result_codes.h"
#include "support/controller_rig.h"
#include "support/scripted_controller.h"
#include "support/test_access.h"
#include "support/virtual_clock.h"

namespace {

using Commands = std::vector<std::string>;

// Inheriting the rig makes `onStep` and `wire` plain members in the test bodies, and since
// googletest builds a fixture per test, scripts and status do not carry over from one case to the
// next.
struct StatusFixture : ::testing::Test, ControllerRig {};

struct Snapshot {
    bool tracking, slewing, parked, parking, atHome;
    int kind;
};

Snapshot snapshotOf(OnStep& o)
{
    // Filled by position, so the order must follow the fields of Snapshot. Five of them are bool,
    // and swapping two would still compile and only compare the wrong flags.
    return {OnStepTestAccess::tracking(o), OnStepTestAccess::slewing(o),
            OnStepTestAccess::parked(o),   OnStepTestAccess::parking(o),
            OnStepTestAccess::atHome(o),   OnStepTestAccess::trackingRateKind(o)};
}

struct StatusCase {
    const char* name;
    ScriptedReply reply;
    int result;
    Snapshot expected;
};

// The bytes are sent as given, so the closing '#' belongs to the caller; leaving it out scripts a
// reply that breaks off. A non-zero writeResult makes the write of the command itself fail with
// that code.
ScriptedReply status(const std::string& bytes, int writeResult = 0)
{
    ScriptedReply r;
    r.bytes = bytes;
    r.writeResult = writeResult;
    return r;
}

class StatusCharacters : public StatusFixture, public ::testing::WithParamInterface<StatusCase> {};

// Every query replaces the snapshot as a whole: start from the opposite of
// every default.
TEST_P(StatusCharacters, RefreshTheWholeSnapshot)
{
    const StatusCase& c = GetParam();
    OnStepTestAccess::tracking(onStep) = false;
    OnStepTestAccess::slewing(onStep) = false;
    OnStepTestAccess::parked(onStep) = true;
    OnStepTestAccess::parking(onStep) = true;
    OnStepTestAccess::atHome(onStep) = true;
    // No row expects kind 9, so a query that forgot to set the kind would show up in every case.
    OnStepTestAccess::trackingRateKind(onStep) = 9;
    wire.on(":GU#", c.reply);

    EXPECT_EQ(onStep.getStatus(), c.result);
    // The whole list of commands is compared, so this also shows that a failed or unreadable reply
    // is not followed by a second :GU#.
    EXPECT_EQ(wire.commands(), Commands({":GU#"}));
    const Snapshot s = snapshotOf(onStep);
    EXPECT_EQ(s.tracking, c.expected.tracking);
    EXPECT_EQ(s.slewing, c.expected.slewing);
    EXPECT_EQ(s.parked, c.expected.parked);
    EXPECT_EQ(s.parking, c.expected.parking);
    EXPECT_EQ(s.atHome, c.expected.atHome);
    EXPECT_EQ(s.kind, c.expected.kind);
}

// Characters are applied from left to right and the last of a group wins: "PpN" ends unparked,
// "pPN" parked, and "(k" goes through kind 2 to 4. A flag not mentioned keeps its default, so "I"
// alone reads as tracking and slewing. One wrong character rejects the whole reply: "n5NpEo020"
// holds a valid 'n' and 'N', yet tracking and slewing stay true. With a failed write (208) the
// scripted bytes are not used either.
INSTANTIATE_TEST_SUITE_P(
    Status, StatusCharacters,
    ::testing::Values(
        StatusCase{"IdleNotTracking", status("nN#"), 0, {false, false, false, false, false, 1}},
        StatusCase{"Typical", status("nNpHEo020#"), 0, {false, false, false, false, true, 1}},
        StatusCase{"ParkedThenUnparked", status("PpN#"), 0, {true, false, false, false, false, 1}},
        StatusCase{"UnparkedThenParked", status("pPN#"), 0, {true, false, true, false, false, 1}},
        StatusCase{"Parking", status("I#"), 0, {true, true, false, true, false, 1}},
        StatusCase{"LunarThenKing", status("(k#"), 0, {true, true, false, false, false, 4}},
        StatusCase{"KingThenSolar", status("kO#"), 0, {true, true, false, false, false, 3}},
        StatusCase{"Lunar", status("N(#"), 0, {true, false, false, false, false, 2}},
        // Characters no firmware sends there: not a status, a failed read.
        StatusCase{"UnknownCharacters", status("xyz123#"), 206, {true, true, false, false, false, 1}},
        StatusCase{"EmptyReply", status("#"), 206, {true, true, false, false, false, 1}},
        StatusCase{"GarbledLetters", status("GqEMmpuzMR#"), 206, {true, true, false, false, false, 1}},
        StatusCase{"GarbledPunctuation", status("A,.5CrHE?Z#"), 206, {true, true, false, false, false, 1}},
        StatusCase{"DigitAmongTheFlags", status("n5NpEo020#"), 206, {true, true, false, false, false, 1}},
        StatusCase{"LateTimeReply", status("12:34:56#"), 206, {true, true, false, false, false, 1}},
        // Every character either generation sends: the error codes 10 to 15,
        // a custom guide rate, PEC states, pier sides.
        StatusCase{"ErrorCodeAboveNine", status("nNpHvEo16?#"), 0, {false, false, false, false, true, 1}},
        StatusCase{"CustomGuideRate", status("NpEW1:<#"), 0, {true, false, false, false, false, 1}},
        StatusCase{"PecAndEveryFlag", status("NPeHhBSGrsw(Okvuza/,~;^RKALoT020#"), 0, {true, false, true, false, true, 4}},
        StatusCase{"OlderWithPecRecorded", status("nNpREo02;#"), 0, {false, false, false, false, false, 1}},
        StatusCase{"Silent", status(""), 6, {true, true, false, false, false, 1}},
        // Characters that arrived before the time-out still count.
        StatusCase{"PartialThenSilent", status("nNP"), 6, {false, false, true, false, false, 1}},
        StatusCase{"WriteFails", status("nN#", 208), 208, {true, true, false, false, false, 1}}),
    [](const ::testing::TestParamInfo<StatusCase>& param) { return std::string(param.param.name); });

struct FirmwareCase {
    const char* name;
    const char* reply;
    int result;
    const char* version;
};

class Firmware : public StatusFixture, public ::testing::WithParamInterface<FirmwareCase> {};

TEST_P(Firmware, ReadsTheVersionText)
{
    const FirmwareCase& c = GetParam();
    wire.on(":GVN#", c.reply);
    // A recognisable starting text tells "not written" apart from "set to empty", which an empty
    // string could not do.
    std::string version = "untouched";
    EXPECT_EQ(onStep.getFirmwareVersion(version), c.result);
    EXPECT_EQ(version, c.version);
    EXPECT_EQ(wire.commands(), Commands({":GVN#"}));
}

// The text ends at '#', so the "\r\n" after 10.28u is dropped. Unlike the status query, silence
// gives 206 here and not the time-out 6; 6 is returned only when some text came first, and then
// the fragment "4.2" is handed over despite the error. Callers must therefore look at the result
// before using the text.
INSTANTIATE_TEST_SUITE_P(
    Status, Firmware,
    ::testing::Values(FirmwareCase{"Version", "4.24a#", 0, "4.24a"},
                      FirmwareCase{"LongerVersion", "10.28u#\r\n", 0, "10.28u"},
                      FirmwareCase{"EmptyReply", "#", 206, "untouched"},
                      FirmwareCase{"Silent", "", 206, "untouched"},
                      FirmwareCase{"PartialThenSilent", "4.2", 6, "4.2"}),
    [](const ::testing::TestParamInfo<FirmwareCase>& param) {
        return std::string(param.param.name);
    });

}  // namespace

namespace {

// The error state, the last character of the status on both generations:
// '0' plus the code, so that 10 to 15 come as ':' ';' '<' '=' '>' '?'.
struct ErrorCode {
    char character;
    const char* shown;  // as status shows it
    bool limit;         // motion is ignored in it
};

// Indexed by the code itself, so the rows must stay in code order without gaps. Code 12, for
// example, is the row with '<', because '0' is 48 and 48 + 12 is 60.
constexpr ErrorCode ErrorCodes[] = {
    {'0', "ok", false},
    {'1', "stopped: motor or driver fault (error 1)", false},
    {'2', "stopped: below the horizon limit (error 2)", true},
    {'3', "stopped: a limit switch was hit (error 3)", true},
    {'4', "stopped: Dec axis limit (error 4)", true},
    {'5', "stopped: azimuth axis limit (error 5)", true},
    {'6', "stopped: RA axis limit (under the pole) (error 6)", true},
    {'7', "stopped: meridian limit (error 7)", true},
    {'8', "stopped: sync refused (error 8)", false},
    {'9', "stopped: park failed (error 9)", false},
    {':', "stopped: goto refused after a sync (error 10)", false},
    {';', "stopped: unspecified error (error 11)", false},
    {'<', "stopped: above the overhead limit (error 12)", true},
    {'=', "stopped: weather sensor did not start (error 13)", false},
    {'>', "stopped: site, date and time not initialised (error 14)", false},
    {'?', "stopped: settings memory: a stored value out of range (error 15)", false},
};

// A status reply of each generation, but for its error character.
const char* const GenerationStatus[] = {"nNpHvEo16", "nNpET02"};

class ErrorState : public StatusFixture,
                   public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(ErrorState, DecodedReadAsAStatusAndKeptThroughAFailedRead)
{
    const int code = std::get<0>(GetParam());
    const ErrorCode& expected = ErrorCodes[code];
    // Code 12 on the first generation gives "nNpHvEo16<#", on the second "nNpET02<#": the error
    // character is found as the last one before '#', whatever the length of the reply.
    wire.on(":GU#", std::string(GenerationStatus[std::get<1>(GetParam())]) +
                        expected.character + "#");
    ASSERT_EQ(onStep.getStatus(), 0);
    EXPECT_EQ(OnStepTestAccess::controllerError(onStep), code);
    EXPECT_EQ(controller_error::describe(code), expected.shown);
    EXPECT_EQ(controller_error::isLimit(code), expected.limit);
    ExchangeEntry entry {};
    ASSERT_TRUE(onStep.diagnostics().exchangeAt(0, entry));
    EXPECT_EQ(entry.outcome, static_cast<int>(ExchangeOutcome::Answered))
        << "an error character taken for a bad reply";

    // Replaces the script above, so the second query gets no answer. The flags would go back to
    // their defaults here, but the error code must survive, or a single lost reply would hide why
    // the mount stopped.
    wire.on(":GU#", "");
    EXPECT_NE(onStep.getStatus(), 0);
    EXPECT_EQ(OnStepTestAccess::controllerError(onStep), code) << "a failed read forgot the last state";
}

// Range leaves out its upper end, so this runs codes 0 to 15 on both generations, 32 cases with
// names such as Code12Older.
INSTANTIATE_TEST_SUITE_P(
    Status, ErrorState, ::testing::Combine(::testing::Range(0, 16), ::testing::Values(0, 1)),
    [](const ::testing::TestParamInfo<std::tuple<int, int>>& p) {
        return "Code" + std::to_string(std::get<0>(p.param)) +
               (std::get<1>(p.param) == 0 ? "Current" : "Older");
    });

TEST_F(StatusFixture, ErrorStateUnknownUntilAStatusIsRead)
{
    EXPECT_EQ(OnStepTestAccess::controllerError(onStep), controller_error::Unknown);
    // A lone '#' is a completed reply without an error character. It must count as a failed read
    // and not be decoded as code 0, which would show "ok".
    wire.on(":GU#", "#");
    onStep.getStatus();
    EXPECT_EQ(OnStepTestAccess::controllerError(onStep), controller_error::Unknown);
}

}  // namespace
