// controller show and controller set: the controller's own settings (limits,
// meridian flip, compensation, backlash), through the plug-in's interface for them.

#include <iomanip>
#include <memory>
#include <sstream>
#include <vector>

#include "cli/commands/commands.h"
#include "cli/exit_codes.h"
#include "cli/controller_state.h"
#include "controller/setting_table.h"
#include "driver/controller_settings_interface.h"
#include "host/result_codes.h"

namespace cli {
namespace {

struct ControllerArgs {
    std::string name, value;
    bool json = false;  // `controller show --json`, as well as the program's --json
    bool force = false;  // send a limit that the mount's present position breaks
};

// The plug-in reports the generation as a plain int; a number that is neither of the two known
// ones becomes "unknown" instead of an error.
const char* generationName(int generation)
{
    switch (static_cast<settings::Generation>(generation)) {
    case settings::Generation::Current: return "current";
    case settings::Generation::Older: return "older";
    default: return "unknown";
    }
}

// "horizon-limit, overhead-limit, ...": the names `controller set` takes.
std::string settingNames()
{
    std::string names;
    for (const settings::SettingInfo& info : settings::SettingTable)
        names += std::string(names.empty() ? "" : ", ") + info.name;
    return names;
}

// Exact, case-sensitive search. The position in the table is also the number by which parseValue,
// jsonValue and the plug-in's interface know the setting; -1 means no such name.
int settingIndex(const std::string& name)
{
    for (int i = 0; i < settings::SettingCount; ++i)
        if (name == settings::SettingTable[i].name)
            return i;
    return -1;
}

// A whole number in [minimum, maximum] with an optional sign, nothing else.
bool wholeNumber(const std::string& text, int minimum, int maximum, int& value)
{
    // A sign counts when something follows it. A lone "-" leaves i at 0 and fails the digit test
    // below.
    std::size_t i = text.size() > 1 && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    // Refuses an empty text, where i equals the size. The length limit bounds the sum: seven
    // digits give at most 9999999, so the loop cannot overflow a long.
    if (i == text.size() || text.size() > 7)
        return false;
    long magnitude = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        magnitude = magnitude * 10 + (text[i] - '0');
    }
    // For "-15" the loop starts at index 1, builds 1 and then 15, and the sign makes it -15.
    const long signedValue = text[0] == '-' ? -magnitude : magnitude;
    if (signedValue < minimum || signedValue > maximum)
        return false;
    // Written on success alone, so a refused text leaves the caller's value as it was.
    value = static_cast<int>(signedValue);
    return true;
}

// Each inner list holds the spellings of one choice, and its position is the number answered: with
// {{"off", "0", "no"}, {"on", "1", "yes"}} the text "yes" gives 1. The order of the lists is
// therefore the encoding sent to the controller and must not be rearranged. -1 means no match.
int wordIndex(const std::string& text, std::initializer_list<std::initializer_list<const char*>> words)
{
    int index = 0;
    for (const auto& spellings : words) {
        for (const char* w : spellings)
            if (text == w)
                return index;
        ++index;
    }
    return -1;
}

// VALUE in the dialog's units to the setting's own; empty when it is good,
// else what a good value looks like.
std::string parseValue(int setting, const std::string& text, int& value)
{
    using namespace settings;
    switch (setting) {
    case HorizonLimit:
        return wholeNumber(text, -30, 30, value) ? "" : "whole degrees from -30 to 30";
    case OverheadLimit:
        if (text == "none") {
            value = 90;
            return "";
        }
        return wholeNumber(text, 60, 90, value) ? ""
                                                : "whole degrees from 60 to 90, or none (90)";
    case MeridianEast:
    case MeridianWest:
        if (!wholeNumber(text, -15, 45, value))
            return "whole degrees past the meridian from -15 to 45";
        value *= MinutesPerDegree;
        return "";
    case AutoFlip:
        value = wordIndex(text, {{"off", "0", "no"}, {"on", "1", "yes"}});
        return value >= 0 ? "" : "on or off";
    case FlipHome:
        value = wordIndex(text, {{"direct", "go-direct", "go direct"},
                                 {"visit", "visit-home", "visit home"},
                                 {"pause", "pause-at-home", "pause at home"}});
        return value >= 0 ? "" : "direct, visit or pause";
    case Compensation:
        value = wordIndex(text, {{"off"}, {"refraction"}, {"model", "full-model", "full model"}});
        return value >= 0 ? "" : "off, refraction or model";
    case CompensationAxes:
        value = wordIndex(text, {{"ra", "one"}, {"both"}});
        return value >= 0 ? "" : "ra or both";
    default:
        return wholeNumber(text, 0, 3600, value) ? "" : "whole arcseconds from 0 to 3600";
    }
}

// The words `controller set` takes for each value of the word settings.
constexpr const char* FlipHomeWords[3] = {"direct", "visit", "pause"};
constexpr const char* CompensationWords[3] = {"off", "refraction", "model"};

// A value for --json in the dialog's units: degrees, a flag, or the word
// `controller set` takes for it (its "text" describes it).
Json jsonValue(int setting, int value)
{
    using namespace settings;
    switch (setting) {
    case MeridianEast:
    case MeridianWest: return static_cast<double>(value) / MinutesPerDegree;
    case AutoFlip: return value != 0;
    case FlipHome: return value >= 0 && value < 3 ? Json(FlipHomeWords[value]) : Json(value);
    case Compensation: return value >= 0 && value < 3 ? Json(CompensationWords[value]) : Json(value);
    case CompensationAxes: return value != 0 ? "both" : "ra";
    default: return value;
    }
}

ControllerSettingsInterface* settingsOf(Context& ctx, const std::string& operation,
                                        Session** session = nullptr)
{
    Session* s = nullptr;
    ControllerSettingsInterface* access = ctx.linkedWith<ControllerSettingsInterface>(
        ControllerSettingsAbi::InterfaceId, operation, s);
    if (session)
        *session = s;
    return access;
}

// Why a new horizon or overhead limit is one the mount's present altitude
// already breaks; empty when it is not, or the altitude cannot be read.
std::string brokenLimit(Session& s, int setting, int value)
{
    if (setting != settings::HorizonLimit && setting != settings::OverheadLimit)
        return "";
    const ControllerStateReading state = readControllerState(s, ControllerStateAbi::Altitude);
    if (!state.altitudeRead)
        return "";
    const bool below = setting == settings::HorizonLimit && state.altitude < value;
    // An overhead limit of 90 is none.
    const bool above = setting == settings::OverheadLimit && value < 90 && state.altitude > value;
    if (!below && !above)
        return "";
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << "the mount stands at altitude "
         << state.altitude << "\u00b0, " << (below ? "below" : "above") << " a limit of " << value
         << "\u00b0: the controller will stop tracking at once, and refuse gotos and a park "
            "until the mount is back within it";
    return text.str();
}

// The command whose reply gives each setting; the flip mode and compensation
// come from the status.
const char* readCommand(int setting)
{
    using namespace settings;
    static const char* const commands[SettingCount] = {
        ":Gh#", ":Go#", ":GXE9#", ":GXEA#", ":GX95#", ":GU#", ":GU#", ":GU#", ":%BR#", ":%BD#"};
    return setting >= 0 && setting < SettingCount ? commands[setting] : "";
}

// Why a value the record shows as not truly read was not: a reply that
// may be a late one, or what became of its exchange. Empty when it was read,
// or when it was never asked because the controller lacks it.
std::string faultOf(const ExchangeCheck& check, const char* command)
{
    const std::string why = check.notRead(command);
    return why == "not asked" ? "" : why;
}

int controllerShow(Context& ctx, bool json)
{
    Session* s = nullptr;
    ControllerSettingsInterface* access = ctx.linkedWith<ControllerSettingsInterface>(
        ControllerSettingsAbi::InterfaceId, "controller show", s);
    if (!access)
        return ExitFailed;
    Output asJson(true, ctx.out, ctx.err);
    Output& output = json ? asJson : ctx.output;
    ExchangeCheck& check = s->exchanges();
    check.start();
    ControllerSettingsState state;
    const int result = access->readControllerSettings(state);
    if (result != Result::Ok)
        return output.failure("controller show", result);
    Json j;
    j["command"] = "controller";
    j["ok"] = true;
    // A version that may answer another command is not shown as the version.
    const std::string firmwareFault = faultOf(check, ":GVN#");
    int read = firmwareFault.empty() ? 1 : 0;
    int faults = firmwareFault.empty() ? 0 : 1;
    std::ostringstream text;
    text << std::left << std::setw(19) << "firmware";
    if (firmwareFault.empty()) {
        j["firmware"] = state.firmware;
        j["generation"] = generationName(state.generation);
        text << state.firmware << " (" << generationName(state.generation) << " generation)\n";
    } else {
        j["firmware"] = nullptr;
        j["generation"] = nullptr;
        j["not_read"]["firmware"] = firmwareFault;
        text << "not read: " << firmwareFault << '\n';
    }
    j["settings"] = Json::object();
    for (int i = 0; i < settings::SettingCount; ++i) {
        const ControllerSettingState& v = state.setting[i];
        const char* name = settings::SettingTable[i].name;
        text << std::left << std::setw(19) << name;
        // The record tells a reply that was truly read from a late or
        // garbled one; a setting read from such a reply is no reading.
        std::string fault = faultOf(check, readCommand(i));
        if (fault.empty() && !firmwareFault.empty() && v.available)
            fault = firmwareFault;  // its meaning hangs on the generation
        if (!fault.empty()) {
            ++faults;
            j["settings"][name] = {{"value", nullptr}, {"reason", "not read: " + fault}};
            text << "not read: " << fault << '\n';
        } else if (v.available) {
            ++read;
            j["settings"][name] = {{"value", jsonValue(i, v.value)},
                                   {"text", settings::describeValue(i, v.value)}};
            text << settings::describeValue(i, v.value) << '\n';
        } else {
            j["settings"][name] = {{"value", nullptr}, {"reason", v.reason}};
            text << v.reason << '\n';
        }
    }
    if (read == 0)
        return output.shownFailed(j, text.str(), "controller show",
                                  "nothing could be read from the controller");
    if (faults > 0)
        return output.shownFailed(j, text.str(), "controller show",
                                  std::to_string(faults) + " value" + (faults == 1 ? "" : "s") +
                                      " could not be read");
    return output.done(j, text.str());
}

int controllerSet(Context& ctx, const ControllerArgs& args)
{
    const int setting = settingIndex(args.name);
    if (setting < 0)
        return ctx.output.usage("controller set: no setting \"" + args.name + "\"; one of " +
                                settingNames(),
                                "controller");
    int value = 0;
    const std::string expected = parseValue(setting, args.value, value);
    if (!expected.empty())
        return ctx.output.usage("controller set: " + args.name + " takes " + expected + ", not \"" +
                                args.value + "\"");

    const std::string operation = "controller set " + args.name;
    Session* s = nullptr;
    ControllerSettingsInterface* access = settingsOf(ctx, operation, &s);
    if (!access)
        return ExitFailed;
    const std::string broken = brokenLimit(*s, setting, value);
    if (!broken.empty() && !args.force)
        return ctx.output.problem(operation, broken + "; not sent (--force sends it)");
    if (!broken.empty())
        ctx.err << "onstep-mount: warning: " << operation << ": " << broken << '\n';
    ExchangeCheck& check = s->exchanges();
    check.start();
    ControllerSettingChange change;
    const int result = access->changeControllerSetting(setting, value, change);
    if (result != Result::Ok)
        return ctx.output.failure(operation, result);
    // Judged from replies that may answer earlier commands: not known.
    if (check.lateReplyTaken())
        return ctx.output.problem(operation, std::string(ExchangeCheck::LateReplies) +
                                                 ", so whether it was taken is not known");
    const auto outcome = static_cast<settings::Outcome>(change.outcome);
    if (outcome != settings::Outcome::Taken && outcome != settings::Outcome::TakenAs)
        return ctx.output.problem(operation, outcome == settings::Outcome::Refused
                                                 ? std::string("refused: ") + change.reason
                                                 : std::string(change.reason));
    const std::string shown = settings::describeValue(setting, change.value);
    Json j {{"command", "controller"}, {"ok", true}, {"setting", args.name},
            {"value", jsonValue(setting, change.value)}, {"text", shown},
            {"as_sent", outcome == settings::Outcome::Taken}};
    std::string line = args.name + "  " + shown + "  (read back";
    // Accepted, but the controller keeps another value: the setting was not
    // taken as asked, and the command has failed.
    if (outcome == settings::Outcome::TakenAs)
        return ctx.output.shownFailed(j, line + ")\n", operation,
                                      "not taken as sent: the controller keeps " + shown +
                                          " (sent " + settings::describeValue(setting, value) +
                                          "; " + change.reason + ")");
    return ctx.output.done(j, line + ")\n");
}

Run defineController(CLI::App& command)
{
    command.require_subcommand(1);
    auto args = std::make_shared<ControllerArgs>();
    command.add_subcommand("show", "every controller setting with its value")
        ->add_flag("--json", args->json, "print one JSON object");
    CLI::App* set = command.add_subcommand("set", "change one controller setting, then read it back");
    // A name that is none is told with the list of names, before the value is looked at.
    set->add_option("NAME", args->name, "the setting: " + settingNames())->required();
    set->add_option("VALUE", args->value,
                    "degrees for limits (overhead: or none), on/off, direct/visit/pause, "
                    "off/refraction/model, ra/both, arcseconds for backlash")
        ->required();
    set->add_flag("--force", args->force,
                  "send a horizon or overhead limit that the mount's present altitude breaks");
    return [set, args](Context& ctx) {
        return set->parsed() ? controllerSet(ctx, *args) : controllerShow(ctx, args->json);
    };
}

}  // namespace

const Command ControllerCommand {
    "controller", "the controller's own limits, meridian flip, compensation and backlash", true,
    defineController};

}  // namespace cli
