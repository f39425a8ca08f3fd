/*
 * Runs the driver's settings dialog against fakes: a form that records every call and plays the
 * user, a scripted controller and a settings store held in memory. A test usually presets stored
 * values, builds the driver, queues the user's steps with then(), click(), accept() or cancel(),
 * and calls run(), which goes through the whole modal dialog. It then compares the recorded form
 * calls, controller traffic and setting writes, often as complete ordered lists. Further tests let
 * the host's GUI service fail, probe a real server on the loopback interface, and check that the
 * form file matches what the dialog expects of it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "controller/trace_path.h"
#include "dialog/X2ModalUIUtil.h"
#include "dialog/network_controls.h"
#include "host/result_codes.h"
#include "support/fake_gui.h"
#include "support/loopback_server.h"
#include "support/mount_rig.h"

namespace {

using Texts = std::vector<std::string>;

// The six integers in their order: all that an OK with no text setting
// changed writes.
const Texts SettingKeys = {"SyncTime", "StopTrackingOnDisconnect", "PortSpeed",
                           "ParkPos",  "SlewRate",                 "GuideRate"};

// Presets go into `rig` before build(), so that the driver finds them. Replies of the controller
// can be added after build(), and the user's steps must be queued in `gui` before run().
struct DialogFixture : ::testing::Test {
    MountRig rig;
    FakeGui gui;

    void SetUp() override { rig.clock.advanceMs(1000); }

    void build()
    {
        rig.build();
        // Needs the facade, so it has to follow rig.build(); from here on the driver's request for
        // a GUI service is answered with the fake.
        gui.serveThrough(*rig.facade);
    }

    // A failed ASSERT in here ends only this helper. The test is marked as failed, but its
    // remaining lines still run.
    void buildLinked()
    {
        build();
        ASSERT_EQ(rig.link(), Result::Ok);
    }

    // The controller's answers to the dialog's read-outs; an empty text leaves
    // the controller silent.
    void answerReadouts(const char* time = "21:04:07.5000#", const char* date = "03/15/24#",
                        const char* zone = "-05#")
    {
        // The replies keep their closing '#', as they arrive on the wire. Longitude and latitude
        // below are the same for every caller, while time, date and zone can be varied or left
        // out.
        auto answer = [this](const char* command, const char* reply) {
            if (*reply)
                rig.wire->on(command, reply);
            else
                rig.wire->silent(command);
        };
        answer(":GLH#", time);
        answer(":GC#", date);
        answer(":GgH#", "+002*21:08#");
        answer(":GtH#", "+48*51:24#");
        answer(":GG#", zone);
    }

    int storedInt(const char* key) { return rig.settingsData->ints[SettingsData::path("OnStepMount", key)]; }
    int run() { return rig.mount->execModalSettingsDialog(); }
    // Calls the dialog made before the modal run (the run itself adds none here).
    Texts openingCalls() const { return gui.form.calls; }
};

// Compares the whole list of calls in order, so a control added to the dialog or filled at another
// moment has to be entered here too. The stored values all differ from one another where they fill
// lists, which shows a mix-up between two lists.
TEST_F(DialogFixture, OpeningUnlinkedFillsEveryControlInOrderAndAsksNothingOfTheController)
{
    rig.storeInt("PortSpeed", 19200);
    rig.storeInt("SlewRate", 4);
    rig.storeInt("GuideRate", 3);
    rig.storeInt("ParkPos", 2);
    rig.storeInt("SyncTime", 1);
    rig.storeInt("StopTrackingOnDisconnect", 0);
    build();
    rig.wire->clearJournal();

    EXPECT_EQ(run(), Result::Ok);

    EXPECT_EQ(gui.loads, Texts({"OnStep.ui 1 0"}));
    // Unlinked, each of the ten controller settings is disabled and has its note emptied, which
    // makes twenty calls after the two texts for the group.
    Texts controllerGroup = {
        "setText controllerNote=Link the mount to read and change the controller's settings.",
        "setText controllerState="};
    for (const char* control : {"horizonLimit", "overheadLimit", "meridianEast", "meridianWest",
                                "autoFlip", "flipHome", "compensation", "compensationAxes",
                                "backlashRa", "backlashDec"}) {
        controllerGroup.push_back(std::string("setEnabled ") + control + "=0");
        controllerGroup.push_back(std::string("setText ") + control + "Note=");
    }
    // The presets can be traced here: speed 19200 becomes position 1 of comboBox_3, rate 4 goes to
    // comboBox_2, park preset 2 to comboBox and guide rate 3 to comboBox_4. SyncTime 1 ticks
    // checkBox and StopTrackingOnDisconnect 0 clears checkBox_2.
    Texts expected =
              Texts({"setEnabled pushButton=0",      "setEnabled pushButton_2=0",
                     "setEnabled pushButton_3=0",    "setEnabled pushButton_4=0",
                     "setEnabled comboBox=0",        "setText time_date=",
                     "setText siteName=",            "setText longitude=",
                     "setText latitude=",            "setText timezone=",
                     "setCurrentIndex comboBox_3=1", "setEnabled comboBox_2=1",
                     "setCurrentIndex comboBox_2=4", "setCurrentIndex comboBox=2",
                     "setEnabled comboBox_4=1",      "setCurrentIndex comboBox_4=3",
                     "setChecked checkBox=1",        "setChecked checkBox_2=0",
                     "setEnabled checkBox_3=0",      "setText homingProgress=",
                     "setText parkingProgress=",     "setChecked checkBoxTrace=0",
                     "setText traceFile=" + trace_path::defaultSetting(),
                     "setText traceProblem=",        "setChecked checkBoxNetwork=0",
                     "setCurrentIndex networkAddress=0", "setText networkStored=",
                     "setText networkStatus="});
    expected.insert(expected.end(), controllerGroup.begin(), controllerGroup.end());
    EXPECT_EQ(openingCalls(), expected);
    EXPECT_TRUE(rig.journal->commands().empty());
    EXPECT_TRUE(rig.journal->events.empty());
}

// The controller's read-outs when the dialog opens on a linked driver.
struct Readout {
    const char* name;
    const char* time;  // replies; "" means the controller stays silent
    const char* date;
    const char* zone;
    const char* timeDate;  // nullptr: "time_date" is not touched
    // The sign is turned round for display: a reply of -05# is shown as "GMT +05", and +01# as
    // "GMT -01". Without a reply, "GMT " stands alone.
    const char* timezone;
};

struct LinkedReadoutTest : DialogFixture, ::testing::WithParamInterface<Readout> {};

// Each list of texts is compared as a whole, so a label written twice fails as well as a wrong
// one. The opening must ask for each read-out once and in this order, even after one of them has
// failed.
TEST_P(LinkedReadoutTest, ShowsWhatTheControllerAnswered)
{
    const Readout& c = GetParam();
    buildLinked();
    answerReadouts(c.time, c.date, c.zone);

    EXPECT_EQ(run(), Result::Ok);

    // Then the controller's own settings, whose read stops at the silent :GVN#.
    EXPECT_EQ(rig.journal->commands(),
              Texts({":GLH#", ":GC#", ":GgH#", ":GtH#", ":GG#", ":GVN#"}));
    // Date and time share one label, so one missing reply is enough to leave it untouched; there
    // is no half-filled text.
    EXPECT_EQ(gui.form.textsOf("time_date"),
              c.timeDate ? Texts({c.timeDate}) : Texts());
    EXPECT_EQ(gui.form.textsOf("longitude"), Texts({"+002*21:08"}));
    EXPECT_EQ(gui.form.textsOf("latitude"), Texts({"+48*51:24"}));
    EXPECT_EQ(gui.form.textsOf("timezone"), Texts({c.timezone}));
    EXPECT_TRUE(gui.form.textsOf("siteName").empty());
    for (const char* control : {"pushButton", "pushButton_2", "pushButton_3", "pushButton_4",
                                "comboBox", "comboBox_2", "comboBox_4"})
        EXPECT_TRUE(gui.form.enabled.at(control)) << control;
    // Stays disabled on a linked mount too, unlike the controls in the loop above.
    EXPECT_FALSE(gui.form.enabled.at("checkBox_3"));
}

// The time is cut to eight characters, so "21:04:07.5000" becomes "21:04:07", while "21:04" with
// its five is shown whole. The last argument turns the case name into the test name, so names must
// be unique and made of characters gtest accepts.
INSTANTIATE_TEST_SUITE_P(
    Dialog, LinkedReadoutTest,
    ::testing::Values(
        Readout{"TimeCutToEightCharacters", "21:04:07.5000#", "03/15/24#", "-05#",
                "03/15/24 - 21:04:07", "GMT +05"},
        Readout{"ShortTimeShownWhole", "21:04#", "03/15/24#", "+01#", "03/15/24 - 21:04",
                "GMT -01"},
        Readout{"TimeFailsDateKept", "", "03/15/24#", "-05#", nullptr, "GMT +05"},
        Readout{"DateFailsTimeKept", "21:04:07.5000#", "", "-05#", nullptr, "GMT +05"},
        Readout{"ZoneFailsShowsGmtAlone", "21:04:07.5000#", "03/15/24#", "",
                "03/15/24 - 21:04:07", "GMT "}),
    [](const ::testing::TestParamInfo<Readout>& p) { return std::string(p.param.name); });

struct SpeedPreset {
    int stored;
    int position;
};

struct SpeedPresetTest : DialogFixture, ::testing::WithParamInterface<SpeedPreset> {};

TEST_P(SpeedPresetTest, PositionOfTheStoredSpeedInTheList)
{
    rig.storeInt("PortSpeed", GetParam().stored);
    build();
    EXPECT_EQ(run(), Result::Ok);
    // The speed list is the first one the dialog positions, which is why the front entry is the
    // right one to look at.
    EXPECT_EQ(gui.form.callsOf("setCurrentIndex").front(),
              "comboBox_3=" + std::to_string(GetParam().position));
}

// The list has six speeds at positions 0 to 5. A stored speed that is not among them, such as
// 38400 or 0, is given position 6, one past the last entry.
INSTANTIATE_TEST_SUITE_P(Dialog, SpeedPresetTest,
                         ::testing::Values(SpeedPreset{9600, 0}, SpeedPreset{57600, 2},
                                           SpeedPreset{460800, 5}, SpeedPreset{38400, 6},
                                           SpeedPreset{0, 6}));

// How the modal run ends, and what is stored.
struct RunEnd {
    const char* name;
    // What the modal run itself returns, separate from whether the user pressed OK: a run that
    // fails with 7 stores nothing even if OK was pressed.
    int execResult;
    bool accepted;
    int expected;
    bool stores;
};

struct RunEndTest : DialogFixture, ::testing::WithParamInterface<RunEnd> {};

TEST_P(RunEndTest, OnlyAnAcceptedRunStores)
{
    const RunEnd& c = GetParam();
    build();
    // Leaves only the writes made by the dialog in the list compared below.
    rig.settingsData->writeOrder.clear();
    gui.execResult = c.execResult;
    // The choices differ from the driver's defaults (9600, rate 6, stop tracking on), so both
    // outcomes are visible: new values after a stored run, the defaults after any other.
    gui.then([](FakeForm& f) {
        f.ticked["checkBox"] = 1;
        f.ticked["checkBox_2"] = 0;
        f.position["comboBox_3"] = 3;
        f.position["comboBox_2"] = 8;
    });
    if (c.accepted)
        gui.accept();

    EXPECT_EQ(run(), c.expected);

    EXPECT_EQ(rig.settingsData->writeOrder, c.stores ? SettingKeys : Texts());
    EXPECT_EQ(X2MountTestAccess::portSpeed(*rig.mount), c.stores ? 115200 : 9600);
    EXPECT_EQ(OnStepTestAccess::portSpeed(rig.onStep()), c.stores ? 115200 : 9600);
    EXPECT_EQ(rig.onStep().getGoToSlewRate(), c.stores ? 8 : 6);
    // The user cleared this box and the default is on, so the flag is still set exactly when
    // nothing was stored.
    EXPECT_EQ(OnStepTestAccess::stopTrackingOnDisconnect(rig.onStep()), !c.stores);
    // Without an accepted and successful run the dialog does not even read the check boxes.
    EXPECT_EQ(!gui.form.callsOf("isChecked").empty(), c.stores);
}

INSTANTIATE_TEST_SUITE_P(
    Dialog, RunEndTest,
    ::testing::Values(RunEnd{"Cancelled", 0, false, Result::Ok, false},
                      RunEnd{"RunFailed", 7, true, 7, false},
                      RunEnd{"RunFailedCancelled", 7, false, 7, false},
                      RunEnd{"Accepted", 0, true, Result::Ok, true}),
    [](const ::testing::TestParamInfo<RunEnd>& p) { return std::string(p.param.name); });

// Goes through OK on a linked mount: the positions chosen are turned into stored values, the
// driver's own fields and, at last, traffic on the line. Position 1 of the speed list is stored as
// 19200 and not as 1, whereas the park, slew and guide lists are stored as their positions.
TEST_F(DialogFixture, AcceptingWritesTheSixKeysInOrderAndHandsSpeedAndRateToTheController)
{
    rig.storeInt("PortSpeed", 9600);
    rig.settingsData->texts[SettingsData::path("OnStepMount", "PortName")] = "/dev/ttyUSB0";
    buildLinked();
    answerReadouts();
    rig.settingsData->writeOrder.clear();
    gui.then([this](FakeForm& f) {
            f.ticked["checkBox"] = 2;  // only exactly 1 reads as ticked
            f.ticked["checkBox_2"] = 1;
            f.position["comboBox_3"] = 1;
            f.position["comboBox"] = 2;
            f.position["comboBox_2"] = 3;
            f.position["comboBox_4"] = 5;
            // The steps run once the form is open, so this drops the opening's read-outs and
            // leaves only what OK causes.
            rig.wire->clearJournal();
        })
        .accept();

    EXPECT_EQ(run(), Result::Ok);

    EXPECT_EQ(rig.settingsData->writeOrder, SettingKeys);
    EXPECT_EQ(storedInt("SyncTime"), 0);
    EXPECT_EQ(storedInt("StopTrackingOnDisconnect"), 1);
    EXPECT_EQ(storedInt("PortSpeed"), 19200);
    EXPECT_EQ(storedInt("ParkPos"), 2);
    EXPECT_EQ(storedInt("SlewRate"), 3);
    EXPECT_EQ(storedInt("GuideRate"), 5);
    EXPECT_EQ(X2MountTestAccess::guideRate(*rig.mount), 5);
    EXPECT_EQ(X2MountTestAccess::parkPos(*rig.mount), 2);
    // The port was reopened at the new speed, then the new goto rate selected.
    EXPECT_EQ(rig.journal->events,
              Texts({"flush", "purge", "close", "open /dev/ttyUSB0 19200 0 -DTR_CONTROL 1",
                     "write :R3#", "flush"}));
    // Nothing may be written to the line without the driver's lock being held.
    EXPECT_EQ(rig.journal->unlockedWrites, 0);
    EXPECT_TRUE(OnStepTestAccess::stopTrackingOnDisconnect(rig.onStep()));
    // The new link option waits for the next driver object.
    EXPECT_FALSE(OnStepTestAccess::syncLocationOnConnect(rig.onStep()));
}

// The network controls: what the dialog shows of a stored "NetworkAddress",
// and what OK stores from the box and the item the user left chosen.
struct NetworkChoice {
    const char* name;
    const char* stored;  // before the dialog ("" = none)
    int shownItem;       // "networkAddress" when the dialog opens
    const char* label;   // "networkStored" when the dialog opens
    int ticked;          // "checkBoxNetwork" after the user
    int item;            // "networkAddress" after the user
    const char* after;   // stored afterwards
    bool complains;      // a message box says how to store an address
};

struct NetworkChoiceTest : DialogFixture, ::testing::WithParamInterface<NetworkChoice> {};

// Checks both halves of the round trip, what the opening shows of the stored address and what OK
// makes of the user's choice. The user's step replaces both network controls, so the opening is
// judged by the recorded calls and not by the form's final state.
TEST_P(NetworkChoiceTest, OkStoresTheChosenAddressOnlyWhenItChanged)
{
    const NetworkChoice& c = GetParam();
    const std::string key = SettingsData::path("OnStepMount", "NetworkAddress");
    // With an empty text no key is made at all, so these cases start with nothing stored.
    if (*c.stored)
        rig.settingsData->texts[key] = c.stored;
    build();
    gui.then([&c](FakeForm& f) {
           f.ticked["checkBoxNetwork"] = c.ticked;
           f.position["networkAddress"] = c.item;
       })
        .accept();

    EXPECT_EQ(run(), Result::Ok);

    // Looks at the last call of each kind, which works because the network controls come after the
    // other check boxes and lists in the opening order.
    EXPECT_EQ(gui.form.callsOf("setChecked").back(),
              std::string("checkBoxNetwork=") + (*c.stored ? "1" : "0"));
    EXPECT_EQ(gui.form.callsOf("setCurrentIndex").back(),
              "networkAddress=" + std::to_string(c.shownItem));
    EXPECT_EQ(gui.form.textsOf("networkStored"), Texts({c.label}));
    EXPECT_EQ(rig.settingsData->texts[key], c.after);
    Texts writes = SettingKeys;
    // The address is written after the six integers, and only if its text changed. The comparison
    // goes through std::string, since two char pointers would be compared by address.
    if (std::string(c.after) != c.stored)
        writes.push_back("NetworkAddress");
    EXPECT_EQ(rig.settingsData->writeOrder, writes);
    ASSERT_EQ(gui.form.messageBoxes.size(), c.complains ? 1u : 0u);
    if (c.complains) {
        EXPECT_NE(gui.form.messageBoxes[0].second.find(
                      "onstep-mount settings set NetworkAddress HOST:PORT"),
                  std::string::npos)
            << gui.form.messageBoxes[0].second;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Dialog, NetworkChoiceTest,
    ::testing::Values(
        NetworkChoice {"MulticastName", "", 0, "", 1, 0, "OnStep.local:9999", false},
        NetworkChoice {"AccessPoint", "", 0, "", 1, 1, "192.168.0.1:9999", false},
        NetworkChoice {"FixedAddress", "", 0, "", 1, 2, "192.168.0.2:9999", false},
        NetworkChoice {"ListedReplacesStored", "10.0.0.7:9998", 3, "10.0.0.7:9998", 1, 2,
                       "192.168.0.2:9999", false},
        NetworkChoice {"StoredNotListedIsShownAndKept", "10.0.0.7:9998", 3, "10.0.0.7:9998", 1, 3,
                       "10.0.0.7:9998", false},
        NetworkChoice {"StoredHostAloneShowsItsItemAndIsKept", "192.168.0.1", 1, "", 1, 1,
                       "192.168.0.1", false},
        NetworkChoice {"StoredNameInOtherLettersShowsItsItem", "onstep.local:9999", 0, "", 1, 0,
                       "onstep.local:9999", false},
        NetworkChoice {"StoredItemWithNothingStoredStaysSerial", "", 0, "", 1, 3, "", true},
        NetworkChoice {"NoItemChosenKeepsTheStored", "10.0.0.7", 3, "10.0.0.7", 1, -1, "10.0.0.7",
                       false},
        NetworkChoice {"UntickedStoresEmpty", "192.168.0.2:9999", 2, "", 0, 2, "", false},
        NetworkChoice {"UntickedWithNothingStoredWritesNothing", "", 0, "", 0, 1, "", false}),
    [](const ::testing::TestParamInfo<NetworkChoice>& p) { return std::string(p.param.name); });

TEST_F(DialogFixture, CancelLeavesTheNetworkAddressAsItWas)
{
    const std::string key = SettingsData::path("OnStepMount", "NetworkAddress");
    rig.settingsData->texts[key] = "10.0.0.2";
    build();
    gui.then([](FakeForm& f) {
           f.ticked["checkBoxNetwork"] = 1;
           f.position["networkAddress"] = 1;
       })
        .cancel();
    EXPECT_EQ(run(), Result::Ok);
    EXPECT_EQ(rig.settingsData->texts[key], "10.0.0.2");
    EXPECT_TRUE(rig.settingsData->writeOrder.empty());
    EXPECT_TRUE(gui.form.messageBoxes.empty());
}

// With both text settings stored and nothing changed, OK writes the six
// integers and nothing else.
TEST_F(DialogFixture, AnUnchangedOkWritesExactlyTheSixIntegers)
{
    rig.settingsData->texts[SettingsData::path("OnStepMount", "NetworkAddress")] = "10.0.0.7:9998";
    rig.settingsData->texts[SettingsData::path("OnStepMount", "TraceFile")] = "/var/tmp/t.log";
    build();
    rig.settingsData->writeOrder.clear();
    // No then() step comes before it, so OK reads back the values the dialog itself put into the
    // form.
    gui.accept();
    EXPECT_EQ(run(), Result::Ok);
    EXPECT_EQ(rig.settingsData->writeOrder, SettingKeys);
}

// The "Test" button against a server on the loopback interface, in real time
// (a silent one costs the controller's 2 s reply time-out). Names are
// answered by the test: "OnStep.local" is the server, numeric loopback
// addresses are themselves, and nothing else resolves.
enum class Peer { Controller, Refusing, Silent };

struct ProbeCase {
    const char* name;
    Peer peer;
    bool linked;         // the mount linked over its serial line
    int item;            // "networkAddress" when Test is clicked
    bool storeServer;    // the server's address stored as "NetworkAddress"
    const char* status;  // part of what "networkStatus" shows; "#": the server's address
    // Also tells whether an address was tried at all: 0 covers a refused connection as well as the
    // cases where Test declines to start.
    int accepted;        // connections the server saw
};

struct ProbeTest : DialogFixture, ::testing::WithParamInterface<ProbeCase> {};

TEST_P(ProbeTest, LinksOnceToTheChosenAddressAndShowsWhatAnswered)
{
    const ProbeCase& c = GetParam();
    // Answers the two identification commands and gives an empty reply to anything else. For the
    // silent peer every reply is empty, so the connection is made but the controller's time-out
    // has to run out.
    LoopbackServer server(LoopbackServer::commands([&c](const std::string& command) {
        if (c.peer == Peer::Silent)
            return std::string();
        return std::string(command == ":GVP#" ? "On-Step#" : command == ":GVN#" ? "10.28u#" : "");
    }));
    ASSERT_TRUE(server.listening());
    // Read before the server may be stopped: the refusing case needs the address of a port that
    // was just in use and now has no listener.
    const std::string address = server.address();
    if (c.peer == Peer::Refusing)
        server.stop();
    if (c.storeServer)
        rig.settingsData->texts[SettingsData::path("OnStepMount", "NetworkAddress")] = address;
    build();
    if (c.linked) {
        ASSERT_EQ(rig.link(), Result::Ok);
    }
    std::vector<std::string> asked;
    // Replaces the driver's name lookup for this test, so no query leaves the machine. It must be
    // set after build(), because the seam belongs to the driver object.
    netlink::LinkSeam& seam = X2MountTestAccess::networkSeam(*rig.mount);
    seam.resolve = [&asked, &server](const std::string& host, int port,
                                     std::vector<netlink::Endpoint>& endpoints,
                                     std::string& error) {
        // Noted before the outcome is known, so that lookups which fail are counted too.
        asked.push_back(host);
        // The port asked for is dropped in favour of the server's own, since the real one is
        // chosen at run time. The dialog knows nothing of this and still reports
        // "OnStep.local:9999".
        if (host == "OnStep.local")
            return netlink::resolveTcp("127.0.0.1", server.port(), endpoints, error);
        if (host.compare(0, 4, "127.") == 0)
            return netlink::resolveTcp(host, port, endpoints, error);
        error = host + ": not resolved in tests";
        return false;
    };
    gui.then([this, &c](FakeForm& f) {
           rig.wire->clearJournal();  // after the opening's read-outs
           f.position["networkAddress"] = c.item;
       })
        .click("pushButtonTest")
        .cancel();

    EXPECT_EQ(run(), Result::Ok);

    std::string wanted = c.status;
    // The server's address is known only at run time, so the table holds a '#' in its place: "Not
    // reached: #" becomes "Not reached: " and the address.
    const std::size_t mark = wanted.find('#');
    if (mark != std::string::npos)
        wanted.replace(mark, 1, address);
    const Texts shown = gui.form.textsOf("networkStatus");
    ASSERT_EQ(shown.size(), 2u);  // emptied when the dialog opened, then the test's outcome
    EXPECT_NE(shown[1].find(wanted), std::string::npos) << shown[1];
    EXPECT_EQ(server.acceptedCount(), c.accepted);
    // A refused address is looked up although no connection is accepted, so the count of
    // connections alone would not do. The linked case and the one without a stored address must
    // not get as far as a lookup.
    const bool reached = c.accepted > 0 || c.peer == Peer::Refusing;
    EXPECT_EQ(asked.size(), reached ? 1u : 0u);  // one address, never a scan
    if (c.peer == Peer::Controller && c.accepted > 0) {
        // The product and the version are asked for once each, in that order, and nothing else is
        // sent to the controller.
        EXPECT_EQ(server.received(), ":GVP#:GVN#");
    }
    if (c.linked) {  // the mount's own line carried nothing for the test
        EXPECT_TRUE(rig.journal->commands().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Dialog, ProbeTest,
    ::testing::Values(
        ProbeCase {"FoundByItsAnnouncedName", Peer::Controller, false, 0, false,
                   "Found On-Step 10.28u at OnStep.local:9999", 1},
        ProbeCase {"FoundAtTheStoredAddress", Peer::Controller, false, 3, true,
                   "Found On-Step 10.28u at #", 1},
        ProbeCase {"Refused", Peer::Refusing, false, 3, true, "Not reached: #", 0},
        ProbeCase {"Silent", Peer::Silent, false, 3, true,
                   "Reached #, but no controller answered: no answer in time", 1},
        ProbeCase {"MountLinked", Peer::Controller, true, 0, false,
                   "Not tested: the mount is linked", 0},
        ProbeCase {"NothingStored", Peer::Controller, false, 3, false,
                   "Not tested: no network address is stored", 0}),
    [](const ::testing::TestParamInfo<ProbeCase>& p) { return std::string(p.param.name); });

// OK does not compare the integers with their old values: all six are written and the line is
// reopened even at an unchanged speed. Rate 6, guide rate 2 and stop tracking 1 were not preset,
// so they show the driver's defaults being written out.
TEST_F(DialogFixture, AcceptingUnchangedStillWritesEveryKeyAndReconnectsAtTheSameSpeed)
{
    rig.storeInt("PortSpeed", 57600);
    rig.settingsData->texts[SettingsData::path("OnStepMount", "PortName")] = "COM3";
    buildLinked();
    answerReadouts();
    rig.settingsData->writeOrder.clear();
    gui.then([this](FakeForm&) { rig.wire->clearJournal(); }).accept();

    EXPECT_EQ(run(), Result::Ok);

    EXPECT_EQ(rig.settingsData->writeOrder, SettingKeys);
    EXPECT_EQ(storedInt("PortSpeed"), 57600);
    EXPECT_EQ(storedInt("SlewRate"), 6);
    EXPECT_EQ(storedInt("GuideRate"), 2);
    EXPECT_EQ(storedInt("StopTrackingOnDisconnect"), 1);
    // The fourth event, after flush, purge and close.
    EXPECT_EQ(rig.journal->events[3], "open COM3 57600 0 -DTR_CONTROL 1");
}

// A list position outside the speed list keeps the current speed.
struct OffListTest : DialogFixture, ::testing::WithParamInterface<int> {};

TEST_P(OffListTest, KeepsTheCurrentSpeed)
{
    // 38400 is itself not in the speed list, so any value taken from the list by mistake would
    // show.
    rig.storeInt("PortSpeed", 38400);
    build();
    gui.accept();
    const int chosen = GetParam();
    // -2 is no position but a marker for removing the entry from the fake form altogether; -1 is
    // tested as an explicit position as well.
    if (chosen != -2)
        gui.then([chosen](FakeForm& f) { f.position["comboBox_3"] = chosen; });
    else  // no entry selected at all: the host answers -1 for it
        gui.then([](FakeForm& f) { f.position.erase("comboBox_3"); });

    EXPECT_EQ(run(), Result::Ok);

    EXPECT_EQ(storedInt("PortSpeed"), 38400);
    EXPECT_EQ(X2MountTestAccess::portSpeed(*rig.mount), 38400);
    EXPECT_EQ(OnStepTestAccess::portSpeed(rig.onStep()), 38400);
}

// Six speeds fill positions 0 to 5, so 6 is the first one outside; the others lie further above or
// below zero.
INSTANTIATE_TEST_SUITE_P(Dialog, OffListTest, ::testing::Values(6, 7, -1, -2, 1000000));

struct FailingWrites {
    const char* name;
    std::vector<std::string> keys;
};

struct FailingWriteTest : DialogFixture, ::testing::WithParamInterface<FailingWrites> {};

// All failing keys return the same code here. With two of them failing the result is still 5,
// because 5 | 5 is 5, where adding the codes would give 10.
TEST_P(FailingWriteTest, AnyFailedWriteMakesTheResultNonZeroAndLaterKeysAreStillWritten)
{
    build();
    rig.settingsData->writeOrder.clear();
    rig.settingsData->failCode = 5;
    for (const auto& key : GetParam().keys)
        rig.settingsData->failingKeys.insert(key);
    gui.then([](FakeForm& f) { f.position["comboBox_4"] = 7; }).accept();

    EXPECT_EQ(run(), 5);
    EXPECT_EQ(rig.settingsData->writeOrder, SettingKeys);
    // The choice takes effect in the driver even in the case where storing that very key failed.
    EXPECT_EQ(X2MountTestAccess::guideRate(*rig.mount), 7);
}

INSTANTIATE_TEST_SUITE_P(
    Dialog, FailingWriteTest,
    ::testing::Values(FailingWrites{"GuideRateOnly", {"GuideRate"}},
                      FailingWrites{"SyncTimeOnly", {"SyncTime"}},
                      FailingWrites{"TwoKeys", {"PortSpeed", "SlewRate"}}),
    [](const ::testing::TestParamInfo<FailingWrites>& p) { return std::string(p.param.name); });

// Together with the cases above this pins down how the results are joined: 2 for "ParkPos" and 8
// for "GuideRate" have no bit in common, so the OR is 10 and neither code hides the other.
TEST_F(DialogFixture, ResultIsTheOrOfTheWriteResults)
{
    // A store that fails two keys with different codes.
    struct TwoCodes final : BasicIniUtilInterface {
        // Handing back the default makes the driver start as if nothing were stored.
        int readInt(const char*, const char*, const int& d) override { return d; }
        int writeInt(const char*, const char* key, const int&) override
        {
            const std::string k = key;
            return k == "ParkPos" ? 2 : k == "GuideRate" ? 8 : 0;
        }
        int readString(const char*, const char*, const char*, char* b, int n) override
        {
            // The text is ended only if there is a buffer with room for at least the closing zero.
            if (b && n > 0)
                b[0] = '\0';
            return 0;
        }
        int writeString(const char*, const char*, const char*) override { return 0; }
    };
    // The rig's own build() is bypassed, because this test needs a different settings store. The
    // pointers are still put into the rig, so that run() and serveThrough() work as usual.
    rig.wire = new ScriptedController(rig.clock);
    rig.facade = new FakeFacade;
    rig.mount = std::make_unique<X2Mount>("OnStep", 0, rig.wire, rig.facade, nullptr,
                                          new TwoCodes, nullptr, nullptr, nullptr);
    gui.serveThrough(*rig.facade);
    gui.accept();
    EXPECT_EQ(run(), 10);
}

// With no store there is nothing to write and so no write can fail, but the accepted positions
// must still reach the driver and the controller object: position 4 is 230400.
TEST_F(DialogFixture, WithoutASettingsStoreAcceptedValuesStillTakeEffect)
{
    rig.build(/*withSettings=*/false);
    gui.serveThrough(*rig.facade);
    gui.then([](FakeForm& f) {
           f.position["comboBox_3"] = 4;
           f.position["comboBox_2"] = 2;
       })
        .accept();

    EXPECT_EQ(run(), Result::Ok);
    EXPECT_EQ(X2MountTestAccess::portSpeed(*rig.mount), 230400);
    EXPECT_EQ(rig.onStep().getGoToSlewRate(), 2);
}

