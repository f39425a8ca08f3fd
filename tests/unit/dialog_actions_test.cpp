/*
 * Drives the mount's settings dialog with event strings and checks what comes out on two sides:
 * the commands written to the scripted controller and the calls made on the fake form. The fixture
 * links the mount and scripts the replies; a test then sets the status reply, clicks a button to
 * start an action and sends timer ticks to follow it. A tick refreshes the clock first and polls
 * the status while a homing or a park slew is in progress. Recorded calls are compared in order,
 * so the order of the driver's steps is part of the contract. The last tests run the whole modal
 * dialog through the host's GUI service.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/result_codes.h"
#include "support/fake_gui.h"
#include "support/mount_rig.h"

namespace {

using Texts = std::vector<std::string>;

// Replies to the :GU# status poll. The H in AtHome is what ends a homing. Slewing differs from
// NotHome just by the missing capital N, and that is what keeps a park slew waiting.
const char* const NotHome = "nNpEo020#";
const char* const AtHome = "nNpHEo020#";
const char* const Slewing = "npEo020#";
const char* const ParkCaption = "Goto park position and set in mount";

bool contains(const Texts& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Events go straight to the mount with this form and no modal run, so a test decides when each
// tick comes and what the controller answers before it.
struct ActionFixture : ::testing::Test {
    MountRig rig;
    FakeForm form;

    void SetUp() override
    {
        rig.clock.advanceMs(1000);
        rig.build();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on an unlinked
        // mount.
        ASSERT_EQ(rig.link(NotHome), Result::Ok);
        // These two replies give the clock text "03/15/24 - 21:04:07": date first, and the
        // fraction of the second dropped.
        rig.wire->on(":GLH#", "21:04:07.5000#");
        rig.wire->on(":GC#", "03/15/24#");
        // The park-position slew: tracking off, target, slew.
        rig.wire->on(":Td#", "1");
        // All three preset azimuths are accepted, so a wrong choice by the driver shows up as a
        // wrong command in the journal and not as a refused target.
        for (const char* az : {":Sz270*00:00#", ":Sz180*00:00#", ":Sz090*00:00#"})
            rig.wire->on(az, "1");
        rig.wire->on(":Sa+00*00:00#", "1");
        // Here "0" means the slew was accepted. For :hQ# below it is the other way round: "1"
        // accepts and "0" refuses.
        rig.wire->on(":MA#", "0");
        rig.wire->on(":hQ#", "1");
    }

    void send(const char* event) { rig.mount->uiEvent(&form, event); }
    // Turns "pushButton_3" into "on_pushButton_3_clicked". Unlike exchange, it keeps what was
    // recorded before, so it suits the setup steps of a test.
    void click(const std::string& button) { send(("on_" + button + "_clicked").c_str()); }
    // Clears what was recorded, sends one event and returns the commands it caused.
    Texts exchange(const char* event)
    {
        // Both records are cleared before the event, so the returned commands and the form calls
        // read afterwards belong to this one event.
        rig.wire->clearJournal();
        form.forgetCalls();
        send(event);
        return rig.journal->commands();
    }
    // Called again between ticks to move the mount from one state to the next.
    void status(const char* reply) { rig.wire->on(":GU#", reply); }
    // Both flags are returned by reference, so a test can force an action to be in progress
    // without a click as well as read the flag.
    bool& homing() { return X2MountTestAccess::homingInProgress(*rig.mount); }
    bool& parking() { return X2MountTestAccess::parkingInProgress(*rig.mount); }
};

// The controls each action takes and gives back, in order, and its caption.
const Texts HomingControls = {"pushButtonOK", "pushButtonCancel", "pushButton", "pushButton_2",
                              "pushButton_4"};
// Each list leaves out the button that starts its own action, pushButton_3 for homing and
// pushButton_2 for parking: that button stays usable and turns into "Abort". The combo box is
// taken during parking alone.
const Texts ParkingControls = {"pushButtonOK", "pushButtonCancel", "pushButton",
                               "pushButton_3", "pushButton_4",     "comboBox"};

// Builds the form calls expected when an action takes or returns its controls, with the caption
// last. For the parking list, false and "Abort" this gives six "setEnabled ...=0" entries and then
// "setText pushButton_2=Abort".
Texts controlCalls(const Texts& controls, bool enable, const char* captionControl,
                   const char* caption)
{
    Texts out;
    for (const auto& c : controls)
        out.push_back("setEnabled " + c + "=" + (enable ? "1" : "0"));
    out.push_back(std::string("setText ") + captionControl + "=" + caption);
    return out;
}

TEST_F(ActionFixture, ButtonHelpersTakeAndGiveBackTheControlsInOrder)
{
    rig.mount->setHomingButton(&form, false);
    rig.mount->setHomingButton(&form, true);
    rig.mount->setParkingButton(&form, false);
    rig.mount->setParkingButton(&form, true);

    Texts expected = controlCalls(HomingControls, false, "pushButton_3", "Abort");
    for (const Texts& part : {controlCalls(HomingControls, true, "pushButton_3", "Home mount"),
                              controlCalls(ParkingControls, false, "pushButton_2", "Abort"),
                              controlCalls(ParkingControls, true, "pushButton_2", ParkCaption)})
        expected.insert(expected.end(), part.begin(), part.end());
    // One comparison covers all four calls, 6 + 6 + 7 + 7 = 26 entries, so an extra or misplaced
    // call in any of them fails the test.
    EXPECT_EQ(form.calls, expected);
}

TEST_F(ActionFixture, ProgressCharactersCycleAndRestartOnReset)
{
    std::string shown;
    char c = 0;
    rig.mount->getProgress(c, true);
    shown += c;
    for (int i = 0; i < 5; ++i) {
        rig.mount->getProgress(c, false);
        shown += c;
    }
    rig.mount->getProgress(c, true);
    shown += c;
    EXPECT_EQ(shown, "|/-\\|/|");
}

TEST_F(ActionFixture, HomingIsFollowedTickByTickUntilTheMountIsHome)
{
    status(NotHome);
    const Texts atClick = exchange("on_pushButton_3_clicked");
    EXPECT_TRUE(contains(atClick, ":hC#"));
    Texts expected = controlCalls(HomingControls, false, "pushButton_3", "Abort");
    expected.push_back("setText homingProgress=Homing |");
    // The full list is compared, which fixes that the controls are taken before the first progress
    // text appears.
    EXPECT_EQ(form.calls, expected);

    Texts progress;
    for (int tick = 1; tick <= 6; ++tick) {
        // The status changes just before the sixth tick, so five ticks show movement and the sixth
        // sees the H. The click already used |, which is why the first tick continues with /.
        if (tick == 6)
            status(AtHome);
        EXPECT_EQ(exchange("on_timer"), Texts({":GLH#", ":GC#", ":GU#"})) << tick;
        EXPECT_EQ(form.textsOf("time_date"), Texts({"03/15/24 - 21:04:07"})) << tick;
        const Texts shown = form.textsOf("homingProgress");
        ASSERT_EQ(shown.size(), 1u) << tick;
        progress.push_back(shown[0]);
    }
    EXPECT_EQ(progress, Texts({"Homing /", "Homing -", "Homing \\", "Homing |", "Homing /",
                               "Homing done"}));
    // The last tick gave the controls back before showing the end.
    expected = controlCalls(HomingControls, true, "pushButton_3", "Home mount");
    // The clock text comes first because a tick refreshes the clock before it looks at a running
    // action.
    expected.insert(expected.begin(), "setText time_date=03/15/24 - 21:04:07");
    expected.push_back("setText homingProgress=Homing done");
    EXPECT_EQ(form.calls, expected);
    EXPECT_FALSE(homing());

    // No longer followed: the next tick only refreshes the clock.
    EXPECT_EQ(exchange("on_timer"), Texts({":GLH#", ":GC#"}));
    EXPECT_TRUE(form.textsOf("homingProgress").empty());
}

// At home the click still starts the action and shows the first progress text, but leaves out
// :hC#. The first tick then reads the H and finishes as after a real homing.
TEST_F(ActionFixture, HomingFromHomeSendsNoHomingCommandAndEndsAtTheFirstTick)
{
    status(AtHome);
    // The controller object reads the status before the click, so the driver already knows the
    // mount is at home when it decides about :hC#.
    rig.onStep().getStatus();
    EXPECT_FALSE(contains(exchange("on_pushButton_3_clicked"), ":hC#"));
    EXPECT_EQ(form.textsOf("homingProgress"), Texts({"Homing |"}));
    exchange("on_timer");
    EXPECT_EQ(form.textsOf("homingProgress"), Texts({"Homing done"}));
    EXPECT_EQ(form.text["pushButton_3"], "Home mount");
}

// A park-position list position and the azimuth it slews to.
struct Preset {
    int position;
    const char* azimuthCommand;
};

// ActionFixture already derives from ::testing::Test, so the parameter is added through
// WithParamInterface; TestWithParam would bring in a second Test base.
struct ParkSlewTest : ActionFixture, ::testing::WithParamInterface<Preset> {};

TEST_P(ParkSlewTest, SlewsToThePresetAndStoresTheParkPositionWhenTheSlewEnds)
{
    // Set before the click, because the driver reads the list position while handling it. The read
    // is recorded as "currentIndex comboBox", after the controls are taken.
    form.position["comboBox"] = GetParam().position;
    const Texts atClick = exchange("on_pushButton_2_clicked");
    // Tracking goes off first, then azimuth and altitude are set, and the slew comes last because
    // it uses that target. Position 1 gives :Td#, :Sz180*00:00#, :Sa+00*00:00#, :MA#.
    EXPECT_EQ(atClick, Texts({":Td#", GetParam().azimuthCommand, ":Sa+00*00:00#", ":MA#"}));
    Texts expected = controlCalls(ParkingControls, false, "pushButton_2", "Abort");
    expected.push_back("currentIndex comboBox");
    expected.push_back("setText parkingProgress=Slewing to new park position |");
    EXPECT_EQ(form.calls, expected);
    EXPECT_TRUE(parking());

    // Without the N the slew counts as unfinished, so this tick polls once and moves the progress
    // character but sends no :hQ#.
    status(Slewing);
    EXPECT_EQ(exchange("on_timer"), Texts({":GLH#", ":GC#", ":GU#"}));
    EXPECT_EQ(form.textsOf("parkingProgress"), Texts({"Slewing to new park position /"}));

    status(NotHome);
    // The tick that sees the slew ended stores the position with :hQ# and then reads the status
    // again, hence :GU# twice.
    EXPECT_EQ(exchange("on_timer"), Texts({":GLH#", ":GC#", ":GU#", ":hQ#", ":GU#"}));
    expected = controlCalls(ParkingControls, true, "pushButton_2", ParkCaption);
    expected.insert(expected.begin(), "setText time_date=03/15/24 - 21:04:07");
    expected.push_back("setText parkingProgress=New parking position set");
    EXPECT_EQ(form.calls, expected);
    EXPECT_FALSE(parking());
    EXPECT_EQ(exchange("on_timer"), Texts({":GLH#", ":GC#"}));
}

// Positions 0, 1 and 2 choose 270, 180 and 90 degrees. Values outside the list, 3 above it and -1
// below it, fall back to 270.
INSTANTIATE_TEST_SUITE_P(Actions, ParkSlewTest,
                         ::testing::Values(Preset{0, ":Sz270*00:00#"}, Preset{1, ":Sz180*00:00#"},
                                           Preset{2, ":Sz090*00:00#"}, Preset{3, ":Sz270*00:00#"},
                                           Preset{-1, ":Sz270*00:00#"}));

TEST_F(ActionFixture, StoreParkStoresAtOnceWithoutSlewOrProgress)
{
    // Forced on to show that storing at once also ends a park action in progress; otherwise a
    // later tick would still follow it.
    parking() = true;
    EXPECT_EQ(exchange("on_pushButton_4_clicked"), Texts({":hQ#", ":GU#"}));
    Texts expected = controlCalls(ParkingControls, true, "pushButton_2", ParkCaption);
    expected.push_back("setText parkingProgress=New parking position set");
    EXPECT_EQ(form.calls, expected);
    EXPECT_FALSE(parking());
}

// Storing the park position, at once or at the end of the slew: a refused or
// failed store shows the parking error box instead of the stored message.
struct StoreCase {
    // Becomes part of the gtest name, so it must be unique in the suite and hold just letters,
    // digits and underscores.
    const char* name;
    bool afterSlew;     // else a click of "pushButton_4"
    const char* reply;  // to :hQ#; null: none
    const char* message;  // null: stored
};

struct StoreParkResultTest : ActionFixture, ::testing::WithParamInterface<StoreCase> {};

TEST_P(StoreParkResultTest, ShowsTheErrorBoxOrTheStoredMessage)
{
    const StoreCase& c = GetParam();
    if (c.reply)
        rig.wire->on(":hQ#", c.reply);
    else
        rig.wire->silent(":hQ#");
    // At rest from the start, so in the after-slew cases the very first tick finds the slew ended
    // and goes on to store.
    status(NotHome);
    if (c.afterSlew)
        click("pushButton_2");
    const Texts sentNow = exchange(c.afterSlew ? "on_timer" : "on_pushButton_4_clicked");
    EXPECT_TRUE(contains(sentNow, ":hQ#"));
    if (c.message) {
        EXPECT_EQ(form.messageBoxes,
                  (std::vector<std::pair<std::string, std::string>>{{"OnStep Parking", c.message}}));
        EXPECT_TRUE(form.textsOf("parkingProgress").empty());
    } else {
        EXPECT_TRUE(form.messageBoxes.empty());
        EXPECT_EQ(form.textsOf("parkingProgress"), Texts({"New parking position set"}));
    }
    // Stored or not, the action is over: the caption, the controls and the flag are checked the
    // same way for both outcomes.
    EXPECT_EQ(form.text["pushButton_2"], ParkCaption);
    EXPECT_TRUE(form.enabled.at("pushButtonOK"));
    EXPECT_FALSE(parking());
}

// A "0" becomes code 206 in the box, while silence on :hQ# counts as stored and shows the normal
// message.
INSTANTIATE_TEST_SUITE_P(
    Actions, StoreParkResultTest,
    ::testing::Values(StoreCase{"AtOnceRefused", false, "0", "Error while parking : 206"},
                      StoreCase{"AfterSlewRefused", true, "0", "Error while parking : 206"},
                      StoreCase{"AtOnceUnanswered", false, nullptr, nullptr},
                      StoreCase{"AfterSlewStored", true, "1", nullptr}),
    [](const ::testing::TestParamInfo<StoreCase>& p) { return std::string(p.param.name); });

// A failed completion poll ends its action with an error box.
struct PollFailure {
    const char* name;
    const char* button;
    bool timeout;  // else the status write fails with 206
    const char* title;
    const char* message;
    const char* captionControl;
    const char* caption;
    // A command that belongs to the start of the action and not to a tick, so finding it in the
    // journal proves that a new click began again.
    const char* restartCommand;
};

struct PollFailureTest : ActionFixture, ::testing::WithParamInterface<PollFailure> {};

TEST_P(PollFailureTest, ShowsTheCodeGivesTheControlsBackAndAllowsANewStart)
{
    const PollFailure& c = GetParam();
    status(NotHome);
    click(c.button);
    // The failure is set up after the click, so the action starts on a good status and it is the
    // tick's poll that fails. The silence lasts until the status is scripted again below, whereas
    // the failed write happens once.
    if (c.timeout)
        rig.wire->silent(":GU#");
    else
        rig.wire->once(":GU#", ScriptedReply{"", 0, {}, 30, Result::CommandFailed, 0});

    const Texts polled = exchange("on_timer");
    // A poll that fails must not be taken for the end of the slew, or the park position would be
    // stored while the mount is still moving.
    EXPECT_FALSE(contains(polled, ":hQ#"));
    EXPECT_EQ(form.messageBoxes,
              (std::vector<std::pair<std::string, std::string>>{{c.title, c.message}}));
    EXPECT_EQ(form.text[c.captionControl], c.caption);
    // The four controls that both actions take, so one loop serves homing and parking.
    for (const char* control : {"pushButtonOK", "pushButtonCancel", "pushButton", "pushButton_4"})
        EXPECT_TRUE(form.enabled.at(control)) << control;
    EXPECT_FALSE(homing());
    EXPECT_FALSE(parking());

    // Not retried: the next tick only refreshes the clock; a new click starts again.
    status(NotHome);
    EXPECT_EQ(exchange("on_timer"), Texts({":GLH#", ":GC#"}));
    EXPECT_TRUE(contains(exchange(("on_" + std::string(c.button) + "_clicked").c_str()),
                         c.restartCommand));
    EXPECT_EQ(form.text[c.captionControl], "Abort");
}

// The number in the box is the result code of the failed poll: 206 for the failed status write, 6
// for the timeout.
INSTANTIATE_TEST_SUITE_P(
    Actions, PollFailureTest,
    ::testing::Values(
        PollFailure{"Homing206", "pushButton_3", false, "OnStep Homing",
                    "Error while homing : 206", "pushButton_3", "Home mount", ":hC#"},
        PollFailure{"HomingTimeout", "pushButton_3", true, "OnStep Homing",
                    "Error while homing : 6", "pushButton_3", "Home mount", ":hC#"},
        PollFailure{"Parking206", "pushButton_2", false, "OnStep Parking",
                    "Error while parking : 206", "pushButton_2", ParkCaption, ":MA#"}),
    [](const ::testing::TestParamInfo<PollFailure>& p) { return std::string(p.param.name); });

// "Abort" ends the following of its action: the controls come back, nothing
// is sent, and a later tick finishes nothing for it.
struct AbortCase {
    const char* name;
    const char* button;
    const char* progressControl;
    const char* captionControl;
    const char* caption;
    const char* restStatus;  // the mount has come to rest by the next tick
};

struct AbortTest : ActionFixture, ::testing::WithParamInterface<AbortCase> {};

TEST_P(AbortTest, LaterTicksNeitherStoreParkNorReportHomingDone)
{
    const AbortCase& c = GetParam();
    status(NotHome);
    click(c.button);
    // One tick during movement puts the action properly under way before it is aborted.
    status(Slewing);
    exchange("on_timer");

    // The event is the same one that started the action; while the action runs, the driver takes
    // it as "Abort".
    EXPECT_TRUE(exchange(("on_" + std::string(c.button) + "_clicked").c_str()).empty());
    EXPECT_EQ(form.text[c.captionControl], c.caption);
    EXPECT_TRUE(form.enabled.at("pushButtonOK"));
    EXPECT_FALSE(homing());
    EXPECT_FALSE(parking());

    // The status that would have completed the action, H for homing or rest for parking. If a flag
    // had survived the abort, the next tick would report the end or send :hQ#.
    status(c.restStatus);
    for (int tick = 0; tick < 3; ++tick) {
        EXPECT_EQ(exchange("on_timer"), Texts({":GLH#", ":GC#"}));
        EXPECT_TRUE(form.textsOf(c.progressControl).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Actions, AbortTest,
    ::testing::Values(AbortCase{"Homing", "pushButton_3", "homingProgress", "pushButton_3",
                                "Home mount", AtHome},
                      AbortCase{"Parking", "pushButton_2", "parkingProgress", "pushButton_2",
                                ParkCaption, NotHome}),
    [](const ::testing::TestParamInfo<AbortCase>& p) { return std::string(p.param.name); });

TEST_F(ActionFixture, UnfinishedHomingKeepsTheTickFromLookingAtTheParkSlew)
{
    // Both flags are forced because clicks do not lead here: each action disables the other's
    // start button.
    homing() = true;
    parking() = true;
    status(Slewing);
    EXPECT_EQ(exchange("on_timer"), Texts({":GLH#", ":GC#", ":GU#"}));
    // No click has reset the progress character, so this tick shows the first one, |, where a tick
    // after a click shows /.
    EXPECT_EQ(form.textsOf("homingProgress"), Texts({"Homing |"}));
    EXPECT_TRUE(form.textsOf("parkingProgress").empty());
    EXPECT_TRUE(parking());
}

// Longitude 71.0589 becomes 71*03:32, since 0.0589 * 60 = 3.534 minutes and 0.534 * 60 is about 32
// seconds. The zone changes sign in both directions: -5.0 is sent as :SG+05#, and the reply -05#
// is shown as "GMT +05".
TEST_F(ActionFixture, SiteSyncPushesHostSiteAndShowsTheControllerValues)
{
    rig.facade->longitude = 71.0589;
    rig.facade->latitude = 2.5;
    rig.facade->zone = -5.0;
    rig.wire->on(":GgH#", "+071*03:32#");
    rig.wire->on(":GtH#", "+02*30:00#");
    rig.wire->on(":GG#", "-05#");
    // Taken as a difference, because linking may already have asked the host for its site.
    const int siteQueriesBefore = rig.facade->siteQueries;

    // Date and time are sent twice, before and after the site values, and each is read back. The
    // site values are then read for display.
    EXPECT_EQ(exchange("on_pushButton_clicked"),
              Texts({":SC03/05/24#", ":GC#", ":SL21:04:07.250#", ":GLH#", ":GLH#", ":GC#",
                     ":Sg+071*03:32#", ":St+02*30:00#", ":SG+05#", ":SC03/05/24#", ":GC#",
                     ":SL21:04:07.250#", ":GLH#", ":GgH#", ":GtH#", ":GG#"}));
    EXPECT_EQ(rig.facade->siteQueries - siteQueriesBefore, 3);
    // What is shown comes from the controller's replies and not from what was sent: the date goes
    // out as 03/05/24, but the form shows the answered 03/15/24.
    EXPECT_EQ(form.calls, Texts({"setText time_date=03/15/24 - 21:04:07",
                                 "setText longitude=+071*03:32", "setText latitude=+02*30:00",
                                 "setText timezone=GMT +05"}));
}

// Events while unlinked, and names that are not handled, change nothing.
struct IgnoredEvent {
    // This is the event itself, not a label. Values such as "on_timer " with its trailing space
    // are no valid gtest names, so the suite is created without a name function.
    const char* name;
    bool linked;
};

struct IgnoredEventTest : ActionFixture, ::testing::WithParamInterface<IgnoredEvent> {};

TEST_P(IgnoredEventTest, NothingIsSentAndNoControlTouched)
{
    if (!GetParam().linked) {
        ASSERT_EQ(rig.mount->terminateLink(), Result::Ok);
    }
    // With both flags on and the mount at home, a handled tick would have something to finish.
    // Flags that are still set afterwards show that nothing ran.
    homing() = true;
    parking() = true;
    status(AtHome);
    EXPECT_TRUE(exchange(GetParam().name).empty());
    EXPECT_TRUE(form.calls.empty());
    EXPECT_TRUE(homing());
    EXPECT_TRUE(parking());
}

// The first five names are handled when linked. The others show that the match is exact in case,
// spacing and button number.
INSTANTIATE_TEST_SUITE_P(
    Actions, IgnoredEventTest,
    ::testing::Values(IgnoredEvent{"on_timer", false}, IgnoredEvent{"on_pushButton_clicked", false},
                      IgnoredEvent{"on_pushButton_2_clicked", false},
                      IgnoredEvent{"on_pushButton_3_clicked", false},
                      IgnoredEvent{"on_pushButton_4_clicked", false},
                      IgnoredEvent{"on_pushbutton_clicked", true}, IgnoredEvent{"ON_TIMER", true},
                      IgnoredEvent{"on_timer ", true}, IgnoredEvent{"on_pushButton_5_clicked", true},
                      IgnoredEvent{"on_pushButtonOK_clicked", true}, IgnoredEvent{"", true}));

// ---- Whole modal runs: events come through the host's GUI service.

struct ModalRunFixture : ActionFixture {
    // Brings its own form. Tests of a whole run must look at gui.form, since the inherited form
    // gets no events from it.
    FakeGui gui;
    void SetUp() override
    {
        // Goes first because it builds and links the mount that the GUI is then served to.
        ActionFixture::SetUp();
        gui.serveThrough(*rig.facade);
        rig.wire->on(":GgH#", "+002*21:08#");
        rig.wire->on(":GtH#", "+48*51:24#");
        rig.wire->on(":GG#", "-01#");
    }
};

TEST_F(ModalRunFixture, HomingDuringTheRunIsFollowedUnderTheHostLock)
{
    status(NotHome);
    bool lockedThroughout = true;
    // Uses &= so that a single step without the lock is remembered to the end of the run.
    auto locked = [&](FakeForm&) { lockedThroughout &= rig.mutex->heldByCurrentThread(); };
    // These calls queue the events; they are delivered inside execModalSettingsDialog. Two ticks
    // see the mount away from home, then the status changes and the third tick ends the homing.
    gui.click("pushButton_3").then(locked).timer(2).then([this](FakeForm&) { status(AtHome); });
    gui.timer().then(locked).accept();

    EXPECT_EQ(rig.mount->execModalSettingsDialog(), Result::Ok);

    // A run that stopped early would leave events behind, and the lock checks queued with them
    // would not have run.
    EXPECT_EQ(gui.undelivered, 0);
    EXPECT_TRUE(lockedThroughout);
    EXPECT_EQ(rig.journal->unlockedWrites, 0);
    // The empty text is the label being cleared when the dialog opens. The click gives |, two
    // ticks give / and -, and the third ends the homing.
    EXPECT_EQ(gui.form.textsOf("homingProgress"),
              Texts({"", "Homing |", "Homing /", "Homing -", "Homing done"}));
    EXPECT_TRUE(contains(rig.journal->commands(), ":hC#"));
    EXPECT_TRUE(rig.mutex->balanced());
}

TEST_F(ModalRunFixture, OpeningAgainForgetsAnActionLeftRunning)
{
    status(NotHome);
    gui.click("pushButton_2").cancel();  // closed while the slew runs
    ASSERT_EQ(rig.mount->execModalSettingsDialog(), Result::Ok);
    // Makes sure the flag really outlives the closed dialog; without that the second run would
    // prove nothing.
    ASSERT_TRUE(parking());

    rig.wire->clearJournal();
    gui.form.forgetCalls();
    // The status still says the slew has ended, so a tick that followed the old action would send
    // :hQ# and show the stored message.
    gui.timer(2);
    EXPECT_EQ(rig.mount->execModalSettingsDialog(), Result::Ok);
    EXPECT_FALSE(contains(rig.journal->commands(), ":hQ#"));
    EXPECT_EQ(gui.form.textsOf("parkingProgress"), Texts({""}));
}

}  // namespace
