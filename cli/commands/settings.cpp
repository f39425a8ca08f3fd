// settings show and settings set: the settings file, read and written as the driver does.

#include <iomanip>
#include <memory>
#include <sstream>

#include "cli/commands/commands.h"
#include "cli/setting_rules.h"
#include "host/result_codes.h"
#include "hostkit/codes.h"
#include "hostkit/settings_store.h"

namespace cli {
namespace {

struct SettingArgs {
    std::string key, value;
};

int settingsShow(Context& ctx)
{
    hostkit::IniSettingsStore store(settingsPath(ctx.opts));
    Json j;
    j["command"] = "settings";
    j["ok"] = true;
    j["file"] = store.path();
    j["problem"] = store.problem().empty() ? Json(nullptr) : Json(store.problem());
    j["values"] = Json::object();
    std::ostringstream text;
    text << "file: " << store.path() << '\n';
    if (!store.problem().empty())
        text << "PROBLEM: " << store.problem()
             << "; defaults are used until it is fixed or removed\n";
    for (const KnownKey& known : KnownKeys) {
        std::string value;
        const bool stored = store.lookup(known.section, known.key, value);
        const std::string name = std::string(known.section) + "." + known.key;
        j["values"][name] = {{"value", stored ? value : known.fallback}, {"stored", stored}};
        text << std::left << std::setw(38) << name << ' ' << std::setw(20)
             << (stored ? value : std::string(known.fallback) + " (default)") << "  "
             << known.meaning << '\n';
    }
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

int settingsSet(Context& ctx, const SettingArgs& args)
{
    std::string section, key;
    splitKey(args.key, section, key);
    const std::string why = checkSetting(section, key, args.value);
    if (!why.empty())
        return ctx.output.usage("settings set: " + why);
    hostkit::IniSettingsStore store(settingsPath(ctx.opts));
    const int result = store.writeString(section.c_str(), key.c_str(), args.value.c_str());
    if (result != Result::Ok)
        return ctx.output.failure("settings set", result,
                                  result == HostCode::SettingsUnreadable ? store.problem()
                                                                         : store.path());
    Json j {{"command", "settings"}, {"ok", true}, {"file", store.path()},
            {"key", section + "." + key}, {"value", args.value}};
    return ctx.output.done(j,
                           section + "." + key + "=" + args.value + "  (" + store.path() + ")\n");
}

Run defineSettings(CLI::App& command)
{
    command.require_subcommand(1);
    command.add_subcommand("show", "every setting, stored or default");
    CLI::App* set = command.add_subcommand(
        "set", "store KEY (OnStepMount key, or Section.Key such as Site.Latitude) as VALUE");
    auto args = std::make_shared<SettingArgs>();
    set->add_option("KEY", args->key, "e.g. PortName, PortSpeed, Site.Longitude")->required();
    set->add_option("VALUE", args->value, "the new value")->required();
    // The parser that made `set` outlives the run.
    return [set, args](Context& ctx) {
        return set->parsed() ? settingsSet(ctx, *args) : settingsShow(ctx);
    };
}

}  // namespace

const Command SettingsCommand {"settings", "show the settings, or set one", true,
                               defineSettings};

}  // namespace cli