// The host's GUI services failing before the form is shown.
struct HostFailure {
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture anything. They change
    // the fakes after the link is made and before the dialog is opened.
    void (*arrange)(FakeFacade&, FakeGui&);
    int expected;
    // How many services the host gives out in this case; the same number must come back, with no
    // wrong hand-back.
    int handedOut;
};

struct HostFailureTest : DialogFixture, ::testing::WithParamInterface<HostFailure> {};

TEST_P(HostFailureTest, ReturnsItsCodeShowsAndStoresNothingAndHandsTheServiceBack)
{
    const HostFailure& c = GetParam();
    buildLinked();
    rig.settingsData->writeOrder.clear();
    // Linking may take the lock, so only the difference counts: these failures must be noticed
    // before the dialog takes it.
    const int locksBefore = rig.mutex->lockCalls();
    c.arrange(*rig.facade, gui);
    // OK is queued all the same, which shows that the missing writes are due to the failure and
    // not to a user who cancelled.
    gui.accept();

    EXPECT_EQ(run(), c.expected);

    EXPECT_EQ(gui.execCalls, 0);
    EXPECT_TRUE(gui.form.calls.empty());
    EXPECT_TRUE(rig.settingsData->writeOrder.empty());
    EXPECT_TRUE(rig.journal->commands().empty());
    EXPECT_EQ(rig.mutex->lockCalls(), locksBefore);
    EXPECT_EQ(rig.facade->guiHandedOut, c.handedOut);
    EXPECT_EQ(rig.facade->guiHandedBack, c.handedOut);
    EXPECT_EQ(rig.facade->guiBadHandBacks, 0);
}

