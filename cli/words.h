#pragma once
// A line split into words as a shell would, for the shell's prompt and --sim-args.

#include <string>
#include <vector>

namespace cli {

// Splits on blanks and tabs; "..." and '...' keep blanks.
std::vector<std::string> words(const std::string& line);

}  // namespace cli
