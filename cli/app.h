#pragma once
// The command-line host: parses the arguments and runs one command (or a shell).

#include <istream>
#include <ostream>

#include "cli/exit_codes.h"

namespace cli {

// Answers the exit status (see exit_codes.h).
int runCli(int argc, const char* const* argv, std::istream& in, std::ostream& out,
           std::ostream& err);

}  // namespace cli
