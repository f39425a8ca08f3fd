/*
 * Checks how OnStep sends the site, date and time to the controller and how it reads them back,
 * down to the exact command text. An OnStep object talks to a scripted wire, takes date, time and
 * daylight flag from a fake facade, and runs on a virtual clock. Most cases are tables: a row
 * gives the input and the expected commands, result or text, and one test body plays it. The wire
 * keeps the commands in the order sent, so order and number are checked along with content.
 * Failure cases script a bad write, a bad read, an empty reply or silence for a single command.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/result_codes.h"
#include "support/fake_facade.h"
#include "support/scripted_controller.h"
#include "support/test_access.h"
#include "support/virtual_clock.h"

namespace {

using Commands = std::vector<std::string>;

struct SiteFixture : ::testing::Test {
    VirtualClock clock;
    ScriptedController wire{clock};
    FakeFacade facade;
    OnStep onStep;
    void SetUp() override
    {
        onStep.setSerialPort(&wire);
        onStep.setHostFacade(&facade);
        onStep.setClock(&clock);
        // The connected state is set directly, without a link sequence, so wire.commands() holds
        // just what the test itself causes.
        OnStepTestAccess::setConnected(onStep, true);
        wire.portOpen = true;
        clock.advanceMs(1000);
        // Answers for the read-backs that follow the date and time commands. A test can replace
        // them with a later on() or silent() for the same command.
        wire.on(":GC#", "03/05/24#");
        wire.on(":GLH#", "21:04:07.2500#");
        setLocalTime(facade);
    }
    // 5 March 2024, 21:04:07.25, no daylight saving.
    static void setLocalTime(FakeFacade& f)
    {
        f.year = 2024, f.month = 3, f.day = 5, f.hour = 21, f.minute = 4;
        f.seconds = 7.25;
        f.daylightSaving = 0;
    }
};

// One push: the arguments of setSiteData, the facade's daylight flag, and the three site commands
// expected. Longitude and latitude keep their sign; the zone is sent as -(zone + daylightSaving),
// so -5 with daylight saving becomes +04 and 4.5 becomes -05:30.
struct SitePush {
    double longitude;
    double latitude;
    double zone;
    int daylightSaving;
    const char* longitudeCommand;
    const char* latitudeCommand;
    const char* zoneCommand;
};

struct SitePushTest : SiteFixture, ::testing::WithParamInterface<SitePush> {};

TEST_P(SitePushTest, CommandsInOrder)
{
    const SitePush& c = GetParam();
    // The flag changes the zone command alone; date and time go out as the facade gives them.
    facade.daylightSaving = c.daylightSaving;
    EXPECT_EQ(onStep.setSiteData(c.longitude, c.latitude, c.zone), Result::Ok);
    // The date and the time are each followed by their own read-back, which makes seven commands
    // in a fixed order.
    EXPECT_EQ(wire.commands(), Commands({c.longitudeCommand, c.latitudeCommand, c.zoneCommand,
                                         ":SC03/05/24#", ":GC#", ":SL21:04:07.250#", ":GLH#"}));
}

INSTANTIATE_TEST_SUITE_P(
    Site, SitePushTest,
    ::testing::Values(
        // Longitudes below 100 degrees and latitudes below 10 are zero-filled.
        SitePush{48.8566, 2.5, 0.0, 0, ":Sg+048*51:24#", ":St+02*30:00#", ":SG+00#"},
        SitePush{-71.0589, -0.5, 0.0, 1, ":Sg-071*03:32#", ":St-00*30:00#", ":SG-01#"},
        SitePush{-0.5, 48.8566, 1.0, 0, ":Sg-000*30:00#", ":St+48*51:24#", ":SG-01#"},
        SitePush{123.5, -33.8688, 1.0, 1, ":Sg+123*30:00#", ":St-33*52:08#", ":SG-02#"},
        SitePush{-2.3522, 9.99999, -5.0, 0, ":Sg-002*21:08#", ":St+10*00:00#", ":SG+05#"},
        SitePush{100.0, -10.0, -5.0, 1, ":Sg+100*00:00#", ":St-10*00:00#", ":SG+04#"},
        SitePush{-99.99999, 0.0, 10.0, 0, ":Sg-100*00:00#", ":St+00*00:00#", ":SG-10#"},
        // Half and three-quarter hours as sHH:MM, other fractions as decimals.
        SitePush{5.0, 5.0, 5.5, 0, ":Sg+005*00:00#", ":St+05*00:00#", ":SG-05:30#"},
        SitePush{5.0, 5.0, 4.5, 1, ":Sg+005*00:00#", ":St+05*00:00#", ":SG-05:30#"},
        SitePush{5.0, 5.0, -9.5, 0, ":Sg+005*00:00#", ":St+05*00:00#", ":SG+09:30#"},
        SitePush{5.0, 5.0, 5.75, 0, ":Sg+005*00:00#", ":St+05*00:00#", ":SG-05:45#"},
        SitePush{5.0, 5.0, 12.75, 0, ":Sg+005*00:00#", ":St+05*00:00#", ":SG-12:45#"},
        SitePush{5.0, 5.0, -3.75, 0, ":Sg+005*00:00#", ":St+05*00:00#", ":SG+03:45#"},
        SitePush{5.0, 5.0, 5.25, 0, ":Sg+005*00:00#", ":St+05*00:00#", ":SG-5.25#"},
        SitePush{5.0, 5.0, -0.1, 0, ":Sg+005*00:00#", ":St+05*00:00#", ":SG+0.1#"},
        SitePush{5.0, 5.0, -0.0, 0, ":Sg+005*00:00#", ":St+05*00:00#", ":SG+00#"}));

// The facade counts its queries, which pins one query per value and none for the site.
TEST_F(SiteFixture, DateAndTimeAreReadFromFacadeForEachCommand)
{
    EXPECT_EQ(onStep.setSiteData(0.0, 0.0, 0.0), Result::Ok);
    EXPECT_EQ(facade.dateTimeQueries, 3);  // daylight flag, then date, then time
    EXPECT_EQ(facade.siteQueries, 0);      // the site comes in as arguments
}

// A facade date and time with the two commands expected from it. The date is month/day/year, the
// year taken modulo 1000 with at least two digits: 2007 gives 07 and 2100 gives 100. The seconds
// carry three decimals.
struct DateTimeText {
    int year, month, day, hour, minute;
    double seconds;
    const char* dateCommand;
    const char* timeCommand;
};

struct DateTimeTest : SiteFixture, ::testing::WithParamInterface<DateTimeText> {};

TEST_P(DateTimeTest, Texts)
{
    const DateTimeText& c = GetParam();
    facade.year = c.year;
    facade.month = c.month;
    facade.day = c.day;
    facade.hour = c.hour;
    facade.minute = c.minute;
    facade.seconds = c.seconds;
    // syncDate and syncTime are called on their own here, so the read-back belongs to each of them
    // and not just to setSiteData.
    EXPECT_EQ(onStep.syncDate(), Result::Ok);
    EXPECT_EQ(onStep.syncTime(), Result::Ok);
    EXPECT_EQ(wire.commands(), Commands({c.dateCommand, ":GC#", c.timeCommand, ":GLH#"}));
}

// Of the last two rows, 59.9994 would reach 59.999 by ordinary rounding too, but 59.9997 would
// round to 60.000 and has to be held at 59.999.
INSTANTIATE_TEST_SUITE_P(
    Site, DateTimeTest,
    ::testing::Values(DateTimeText{2024, 3, 5, 21, 4, 7.25, ":SC03/05/24#", ":SL21:04:07.250#"},
                      DateTimeText{2007, 12, 9, 8, 30, 45.5, ":SC12/09/07#", ":SL08:30:45.500#"},
                      DateTimeText{2000, 1, 1, 0, 0, 5.5, ":SC01/01/00#", ":SL00:00:05.500#"},
                      DateTimeText{2100, 7, 31, 23, 59, 59.0, ":SC07/31/100#", ":SL23:59:59.000#"},
                      DateTimeText{1999, 10, 10, 12, 5, 0.0, ":SC10/10/999#", ":SL12:05:00.000#"},
                      // Never a seconds field of 60: it would be refused unseen.
                      DateTimeText{2024, 3, 5, 21, 4, 59.9997, ":SC03/05/24#", ":SL21:04:59.999#"},
                      DateTimeText{2024, 3, 5, 21, 4, 59.9994, ":SC03/05/24#", ":SL21:04:59.999#"}));

// One read-back gets silence and the other an empty reply. getLocalDate and getLocalTime report
// such answers as Timeout and CommandFailed, yet here the result stays that of the set command.
TEST_F(SiteFixture, ReadBackFailureDoesNotChangeSetResult)
{
    wire.silent(":GC#");
    ScriptedReply empty;
    empty.bytes = "#";
    wire.on(":GLH#", empty);
    EXPECT_EQ(onStep.syncDate(), Result::Ok);
    EXPECT_EQ(onStep.syncTime(), Result::Ok);
}

// One failing write does not stop the push; the codes are ORed together.
struct FailingWrites {
    const char* name;
    // Command text and the write result scripted for it; commands not listed are written normally.
    std::vector<std::pair<std::string, int>> failures;
    int expected;
};

struct SitePushFailureTest : SiteFixture, ::testing::WithParamInterface<FailingWrites> {};

TEST_P(SitePushFailureTest, EveryCommandStillSent)
{
    for (const auto& f : GetParam().failures) {
        ScriptedReply fail;
        fail.writeResult = f.second;
        // once() scripts the failure for a single use of the command.
        wire.once(f.first, fail);
    }
    EXPECT_EQ(onStep.setSiteData(48.8566, 2.5, 1.0), GetParam().expected);
    EXPECT_EQ(wire.commands(), Commands({":Sg+048*51:24#", ":St+02*30:00#", ":SG-01#",
                                         ":SC03/05/24#", ":GC#", ":SL21:04:07.250#", ":GLH#"}));
}

// In LatitudeAndDate the codes 1 and 4 have no bit in common, so 5 proves that both reached the
// result. The last argument names the rows; gtest wants such names unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Site, SitePushFailureTest,
    ::testing::Values(FailingWrites{"Longitude", {{":Sg+048*51:24#", 2}}, 2},
                      FailingWrites{"Time", {{":SL21:04:07.250#", 208}}, 208},
                      FailingWrites{"LatitudeAndDate", {{":St+02*30:00#", 1}, {":SC03/05/24#", 4}},
                                    5},
                      // The date read-back failing does not count.
                      FailingWrites{"ReadBackOnly", {{":GC#", 9}}, 0}),
    [](const ::testing::TestParamInfo<FailingWrites>& row) { return row.param.name; });

// The device is lost at the third of seven commands. The other four still reach the wire, and
// their zero codes leave NotConnected unchanged in the ORed result.
TEST_F(SiteFixture, DeviceGoneDuringPushClearsConnected)
{
    ScriptedReply gone;
    gone.writeResult = Result::NotConnected;
    wire.once(":SG-01#", gone);
    EXPECT_EQ(onStep.setSiteData(1.0, 1.0, 1.0), Result::NotConnected);
    EXPECT_FALSE(onStep.isConnected());
    EXPECT_EQ(wire.commands().size(), 7u);
}

// Read-backs: transport error keeps the caller's text; the empty-reply rule
// differs per operation; the zone comes back with its sign flipped.
using Reader = std::function<int(OnStep&, std::string&)>;

// A row scripts one of three answers: text, a lone "#" for an empty reply, or nullptr for silence.
// With readError set, the bytes arrive but the read reports that code.
struct ReadBack {
    const char* name;
    Reader read;
    const char* command;
    const char* reply;  // nullptr: the controller says nothing
    int readError;      // non-zero: the read itself fails with this code
    int expectedResult;
    const char* expectedText;  // "untouched" is the caller's text before the call
};

struct ReadBackTest : SiteFixture, ::testing::WithParamInterface<ReadBack> {};

TEST_P(ReadBackTest, ResultAndText)
{
    const ReadBack& c = GetParam();
    if (c.reply) {
        ScriptedReply r;
        r.bytes = c.reply;
        r.readResult = c.readError;
        wire.on(c.command, r);
    } else {
        wire.silent(c.command);
    }
    std::string text = "untouched";
    EXPECT_EQ(c.read(onStep, text), c.expectedResult);
    EXPECT_EQ(text, c.expectedText);
    // Exactly one command is expected, so a failed or silent read-back is not tried again.
    EXPECT_EQ(wire.commands(), Commands({c.command}));
}

// These wrappers give the five getters one signature, so a single test body can run them all.
const Reader Longitude = [](OnStep& o, std::string& t) { return o.getSiteLongitude(t); };
const Reader Latitude = [](OnStep& o, std::string& t) { return o.getSiteLatitude(t); };
const Reader Zone = [](OnStep& o, std::string& t) { return o.getSiteTZ(t); };
const Reader Date = [](OnStep& o, std::string& t) { return o.getLocalDate(t); };
const Reader Time = [](OnStep& o, std::string& t) { return o.getLocalTime(t); };

// An empty longitude or latitude is a success and clears the caller's text, while an empty zone,
// date or time is CommandFailed and leaves it alone. The zone's sign is flipped as text: "+00:00"
// becomes "-00:00", and "05:30" without a sign counts as plus and becomes "-05:30".
INSTANTIATE_TEST_SUITE_P(
    Site, ReadBackTest,
    ::testing::Values(
        ReadBack{"Longitude", Longitude, ":GgH#", "+002*21:08.000#", 0, 0, "+002*21:08.000"},
        ReadBack{"LongitudeEmpty", Longitude, ":GgH#", "#", 0, 0, ""},
        ReadBack{"LongitudeSilent", Longitude, ":GgH#", nullptr, 0, Result::Timeout, "untouched"},
        ReadBack{"Latitude", Latitude, ":GtH#", "+48*51:24.000#", 0, 0, "+48*51:24.000"},
        ReadBack{"LatitudeEmpty", Latitude, ":GtH#", "#", 0, 0, ""},
        ReadBack{"LatitudeReadFails", Latitude, ":GtH#", "+48#", 7, 7, "untouched"},
        ReadBack{"ZoneMinus", Zone, ":GG#", "-05:00#", 0, 0, "+05:00"},
        ReadBack{"ZonePlus", Zone, ":GG#", "+01#", 0, 0, "-01"},
        ReadBack{"ZoneZero", Zone, ":GG#", "+00:00#", 0, 0, "-00:00"},
        ReadBack{"ZoneUnsigned", Zone, ":GG#", "05:30#", 0, 0, "-05:30"},
        ReadBack{"ZoneEmpty", Zone, ":GG#", "#", 0, Result::CommandFailed, "untouched"},
        ReadBack{"ZoneSilent", Zone, ":GG#", nullptr, 0, Result::Timeout, "untouched"},
        ReadBack{"Date", Date, ":GC#", "03/05/24#", 0, 0, "03/05/24"},
        ReadBack{"DateEmpty", Date, ":GC#", "#", 0, Result::CommandFailed, "untouched"},
        ReadBack{"DateSilent", Date, ":GC#", nullptr, 0, Result::Timeout, "untouched"},
        ReadBack{"Time", Time, ":GLH#", "21:04:07.2500#", 0, 0, "21:04:07.2500"},
        ReadBack{"TimeEmpty", Time, ":GLH#", "#", 0, Result::CommandFailed, "untouched"}),
    [](const ::testing::TestParamInfo<ReadBack>& row) { return row.param.name; });

TEST_F(SiteFixture, SiteDataReadsAllThreeAndOrsTheirCodes)
{
    ScriptedReply failing;
    failing.bytes = "+002#";
    failing.readResult = 1;
    wire.on(":GgH#", failing);
    wire.on(":GtH#", "+48*51:24#");
    wire.on(":GG#", "#");
    std::string longitude = "a", latitude = "b", zone = "c";
    // Longitude contributes 1 from its failed read and the zone CommandFailed from its empty
    // reply. Latitude, read between them, is still stored, and the two failures keep "a" and "c".
    EXPECT_EQ(onStep.getSiteData(longitude, latitude, zone), 1 | Result::CommandFailed);
    EXPECT_EQ(wire.commands(), Commands({":GgH#", ":GtH#", ":GG#"}));
    EXPECT_EQ(longitude, "a");
    EXPECT_EQ(latitude, "+48*51:24");
    EXPECT_EQ(zone, "c");

    // The new scripts replace the failing ones; latitude still uses its earlier answer.
    wire.on(":GgH#", "-071*03:32#");
    wire.on(":GG#", "-05:30#");
    EXPECT_EQ(onStep.getSiteData(longitude, latitude, zone), Result::Ok);
    EXPECT_EQ(longitude, "-071*03:32");
    EXPECT_EQ(zone, "+05:30");
}

}  // namespace
