// controller set: values are checked in the dialog's units before anything is
// sent; a good value goes on to the link (here a port that is not there).

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/app.h"
#include "cli/exit_codes.h"
#include "tests/support/temp_folder.h"

namespace {

// One row of the table at the end of the file: a setting name and value as typed on the command
// line, with the result expected of them. Rows are aggregate-initialised, so the field order
// matters.
struct ValueCase {
    const char* name;
    const char* value;
    int exit;  // 2: refused before sending; 1: accepted, then the link fails
    // Looked for as a substring of the error output, so a row needs only the stretch of wording it
    // wants to pin.
    const char* said = "";  // part of the refusal
};

class ControllerSetValues : public ::testing::TestWithParam<ValueCase> {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no case runs without its
    // folder; TearDown still runs.
    void SetUp() override { ASSERT_TRUE(makeTempFolder("onstep-cli-controller", folder)); }
    void TearDown() override { ASSERT_TRUE(removeTempFolder(folder)); }
    std::string folder;
};

TEST_P(ControllerSetValues, CheckedBeforeAnythingIsSent)
{
    const ValueCase& c = GetParam();
    const std::string settings = folder + "/settings.ini";
    // Holds bare pointers, so settings must stay alive and unchanged until runCli returns. The
    // argument count comes from size(), and no null pointer ends the list.
    std::vector<const char*> argv = {"onstep-mount", "--settings", settings.c_str(), "--plugin",
                                     CLI_PLUGIN_PATH, "--port", "/dev/null-no-such-port",
                                     "controller", "set", c.name, c.value};
    std::istringstream in;
    std::ostringstream out, err;
    // EXPECT rather than ASSERT, so a wrong exit code still lets the message checks below run.
    EXPECT_EQ(cli::runCli(static_cast<int>(argv.size()), argv.data(), in, out, err), c.exit)
        << err.str();
    EXPECT_NE(err.str().find(c.said), std::string::npos) << err.str();
    // Branches on the expected code, not the returned one. The 2 written in the rows must equal
    // cli::ExitUsage, or refused rows would be checked for the link message instead.
    if (c.exit == cli::ExitUsage)
        EXPECT_NE(err.str().find("Usage: onstep-mount"), std::string::npos) << err.str();
    else
        EXPECT_NE(err.str().find("link"), std::string::npos) << err.str();
}

// Numeric rows sit at or just past a limit: backlash 3600 is accepted and 3601 refused. Others
// test form: 1e3 would be 1000, within range, yet is refused. GoogleTest numbers the cases by
// position, so a row inserted midway renames those after it.
INSTANTIATE_TEST_SUITE_P(
    Cli, ControllerSetValues,
    ::testing::Values(ValueCase{"horizon-limit", "-31", 2}, ValueCase{"horizon-limit", "+30", 1},
                      ValueCase{"horizon-limit", "5.5", 2, "takes whole degrees from -30 to 30"}, ValueCase{"horizon-limit", "-", 2},
                      ValueCase{"overhead-limit", "59", 2}, ValueCase{"overhead-limit", "none", 1},
                      ValueCase{"overhead-limit", "90", 1},
                      ValueCase{"meridian-east", "46", 2}, ValueCase{"meridian-west", "-15", 1},
                      ValueCase{"meridian-west", "7.5", 2},
                      ValueCase{"auto-flip", "maybe", 2}, ValueCase{"auto-flip", "on", 1},
                      ValueCase{"flip-home", "home", 2}, ValueCase{"flip-home", "pause", 1},
                      ValueCase{"compensation", "full", 2}, ValueCase{"compensation", "model", 1},
                      ValueCase{"compensation-axes", "dec", 2},
                      ValueCase{"compensation-axes", "both", 1},
                      ValueCase{"backlash-ra", "3601", 2}, ValueCase{"backlash-dec", "3600", 1},
                      ValueCase{"backlash-ra", "1e3", 2, "takes whole arcseconds from 0 to 3600"},
                      ValueCase{"no-such-setting", "1", 2,
                                "no setting \"no-such-setting\"; one of horizon-limit, "
                                "overhead-limit, meridian-east"},
                      // The words controller show's JSON gives are taken too.
                      ValueCase{"flip-home", "visit home", 1},
                      ValueCase{"compensation", "full model", 1}));

}  // namespace
