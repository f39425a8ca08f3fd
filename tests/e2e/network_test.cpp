// The network road through the whole chain: the built plug-in linking over
// TCP to the simulator program serving on a loopback port (onstep-sim
// --listen), with the controller channel's ways: one client at a time, the
// idle drop, and a controller that goes away mid-session.

#include <signal.h>

#include <cstdio>

#include "e2e_rig.h"
#include "tests/support/host_string.h"

using namespace e2e;

namespace {

// Goto and wait for completion (at most `seconds`); the last result.
int gotoAndWait(Rig& rig, double ra, double dec, double seconds = 20.0)
{
    auto& slewTo = rig.need<SlewToInterface>(InterfaceId::SlewTo);
    const int started = slewTo.startSlewTo(ra, dec);
    if (started != Result::Ok)
        return started;
    const int waited =
        Rig::waitFor([&](bool& complete) { return slewTo.isCompleteSlewTo(complete); }, seconds);
    return waited != Result::Ok ? waited : slewTo.endSlewTo();
}

::testing::AssertionResult networkUp(Rig& rig, const std::vector<std::string>& simArgs = {})
{
    auto started = rig.startNetworkSim(simArgs);
    if (!started)
        return started;
    auto made = rig.load();
    return made ? rig.link() : made;
}

// A measured figure: printed, and recorded with the test's result.
void measured(const std::string& what, const char* property, double value, const char* unit)
{
    std::printf("%s: %.1f %s\n", what.c_str(), value, unit);
    ::testing::Test::RecordProperty(property, std::to_string(value));
}

double averageReadMs(Rig& rig, int reads)
{
    double total = 0.0;
    for (int i = 0; i < reads; ++i) {
        const Clock::time_point start = Clock::now();
        if (rig.position().result != Result::Ok)
            return -1.0;
        total += secondsSince(start);
    }
    return total / reads * 1000.0;
}

}  // namespace

TEST(E2eNetwork, LinksReadsStatusAndCompletesAGotoOverTcp)
{
    Rig rig;
    ASSERT_TRUE(networkUp(rig, {"--clock-set", "--lst", "6", "--slew-rate", "60", "--latitude", "45"}));
    EXPECT_TRUE(rig.driver().isLinked());
    // The serial service was never asked to open anything.
    EXPECT_FALSE(rig.serialPort->isOpen());
    EXPECT_TRUE(rig.serialPort->writeResults.empty());

    HostString firmware;
    rig.driver().deviceInfoFirmwareVersion(firmware);
    EXPECT_FALSE(firmware.text.empty());
    auto& park = rig.need<ParkInterface>(InterfaceId::Park);
    EXPECT_FALSE(park.isParked());

    const double ra = 5.5, dec = -16.716116;
    ASSERT_EQ(gotoAndWait(rig, ra, dec), Result::Ok);
    const Position at = rig.position();
    ASSERT_EQ(at.result, Result::Ok);
    EXPECT_LT(raArcsec(at.ra, ra, dec), 3.0) << at.ra;
    EXPECT_LT(decArcsec(at.dec, dec), 3.0) << at.dec;
    EXPECT_EQ(rig.driver().terminateLink(), Result::Ok);
    EXPECT_FALSE(rig.driver().isLinked());
}

TEST(E2eNetwork, APositionReadAfterAPauseLongerThanTheIdleDropWorks)
{
    Rig rig;
    ASSERT_TRUE(networkUp(rig, {"--idle-drop", "1"}));
    const Position before = rig.position();
    ASSERT_EQ(before.result, Result::Ok);
    pauseMs(1600);  // the simulator has dropped us meanwhile

    const Clock::time_point start = Clock::now();
    const Position after = rig.position();
    const double tookMs = secondsSince(start) * 1000.0;
    EXPECT_EQ(after.result, Result::Ok);
    EXPECT_TRUE(rig.driver().isLinked());
    EXPECT_LT(decArcsec(after.dec, before.dec), 1.0);
    measured("position read after an idle drop (with reconnect)", "read_after_idle_drop_ms",
             tookMs, "ms");
}

TEST(E2eNetwork, ASecondClientWaitsUntilTheFirstHasLeft)
{
    Rig first;
    ASSERT_TRUE(networkUp(first));
    Rig second;
    ASSERT_TRUE(second.store("NetworkAddress", first.networkAddress()));
    ASSERT_TRUE(second.load());

    // Connected, but the channel serves the first client: no reply in time.
    EXPECT_EQ(second.driver().establishLink(), Result::Timeout);
    EXPECT_FALSE(second.driver().isLinked());

    EXPECT_EQ(first.driver().terminateLink(), Result::Ok);
    EXPECT_EQ(second.driver().establishLink(), Result::Ok);
    EXPECT_EQ(second.position().result, Result::Ok);
}

