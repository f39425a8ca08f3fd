// settings show and settings set: the settings file, read and written as the driver does.

#include <iomanip>
#include <memory>
#include <sstream>
#include <vector>

#include "cli/commands/commands.h"
#include "cli/exit_codes.h"
#include "cli/setting_rules.h"
#include "cli/stored_settings.h"
#include "cli/trace_file_check.h"
#include "host/result_codes.h"
#include "hostkit/codes.h"
#include "hostkit/settings_store.h"

namespace cli {
namespace {

// Shows, stores and removes entries of the settings file. The parser fills the shared argument
// objects, and the Run from defineSettings picks one of three handlers by the subcommand that was
// parsed. Each handler opens its own store on the path taken from the run's options. Set and unset
// first resolve the key against the table of known keys and touch the file only once that
// succeeds, while show joins the table with the stored entries and the problems found in them.
struct SettingArgs {
    std::string key, value;
};

int settingsShow(Context& ctx)
{
    hostkit::IniSettingsStore store(settingsPath(ctx.opts));
    // Problems with single values are gathered apart from store.problem(), which concerns the file
    // as a whole; the JSON likewise has "problems" beside "problem".
    const std::vector<SettingProblem> problems = settingProblems(store);
    Json j;
    j["command"] = "settings";
    j["ok"] = true;
    j["file"] = store.path();
    j["problem"] = store.problem().empty() ? Json(nullptr) : Json(store.problem());
    j["problems"] = Json::array();
    j["values"] = Json::object();
    std::ostringstream text;
    text << "file: " << store.path() << '\n';
    if (!store.problem().empty())
        text << "PROBLEM: " << store.problem()
             << "; defaults are used until it is fixed or removed\n";
    for (const SettingProblem& problem : problems) {
        text << "PROBLEM: " << problem.text() << " (mend it with settings set, or settings unset "
             << shortName(*problem.key) << ")\n";
        j["problems"].push_back(problem.text());
    }
    // Iterates by reference because problems are matched by address below: a copied KnownKey would
    // have another address and match none of them.
    for (const KnownKey& known : KnownKeys) {
        std::string value;
        const bool stored = store.lookup(known.section, known.key, value);
        const SettingProblem* bad = nullptr;
        for (const SettingProblem& problem : problems)
            bad = problem.key == &known ? &problem : bad;
        const std::string name = std::string(known.section) + "." + known.key;
        Json& entry = j["values"][name];
        // "value" is the setting in effect, so a stored value that breaks its rule gives way to
        // the default while "stored" stays true. With default A and a bad stored B, the entry has
        // value A, stored true and stored_value B.
        entry = {{"value", stored && !bad ? value : known.fallback}, {"stored", stored}};
        std::string shown = stored ? value : std::string(known.fallback) + " (default)";
        if (bad) {
            // Must follow the assignment above, which replaces the whole entry and would wipe
            // these two fields.
            entry["stored_value"] = value;
            entry["problem"] = bad->why;
            shown = std::string(known.fallback) + " (default; stored " + value + " not used)";
        }
        // The width holds for one output only and is set again for each column; a longer name is
        // printed whole and pushes the rest to the right.
        text << std::left << std::setw(38) << name << ' ' << std::setw(20) << shown << "  "
             << known.meaning << '\n';
    }
    // Stored entries that match no known key are listed last, without a meaning or a default. The
    // comparison is exact, so a differently spelled section or key counts as unknown here.
    for (const auto& entry : store.entries()) {
        bool known = false;
        for (const KnownKey& k : KnownKeys)
            known = known || (entry.section == k.section && entry.key == k.key);
        if (known)
            continue;
        const std::string name = entry.section + "." + entry.key;
        j["values"][name] = {{"value", entry.value}, {"stored", true}};
        text << std::left << std::setw(38) << name << ' ' << entry.value << '\n';
    }
    return ctx.output.done(j, text.str());
}

// The known setting KEY names; null, with the usage error told, when it names none.
const KnownKey* knownOrTold(Context& ctx, const std::string& operation, const std::string& key,
                            int& status)
{
    // The status is written only when the key is unknown, so callers look at it only after a null
    // return.
    const KnownKey* known = findKnownKey(key);
    if (!known)
        status = ctx.output.usage(operation + ": unknown key \"" + key +
                                      "\"; the keys are " + knownKeyNames(),
                                  "settings");
    return known;
}

// The value is checked before the store is opened, so a rejected one leaves the file as it was.
int settingsSet(Context& ctx, const SettingArgs& args)
{
    int status = ExitOk;
    const KnownKey* known = knownOrTold(ctx, "settings set", args.key, status);
    if (!known)
        return status;
    // Section and key are taken from the table, not from what was typed, so the file gets the
    // table's spelling whatever case the user chose.
    const std::string section = known->section, key = known->key;
    const std::string why = checkSetting(section, key, args.value);
    if (!why.empty())
        return ctx.output.usage("settings set: " + why, "settings");
    std::string traceWarning;
    // A trace file problem only warns and the value is stored all the same. An empty value names
    // no file, so it is not checked.
    if (key == "TraceFile" && !args.value.empty())
        traceWarning = traceFileProblem(args.value);
    hostkit::IniSettingsStore store(settingsPath(ctx.opts));
    const int result = store.writeString(section.c_str(), key.c_str(), args.value.c_str());
    // An unreadable file is explained by the store's own problem text; other failures just name
    // the path.
    if (result != Result::Ok)
        return ctx.output.failure("settings set", result,
                                  result == HostCode::SettingsUnreadable ? store.problem()
                                                                         : store.path());
    Json j {{"command", "settings"}, {"ok", true}, {"file", store.path()},
            {"key", section + "." + key}, {"value", args.value}};
    if (!traceWarning.empty()) {
        j["warning"] = traceWarning;
        // The warning goes to the error stream so that the normal output keeps its form, and the
        // JSON carries it as well.
        ctx.err << "onstep-mount: warning: TraceFile stored, but " << traceWarning << '\n';
    }
    return ctx.output.done(j,
                           section + "." + key + "=" + args.value + "  (" + store.path() + ")\n");
}

// Takes the same path as set but has no value to check, and reports the default that now applies.
int settingsUnset(Context& ctx, const std::string& name)
{
    int status = ExitOk;
    const KnownKey* known = knownOrTold(ctx, "settings unset", name, status);
    if (!known)
        return status;
    hostkit::IniSettingsStore store(settingsPath(ctx.opts));
    const int result = store.removeKey(known->section, known->key);
    if (result != Result::Ok)
        return ctx.output.failure("settings unset", result,
                                  result == HostCode::SettingsUnreadable ? store.problem()
                                                                         : store.path());
    const std::string fullName = std::string(known->section) + "." + known->key;
    Json j {{"command", "settings"}, {"ok", true}, {"file", store.path()}, {"key", fullName},
            {"value", known->fallback}, {"stored", false}};
    // An empty default is spelled out as "(empty)", since the sentence would otherwise have a gap;
    // the JSON keeps the empty string.
    return ctx.output.done(j, fullName + " unset: the default " +
                                  (std::string(known->fallback).empty()
                                       ? std::string("(empty)")
                                       : std::string(known->fallback)) +
                                  " applies  (" + store.path() + ")\n");
}

Run defineSettings(CLI::App& command)
{
    // Exactly one subcommand must be given, and the choice at the end of this function relies on
    // that.
    command.require_subcommand(1);
    command.add_subcommand("show", "every setting, stored or default, and the stored values "
                                   "that break their rules");
    const std::string keys = "the keys (any case): " + knownKeyNames();
    CLI::App* set = command.add_subcommand(
        "set", "store KEY as VALUE; " + keys + " (a driver key may carry its section: "
               "OnStepMount.SlewRate)");
    // Shared with the returned Run, because the options write into these strings after this
    // function has returned.
    auto args = std::make_shared<SettingArgs>();
    set->add_option("KEY", args->key, "e.g. PortName, PortSpeed, Site.Longitude")->required();
    set->add_option("VALUE", args->value, "the new value")->required();
    set->footer(settingRulesText());
    CLI::App* unset = command.add_subcommand("unset", "take KEY out of the file: its default "
                                                      "applies again");
    auto unsetKey = std::make_shared<std::string>();
    unset->add_option("KEY", *unsetKey, keys)->required();
    // The parser that made `set` outlives the run.
    return [set, unset, args, unsetKey](Context& ctx) {
        if (set->parsed())
            return settingsSet(ctx, *args);
        if (unset->parsed())
            return settingsUnset(ctx, *unsetKey);
        // Neither set nor unset was parsed, so with one subcommand required this is show, whose
        // pointer needs no keeping.
        return settingsShow(ctx);
    };
}

}  // namespace

const Command SettingsCommand {"settings", "show the settings, or set one", true,
                               defineSettings};

}  // namespace cli
