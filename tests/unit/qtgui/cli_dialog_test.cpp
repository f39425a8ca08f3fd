// `onstep-mount dialog` end to end: the program loads the built plug-in, links
// to the simulator on a pseudo-terminal (one started here, or its own with
// --sim), and the driver opens its dialog in a Qt window (offscreen), closed
// at once by ONSTEP_DIALOG_AUTOCLOSE.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "hostkit/settings_store.h"
#include "hostkit/sim_process.h"
#include "support/fixed_sky.h"

#if defined(QTGUI_CLI_PATH) && defined(QTGUI_SIM_PATH)

namespace {

// Runs a shell command line (bounded by timeout(1)); its stdout and exit status.
std::string runCommand(const std::string& line, int& status)
{
    std::string output;
    FILE* pipe = ::popen(("timeout 60 " + line).c_str(), "r");
    if (!pipe) {
        status = -1;
        return output;
    }
    char buffer[512];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    const int raw = ::pclose(pipe);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return output;
}

// Runs `onstep-mount ARGS --json dialog` offscreen, the dialog closed at once
// the way `close` says: its exit status, output and JSON report (discarded
// if the output did not parse).
struct DialogRun {
    int status = -1;
    std::string output;
    nlohmann::json report;
};
DialogRun runDialog(const std::string& close, const std::string& args)
{
    DialogRun run;
    run.output = runCommand("env QT_QPA_PLATFORM=offscreen ONSTEP_DIALOG_AUTOCLOSE=" + close +
                                " " + QTGUI_CLI_PATH + " " + args + " --json dialog 2>/dev/null",
                            run.status);
    run.report = nlohmann::json::parse(run.output, nullptr, false);
    return run;
}

TEST(CliDialogCommand, OpensTheWindowLinkedToTheSimulatorAndReportsWhatWasStored)
{
    std::string error;
    const auto sim = hostkit::SimProcess::start(QTGUI_SIM_PATH, testsky::simArguments({}), error);
    ASSERT_TRUE(sim) << error;
    const std::string port = sim->port();
    const std::string settings = ::testing::TempDir() + "qtgui_cli_" +
                                 std::to_string(::getpid()) + ".ini";
    std::remove(settings.c_str());
    {
        hostkit::IniSettingsStore store(settings);
        ASSERT_EQ(0, store.writeInt("OnStepMount", "GuideRate", 3));
        ASSERT_EQ(0, store.writeInt("OnStepMount", "PortSpeed", 38400));  // not in the list
    }

    struct Case {
        const char* close;
        bool changes;
    } cases[] = {{"reject", false}, {"accept", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.close);
        const DialogRun run = runDialog(c.close, "--settings " + settings + " --port " + port);
        ASSERT_EQ(0, run.status) << run.output;
        ASSERT_FALSE(run.report.is_discarded()) << run.output;
        const nlohmann::json& j = run.report;
        EXPECT_EQ("qt", j.value("gui", ""));
        EXPECT_TRUE(j.value("linked", false));
        EXPECT_EQ(c.changes, j.value("changed", !c.changes));
        EXPECT_EQ("3", j["stored"].value("GuideRate", ""));
        if (c.changes) {
            // Accepted unchanged: the six keys, the unlisted speed kept, and
            // no text setting.
            for (const char* key : {"SyncTime", "StopTrackingOnDisconnect", "PortSpeed", "ParkPos",
                                    "SlewRate", "GuideRate"})
                EXPECT_TRUE(j["stored"].contains(key)) << key;
            EXPECT_FALSE(j["stored"].contains("TraceFile"));
            EXPECT_FALSE(j["stored"].contains("NetworkAddress"));
            EXPECT_EQ("38400", j["stored"].value("PortSpeed", ""));
        } else {
            EXPECT_EQ(2u, j["stored"].size());
        }
    }
    hostkit::IniSettingsStore after(settings);
    EXPECT_EQ(3, after.readInt("OnStepMount", "GuideRate", -1));
    EXPECT_EQ(6, static_cast<int>(after.entries().size()));
    std::remove(settings.c_str());
}

TEST(CliDialogCommand, WithSimTheProgramStartsItsOwnSimulatorAndLinksToIt)
{
    const std::string settings = ::testing::TempDir() + "qtgui_cli_sim_" +
                                 std::to_string(::getpid()) + ".ini";
    std::remove(settings.c_str());
    const DialogRun run = runDialog("accept", "--settings " + settings + " --sim --sim-args '" +
                                                    testsky::simOptions("") + "'");
    ASSERT_EQ(0, run.status) << run.output;
    ASSERT_FALSE(run.report.is_discarded()) << run.output;
    const nlohmann::json& j = run.report;
    EXPECT_EQ("qt", j.value("gui", ""));
    EXPECT_TRUE(j.value("linked", false));
    EXPECT_TRUE(j.value("changed", false));
    EXPECT_EQ("9600", j["stored"].value("PortSpeed", ""));
    // SyncTime=1 holds for this run only (the simulator needs its clock set):
    // the dialog shows it ticked, but accepting it unchanged stores nothing.
    EXPECT_FALSE(j["stored"].contains("SyncTime")) << j["stored"].dump();
    EXPECT_EQ(5u, j["stored"].size()) << j["stored"].dump();
    EXPECT_EQ(9600, hostkit::IniSettingsStore(settings).readInt("OnStepMount", "PortSpeed", -1));
    std::remove(settings.c_str());
}

}  // namespace

#endif
