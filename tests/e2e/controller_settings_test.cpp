// The controller's own settings through the built plug-in and the simulator
// of both firmware generations: read, changed, read back, kept through a
// power cycle as the firmware keeps them; the dialog and the command line.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "driver/controller_settings_interface.h"
#include "e2e_rig.h"

namespace e2e {
namespace {

using namespace settings;

// What differs between the two firmware generations; the expectations written in the tests
// themselves hold for both.
struct GenerationCase {
    const char* generation;  // --generation
    // Four minutes make one degree: 60 is 15 degrees, 32 is 8.
    int meridianAtPowerUp;   // minutes: 15 degrees, or 8 on the older one
    int backlashRaKept;      // 100 arcsec sent; the older one keeps whole steps
    int backlashDecKept;     // 35 sent
};

// The store file lies in the rig's own folder, so a second simulator started within one test finds
// the memory the first one left.
class E2eControllerSettings : public ::testing::TestWithParam<GenerationCase> {
protected:
    std::vector<std::string> simArgs() const
    {
        return {"--generation", GetParam().generation, "--store", rig.folder.path() + "/memory"};
    }
    ControllerSettingsInterface& settingsOf()
    {
        return rig.need<ControllerSettingsInterface>(ControllerSettingsAbi::InterfaceId);
    }
    // A failed read is reported with EXPECT because gtest's ASSERT macros cannot return from a
    // function with a result. The state is then returned as it stands, so the caller's checks may
    // fail as well.
    ControllerSettingsState read()
    {
        ControllerSettingsState state;
        EXPECT_EQ(settingsOf().readControllerSettings(state), Result::Ok);
        return state;
    }
    Rig rig;
};

TEST_P(E2eControllerSettings, EachSettingTakenReadBackAndKeptAsTheFirmwareKeepsIt)
{
    const GenerationCase& g = GetParam();
    ASSERT_TRUE(rig.up(simArgs()));
    ControllerSettingsState state = read();
    // Indexed by Setting, in the same order as SettingTable: the limits and meridian values first,
    // backlash last. The order must follow the enum, or values are compared with the wrong
    // setting.
    const int powerUp[SettingCount] = {-10, 80, g.meridianAtPowerUp, g.meridianAtPowerUp, 0, 1,
                                       0,   0,  0,                   0};
    for (int i = 0; i < SettingCount; ++i) {
        EXPECT_EQ(state.setting[i].available, 1) << SettingTable[i].name << state.setting[i].reason;
        EXPECT_EQ(state.setting[i].value, powerUp[i]) << SettingTable[i].name;
    }

    struct Change {
        Setting setting;
        int value;
        int kept;
    };
    // Each value sent differs from the one at power-up, so a change that had no effect cannot
    // pass. Compensation is switched on before its axes are changed: while it is off, as at
    // power-up, the controller keeps the axes at RA only.
    const Change changes[] = {{HorizonLimit, -5, -5},      {OverheadLimit, 85, 85},
                              {MeridianEast, 80, 80},      {MeridianWest, -20, -20},
                              {AutoFlip, 1, 1},            {FlipHome, 2, 2},
                              {Compensation, 1, 1},        {CompensationAxes, 1, 1},
                              {BacklashRa, 100, g.backlashRaKept},
                              {BacklashDec, 35, g.backlashDecKept}};
    for (const Change& c : changes) {
        ControllerSettingChange change;
        ASSERT_EQ(settingsOf().changeControllerSetting(c.setting, c.value, change), Result::Ok);
        EXPECT_EQ(change.value, c.kept) << SettingTable[c.setting].name << ": " << change.reason;
        // A value kept differently is still Result::Ok; the outcome tells the two apart. On the
        // older generation a backlash of 100 comes back as 101 and gives TakenAs, while on the
        // current one 100 stays 100 and gives Taken.
        EXPECT_EQ(change.outcome, static_cast<int>(c.kept == c.value ? Outcome::Taken : Outcome::TakenAs))
            << SettingTable[c.setting].name << ": " << change.reason;
    }

    // A power cycle: the limits and backlash are in the controller's memory;
    // the flip, its home mode and compensation come back at their defaults.
    ASSERT_EQ(rig.driver().terminateLink(), Result::Ok);
    // The same arguments name the same store file, which is what makes this a restart of one
    // controller rather than a new one.
    ASSERT_TRUE(rig.startSim(simArgs()));
    ASSERT_TRUE(rig.link());
    state = read();
    // Entries five to eight are back at their power-up values 0, 1, 0, 0 although 1, 2, 1, 1 were
    // set; the other six are the values kept before the restart.
    const int afterPowerCycle[SettingCount] = {-5, 85, 80, -20, 0, 1, 0, 0, g.backlashRaKept,
                                               g.backlashDecKept};
    for (int i = 0; i < SettingCount; ++i)
        EXPECT_EQ(state.setting[i].value, afterPowerCycle[i]) << SettingTable[i].name;
}

TEST_P(E2eControllerSettings, TheDialogsOkStoresAChangeInTheController)
{
    ASSERT_TRUE(rig.startSim(simArgs()));
    // Filled in by the callback below, which holds references to both, and checked after each time
    // the dialog has run.
    std::string opened;
    int enabledControls = 0;
    // The callback plays the user: it runs once per opening of the dialog, first unlinked and then
    // linked, so it must cope with both states of the form.
    ASSERT_TRUE(rig.load({45.0, 0.0, 0.0}, [&](X2GUIEventInterface* events) {
        return std::make_unique<HeadlessUser>(events, [&](hostkit::HeadlessGui& gui) {
            hostkit::FormModel& form = gui.model();
            opened = form.control("controllerNote")->text;
            // Counted afresh, so the number always belongs to the latest opening.
            enabledControls = 0;
            for (const char* name : {"horizonLimit", "overheadLimit", "meridianEast",
                                     "meridianWest", "autoFlip", "flipHome", "compensation",
                                     "compensationAxes", "backlashRa", "backlashDec"})
                enabledControls += form.control(name)->enabled ? 1 : 0;
            if (form.control("horizonLimit")->enabled)
                form.setCurrentIndex("horizonLimit", 25);  // -5 degrees
            // Chosen in the unlinked opening too, where the control is disabled; the dialog must
            // still end with Ok.
            form.setCurrentIndex("backlashDec", 6);  // 30 arcsec
            return true;
        });
    }));
    auto& dialog = rig.need<ModalSettingsDialogInterface>(InterfaceId::ModalSettingsDialog);

    // Unlinked: the group is disabled and says to link first; nothing is sent.
    ASSERT_EQ(dialog.execModalSettingsDialog(), Result::Ok);
    EXPECT_EQ(opened, "Link the mount to read and change the controller's settings.");
    EXPECT_EQ(enabledControls, 0);

    ASSERT_TRUE(rig.link());
    ASSERT_EQ(dialog.execModalSettingsDialog(), Result::Ok);
    EXPECT_NE(opened.find("Firmware"), std::string::npos) << opened;
    // All but "Compensate both axes": compensation is off at power-up.
    EXPECT_EQ(enabledControls, SettingCount - 1);
    // Read through the settings interface, not from the form, so the check sees what the
    // controller holds.
    const ControllerSettingsState state = read();
    EXPECT_EQ(state.setting[HorizonLimit].value, -5);
    EXPECT_NE(state.setting[BacklashDec].value, 0);  // 30, or the whole steps nearest it
}

// The last two numbers are the backlash kept for 100 and 35 arcsec: unchanged on generation 10,
// moved to the nearest whole step, 101 and 34, on generation 4.
INSTANTIATE_TEST_SUITE_P(Generations, E2eControllerSettings,
                         ::testing::Values(GenerationCase{"10", 60, 100, 35},
                                           GenerationCase{"4", 32, 101, 34}),
                         [](const ::testing::TestParamInfo<GenerationCase>& p) {
                             return std::string("Generation") + p.param.generation;
                         });

// The command-line program as a user runs it, each run with a fresh simulator.
struct CliResult {
    // Stays -1 when the shell could not be run or did not exit normally, so it matches no expected
    // exit code.
    int status = -1;
    std::string out, err;
};

// The line goes through the shell: callers quote arguments that contain spaces themselves, and the
// folder's path must need no quoting. Runs given the same folder share its settings.ini and
// overwrite each other's out and err, which are therefore read before returning. Input comes from
// /dev/null so that nothing waits for a terminal, and a run stopped after 60 s yields timeout's
// exit code 124.
CliResult runCli(const std::string& folder, const std::string& args)
{
    const std::string out = folder + "/out", err = folder + "/err";
    const std::string command = std::string("timeout 60 ") + E2E_CLI_PATH + " --settings " +
                                folder + "/settings.ini " + args + " >" + out + " 2>" + err +
                                " </dev/null";
    CliResult r;
    const int raw = std::system(command.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    auto slurp = [](const std::string& path) {
        std::ifstream in(path);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    };
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

TEST(E2eControllerCli, ASettingSetByOneRunIsShownByTheNext)
{
    for (const char* generation : {"10", "4"}) {
        // A new folder for each generation, so neither starts with the other's settings.ini.
        TempFolder folder;
        const std::string sim = std::string("--sim --sim-args \"--generation ") + generation + "\" ";
        CliResult set = runCli(folder.path(), sim + "controller set horizon-limit -5");
        ASSERT_EQ(set.status, 0) << set.err;
        EXPECT_EQ(set.out, "horizon-limit  -5 degrees  (read back)\n");

        CliResult show = runCli(folder.path(), sim + "controller show --json");
        ASSERT_EQ(show.status, 0) << show.err;
        // Parsing throws, and so fails the test, if stdout holds anything besides one JSON
        // document.
        const nlohmann::json j = nlohmann::json::parse(show.out);
        EXPECT_EQ(j["settings"]["horizon-limit"]["value"], -5) << show.out;
        EXPECT_EQ(j["generation"], std::string(generation) == "10" ? "current" : "older");
        // The command line gives degrees where the plug-in's interface gives minutes: 60 becomes
        // 15.0 and 32 becomes 8.0.
        EXPECT_EQ(j["settings"]["meridian-east"]["value"], std::string(generation) == "10" ? 15.0 : 8.0);
        // A word shown is a word `controller set` takes.
        for (const char* name : {"flip-home", "compensation"}) {
            const std::string word = j["settings"][name]["value"].get<std::string>();
            CliResult again = runCli(folder.path(), sim + "controller set " + name + " " + word);
            EXPECT_EQ(again.status, 0) << name << ' ' << word << ": " << again.err;
        }

        // A bad value is a usage error and reaches no controller.
        CliResult bad = runCli(folder.path(), sim + "controller set auto-flip maybe");
        EXPECT_EQ(bad.status, 2);
        // The simulator's absence from stderr stands for the value having been turned down before
        // one was started.
        EXPECT_EQ(bad.err.find("simulator"), std::string::npos) << bad.err;
    }
    // Not taken: one line with the reason, exit 1.
    TempFolder folder;
    // Unlike "maybe" above, "direct" gets past the usage check, so the failure is exit 1, not 2.
    CliResult direct = runCli(folder.path(), "--sim --sim-args \"--generation 4\" controller set flip-home direct");
    EXPECT_EQ(direct.status, 1);
    EXPECT_NE(direct.err.find("onstep-mount: controller set flip-home: "), std::string::npos) << direct.err;
}

}  // namespace
}  // namespace e2e