// The first two cases never get a service, the last two get one that turns out to be of no use. A
// load error is passed on as it is, here 4711, while a missing form exchange is reported like a
// missing service.
INSTANTIATE_TEST_SUITE_P(
    Dialog, HostFailureTest,
    ::testing::Values(
        HostFailure{"NoGuiService", [](FakeFacade& f, FakeGui&) { f.guiService = nullptr; },
                    Result::NoDialogService, 0},
        HostFailure{"GuiServiceRefused",
                    [](FakeFacade& f, FakeGui&) { f.guiServiceResult = 3; },
                    Result::NoDialogService, 0},
        HostFailure{"FormNotLoaded", [](FakeFacade&, FakeGui& g) { g.loadResult = 4711; }, 4711,
                    1},
        HostFailure{"NoExchange", [](FakeFacade&, FakeGui& g) { g.offerForm = false; },
                    Result::NoDialogService, 1}),
    [](const ::testing::TestParamInfo<HostFailure>& p) { return std::string(p.param.name); });

TEST_F(DialogFixture, HostThatAnswersZeroWithoutAServiceGives211)
{
    build();
    int asked = 0;
    rig.facade->onGeneralCommand = [&](int command, void*, void*) {
        // Adds 1 for each request to create a service. Comparing this with the number of all
        // commands below shows that no other command was sent, so nothing is handed back that was
        // never received.
        asked += command == FacadeCommand::CreateGuiService;
        return 0;  // success, but the output is left empty
    };
    EXPECT_EQ(run(), Result::NoDialogService);
    EXPECT_GE(asked, 1);
    EXPECT_EQ(rig.facade->generalCommands.size(), static_cast<std::size_t>(asked));
}

