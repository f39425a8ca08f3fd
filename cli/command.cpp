/*
 * Ties the command table to a parser and words its failures. Building a CommandSet registers each
 * command and keeps its subcommand beside its Run; after the parse, chosen() finds the pair whose
 * subcommand was parsed. The subcommands belong to the parser, so it must outlive the set.
 */
#include "cli/command.h"

namespace cli {

CommandSet::CommandSet(CLI::App& app, bool inShell)
{
    for (const Command& command : allCommands()) {
        if (inShell && !command.inShell)
            continue;
        CLI::App* sub = app.add_subcommand(command.name, command.help);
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
        for (const std::string& word : app.remaining(true)) {
            // A word starting with "-" is an unknown option, not a command, and is left to the
            // parser's own message.
            if (!word.empty() && word[0] != '-')
                return "unknown command \"" + word + "\"";
        }
    }
    // A command of several (plugin, controller, ...) given none of them: name them.
    const auto chosen = app.get_subcommands();
    if (dynamic_cast<const CLI::RequiredError*>(&error) &&
        std::string(error.what()).find("subcommand") != std::string::npos && !chosen.empty() &&
        chosen.front()->get_subcommands().empty() &&
        !chosen.front()->get_subcommands({}).empty() &&
        chosen.front()->get_require_subcommand_min() > 0) {
        const CLI::App* command = chosen.front();
        std::string names;
        const auto all = command->get_subcommands({});
        // Joins with commas and a last "or": the controller command, with show and set, gives
        // "show or set".
        for (std::size_t i = 0; i < all.size(); ++i)
            names += (i == 0 ? "" : i + 1 == all.size() ? " or " : ", ") + all[i]->get_name();
        return command->get_name() + " needs one of its commands: " + names + " (" +
               command->get_name() + " --help tells each)";
    }
    return error.what();
}

}  // namespace cli
