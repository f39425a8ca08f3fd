#pragma once
// A command of the program: its word, its help line, and how it adds its
// arguments to the parser and runs with the values they were given.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/context.h"

namespace cli {

// Runs a parsed command; answers the exit status.
using Run = std::function<int(Context&)>;

struct Command {
    const char* name;
    const char* help;
    bool inShell;  // offered at the shell's prompt too
    // Adds the command's arguments and options to `command`; the answer runs
    // it with the values they were parsed into.
    Run (*define)(CLI::App& command);
};

// The `define` of a command without arguments or options.
template <int (*run)(Context&)>
Run withoutArguments(CLI::App&)
{
    return run;
}

// Every command, in the order help lists them (commands/commands.cpp).
const std::vector<Command>& allCommands();

// The commands added to one parser, and the one it chose.
class CommandSet {
public:
    // Adds every command (those offered at the prompt when `inShell`) to `app`.
    CommandSet(CLI::App& app, bool inShell);
    // The parsed command's run, or null when the parser chose none.
    const Run* chosen() const;

private:
    std::vector<std::pair<CLI::App*, Run>> commands;
};

// The parser's complaint, or "unknown command" when a word in the command's
// place named none (the parser itself would only say one is required).
std::string parseFailure(const CLI::App& app, const CLI::ParseError& error);

}  // namespace cli
