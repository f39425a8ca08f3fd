// shell: a prompt that keeps one link for several commands.
//
// The session's exit status is that of its last command line, as in sh: 0
// when it succeeded (or none ran), 1 when it failed, 2 when it was not
// understood, 130 when Ctrl-C ended its wait. `quit`, `exit`, Ctrl-D and the
// end of the input all end the session with that status.

#include <algorithm>
#include <unistd.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands/commands.h"
#include "cli/exit_codes.h"
#ifdef ONSTEP_LINE_EDITING
#include "cli/line_editor.h"
#endif
#include "cli/words.h"

namespace cli {
namespace {

constexpr const char* Prompt = "onstep> ";

enum class LineRead { Line, Cancelled, End };

// Where the next line comes from: the terminal with editing, else the input as it is.
class LineSource {
public:
    explicit LineSource(Context& ctx) : in(ctx.in), out(ctx.out)
    {
        terminal = &ctx.in == &std::cin && ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
#ifdef ONSTEP_LINE_EDITING
        if (terminal)
            editor = std::make_unique<LineEditor>(LineEditor::defaultHistoryFile());
#endif
    }
    LineRead next(std::string& line)
    {
#ifdef ONSTEP_LINE_EDITING
        if (editor) {
            const LineEditor::Read read = editor->read(Prompt, line);
            if (read == LineEditor::Read::Line)
                editor->remember(line);
            return read == LineEditor::Read::Line        ? LineRead::Line
                   : read == LineEditor::Read::Cancelled ? LineRead::Cancelled
                                                         : LineRead::End;
        }
#endif
        if (terminal)
            out << Prompt << std::flush;
        return std::getline(in, line) ? LineRead::Line : LineRead::End;
    }

private:
    std::istream& in;
    std::ostream& out;
    bool terminal = false;
#ifdef ONSTEP_LINE_EDITING
    std::unique_ptr<LineEditor> editor;
#endif
};

// Every command offered at the prompt, then the shell's own words.
std::string helpText(Json& list)
{
    std::ostringstream text;
    text << "commands (options of the run, such as --json, go before `shell`):\n";
    // The helps in one column, two blanks after the longest name.
    std::size_t width = 4;
    for (const Command& command : allCommands())
        if (command.inShell)
            width = std::max(width, std::string(command.name).size());
    const auto line = [&](const std::string& name, const std::string& help) {
        text << "  " << name << std::string(width + 2 - name.size(), ' ') << help << '\n';
        list.push_back({{"name", name}, {"help", help}});
    };
    for (const Command& command : allCommands()) {
        if (command.inShell)
            line(command.name, command.help);
    }
    line("help", "this list; COMMAND --help tells one command's arguments");
    line("quit", "end the session (also exit, or Ctrl-D); Ctrl-C clears the line");
    return text.str();
}

// What to do about a line not understood: options of the run (--json,
// --trace, ...) belong before `shell`, as they hold for the whole session.
std::string hintFor(const std::vector<std::string>& argv)
{
    static const char* const runOptions[] = {"--json",  "--trace", "--port", "--sim",
                                             "--speed", "--site",  "--tz",   "--timeout",
                                             "--settings", "--plugin", "--sim-args"};
    for (const std::string& word : argv) {
        for (const char* option : runOptions) {
            if (word == option || word.rfind(std::string(option) + "=", 0) == 0)
                return "  (" + std::string(option) +
                       " holds for the whole session: give it before the word shell, e.g. "
                       "onstep-mount " + option + " shell)";
        }
    }
    return "  (help lists the commands)";
}

// Runs one line; answers its exit status, or -1 when it ends the session.
int runLine(Context& ctx, const std::vector<std::string>& argv, const std::string& line,
            int last)
{
    if (argv[0] == "quit" || argv[0] == "exit") {
        // The session's status is the last line's: `ok` and `exit` tell it.
        if (ctx.opts.json)
            ctx.out << Json {{"command", argv[0]},
                             {"ok", last == ExitOk},
                             {"exit", last},
                             {"message", "the session ends with exit status " +
                                             std::to_string(last) + ", its last line's"}}
                           .dump()
                    << std::endl;
        return -1;
    }
    if (argv[0] == "help" && argv.size() == 1) {
        Json list = Json::array();
        const std::string text = helpText(list);
        return ctx.output.done(Json {{"command", "help"}, {"ok", true}, {"commands", list}},
                               text);
    }
    CLI::App app {"commands at the prompt"};
    app.name("");
    const CommandSet commands(app, true);
    app.require_subcommand(1);
    std::vector<std::string> reversed(argv.rbegin(), argv.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        const auto chosen = app.get_subcommands();
        const std::string text = chosen.empty() ? app.help() : chosen.front()->help();
        return ctx.output.done(Json {{"command", "help"}, {"ok", true}, {"text", text}}, text);
    } catch (const CLI::ParseError& e) {
        const auto chosen = app.get_subcommands();
        return ctx.output.rejected(line, parseFailure(app, e) + hintFor(argv),
                                   chosen.empty() ? "" : chosen.front()->get_name());
    }
    const Run* run = commands.chosen();
    ctx.usageError = false;
    const int status = run ? (*run)(ctx) : ExitOk;
    return ctx.usageError ? ExitUsage : status;
}

int shell(Context& ctx)
{
    ctx.inShell = true;
    int status = ExitOk;  // the last command line's
    LineSource source(ctx);
    std::string line;
    for (;;) {
        const LineRead read = source.next(line);
        if (read == LineRead::End)
            break;
        if (read == LineRead::Cancelled)
            continue;  // Ctrl-C at the prompt: the line is dropped, nothing ran
        const std::vector<std::string> argv = words(line);
        if (argv.empty())
            continue;
        const int result = runLine(ctx, argv, line, status);
        if (result < 0)
            break;
        status = result;
    }
    return status;
}

}  // namespace

const Command ShellCommand {"shell", "interactive prompt that keeps one link for several commands",
                            false, withoutArguments<shell>};

}  // namespace cli
