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

TEST(CliDialogCommand, OpensTheWindowLinkedToTheSimulatorAndReportsWhatWasStored)
{
    std::string error;
    const auto sim = hostkit::SimProcess::start(QTGUI_SIM_PATH, {}, error);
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
        int status = -1;
        const std::string output = runCommand(
            std::string("env QT_QPA_PLATFORM=offscreen ONSTEP_DIALOG_AUTOCLOSE=") + c.close + " " +
                QTGUI_CLI_PATH + " --settings " + settings + " --port " + port +
                " --json dialog 2>/dev/null",
            status);
        ASSERT_EQ(0, status) << output;
        const auto j = nlohmann::json::parse(output, nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << output;
        EXPECT_EQ("qt", j.value("gui", ""));
        EXPECT_TRUE(j.value("linked", false));
        EXPECT_EQ(c.changes, j.value("changed", !c.changes));
        EXPECT_EQ("3", j["stored"].value("GuideRate", ""));
        if (c.changes) {
            // Accepted: all six keys, the unlisted speed kept.
            for (const char* key : {"SyncTime", "StopTrackingOnDisconnect", "PortSpeed", "ParkPos",
                                    "SlewRate", "GuideRate"})
                EXPECT_TRUE(j["stored"].contains(key)) << key;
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
    int status = -1;
    const std::string output = runCommand(
        std::string("env QT_QPA_PLATFORM=offscreen ONSTEP_DIALOG_AUTOCLOSE=accept ") +
            QTGUI_CLI_PATH + " --settings " + settings + " --sim --json dialog 2>/dev/null",
        status);
    ASSERT_EQ(0, status) << output;
    const auto j = nlohmann::json::parse(output, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << output;
    EXPECT_EQ("qt", j.value("gui", ""));
    EXPECT_TRUE(j.value("linked", false));
    EXPECT_TRUE(j.value("changed", false));
    EXPECT_EQ("9600", j["stored"].value("PortSpeed", ""));
    EXPECT_EQ(6u, j["stored"].size());
    EXPECT_EQ(9600, hostkit::IniSettingsStore(settings).readInt("OnStepMount", "PortSpeed", -1));
    std::remove(settings.c_str());
}

}  // namespace

#endif
