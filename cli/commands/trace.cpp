// trace show: the end of the plug-in's trace file of the controller exchange.

#include <memory>

#include "cli/commands/commands.h"
#include "cli/number_checks.h"
#include "cli/setting_rules.h"
#include "cli/trace_file_check.h"
#include "controller/trace_path.h"
#include "hostkit/settings_store.h"
#include "hostkit/trace_reader.h"

namespace cli {
namespace {

struct TraceArgs {
    // The help text of --lines repeats this number, so the two change together.
    std::size_t lines = 40;
    std::string file;  // empty: the file the TraceFile setting names
};

// Works from the settings file and the trace file alone, without loading the plug-in or linking. A
// file given with --file is used as it stands; otherwise the TraceFile setting is looked up and
// resolved.
int traceShow(Context& ctx, const TraceArgs& args)
{
    std::string path = args.file;
    if (path.empty()) {
        hostkit::IniSettingsStore store(settingsPath(ctx.opts));
        std::string setting;
        // A missing key and an empty value both mean that no trace is kept.
        if (!store.lookup(Section, "TraceFile", setting) || setting.empty())
            return ctx.output.problem("trace show",
                                      "the trace is off (turn it on with: settings set TraceFile "
                                      "PATH, or in the settings dialog)");
        std::string why;
        path = trace_path::resolve(setting, why);
        if (path.empty())
            return ctx.output.problem("trace show", "TraceFile " + setting + ": " + why);
    }
    if (isFolder(path))
        return ctx.output.problem("trace show", path + " is a folder, not a trace file");
    std::vector<std::string> lines;
    std::string problem;
    if (!hostkit::traceTail(path, args.lines, lines, problem))
        return ctx.output.problem("trace show", problem);

    Json j {{"command", "trace"}, {"ok", true}, {"file", path}, {"lines", Json::array()}};
    std::string text;
    for (const std::string& line : lines) {
        hostkit::TraceEntry entry;
        Json item {{"line", line}};
        // A line that does not parse is still listed, with its line key but without ms, tag and
        // text.
        if (hostkit::parseTraceLine(line, entry)) {
            // The cast comes before the division to keep the fraction: 1234567 microseconds become
            // 1234.567 ms.
            item["ms"] = static_cast<double>(entry.micros) / 1000.0;
            // A string of one character, since a bare char is an integer type and could be stored
            // as a number.
            item["tag"] = std::string(1, entry.tag);
            item["text"] = entry.text;
        }
        j["lines"].push_back(item);
        text += line + '\n';
    }
    return ctx.output.done(j, text);
}

Run defineTrace(CLI::App& command)
{
    command.require_subcommand(1);
    CLI::App* show = command.add_subcommand(
        "show", "the last lines of the trace file (reaching into the older .1 file)");
    // Shared with the returned function, because CLI11 fills the fields during parsing, after this
    // function has ended.
    auto args = std::make_shared<TraceArgs>();
    show->add_option("-n,--lines", args->lines, "how many lines (default 40)")
        ->check(integerFrom(1, 1000000, "lines"));
    show->add_option("--file", args->file,
                     "a trace file of the plug-in or a saved --trace (default: TraceFile)");
    return [args](Context& ctx) { return traceShow(ctx, *args); };
}

}  // namespace

const Command TraceCommand {"trace", "show the end of the trace of the controller exchange", true,
                            defineTrace};

}  // namespace cli
