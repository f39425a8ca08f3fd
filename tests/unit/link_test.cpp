/*
 * Checks how the driver opens, fails, loses and closes its link to the controller, by the exact
 * order of events on a scripted wire. Linking opens the port, optionally pushes site, date and
 * time, then reads the status and selects the goto rate. Two states are followed separately, the
 * one isLinked reports and the driver's own link flag, because a lost device changes only the
 * first. Unlinking acts on the line only while the link is up, so a port left open by a failed
 * link stays open.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/result_codes.h"
#include "support/mount_rig.h"

namespace {

using Commands = std::vector<std::string>;

// Keeps only the opening and closing of the port. An open event carries name and settings, so it
// is matched by its beginning; rfind from position 0 tests just that.
std::vector<std::string> portEvents(const WireJournal& journal)
{
    std::vector<std::string> out;
    for (const auto& e : journal.events)
        if (e.rfind("open", 0) == 0 || e == "close")
            out.push_back(e);
    return out;
}

struct LinkFixture : ::testing::Test {
    MountRig rig;
    void SetUp() override { rig.clock.advanceMs(1000); }
    // Scripts a controller whose date and time replies agree with the clock of the host facade, so
    // a site push can succeed. Tests that want a failure override single replies afterwards.
    void answerEverything()
    {
        rig.wire->on(":GU#", "nNpHEo020#");
        rig.wire->on(":GC#", "03/05/24#");
        rig.wire->on(":GLH#", "21:04:07.2500#");
        rig.wire->on(":Td#", "1");
        FakeFacade& f = *rig.facade;
        f.year = 2024, f.month = 3, f.day = 5, f.hour = 21, f.minute = 4;
        f.seconds = 7.25;
        f.daylightSaving = 0;
    }
};

TEST_F(LinkFixture, LinkingOpensReadsStatusAndSelectsGotoRate)
{
    rig.storeInt("PortSpeed", 115200);
    rig.storeInt("SlewRate", 7);
    rig.settingsData->texts[SettingsData::path("OnStepMount", "PortName")] = "/dev/ttyACM0";
    rig.build();
    answerEverything();

    EXPECT_EQ(rig.mount->establishLink(), Result::Ok);
    EXPECT_EQ(portEvents(*rig.journal), Commands({"open /dev/ttyACM0 115200 0 -"}));
    // The stored rate 7 is sent as :R7#; with nothing stored the tests below see :R6#.
    EXPECT_EQ(rig.journal->commands(), Commands({":GU#", ":R7#"}));
    EXPECT_EQ(rig.journal->unlockedWrites, 0);
    EXPECT_TRUE(rig.mutex->balanced());
    EXPECT_TRUE(rig.mount->isLinked());
    EXPECT_TRUE(X2MountTestAccess::linkEstablished(*rig.mount));
    EXPECT_EQ(OnStepTestAccess::serialPortName(rig.onStep()), "/dev/ttyACM0");
    EXPECT_FALSE(OnStepTestAccess::tracking(rig.onStep()));  // the status reply was applied
}

TEST_F(LinkFixture, LinkingWithSitePushSendsSiteDateAndTimeBeforeStatus)
{
    rig.storeInt("SyncTime", 1);
    rig.build();
    answerEverything();
    rig.facade->longitude = 71.0589;
    rig.facade->latitude = 2.5;
    rig.facade->zone = -5.0;

    EXPECT_EQ(rig.mount->establishLink(), Result::Ok);
    // Longitude 71.0589 becomes 71 degrees, 3 minutes and 32 seconds, since 0.0589 * 60 is 3.534
    // and 0.534 * 60 is about 32. The zone goes out with its sign turned round, -5 as +05. Date
    // and time are each read back right after being set, and the status comes last but one.
    EXPECT_EQ(rig.journal->commands(),
              Commands({":Sg+071*03:32#", ":St+02*30:00#", ":SG+05#", ":SC03/05/24#", ":GC#",
                        ":SL21:04:07.250#", ":GLH#", ":GU#", ":R6#"}));
    EXPECT_EQ(rig.journal->unlockedWrites, 0);
    EXPECT_TRUE(rig.mount->isLinked());
}

TEST_F(LinkFixture, NoPortConfiguredUsesPlaceholderName)
{
    rig.build();
    rig.wire->openResult = 1;
    EXPECT_EQ(rig.mount->establishLink(), Result::PortOpenFailed);
    EXPECT_EQ(portEvents(*rig.journal), Commands({"open No port found 9600 0 -"}));
}

// Each way linking can fail, and the state it leaves behind.
struct ConnectFailure {
    const char* name;
    bool sitePush;
    int openResult;
    const char* silentCommand;       // the controller does not answer this one
    const char* failingWrite;        // this write fails with writeCode
    int writeCode;
    int expectedResult;
    bool portLeftOpen;
    Commands expectedCommands;
};

struct ConnectFailureTest : LinkFixture, ::testing::WithParamInterface<ConnectFailure> {};

TEST_P(ConnectFailureTest, ResultAndStateLeft)
{
    const ConnectFailure& c = GetParam();
    if (c.sitePush)
        rig.storeInt("SyncTime", 1);
    rig.build();
    answerEverything();
    // A positive zone and a negative latitude give the signs the expected commands rely on:
    // :SG-01# and :St-10*00:00#.
    rig.facade->zone = 1.0;
    rig.facade->longitude = 100.0;
    rig.facade->latitude = -10.0;
    rig.wire->openResult = c.openResult;
    // Must come after answerEverything, which has scripted a reply for the same command.
    if (c.silentCommand)
        rig.wire->silent(c.silentCommand);
    if (c.failingWrite) {
        ScriptedReply fail;
        fail.writeResult = c.writeCode;
        rig.wire->once(c.failingWrite, fail);
    }

    // Any refusal to open becomes PortOpenFailed, whatever the port's own code, while a failed
    // write passes its code through. A failed status read still selects the rate. A failed site
    // push sends the rest of the push but neither asks the status nor selects the rate.
    EXPECT_EQ(rig.mount->establishLink(), c.expectedResult);
    EXPECT_EQ(rig.wire->portOpen, c.portLeftOpen);
    EXPECT_FALSE(rig.mount->isLinked());
    EXPECT_FALSE(X2MountTestAccess::linkEstablished(*rig.mount));
    EXPECT_EQ(rig.journal->commands(), c.expectedCommands);
    EXPECT_TRUE(rig.mutex->balanced());

    // Unlinking after the failure touches nothing: a port left open stays open.
    rig.wire->clearJournal();
    EXPECT_EQ(rig.mount->terminateLink(), Result::Ok);
    EXPECT_TRUE(rig.journal->events.empty());
    EXPECT_EQ(rig.wire->portOpen, c.portLeftOpen);
}

INSTANTIATE_TEST_SUITE_P(
    Link, ConnectFailureTest,
    ::testing::Values(
        ConnectFailure{"PortDoesNotOpen", false, 5, nullptr, nullptr, 0, Result::PortOpenFailed,
                       false, {}},
        ConnectFailure{"PortDoesNotOpenWithSitePush", true, 5, nullptr, nullptr, 0,
                       Result::PortOpenFailed, false, {}},
        ConnectFailure{"StatusUnanswered", false, 0, ":GU#", nullptr, 0, Result::Timeout, true,
                       {":GU#", ":R6#"}},
        ConnectFailure{"StatusWriteFails", false, 0, nullptr, ":GU#", 3, 3, true,
                       {":GU#", ":R6#"}},
        ConnectFailure{"SitePushWriteFails", true, 0, nullptr, ":SG-01#", 3, 3, true,
                       {":Sg+100*00:00#", ":St-10*00:00#", ":SG-01#", ":SC03/05/24#", ":GC#",
                        ":SL21:04:07.250#", ":GLH#"}},
        ConnectFailure{"SitePushDisconnectsController", true, 0, nullptr, ":Sg+100*00:00#",
                       Result::NotConnected, Result::NotConnected, true,
                       {":Sg+100*00:00#", ":St-10*00:00#", ":SG-01#", ":SC03/05/24#", ":GC#",
                        ":SL21:04:07.250#", ":GLH#"}}),
    [](const ::testing::TestParamInfo<ConnectFailure>& row) { return row.param.name; });

TEST_F(LinkFixture, RetryAfterFailedStatusReusesOpenPort)
{
    rig.build();
    rig.wire->silent(":GU#");
    ASSERT_EQ(rig.mount->establishLink(), Result::Timeout);
    ASSERT_TRUE(rig.wire->portOpen);
    rig.wire->clearJournal();

    // Only the status reply changes between the two attempts, so the second one succeeds on the
    // port the first left open.
    rig.wire->on(":GU#", "nNpHEo020#");
    EXPECT_EQ(rig.mount->establishLink(), Result::Ok);
    EXPECT_TRUE(portEvents(*rig.journal).empty());  // no second open
    EXPECT_EQ(rig.journal->commands(), Commands({":GU#", ":R6#"}));
    EXPECT_TRUE(rig.mount->isLinked());
}

TEST_F(LinkFixture, WriteReportingDeviceGoneDropsIsLinkedButNotLinkEstablished)
{
    rig.build();
    ASSERT_EQ(rig.link(), Result::Ok);
    rig.wire->failAllWrites(Result::NotConnected);
    // The failed write marks the controller as gone, which isLinked reports at once. The driver's
    // own flag stays set until terminateLink clears it.
    EXPECT_EQ(rig.onStep().getStatus(), Result::NotConnected);
    EXPECT_FALSE(rig.mount->isLinked());
    EXPECT_TRUE(X2MountTestAccess::linkEstablished(*rig.mount));

    // Unlinking then sends nothing and leaves the port as it is.
    rig.wire->clearJournal();
    EXPECT_EQ(rig.mount->terminateLink(), Result::Ok);
    EXPECT_TRUE(rig.journal->events.empty());
    EXPECT_FALSE(X2MountTestAccess::linkEstablished(*rig.mount));
}

struct Unlink {
    const char* name;
    int stopTracking;
    bool destroy;  // destroy the linked driver instead of unlinking it
    std::vector<std::string> events;
};

struct UnlinkTest : LinkFixture, ::testing::WithParamInterface<Unlink> {};

TEST_P(UnlinkTest, SequenceOnTheLine)
{
    const Unlink& c = GetParam();
    rig.storeInt("StopTrackingOnDisconnect", c.stopTracking);
    rig.build();
    answerEverything();
    ASSERT_EQ(rig.link(), Result::Ok);

    if (c.destroy) {
        // Destroying a linked driver must put the same events on the line as terminateLink does,
        // so both share the expected lists.
        rig.mount.reset();
    } else {
        EXPECT_EQ(rig.mount->terminateLink(), Result::Ok);
        EXPECT_FALSE(rig.mount->isLinked());
        EXPECT_FALSE(X2MountTestAccess::linkEstablished(*rig.mount));
        EXPECT_TRUE(rig.mutex->balanced());
    }
    EXPECT_EQ(rig.journal->events, c.events);
}

// The first flush belongs to the stop command; the second opens the closing sequence, which
// CloseOnly shows by itself.
const std::vector<std::string> StopThenClose = {"write :Td#", "flush", "flush", "purge", "close"};
const std::vector<std::string> CloseOnly = {"flush", "purge", "close"};

INSTANTIATE_TEST_SUITE_P(Link, UnlinkTest,
                         ::testing::Values(Unlink{"StopsTrackingFirst", 1, false, StopThenClose},
                                           Unlink{"OnlyCloses", 0, false, CloseOnly},
                                           Unlink{"DestroyLinkedStopsTracking", 1, true,
                                                  StopThenClose},
                                           Unlink{"DestroyLinkedOnlyCloses", 0, true, CloseOnly}),
                         [](const ::testing::TestParamInfo<Unlink>& row) {
                             return row.param.name;
                         });

TEST_F(LinkFixture, DestroyingUnlinkedDriverSendsNothing)
{
    rig.storeInt("StopTrackingOnDisconnect", 1);
    rig.build();
    rig.wire->portOpen = true;  // even a port left open is not touched
    // Taken before the driver goes, so the events can be read after its destruction.
    auto journal = rig.journal;
    rig.mount.reset();
    EXPECT_TRUE(journal->events.empty());
}

TEST_F(LinkFixture, ReconnectReopensAtNewSpeedOnlyWhenConnected)
{
    rig.settingsData->texts[SettingsData::path("OnStepMount", "PortName")] = "COM3";
    rig.build();

    rig.onStep().Reconnect(19200);  // not connected: the speed is only stored
    EXPECT_TRUE(rig.journal->events.empty());
    EXPECT_EQ(OnStepTestAccess::portSpeed(rig.onStep()), 19200);

    ASSERT_EQ(rig.link(), Result::Ok);
    rig.onStep().Reconnect(57600);
    // A reopen while connected closes the port first and sends no command, so neither the status
    // nor the goto rate is asked for again.
    EXPECT_EQ(rig.journal->events,
              Commands({"flush", "purge", "close", "open COM3 57600 0 -DTR_CONTROL 1"}));
    EXPECT_TRUE(rig.mount->isLinked());

    rig.wire->clearJournal();
    rig.wire->openResult = 1;
    // The old port is already closed when the new open fails, so the driver ends up unlinked with
    // no port.
    rig.onStep().Reconnect(9600);
    EXPECT_FALSE(rig.mount->isLinked());
    EXPECT_FALSE(rig.wire->portOpen);
}

TEST(LinkAnswers, EstablishLinkIsNotAbortable)
{
    MountRig rig;
    rig.build();
    // The const overload and the one reached through the link interface sit in different tables,
    // so both are asked.
    EXPECT_FALSE(static_cast<const X2Mount&>(*rig.mount).isEstablishLinkAbortable());
    LinkInterface& link = *rig.mount;
    EXPECT_FALSE(link.isEstablishLinkAbortable());
}

}  // namespace
