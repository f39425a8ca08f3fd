// info and status: what the plug-in and the mount say about themselves.

#include <memory>
#include <sstream>

#include "cli/commands/commands.h"
#include "cli/commands/tracking.h"
#include "cli/coordinates.h"
#include "cli/exit_codes.h"
#include "cli/result_text.h"
#include "host/result_codes.h"
#include "hostkit/basic_services.h"

namespace cli {
namespace {

int info(Context& ctx, bool pluginOnly)
{
    Session* s = ctx.loaded("info");
    if (!s)
        return ExitFailed;
    MountDriverInterface& d = s->driver();
    // Linked first, to the mount every command uses (the port given or
    // stored, else the simulator): linked, the driver names the controller.
    const bool withMount = !pluginOnly;
    if (withMount && !ctx.linked("info"))
        return ExitFailed;
    hostkit::HostText shortName, longName, description, model, details;
    d.deviceInfoNameShort(shortName);
    d.deviceInfoNameLong(longName);
    d.deviceInfoDetailedDescription(description);
    d.deviceInfoModel(model);
    d.driverInfoDetailedInfo(details);
    Json j;
    j["command"] = "info";
    j["ok"] = true;
    j["plugin"] = s->plugin();
    j["plugin_name"] = s->pluginName();
    j["driver_version"] = d.driverInfoVersion();
    j["driver_info"] = details.text;
    j["name_short"] = shortName.text;
    j["name_long"] = longName.text;
    j["description"] = description.text;
    j["model"] = model.text;
    std::string firmware = "(not linked: --no-link)";
    std::string road = "(not linked)";
    j["road"] = nullptr;
    if (withMount) {
        road = s->road() + ' ' + s->roadTarget();
        j["road"] = s->road();
        j["link"] = s->roadTarget();
        hostkit::HostText version;
        d.deviceInfoFirmwareVersion(version);
        firmware = version.text;
        j["firmware"] = version.text;
    } else {
        j["firmware"] = nullptr;
    }
    std::ostringstream text;
    text << "plug-in         " << s->plugin() << '\n'
         << "name            " << s->pluginName() << '\n'
         << "driver version  " << d.driverInfoVersion() << '\n'
         << "driver info     " << details.text << '\n'
         << "short name      " << shortName.text << '\n'
         << "long name       " << longName.text << '\n'
         << "description     " << description.text << '\n'
         << "model           " << model.text << '\n'
         << "firmware        " << firmware << '\n'
         << "link            " << road << '\n';
    return ctx.output.done(j, text.str());
}

int status(Context& ctx)
{
    Session* s = ctx.linked("status");
    if (!s)
        return ExitFailed;
    double ra = 0.0;
    double dec = 0.0;
    const int read = s->driver().raDec(ra, dec, false);
    if (read != Result::Ok)
        return ctx.output.failure("status", read);
    Json j;
    j["command"] = "status";
    j["ok"] = true;
    j["ra_hours"] = ra;
    j["dec_degrees"] = dec;
    j["ra"] = formatRightAscension(ra);
    j["dec"] = formatDeclination(dec);
    j["road"] = s->road();
    j["link"] = s->roadTarget();
    std::ostringstream text;
    text << "link       " << s->road() << ' ' << s->roadTarget() << '\n'
         << "RA         " << formatRightAscension(ra) << '\n'
         << "Dec        " << formatDeclination(dec) << '\n';
    if (auto* rates = s->query<TrackingRatesInterface>(InterfaceId::TrackingRates)) {
        bool on = false;
        double raRate = 0.0;
        double decRate = 0.0;
        const int result = rates->trackingRates(on, raRate, decRate);
        if (result == Result::Ok) {
            const std::string name = trackingName(on, raRate, decRate);
            j["tracking"] = name != "off";
            j["tracking_rate"] = name;
            j["ra_rate_offset"] = raRate;
            j["dec_rate_offset"] = decRate;
            // Off, the driver answers the sidereal rate as its offset: not a rate to show.
            text << "tracking   ";
            if (name == "off")
                text << "off\n";
            else
                text << "on, " << name << "  (offsets " << raRate << ", " << decRate
                     << " arcsec/s)\n";
        } else {
            j["tracking_error"] = result;
            text << "tracking   unknown: " << failureLine("tracking", result) << '\n';
        }
    }
    if (auto* parkInterface = s->query<ParkInterface>(InterfaceId::Park)) {
        const bool parked = parkInterface->isParked();
        j["parked"] = parked;
        text << "parked     " << (parked ? "yes" : "no") << '\n';
    }
    if (auto* gem =
            s->query<AsymmetricalEquatorialInterface>(InterfaceId::AsymmetricalEquatorial)) {
        bool beyond = false;
        const int side = gem->beyondThePole(beyond);
        if (side == Result::Ok) {
            j["pier_side"] = beyond ? "west" : "east";
            text << "pier side  " << (beyond ? "west" : "east") << '\n';
        } else {
            j["pier_side_error"] = side;
            text << "pier side  unknown: " << failureLine("pier side", side) << '\n';
        }
        double east = 0.0;
        double west = 0.0;
        const int limits = gem->gemLimits(east, west);
        if (limits == Result::Ok) {
            j["east_limit_hours"] = east;
            j["west_limit_hours"] = west;
            text << "limits     east " << east << " h, west " << west << " h\n";
        } else {
            j["limits_error"] = limits;
            text << "limits     unknown: " << failureLine("limits", limits) << '\n';
        }
    }
    // The trace file the plug-in cannot write is said here too.
    const std::string trace = s->traceProblem();
    if (!trace.empty()) {
        j["trace_problem"] = trace;
        text << "trace      not written: " << trace << '\n';
    }
    return ctx.output.done(j, text.str());
}


Run defineInfo(CLI::App& command)
{
    auto pluginOnly = std::make_shared<bool>(false);
    command.add_flag("--no-link", *pluginOnly,
                     "the plug-in alone: no link, so no firmware (no mount nor simulator needed)");
    return [pluginOnly](Context& ctx) { return info(ctx, *pluginOnly); };
}

}  // namespace

const Command InfoCommand {
    "info", "plug-in name, driver version and identity, and the linked controller's firmware",
    true, defineInfo};
const Command StatusCommand {
    "status", "position, tracking and its rate, parked, pier side, east and west limits", true,
    withoutArguments<status>};

}  // namespace cli
