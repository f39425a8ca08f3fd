#pragma once
// The command-line host: parses the arguments and runs one command (or a shell).

#include <istream>
#include <ostream>

namespace cli {

// Exit status: 0 success, 1 a failed operation, 2 a usage error, 130 interrupted.
int runCli(int argc, const char* const* argv, std::istream& in, std::ostream& out,
           std::ostream& err);

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;
constexpr int ExitInterrupted = 130;

}  // namespace cli