// The lock is taken once and held for the whole modal run, but must be free again when the service
// goes back to the host. Command 101 asks for the service and 102 returns it.
TEST_F(DialogFixture, ServiceIsAskedForOnceAndHandedBackAfterTheLockIsReleased)
{
    build();
    bool heldDuringRun = false;
    // Starts as true, and the flag above as false, so a callback that is never called fails the
    // test.
    bool heldAtHandBack = true;
    gui.then([&](FakeForm&) { heldDuringRun = rig.mutex->heldByCurrentThread(); }).accept();
    rig.facade->onGuiHandBack = [&] { heldAtHandBack = rig.mutex->heldByCurrentThread(); };

    EXPECT_EQ(run(), Result::Ok);

    EXPECT_TRUE(heldDuringRun);
    EXPECT_FALSE(heldAtHandBack);
    EXPECT_TRUE(rig.mutex->balanced());
    EXPECT_EQ(rig.mutex->lockCalls(), 1);
    EXPECT_EQ(rig.facade->generalCommands, std::vector<int>({101, 102}));
    EXPECT_EQ(rig.facade->guiBadHandBacks, 0);
    // The host delivers the form's events to the driver's own event interface.
    EXPECT_EQ(rig.facade->guiEventReceiver, static_cast<X2GUIEventInterface*>(rig.mount.get()));
}

