// Link, status and site through the whole chain, and the settings dialog run
// by the headless GUI service while linked to the simulator.

#include <cstdio>
#include <ctime>

#include "e2e_rig.h"
#include "hostkit/headless_gui.h"

using namespace e2e;

namespace {

// "sDD*MM:SS.SSS#" or "sDDD*MM:SS.SSS#" in degrees; NaN when unreadable.
double readAngle(const std::string& text)
{
    char sign = 0;
    int degrees = 0, minutes = 0;
    double seconds = 0.0;
    if (std::sscanf(text.c_str(), "%c%d*%d:%lf#", &sign, &degrees, &minutes, &seconds) != 4 ||
        (sign != '+' && sign != '-'))
        return NAN;
    const double value = degrees + minutes / 60.0 + seconds / 3600.0;
    return sign == '-' ? -value : value;
}

// "HH:MM:SS.SSSS#" in seconds of the day; -1 when unreadable.
double readTime(const std::string& text)
{
    int hours = 0, minutes = 0;
    double seconds = 0.0;
    if (std::sscanf(text.c_str(), "%d:%d:%lf#", &hours, &minutes, &seconds) != 3)
        return -1.0;
    return hours * 3600.0 + minutes * 60.0 + seconds;
}

}  // namespace

TEST(E2eLink, LinksReadsTheFirmwareUnlinksAndLinksAgain)
{
    Rig rig;
    ASSERT_TRUE(rig.up({"--firmware", "10.31b"}));
    EXPECT_TRUE(rig.driver().isLinked());
    hostkit::HostText firmware;
    rig.driver().deviceInfoFirmwareVersion(firmware);
    EXPECT_EQ(firmware.text, "10.31b");

    EXPECT_EQ(rig.driver().terminateLink(), Result::Ok);
    EXPECT_FALSE(rig.driver().isLinked());
    EXPECT_EQ(rig.position().result, Result::NotLinked);

    ASSERT_TRUE(rig.link());
    EXPECT_EQ(rig.position().result, Result::Ok);
}

TEST(E2eLink, StatusReportsTheSimulatorsStateThroughEachInterface)
{
    Rig rig;
    ASSERT_TRUE(rig.up({"--axis1-min", "-105", "--axis1-max", "120"}));
    // The simulated mount powers up at home: the pole, not tracking, not parked.
    const Position at = rig.position();
    ASSERT_EQ(at.result, Result::Ok);
    EXPECT_LT(decArcsec(at.dec, 90.0), 1.0);
    EXPECT_GE(at.ra, 0.0);
    EXPECT_LT(at.ra, 24.0);

    bool on = true;
    double raRate = 0.0, decRate = 1.0;
    ASSERT_EQ(rig.need<TrackingRatesInterface>(InterfaceId::TrackingRates)
                  .trackingRates(on, raRate, decRate),
              Result::Ok);
    EXPECT_FALSE(on);
    EXPECT_FALSE(rig.need<ParkInterface>(InterfaceId::Park).isParked());

    auto& gem = rig.need<AsymmetricalEquatorialInterface>(InterfaceId::AsymmetricalEquatorial);
    double east = 0.0, west = 0.0;
    ASSERT_EQ(gem.gemLimits(east, west), Result::Ok);
    EXPECT_NEAR(east, -105.0 / 15.0, 1e-6);
    EXPECT_NEAR(west, 120.0 / 15.0, 1e-6);
}

// The site, time zone, date and time reach the controller on link only with
// "SyncTime" set; read back from the simulator on a line of our own.
class E2eSitePush : public ::testing::TestWithParam<bool> {};

