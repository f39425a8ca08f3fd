// Refusals and failures of the controller reach the host as failures: park,
// unpark, store-park and tracking on, each refused for the controller's own
// reasons; a park that starts and fails; homing reported done only once the
// axes have settled; a goto on a controller whose clock was never set.

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "e2e_rig.h"
#include "host/gui.h"

using namespace e2e;

namespace {

// The dialog's controls as the driver sets them, and its message boxes.
class RecordingForm final : public X2GUIExchangeInterface {
public:
    int setText(const char* control, const char* text) override
    {
        texts[control] = text;
        return 0;
    }
    int setEnabled(const char*, const bool&) override { return 0; }
    int setCurrentIndex(const char*, const int&) override { return 0; }
    int currentIndex(const char*) override { return 0; }
    int setChecked(const char*, const int&) override { return 0; }
    int isChecked(const char*) override { return 0; }
    int messageBox(const char* title, const char* message) override
    {
        boxes.emplace_back(title, message);
        return 0;
    }

    std::map<std::string, std::string> texts;
    std::vector<std::pair<std::string, std::string>> boxes;
};

// A goto whose target, one hour east of the meridian at +20, is read off the
// mount's own position: at home it points at hour angle -6 h.
int startGotoEastOfMeridian(Rig& rig)
{
    const Position home = rig.position();
    if (home.result != Result::Ok)
        return home.result;
    const double ra = std::fmod(home.ra - 5.0 + 24.0, 24.0);
    return rig.need<SlewToInterface>(InterfaceId::SlewTo).startSlewTo(ra, 20.0);
}

int parkAndWait(Rig& rig)
{
    auto& park = rig.need<ParkInterface>(InterfaceId::Park);
    const double unused = 0.0;
    const int started = park.startPark(unused, unused);
    if (started != Result::Ok)
        return started;
    return Rig::waitFor([&](bool& complete) { return park.isCompletePark(complete); }, 20.0);
}

// Tracking wakes the motors from their power-up standby, as a user of a real
// controller must before a park.
int wakeParkAndWait(Rig& rig)
{
    const int woke =
        rig.need<TrackingRatesInterface>(InterfaceId::TrackingRates).siderealTrackingOn();
    if (woke != Result::Ok)
        return woke;
    return parkAndWait(rig);
}

struct RefusalCase {
    const char* name;
    std::vector<std::string> simArgs;
    std::function<int(Rig&)> act;  // the host's request
    int result;
    bool parkedAfter;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class E2eRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(E2eRefusal, ReachesTheHostAsAFailure)
{
    const RefusalCase& c = GetParam();
    Rig rig;
    ASSERT_TRUE(rig.up(c.simArgs));
    EXPECT_EQ(c.act(rig), c.result);
    EXPECT_EQ(rig.need<ParkInterface>(InterfaceId::Park).isParked(), c.parkedAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, E2eRefusal,
    ::testing::Values(
        RefusalCase{"NoParkPosition", {"--no-park-position"},
                    [](Rig& rig) {
                        const double unused = 0.0;
                        return rig.need<ParkInterface>(InterfaceId::Park).startPark(unused, unused);
                    },
                    Result::CommandFailed, false},
        RefusalCase{"ParkDuringAGoto", {"--clock-set", "--slew-rate", "2"},
                    [](Rig& rig) {
                        const int slewing = startGotoEastOfMeridian(rig);
                        if (slewing != Result::Ok)
                            return slewing;
                        const double unused = 0.0;
                        return rig.need<ParkInterface>(InterfaceId::Park).startPark(unused, unused);
                    },
                    Result::CommandFailed, false},
        RefusalCase{"ParkInStandby", {}, parkAndWait, Result::CommandFailed, false},
        RefusalCase{"ParkThatFails", {"--park-fails", "--clock-set"}, wakeParkAndWait,
                    Result::CommandFailed, false},
        RefusalCase{"ParkThatSucceeds", {"--clock-set"}, wakeParkAndWait, Result::Ok, true},
        // :Te# is answered 1 before the date and time are set, and nothing starts.
        RefusalCase{"TrackingOnWithTheClockNotSet", {},
                    [](Rig& rig) {
                        return rig.need<TrackingRatesInterface>(InterfaceId::TrackingRates)
                            .siderealTrackingOn();
                    },
                    Result::CommandFailed, false},
        RefusalCase{"UnparkWithTheClockNotSet", {"--parked"},
                    [](Rig& rig) { return rig.need<UnparkInterface>(InterfaceId::Unpark).startUnpark(); },
                    Result::CommandFailed, true},
        RefusalCase{"TrackingOnWhileParked", {"--parked"},
                    [](Rig& rig) {
                        return rig.need<TrackingRatesInterface>(InterfaceId::TrackingRates)
                            .siderealTrackingOn();
                    },
                    Result::CommandFailed, true},
        RefusalCase{"LunarTrackingWhileParked", {"--parked"},
                    [](Rig& rig) {
                        return rig.need<TrackingRatesInterface>(InterfaceId::TrackingRates)
                            .setTrackingRates(true, false, 0.55, 0.0);
                    },
                    Result::CommandFailed, true}),
    [](const ::testing::TestParamInfo<RefusalCase>& p) { return std::string(p.param.name); });

// A controller without a clock refuses gotos with 6 (230 at the host) until
// the driver sends the date and time, which it does when linking with SyncTime 1.
struct FreshGotoCase {
    const char* name;
    const char* syncTime;
    int result;
};

void PrintTo(const FreshGotoCase& c, std::ostream* out) { *out << c.name; }

class E2eFreshController : public ::testing::TestWithParam<FreshGotoCase> {};

TEST_P(E2eFreshController, GotoNeedsTheDateAndTimeSent)
{
    Rig rig;
    ASSERT_TRUE(rig.startSim());
    ASSERT_TRUE(rig.store("SyncTime", GetParam().syncTime));
    ASSERT_TRUE(rig.load());
    ASSERT_TRUE(rig.link());
    EXPECT_EQ(startGotoEastOfMeridian(rig), GetParam().result);
    auto& slewTo = rig.need<SlewToInterface>(InterfaceId::SlewTo);
    EXPECT_EQ(Rig::waitFor([&](bool& complete) { return slewTo.isCompleteSlewTo(complete); }, 20.0),
              Result::Ok);
}

INSTANTIATE_TEST_SUITE_P(Clock, E2eFreshController,
                         ::testing::Values(FreshGotoCase{"WithoutSyncTime", "0",
                                                         Result::GotoOutsideLimits},
                                           FreshGotoCase{"WithSyncTime", "1", Result::Ok}),
                         [](const ::testing::TestParamInfo<FreshGotoCase>& p) {
                             return std::string(p.param.name);
                         });

// The dialog's actions on the simulator.
class E2eDialogActions : public ::testing::Test {
protected:
    void event(const char* name)
    {
        rig.need<X2GUIEventInterface>(InterfaceId::GuiEvent).uiEvent(&form, name);
    }

    Rig rig;
    RecordingForm form;
};

TEST_F(E2eDialogActions, StoringTheParkPositionWhileParkedShowsTheError)
{
    ASSERT_TRUE(rig.up({"--parked"}));
    event("on_pushButton_4_clicked");
    EXPECT_EQ(form.boxes, (std::vector<std::pair<std::string, std::string>>{
                              {"OnStep Parking", "Error while parking : 206"}}));
    EXPECT_EQ(form.texts.count("parkingProgress"), 0u);
}

TEST_F(E2eDialogActions, HomingIsDoneOnlyOnceTheAxesHaveSettled)
{
    ASSERT_TRUE(rig.up({"--clock-set", "--slew-rate", "30"}));
    ASSERT_EQ(startGotoEastOfMeridian(rig), Result::Ok);
    auto& slewTo = rig.need<SlewToInterface>(InterfaceId::SlewTo);
    ASSERT_EQ(Rig::waitFor([&](bool& complete) { return slewTo.isCompleteSlewTo(complete); }, 20.0),
              Result::Ok);

    const Clock::time_point click = Clock::now();
    event("on_pushButton_3_clicked");
    ASSERT_EQ(form.texts["homingProgress"], "Homing |");
    while (form.texts["homingProgress"] != "Homing done" && secondsSince(click) < 20.0) {
        pauseMs(50);
        event("on_timer");
    }
    const double seconds = secondsSince(click);
    EXPECT_EQ(form.texts["homingProgress"], "Homing done");
    EXPECT_TRUE(form.boxes.empty());
    // 75 degrees of hour angle (the goto ended 1 h east of the meridian) and
    // 70 of declination: at home after 2.5 s; done not before the settling.
    EXPECT_GE(seconds, 2.5 + 0.8 - 0.1);
    EXPECT_EQ(form.texts["pushButton_3"], "Home mount");
}

}  // namespace
