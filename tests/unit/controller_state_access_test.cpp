// Our hosts' way to the controller's own words on a refusal: the reason of the
// last refusal read first (the controller forgets it with the next command),
// then the error state, the date and the altitude.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/controller_state_interface.h"
#include "host/result_codes.h"
#include "support/mount_rig.h"

namespace {

using Texts = std::vector<std::string>;

// Fetches the interface the way a host does, by identifier through a void pointer. The static_cast
// is valid only if the mount stored exactly a ControllerStateInterface pointer. EXPECT is used
// because ASSERT cannot appear in a function that returns a value, so after a failure the caller
// may receive null.
ControllerStateInterface* stateOf(X2Mount& mount)
{
    void* found = nullptr;
    EXPECT_EQ(mount.queryAbstraction(ControllerStateAbi::InterfaceId, &found), Result::Ok);
    return static_cast<ControllerStateInterface*>(found);
}

constexpr int AllParts = ControllerStateAbi::LastRefusal | ControllerStateAbi::ErrorState |
                         ControllerStateAbi::Date | ControllerStateAbi::Altitude;

TEST(ControllerStateAccess, UnlinkedAnswers215WithoutLockOrLine)
{
    MountRig rig;
    rig.build();
    ControllerStateInterface* access = stateOf(*rig.mount);
    ASSERT_NE(access, nullptr);
    ControllerStateReading reading;
    EXPECT_EQ(access->readControllerState(AllParts, reading), Result::NotLinked);
    // The flags are 0 or 1, so a sum of 0 shows that no part was marked as read.
    EXPECT_EQ(reading.errorRead + reading.refusalRead + reading.dateRead + reading.altitudeRead, 0);
    EXPECT_EQ(rig.mutex->lockCalls(), 0);
    EXPECT_TRUE(rig.journal->commands().empty());
}

TEST(ControllerStateAccess, ReadsTheReasonFirstThenStateDateAndAltitude)
{
    MountRig rig;
    rig.build();
    rig.clock.advanceMs(1000);
    ASSERT_EQ(rig.link(), Result::Ok);
    // Scripted after linking, which reads the status itself, and followed by clearing the journal
    // so that only this call's commands are compared.
    rig.wire->on(":GE#", "17#");
    rig.wire->on(":GU#", "nNpET02<#");
    rig.wire->on(":GC#", "01/01/00#");
    rig.wire->on(":GA#", "+75*30:00#");
    rig.wire->clearJournal();
    ControllerStateReading reading;
    ASSERT_EQ(stateOf(*rig.mount)->readControllerState(AllParts, reading), Result::Ok);
    EXPECT_EQ(rig.journal->commands(), Texts({":GE#", ":GU#", ":GC#", ":GA#"}));
    EXPECT_EQ(reading.refusalRead, 1);
    EXPECT_EQ(reading.refusalCode, 17);
    EXPECT_STREQ(reading.refusal, "the mount is in standby");
    EXPECT_EQ(reading.errorRead, 1);
    // The error code is the status reply's last character counted up from '0': '<' is 60 and '0'
    // is 48, giving 12.
    EXPECT_EQ(reading.errorCode, 12);
    EXPECT_EQ(reading.dateRead, 1);
    EXPECT_EQ(reading.dateUnset, 1);
    EXPECT_EQ(reading.altitudeRead, 1);
    EXPECT_DOUBLE_EQ(reading.altitude, 75.5);
    EXPECT_GT(rig.mutex->lockCalls(), 0);
}

// Only the parts asked for are read; what is not answered stays unread.
struct PartCase {
    const char* name;
    // Exactly one part per row: readFlag and valueOf switch on this value, and a combination would
    // fall through to the altitude.
    int parts;
    const char* command;
    const char* reply;  // "": silent
    Texts sent;
    int read;  // the part's read flag
    double value;
};

// GoogleTest finds this through the argument's namespace and prints the row's name in messages
// instead of its raw bytes.
void PrintTo(const PartCase& c, std::ostream* out) { *out << c.name; }

class ControllerStatePart : public ::testing::TestWithParam<PartCase> {};

int readFlag(const ControllerStateReading& r, int part)
{
    switch (part) {
    case ControllerStateAbi::LastRefusal: return r.refusalRead;
    case ControllerStateAbi::ErrorState: return r.errorRead;
    case ControllerStateAbi::Date: return r.dateRead;
    default: return r.altitudeRead;
    }
}

double valueOf(const ControllerStateReading& r, int part)
{
    switch (part) {
    case ControllerStateAbi::LastRefusal: return r.refusalCode;
    case ControllerStateAbi::ErrorState: return r.errorCode;
    // The date is represented by its unset flag, so a row with a properly set date expects 0.
    case ControllerStateAbi::Date: return r.dateUnset;
    default: return r.altitude;
    }
}

TEST_P(ControllerStatePart, ReadsOnlyWhatIsAsked)
{
    const PartCase& c = GetParam();
    MountRig rig;
    rig.build();
    rig.clock.advanceMs(1000);
    ASSERT_EQ(rig.link(), Result::Ok);
    if (*c.reply)
        rig.wire->on(c.command, c.reply);
    else
        rig.wire->silent(c.command);
    rig.wire->clearJournal();
    ControllerStateReading reading;
    // The call returns Ok even when the part is silent or unreadable; only the part's read flag
    // tells the difference.
    ASSERT_EQ(stateOf(*rig.mount)->readControllerState(c.parts, reading), Result::Ok);
    EXPECT_EQ(rig.journal->commands(), c.sent);
    EXPECT_EQ(readFlag(reading, c.parts), c.read);
    if (c.read) {
        EXPECT_DOUBLE_EQ(valueOf(reading, c.parts), c.value);
    }
}

// A reason of "00" counts as read with code 0, which is distinct from a reply that could not be
// used, such as the single digit "4". '?' is 63, so the error code is 63 - 48 = 15. In "-05*30"
// the sign covers the minutes too: -(5 + 30/60) = -5.5. An altitude of +95 is well formed but
// still left unread.
INSTANTIATE_TEST_SUITE_P(
    Parts, ControllerStatePart,
    ::testing::Values(
        PartCase{"ReasonNone", ControllerStateAbi::LastRefusal, ":GE#", "00#", {":GE#"}, 1, 0},
        PartCase{"ReasonNotTwoDigits", ControllerStateAbi::LastRefusal, ":GE#", "4#", {":GE#"}, 0,
                 0},
        PartCase{"ReasonSilent", ControllerStateAbi::LastRefusal, ":GE#", "", {":GE#"}, 0, 0},
        PartCase{"ErrorFifteen", ControllerStateAbi::ErrorState, ":GU#", "nNpET02?#", {":GU#"}, 1,
                 15},
        PartCase{"ErrorSilent", ControllerStateAbi::ErrorState, ":GU#", "", {":GU#"}, 0, 0},
        // Not a status: the state linking read is not given as this one.
        PartCase{"ErrorInAnUnreadableReply", ControllerStateAbi::ErrorState, ":GU#", "12:34#",
                 {":GU#"}, 0, 0},
        PartCase{"DateSet", ControllerStateAbi::Date, ":GC#", "01/03/27#", {":GC#"}, 1, 0},
        PartCase{"AltitudeLowPrecision", ControllerStateAbi::Altitude, ":GA#", "-05*30#",
                 {":GA#"}, 1, -5.5},
        PartCase{"AltitudeUnreadable", ControllerStateAbi::Altitude, ":GA#", "high#", {":GA#"}, 0,
                 0},
        PartCase{"AltitudeOutOfRange", ControllerStateAbi::Altitude, ":GA#", "+95*00:00#",
                 {":GA#"}, 0, 0}),
    [](const ::testing::TestParamInfo<PartCase>& p) { return std::string(p.param.name); });

}  // namespace