TEST_P(E2eSitePush, SiteReachesTheControllerOnlyWithSyncTime)
{
    const bool syncTime = GetParam();
    Rig rig;
    ASSERT_TRUE(rig.startSim({"--latitude", "45", "--longitude", "0"}));
    ASSERT_TRUE(rig.store("SyncTime", syncTime ? "1" : "0"));
    // Paris: 2.3522 degrees east is -2.3522 in the controller's west-positive count.
    const hostkit::SiteConfig paris {48.8566, -2.3522, 1.0};
    ASSERT_TRUE(rig.load(paris));
    ASSERT_TRUE(rig.link());
    ASSERT_EQ(rig.driver().terminateLink(), Result::Ok);

    Probe probe(rig.sim->port());
    ASSERT_TRUE(probe.isOpen());
    const double latitude = readAngle(probe.ask(":GtH#"));
    const double longitude = readAngle(probe.ask(":GgH#"));
    const std::string zone = probe.ask(":GG#");
    if (!syncTime) {
        EXPECT_DOUBLE_EQ(latitude, 45.0);
        EXPECT_DOUBLE_EQ(longitude, 0.0);
        EXPECT_EQ(zone, "+00:00#");
        return;
    }
    // The controller keeps the site to the arcminute at least.
    EXPECT_NEAR(latitude, 48.8566, 1.0 / 60.0);
    EXPECT_NEAR(longitude, -2.3522, 1.0 / 60.0);
    // Hours added to local time give UTC: one hour east of Greenwich is -01:00.
    EXPECT_EQ(zone, "-01:00#");

    hostkit::HostFacade facade(paris, "");
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, dst = 0;
    double seconds = 0.0;
    ASSERT_EQ(facade.localDateTime(year, month, day, hour, minute, seconds, dst), 0);
    char date[16];
    std::snprintf(date, sizeof date, "%02d/%02d/%02d#", month, day, year % 100);
    const double hostTime = hour * 3600.0 + minute * 60.0 + seconds;
    const double controllerTime = readTime(probe.ask(":GLH#"));
    const std::string controllerDate = probe.ask(":GC#");
    if (hostTime > 10.0 && hostTime < 86390.0) {  // not across midnight
        EXPECT_EQ(controllerDate, date);
        EXPECT_NEAR(controllerTime, hostTime, 5.0);
    }
}

INSTANTIATE_TEST_SUITE_P(SyncTime, E2eSitePush, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? "On" : "Off";
                         });

TEST(E2eDialog, SettingsDialogPushesTheSiteAndStoresWhatWasChosen)
{
    Rig rig;
    ASSERT_TRUE(rig.startSim({"--latitude", "10"}));
    // As a user would work the dialog: presses "set site and time", notes what
    // the readouts show, picks guide rate 5, ticks SyncTime and presses OK.
    std::string latitudeShown;
    ASSERT_TRUE(rig.load({-33.5, 0.0, 0.0}, [&](X2GUIEventInterface* events) {
        return std::make_unique<HeadlessUser>(events, [&](hostkit::HeadlessGui& gui) {
            if (gui.receiver())
                gui.receiver()->uiEvent(gui.exchange(), "on_pushButton_clicked");
            if (const hostkit::FormControl* shown = gui.model().control("latitude"))
                latitudeShown = shown->text;
            gui.model().setCurrentIndex("comboBox_4", 5);
            gui.model().setChecked("checkBox", 1);
            return true;
        });
    }));
    ASSERT_TRUE(rig.link());

    auto& dialog =
        rig.need<ModalSettingsDialogInterface>(InterfaceId::ModalSettingsDialog);
    ASSERT_EQ(dialog.execModalSettingsDialog(), Result::Ok);
    // The readout shows the latitude read back from the controller after the push.
    EXPECT_NE(latitudeShown.find("33"), std::string::npos) << latitudeShown;

    hostkit::IniSettingsStore file(rig.settingsFile);
    std::string guideRate, syncTime;
    EXPECT_TRUE(file.lookup("OnStepMount", "GuideRate", guideRate));
    EXPECT_EQ(guideRate, "5");
    EXPECT_TRUE(file.lookup("OnStepMount", "SyncTime", syncTime));
    EXPECT_EQ(syncTime, "1");
    // OK reconnects the line at the chosen speed; the mount still answers.
    EXPECT_TRUE(rig.driver().isLinked());
    EXPECT_EQ(rig.position().result, Result::Ok);
}
