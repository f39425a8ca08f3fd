// The reader of exchange traces takes back exactly what the line format wrote,
// and passes over what is not a trace line.

#include <gtest/gtest.h>

#include <string>

#include "controller/trace_line.h"
#include "hostkit/trace_reader.h"

namespace {

TEST(TraceReader, ReadsBackEveryByteTheFormatWrote)
{
    std::string all;
    // The counter is an int because a char cannot reach 256 to end the loop. The text holds NUL,
    // line feed and backslash, so its size is passed along instead of relying on a terminator.
    for (int c = 0; c < 256; ++c)
        all += static_cast<char>(c);
    const std::pair<std::int64_t, std::string> cases[] = {
        {0, ":GU#"}, {123456, "nNpH#\r\n"}, {9876543210123, all}, {5, ""}};
    for (const auto& [micros, bytes] : cases) {
        std::string line;
        trace_line::appendLine(line, micros, trace_line::Read, bytes.data(), bytes.size());
        line.pop_back();  // the line feed
        hostkit::TraceEntry entry;
        ASSERT_TRUE(hostkit::parseTraceLine(line, entry)) << line;
        EXPECT_EQ(entry.micros, micros);
        EXPECT_EQ(entry.tag, '<');
        EXPECT_EQ(entry.text, bytes);
    }
}

TEST(TraceReader, PassesOverWhatIsNotATraceLine)
{
    hostkit::TraceEntry entry;
    // Near misses of the format: two decimals instead of three, an unknown tag, nothing after the
    // tag, a cut or unknown escape, no space before the unit.
    for (const char* line :
         {"", "onstep-mount: simulator on /dev/pts/3", "12.34 ms > :GU#", "1.000 ms ? x",
          "1.000 ms >", "1.000 ms > \\x4", "1.000 ms > \\q", "1.000ms > :GU#", "x.000 ms > a"})
        EXPECT_FALSE(hostkit::parseTraceLine(line, entry)) << line;
    const auto entries = hostkit::parseTrace(
        "noise\n     1.000 ms = start\n     2.500 ms > :GU#\nmore noise\n     3.000 ms ! late\n");
    // Three of the five lines are entries; 2.500 ms reads as 2500 microseconds.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].micros, 2500);
    EXPECT_EQ(entries[2].text, "late");
}

}  // namespace
