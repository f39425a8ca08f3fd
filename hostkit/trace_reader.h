#pragma once
// Reads exchange traces: the plug-in's trace file and the command-line host's
// --trace output share one line format (controller/trace_line.h).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hostkit {

struct TraceEntry {
    std::int64_t micros = 0;  // since the link started
    char tag = 0;             // '>', '<', '!' or '='
    std::string text;         // unescaped: the bytes themselves for '>' and '<'
};

// False for a line not in the trace format.
bool parseTraceLine(const std::string& line, TraceEntry& entry);

// Every line of a trace text that is in the format, in order.
std::vector<TraceEntry> parseTrace(const std::string& text);

// The last `count` lines of the trace file at `path`, reaching back into
// <path>.1 when the file itself holds fewer. False, with the reason, when
// neither file can be read.
bool traceTail(const std::string& path, std::size_t count, std::vector<std::string>& lines,
               std::string& problem);

}  // namespace hostkit
