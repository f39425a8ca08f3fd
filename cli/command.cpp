/*
 * Pairs each parser subcommand with the closure that runs it, so that after a parse the chosen
 * command is found by asking which subcommand was parsed.
 */
#include "cli/command.h"

namespace cli {

CommandSet::CommandSet(CLI::App& app, bool inShell)
{
    for (const Command& command : allCommands()) {
        if (inShell && !command.inShell)
            continue;
        CLI::App* sub = app.add_subcommand(command.name, command.help);
        // define is called now, while the parser is being built; the Run it answers is kept until
        // the parse has filled the command's arguments.
        commands.emplace_back(sub, command.define(*sub));
    }
}

const Run* CommandSet::chosen() const
{
    for (const auto& command : commands) {
        if (command.first->parsed())
            return &command.second;
    }
    return nullptr;
}

std::string parseFailure(const CLI::App& app, const CLI::ParseError& error)
{
    if (app.get_subcommands().empty()) {
        // Words with a leading dash are options, so `--foo` keeps the parser's own message while
        // `got` gives: unknown command "got".
        for (const std::string& word : app.remaining(true)) {
            if (!word.empty() && word[0] != '-')
                return "unknown command \"" + word + "\"";
        }
    }
    return error.what();
}

}  // namespace cli
