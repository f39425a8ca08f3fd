// The README shows what the program prints: its result-code table holds the
// words onstep-mount prints for each code, and its sample trace is in the
// format that the trace reader (and `trace show`) takes.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/result_text.h"
#include "hostkit/trace_reader.h"

namespace {

// The lines of the block after `marker` in the README: the table's rows, or
// the fenced block's lines.
std::vector<std::string> blockAfter(const std::string& marker)
{
    std::ifstream file(CLI_README_PATH);
    std::vector<std::string> lines;
    bool found = false, fenced = false;
    for (std::string line; std::getline(file, line);) {
        if (!found) {
            found = line == marker;
            continue;
        }
        if (line.rfind("```", 0) == 0) {
            if (fenced)
                break;
            fenced = true;
            continue;
        }
        if (!fenced && line.empty())
            break;
        lines.push_back(line);
    }
    return lines;
}

TEST(Readme, ResultCodeTableHoldsTheWordsTheProgramPrints)
{
    const std::vector<std::string> rows = blockAfter("<!-- result codes -->");
    ASSERT_GT(rows.size(), 10u);
    int checked = 0;
    for (const std::string& row : rows) {
        // "| 229 | the controller refused the goto: below the horizon |"
        std::istringstream cells(row);
        std::string empty, code, text;
        std::getline(cells, empty, '|');
        std::getline(cells, code, '|');
        std::getline(cells, text);
        if (code.find_first_of("0123456789") == std::string::npos)
            continue;  // the header and its rule
        text = text.substr(1, text.rfind(" |") - 1);
        EXPECT_EQ(text, cli::resultText(std::stoi(code))) << row;
        ++checked;
    }
    EXPECT_EQ(checked, static_cast<int>(rows.size()) - 2);
}

TEST(Readme, SampleTraceIsInTheTraceFormat)
{
    const std::vector<std::string> lines = blockAfter("<!-- trace sample -->");
    ASSERT_GT(lines.size(), 5u);
    std::string tags;
    for (const std::string& line : lines) {
        hostkit::TraceEntry entry;
        EXPECT_TRUE(hostkit::parseTraceLine(line, entry)) << line;
        tags += entry.tag;
    }
    // A link, commands with replies, a time-out or hang-up, the unlink.
    for (char tag : {'=', '>', '<', '!'})
        EXPECT_NE(tags.find(tag), std::string::npos) << tag;
}

}  // namespace
