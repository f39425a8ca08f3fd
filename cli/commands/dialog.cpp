// dialog: the driver's settings dialog.

#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "cli/commands/commands.h"
#include "cli/exit_codes.h"
#include "cli/gui_choice.h"
#include "cli/setting_rules.h"
#include "host/result_codes.h"
#include "hostkit/settings_store.h"

namespace cli {
namespace {

// The driver's settings dialog, opened as the planetarium program opens it:
// linked when a port is known (else its mount actions are disabled), or
// unlinked when asked (where its Test button works), then the driver's
// settings as stored afterwards.
int settingsDialog(Context& ctx, bool unlinked)
{
    // Loading the plug-in is the one step needed in both modes; linking comes after it and may be
    // left out.
    Session* s = ctx.loaded("dialog");
    if (!s)
        return ExitFailed;
    std::string detail;
    // With --no-link no link is tried and the result counts as Ok. Of the link failures only a
    // missing port lets the dialog open all the same; the others end the command.
    const int linkResult = unlinked ? Result::Ok : s->link(detail);
    if (linkResult == Session::NoPortChosen)
        ctx.err << "onstep-mount: note: not linked (" << detail
                << "); the dialog's mount actions are disabled\n";
    else if (linkResult == Session::ZoneRefused)
        return ctx.output.problem("dialog: link", detail);
    else if (linkResult != Result::Ok)
        return ctx.output.failure("dialog: link", linkResult, detail);
    auto* dialog =
        ctx.need<ModalSettingsDialogInterface>(*s, InterfaceId::ModalSettingsDialog, "dialog");
    if (!dialog)
        return ExitFailed;
    const std::string file = settingsPath(ctx.opts);
    // Builds a new store from the file on each call, so the second call sees what the dialog
    // wrote. Entries of other sections are left out and do not count as a change.
    const auto driverSettings = [&file] {
        std::vector<std::pair<std::string, std::string>> values;
        for (const auto& entry : hostkit::IniSettingsStore(file).entries())
            if (entry.section == Section)
                values.emplace_back(entry.key, entry.value);
        return values;
    };
    // Must be read before the dialog runs. The two lists are compared pair by pair, so a key
    // added, removed or given another value makes "changed" true.
    const auto before = driverSettings();
    const int result = dialog->execModalSettingsDialog();
    if (result != Result::Ok)
        return ctx.output.failure("dialog", result);
    const auto after = driverSettings();
    Json j {{"command", "dialog"}, {"ok", true}, {"gui", guiServiceKind()},
            {"linked", s->linked()}, {"changed", before != after}, {"file", file}};
    // Set to an empty object first, so that "stored" is present even when the section has no
    // entries.
    j["stored"] = Json::object();
    std::ostringstream text;
    text << "dialog: closed; " << (before != after ? "settings stored" : "nothing changed")
         << " in " << file << '\n';
    for (const auto& value : after) {
        j["stored"][value.first] = value.second;
        text << "  " << value.first << '=' << value.second << '\n';
    }
    return ctx.output.done(j, text.str());
}

Run defineDialog(CLI::App& command)
{
    // Shared because the parser writes the flag after this function has returned, and the Run
    // reads it later still.
    auto unlinked = std::make_shared<bool>(false);
    command.add_flag("--no-link", *unlinked,
                     "open it unlinked, as before a link: the mount actions are disabled and "
                     "the network Test button works (no mount nor simulator needed)");
    return [unlinked](Context& ctx) { return settingsDialog(ctx, *unlinked); };
}

}  // namespace

const Command DialogCommand {"dialog",
                             "open the driver's settings dialog (a window when built with Qt), "
                             "then show what was stored",
                             true, defineDialog};

}  // namespace cli