TEST(ModalUiUtil, WithoutAFacadeThereIsNoServiceAndNothingToHandBack)
{
    X2ModalUIUtil util(nullptr, nullptr);
    EXPECT_EQ(util.X2UI(), nullptr);
}

// The service is fetched on the first X2UI() call and kept, so the second call sends no further
// 101. The inner block ends the object's life before the facade's, and its destructor then sends
// the 102.
TEST(ModalUiUtil, KeepsTheServiceOnceObtainedAndHandsItBackOnDestruction)
{
    FakeFacade facade;
    FakeGui gui;
    gui.serveThrough(facade);
    {
        X2ModalUIUtil util(nullptr, &facade);
        EXPECT_EQ(util.X2UI(), &gui);
        EXPECT_EQ(util.X2UI(), &gui);
        EXPECT_EQ(facade.generalCommands, std::vector<int>({101}));
        EXPECT_EQ(facade.guiEventReceiver, nullptr);
    }
    EXPECT_EQ(facade.generalCommands, std::vector<int>({101, 102}));
    EXPECT_EQ(facade.guiHandedBack, 1);
    EXPECT_EQ(facade.guiBadHandBacks, 0);
}

// ---- The form file and its contract with the dialog.

std::string formText()
{
    // If the file cannot be opened the result is empty, which the first form test turns into a
    // message naming the file.
    std::ifstream in(ONSTEP_FORM_FILE);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// The text between `open` and `close` after `from`; empty when absent.
std::string between(const std::string& text, const std::string& open, const std::string& close,
                    std::size_t from = 0)
{
    const auto start = text.find(open, from);
    if (start == std::string::npos)
        return {};
    // The search begins behind the opening text, so nothing inside that can be taken for the end.
    // For "<a>x</a>" the start is 0 and the end is 4, which leaves 4 - 0 - 3 = 1 character, the
    // "x".
    const auto end = text.find(close, start + open.size());
    if (end == std::string::npos)
        return {};
    return text.substr(start + open.size(), end - start - open.size());
}

// The item texts of one list of the form, in order.
Texts listItems(const std::string& form, const std::string& name)
{
    // The body stops at the first closing widget tag, which is the list's own as long as no widget
    // is nested in it.
    const std::string body =
        between(form, "<widget class=\"QComboBox\" name=\"" + name + "\">", "</widget>");
    Texts items;
    // Each search starts one character further on, or it would find the same item again. The text
    // taken is the first string after the item's tag.
    for (auto at = body.find("<item>"); at != std::string::npos; at = body.find("<item>", at + 1))
        items.push_back(between(body, "<string>", "</string>", at));
    return items;
}

// Reads the form as plain text and checks what the dialog relies on: it reaches its controls by
// name, so a control renamed, doubled or of another kind in the designer would no longer fit the
// code.
TEST(SettingsForm, IsADesignerDialogHoldingEveryControlWithItsKind)
{
    const std::string form = formText();
    ASSERT_FALSE(form.empty()) << "cannot read " << ONSTEP_FORM_FILE;
    EXPECT_NE(form.find("<ui version=\"4.0\">"), std::string::npos);
    const std::string top = between(form, "<class>", "</class>");
    ASSERT_FALSE(top.empty());
    // The outermost widget is the dialog the form's class names.
    const auto dialog = form.find("<widget class=\"QDialog\" name=\"" + top + "\">");
    EXPECT_NE(dialog, std::string::npos);
    // Being the first widget in the text makes it the outermost one.
    EXPECT_EQ(dialog, form.find("<widget "));

    const std::pair<const char*, const char*> controls[] = {
        {"QPushButton", "pushButton"},   {"QPushButton", "pushButton_2"},
        {"QPushButton", "pushButton_3"}, {"QPushButton", "pushButton_4"},
        {"QPushButton", "pushButtonOK"}, {"QPushButton", "pushButtonCancel"},
        {"QComboBox", "comboBox"},       {"QComboBox", "comboBox_2"},
        {"QComboBox", "comboBox_3"},     {"QComboBox", "comboBox_4"},
        {"QCheckBox", "checkBox"},       {"QCheckBox", "checkBox_2"},
        {"QCheckBox", "checkBox_3"},     {"QLabel", "time_date"},
        {"QLabel", "siteName"},          {"QLabel", "longitude"},
        {"QLabel", "latitude"},          {"QLabel", "timezone"},
        {"QLabel", "homingProgress"},    {"QLabel", "parkingProgress"},
        {"QCheckBox", "checkBoxTrace"},  {"QLabel", "traceFile"},
        {"QLabel", "traceProblem"},      {"QCheckBox", "checkBoxNetwork"},
        {"QComboBox", "networkAddress"}, {"QLabel", "networkStored"},
        {"QPushButton", "pushButtonTest"}, {"QLabel", "networkStatus"}};
    for (const auto& [kind, name] : controls) {
        const std::string tag = std::string("<widget class=\"") + kind + "\" name=\"" + name + "\">";
        const auto first = form.find(tag);
        EXPECT_NE(first, std::string::npos) << tag;
        // Looks for the name again behind its first place. The closing quote belongs to the
        // search, so "pushButton" does not match "pushButton_2".
        EXPECT_EQ(form.find("name=\"" + std::string(name) + "\"", first + tag.size()),
                  std::string::npos)
            << name << " appears twice";
    }
    // OK accepts and Cancel rejects the dialog.
    for (const auto& [button, slot] : {std::pair<const char*, const char*>{"pushButtonOK", "accept()"},
                                       {"pushButtonCancel", "reject()"}}) {
        // Cut from the sender to the end of its connection, so that the signal, receiver and slot
        // checked below come from the same entry. Only the first connection of each button is
        // looked at.
        const std::string wiring =
            between(form, std::string("<sender>") + button + "</sender>", "</connection>");
        EXPECT_EQ(between(wiring, "<signal>", "</signal>"), "clicked()") << button;
        EXPECT_EQ(between(wiring, "<receiver>", "</receiver>"), top) << button;
        EXPECT_EQ(between(wiring, "<slot>", "</slot>"), slot) << button;
    }
    // The captions the dialog starts from are those it restores.
    EXPECT_NE(form.find("<string>Home mount</string>"), std::string::npos);
    EXPECT_NE(form.find("<string>Goto park position and set in mount</string>"),
              std::string::npos);
}

// The dialog deals in list positions, not in texts, so the form and the driver's tables must hold
// the same entries in the same order. An entry inserted in just one of them would shift the
// meaning of all later positions.
TEST(SettingsForm, ListsHoldTheEntriesInTheOrderTheDialogCountsThem)
{
    const std::string form = formText();
    MountRig rig;
    rig.build();

    Texts speeds;
    for (int speed : X2MountTestAccess::portSpeeds(*rig.mount))
        speeds.push_back(std::to_string(speed));
    EXPECT_EQ(listItems(form, "comboBox_3"), speeds);

    Texts rates;
    for (int i = 0; i < rig.onStep().getNbSlewRates(); ++i) {
        std::string name;
        // The rate names come from the controller object itself, and the same ten serve for both
        // the slew list and the guide list.
        ASSERT_EQ(rig.onStep().getRateName(i, name), Result::Ok);
        rates.push_back(name);
    }
    ASSERT_EQ(rates.size(), 10u);
    EXPECT_EQ(listItems(form, "comboBox_2"), rates);
    EXPECT_EQ(listItems(form, "comboBox_4"), rates);

    // The addresses the dialog stores for each item, then the stored one.
    EXPECT_EQ(listItems(form, "networkAddress"),
              Texts({"OnStep.local:9999", "192.168.0.1:9999", "192.168.0.2:9999",
                     "The stored address"}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(dialog::listedAddress(i), listItems(form, "networkAddress")[i]);
    // The last item has no address of its own; the empty answer marks it as standing for whatever
    // is stored.
    EXPECT_EQ(dialog::listedAddress(3), "");

    const Texts presets = listItems(form, "comboBox");
    ASSERT_EQ(presets.size(), 3u);
    // In the order of the park presets: position 0 is azimuth 270, 1 is 180 and 2 is 90. Only the
    // number has to appear in the item, so the wording around it is free.
    const char* azimuths[] = {"270", "180", "90"};
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NE(presets[i].find(azimuths[i]), std::string::npos) << presets[i];
}

}  // namespace
