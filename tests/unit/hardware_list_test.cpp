// The hardware list file we ship, read by the host's rules, and the reader's
// refusals of lines the host would not take.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hostkit/hardware_list.h"

namespace {

std::string shippedText()
{
    std::ifstream in(ONSTEP_LIST_FILE, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

TEST(ShippedHardwareList, HasTheColumnLineAndOneEntryNamingTheLibraryThisBuildMakes)
{
    const std::string text = shippedText();
    ASSERT_FALSE(text.empty()) << "cannot read " << ONSTEP_LIST_FILE;
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "//Version|Manufacturer|Model|Comment|MapsTo|PlugInDllName|X2Developer|Windows|"
              "Mac|Linux|");
    // Every line that is not a comment ends in '|' (no trailing blank, no CR).
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("//", 0) != 0) {
            EXPECT_EQ(line.back(), '|') << line;
        }
    }

    std::vector<hostkit::HardwareListEntry> entries;
    std::string problem;
    ASSERT_TRUE(hostkit::parseHardwareList(text, entries, problem)) << problem;
    ASSERT_EQ(entries.size(), 1u);
    const hostkit::HardwareListEntry& entry = entries.front();
    EXPECT_EQ(entry.version, "2");
    EXPECT_EQ(entry.manufacturer, "OnStep");
    EXPECT_EQ(entry.model, "OnStep (serial or network)");
    EXPECT_FALSE(entry.comment.empty());
    EXPECT_EQ(entry.mapsTo, " ");
    EXPECT_EQ(entry.developer, "");
    EXPECT_TRUE(entry.windows);
    EXPECT_TRUE(entry.mac);
    EXPECT_TRUE(entry.onLinux);
    // The host adds the platform's extension to the listed name: it must be
    // the file this build makes (libOnStepMount.so, .dll, .dylib).
    const std::string built = ONSTEP_PLUGIN_FILE_NAME;
    EXPECT_EQ(entry.libraryName + built.substr(built.rfind('.')), built);
}

struct ListCase {
    const char* name;
    const char* text;
    std::size_t entries;     // when it reads
    const char* problem;     // when it does not: the start of the reason
};

class HardwareListRules : public ::testing::TestWithParam<ListCase> {};

TEST_P(HardwareListRules, ReadsGoodListsAndNamesTheFirstBadLine)
{
    std::vector<hostkit::HardwareListEntry> entries;
    std::string problem;
    const bool read = hostkit::parseHardwareList(GetParam().text, entries, problem);
    if (GetParam().problem[0] == '\0') {
        EXPECT_TRUE(read) << problem;
        EXPECT_EQ(entries.size(), GetParam().entries);
    } else {
        EXPECT_FALSE(read);
        EXPECT_EQ(problem.rfind(GetParam().problem, 0), 0u) << problem;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, HardwareListRules,
    ::testing::Values(
        ListCase {"CommentsAndBlankLines", "//a|b|\n\n// another\n", 0, ""},
        ListCase {"TwoEntriesWithCrlf",
                  "//x\r\n2|A|B|c| |libA||1|1|1|\r\n2|A|C|c| |libA||0|0|1|\r\n", 2, ""},
        ListCase {"NoBarAfterTheLastField", "//x\n2|A|B|c| |libA||1|0|1\n", 0,
                  "line 2: no '|' after the last field"},
        ListCase {"NineFields", "2|A|B|c| |libA|1|0|1|\n", 0, "line 1: 9 fields"},
        ListCase {"ElevenFields", "2|A|B|c| |libA|||1|0|1|\n", 0, "line 1: 11 fields"},
        ListCase {"OtherVersion", "3|A|B|c| |libA||1|0|1|\n", 0, "line 1: version 3"},
        ListCase {"NoLibrary", "2|A|B|c| |||1|0|1|\n", 0, "line 1: no library name"},
        ListCase {"PlatformNotAFlag", "2|A|B|c| |libA||yes|0|1|\n", 0,
                  "line 1: a platform field"}),
    [](const ::testing::TestParamInfo<ListCase>& tested) { return tested.param.name; });

}  // namespace
