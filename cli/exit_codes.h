#pragma once
// What the program's exit status says.

namespace cli {

// Exit status: 0 success, 1 a failed operation, 2 a usage error, 130 interrupted.
constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;
constexpr int ExitInterrupted = 130;

// The line after every usage error.
constexpr const char* UsageLine = "Usage: onstep-mount [OPTIONS] COMMAND [ARGS...]  (see --help)";

}  // namespace cli