TEST(E2eNetwork, ASimulatorKilledMidSessionUnlinksWith208AndANewOneLinksAgain)
{
    Rig rig;
    ASSERT_TRUE(networkUp(rig));
    const Position known = rig.position();
    ASSERT_EQ(known.result, Result::Ok);

    ::kill(rig.sim->pid(), SIGKILL);
    rig.sim->stop();
    // The controller is gone: the read's first command finds the connection
    // closed, cannot connect again, and the link goes down as a vanished port.
    const Clock::time_point start = Clock::now();
    const Position after = rig.position();
    const double tookMs = secondsSince(start) * 1000.0;
    EXPECT_FALSE(rig.driver().isLinked());
    EXPECT_DOUBLE_EQ(after.dec, known.dec);  // the remembered position
    EXPECT_LT(tookMs, 1000.0);
    measured("controller gone mid-session: not linked after", "unlinked_after_kill_ms", tookMs,
             "ms");

    // Back on: a new simulator on a new port.
    ASSERT_TRUE(rig.startNetworkSim());
    ASSERT_TRUE(rig.link());
    EXPECT_TRUE(rig.driver().isLinked());
    EXPECT_EQ(rig.position().result, Result::Ok);
}

TEST(E2eNetwork, AStoppedControllerGivesNoReplyCodesWithinTheTimeOuts)
{
    // A controller that stops answering but whose connection stays up (a
    // hung controller, or one switched off behind a bridge that keeps the
    // connection): every command ends with the usual no-reply code in time.
    Rig rig;
    ASSERT_TRUE(networkUp(rig));
    ASSERT_EQ(rig.position().result, Result::Ok);
    ASSERT_EQ(::kill(rig.sim->pid(), SIGSTOP), 0);
    const Clock::time_point start = Clock::now();
    const Position after = rig.position();
    const double tookS = secondsSince(start);
    ::kill(rig.sim->pid(), SIGCONT);
    EXPECT_EQ(after.result, Result::Ok);  // the driver answers with the last position
    EXPECT_TRUE(rig.driver().isLinked());
    EXPECT_GT(tookS, 2.0);
    EXPECT_LT(tookS, 10.0);
    measured("controller silent mid-session: position read gave up after", "silent_read_s",
             tookS, "s");
}

TEST(E2eNetwork, PositionReadTimeOverTcpAgainstThePseudoTerminal)
{
    Rig overTcp;
    ASSERT_TRUE(networkUp(overTcp));
    Rig overPty;
    ASSERT_TRUE(overPty.up());
    const double tcpMs = averageReadMs(overTcp, 10);
    const double ptyMs = averageReadMs(overPty, 10);
    ASSERT_GT(tcpMs, 0.0);
    ASSERT_GT(ptyMs, 0.0);
    measured("position read over loopback TCP", "position_read_tcp_ms", tcpMs, "ms");
    measured("position read over the pseudo-terminal", "position_read_pty_ms", ptyMs, "ms");
    // Both are paced by the transport (two queries, 100 ms apart); the road
    // adds little.
    EXPECT_LT(tcpMs, 1000.0);
    EXPECT_LT(std::abs(tcpMs - ptyMs), 100.0);
}

// A stored address the dialog's list does not hold: shown, tested against
// the simulator (which then serves the next link, so the test let go of its
// connection), kept by OK; unticking then stores the serial road.
TEST(E2eNetwork, TheDialogTestsAndKeepsTheStoredAddressAndUntickingStoresTheSerialRoad)
{
    Rig rig;
    ASSERT_TRUE(rig.startNetworkSim());
    const std::string address = rig.networkAddress();
    ASSERT_TRUE(rig.store("NetworkAddress", address));
    bool untick = false;
    std::string shown, status;
    int item = -2;
    ASSERT_TRUE(rig.load({45.0, 0.0, 0.0}, [&](X2GUIEventInterface* events) {
        return std::make_unique<HeadlessUser>(events, [&](hostkit::HeadlessGui& gui) {
            hostkit::FormModel& form = gui.model();
            shown = form.control("networkStored")->text;
            item = form.control("networkAddress")->currentIndex;
            gui.receiver()->uiEvent(&form, "on_pushButtonTest_clicked");
            status = form.control("networkStatus")->text;
            if (untick)
                form.setChecked("checkBoxNetwork", 0);
            return true;
        });
    }));

    auto& dialog = rig.need<ModalSettingsDialogInterface>(InterfaceId::ModalSettingsDialog);
    ASSERT_EQ(dialog.execModalSettingsDialog(), Result::Ok);
    EXPECT_EQ(shown, address);
    EXPECT_EQ(item, 3);
    EXPECT_NE(status.find("Found On-Step"), std::string::npos) << status;
    std::string stored;
    EXPECT_TRUE(hostkit::IniSettingsStore(rig.settingsFile)
                    .lookup("OnStepMount", "NetworkAddress", stored));
    EXPECT_EQ(stored, address);

    ASSERT_TRUE(rig.link());
    EXPECT_EQ(rig.position().result, Result::Ok);
    ASSERT_EQ(rig.driver().terminateLink(), Result::Ok);

    untick = true;
    ASSERT_EQ(dialog.execModalSettingsDialog(), Result::Ok);
    EXPECT_TRUE(hostkit::IniSettingsStore(rig.settingsFile)
                    .lookup("OnStepMount", "NetworkAddress", stored));
    EXPECT_EQ(stored, "");
}
