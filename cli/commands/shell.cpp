// shell: a prompt that keeps one link for several commands.

#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/commands/commands.h"
#include "cli/exit_codes.h"
#include "cli/words.h"

namespace cli {
namespace {

int shell(Context& ctx)
{
    ctx.inShell = true;
    int status = ExitOk;  // the last failure, if any
    const bool prompt = &ctx.in == &std::cin && ::isatty(STDIN_FILENO);
    std::string line;
    for (;;) {
        if (prompt)
            ctx.out << "onstep> " << std::flush;
        if (!std::getline(ctx.in, line))
            break;
        const std::vector<std::string> argv = words(line);
        if (argv.empty())
            continue;
        if (argv[0] == "quit" || argv[0] == "exit")
            break;
        CLI::App app {"commands: info status goto sync abort park unpark track move guide "
                      "settings; help; quit"};
        app.name("");
        const CommandSet commands(app, true);
        app.require_subcommand(1);
        if (argv[0] == "help") {
            ctx.out << app.help();
            continue;
        }
        std::vector<std::string> reversed(argv.rbegin(), argv.rend());
        try {
            app.parse(reversed);
        } catch (const CLI::ParseError& e) {
            ctx.err << line << ": " << parseFailure(app, e) << "  (help lists the commands)\n";
            status = ExitUsage;
            continue;
        }
        if (const Run* run = commands.chosen()) {
            const int result = (*run)(ctx);
            if (result != ExitOk)
                status = result;
        }
    }
    // A script fed to the shell learns that something in it failed.
    return status;
}

}  // namespace

const Command ShellCommand {"shell", "interactive prompt that keeps one link for several commands",
                            false, withoutArguments<shell>};

}  // namespace cli
