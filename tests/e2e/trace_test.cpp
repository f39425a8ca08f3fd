// The plug-in's trace file against the simulator: the exchange it writes is
// the one our serial port saw, command by command and byte by byte, read with
// the one reader that serves both traces; time-outs and the hang-up are there
// in their places.

#include <fstream>
#include <sstream>

#include "e2e_rig.h"
#include "hostkit/trace_reader.h"

using namespace e2e;

namespace {

struct Exchange {
    std::string command;
    std::string reply;  // every byte read until the next command
    bool operator==(const Exchange& other) const
    {
        return command == other.command && reply == other.reply;
    }
};

std::vector<Exchange> exchanges(const std::vector<hostkit::TraceEntry>& entries)
{
    std::vector<Exchange> out;
    for (const hostkit::TraceEntry& entry : entries) {
        if (entry.tag == '>')
            out.push_back({entry.text, ""});
        else if (entry.tag == '<' && !out.empty())
            out.back().reply += entry.text;
    }
    return out;
}

std::vector<std::string> notes(const std::vector<hostkit::TraceEntry>& entries, char tag)
{
    std::vector<std::string> out;
    for (const hostkit::TraceEntry& entry : entries)
        if (entry.tag == tag)
            out.push_back(entry.text);
    return out;
}

TEST(TraceWithSimulator, FileHoldsExactlyTheExchangeOnTheLineWithTimeOutsAndTheHangUp)
{
    Rig rig;
    const std::string traceFile = rig.folder.path() + "/exchange.log";
    // Answers five commands, then stays silent, and hangs up at the eighth.
    ASSERT_TRUE(rig.startSim({"--silent-after", "5", "--hangup-after", "8"}));
    ASSERT_TRUE(rig.store("TraceFile", traceFile));
    ASSERT_TRUE(rig.load());
    std::ostringstream lineTrace;
    rig.serialPort->setTrace(&lineTrace);
    ASSERT_TRUE(rig.link());

    EXPECT_EQ(rig.position().result, Result::Ok);
    for (int i = 0; i < 4; ++i)
        rig.position();  // silent, then gone
    rig.driver().terminateLink();

    std::ifstream in(traceFile);
    std::stringstream file;
    file << in.rdbuf();
    const auto fromFile = hostkit::parseTrace(file.str());
    const auto fromLine = hostkit::parseTrace(lineTrace.str());
    ASSERT_FALSE(fromFile.empty()) << file.str();

    const std::vector<Exchange> made = exchanges(fromFile);
    EXPECT_EQ(made, exchanges(fromLine)) << file.str() << "\n---\n" << lineTrace.str();
    ASSERT_GE(made.size(), 5u);
    EXPECT_EQ(made[0].command, ":GU#");
    EXPECT_EQ(made[1].command, ":R6#");
    EXPECT_EQ(made[2].command, ":GRH#");
    EXPECT_EQ(made[3].command, ":GDH#");

    const std::vector<std::string> sessions = notes(fromFile, '=');
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_NE(sessions[0].find("Z link " + rig.sim->port() + " at 9600 bit/s"), std::string::npos)
        << sessions[0];
    EXPECT_EQ(sessions[1], "unlink");
    const std::vector<std::string> missing = notes(fromFile, '!');
    ASSERT_GE(missing.size(), 2u) << file.str();
    EXPECT_EQ(missing.front(), "no reply within 2000 ms");
    EXPECT_NE(missing.back().find("hang-up"), std::string::npos) << missing.back();
    // Every line is in the format, in time order.
    std::size_t lines = 0;
    for (char c : file.str())
        lines += c == '\n';
    EXPECT_EQ(lines, fromFile.size());
    for (std::size_t i = 1; i < fromFile.size(); ++i)
        EXPECT_LE(fromFile[i - 1].micros, fromFile[i].micros);
}

}  // namespace
