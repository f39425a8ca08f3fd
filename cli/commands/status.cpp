// info and status: what the plug-in and the mount say about themselves.

#include <memory>
#include <sstream>

#include "cli/commands/commands.h"
#include "cli/commands/tracking.h"
#include "cli/controller_state.h"
#include "cli/coordinates.h"
#include "cli/exit_codes.h"
#include "cli/result_text.h"
#include "cli/wait.h"
#include "controller/controller_error.h"
#include "host/result_codes.h"
#include "hostkit/basic_services.h"

namespace cli {
namespace {

// Unless `pluginOnly` is set, the link must be up before the first driver getter is called, so the
// order of the two checks below matters. Both have printed their failure when they answer null,
// which is why a bare ExitFailed is enough here. The text and the JSON are then filled side by
// side from the same answers.
int info(Context& ctx, bool pluginOnly)
{
    Session* s = ctx.loaded("info");
    if (!s)
        return ExitFailed;
    MountDriverInterface& d = s->driver();
    // Linked first, to the mount every command uses (the port given or
    // stored, else the simulator): linked, the driver names the controller.
    const bool withMount = !pluginOnly;
    // The pointer that linked() answers is only tested: the Context keeps one session, so `s` from
    // loaded() is the same object. No Unanswered is passed, so a controller that does not answer
    // is printed as a failure and ends info, where status would go on.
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
    // The text keeps these words when no link is made. The JSON says the same with null, so
    // "connection", "road" and "firmware" exist either way, while "link" is set only when linked.
    std::string firmware = "(not linked: --no-link)";
    std::string road = "(not linked)";
    j["connection"] = nullptr;
    j["road"] = nullptr;  // the former name of "connection", kept for one version
    if (withMount) {
        road = s->road() + ' ' + s->roadTarget();
        j["connection"] = s->road();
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

// The values of a status, in order; `nothingRead` when none was read.
class StatusValues {
public:
    // `why` empty: read.
    void add(Json& j, const char* key, const std::string& why)
    {
        // A missing value is filed under "not_read" by its key, and `total` grows in both cases,
        // so `read` cannot exceed it. With ra read and dec given "no answer", total is 2, read is
        // 1 and "not_read" holds dec alone.
        if (why.empty())
            ++read;
        else
            j["not_read"][key] = why;
        ++total;
    }
    // A value whose driver call failed outright: not read either.
    void failed() { ++total; }
    // The test on `total` keeps a status with nothing counted from passing for one where every
    // value failed.
    bool nothingRead() const { return total > 0 && read == 0; }
    bool allRead() const { return read == total; }
    int unread() const { return total - read; }
    int count() const { return total; }

private:
    int total = 0;
    int read = 0;
};

// "not read: no answer" in the text, and the reason from a failed call.
std::string notReadText(const std::string& why) { return "not read: " + why; }

std::string callFailure(int code) { return std::to_string(code) + " " + resultText(code); }

std::string hoursText(double hours)
{
    // A stream drops trailing zeros: 5.5 gives "5.5 h", where std::to_string would give
    // "5.500000".
    std::ostringstream text;
    text << hours << " h";
    return text.str();
}

// The link failed with no answer: the status is still shown, every value
// marked as not read, and the link's failure told as the command's.
int unlinkedStatus(Context& ctx, Session& s, const Context::Unanswered& unanswered, Json& j,
                   const std::string& text)
{
    // One sentence serves both stderr and the JSON's "message", so the two cannot differ.
    std::string line = failureLine("status: link", unanswered.code, s.road());
    if (!unanswered.detail.empty())
        line += " (" + unanswered.detail + ")";
    // `j` arrives with "ok" true and its values null, so the failure is written over it before
    // printing. In text mode stdout gets the table alone; stderr gets the failure in both modes.
    if (ctx.opts.json) {
        j["ok"] = false;
        j["exit"] = ExitFailed;
        j["step"] = "link";
        j["code"] = unanswered.code;
        j["error"] = resultText("status: link", unanswered.code, s.road());
        if (!unanswered.detail.empty())
            j["detail"] = unanswered.detail;
        j["message"] = line;
        ctx.out << j.dump() << std::endl;
    } else
        ctx.out << text;
    ctx.err << "onstep-mount: " << line << '\n';
    return ExitFailed;
}

// Each block keeps one order: check.start(), the driver call, then the check's reason for what did
// not come. The driver's result is not enough, as a call may answer Ok though an exchange behind
// it failed. A block whose interface the plug-in does not offer is left out and not counted, so
// its absence does not make the status fail.
int status(Context& ctx)
{
    Context::Unanswered unanswered;
    Session* s = ctx.linked("status", &unanswered);
    // linked() answers null for every failure but sets a code only for the unanswered link, which
    // it leaves unprinted. The session is then fetched through loaded(), for its names and
    // interfaces. Any other failure has been printed already and ends at the next test.
    if (!s && unanswered.code != 0)
        s = ctx.loaded("status");
    if (!s)
        return ExitFailed;
    // Not linked: nothing is asked, and every value is marked unanswered.
    const bool up = unanswered.code == 0;
    const std::string unlinked = up ? "" : "no answer";
    ExchangeCheck& check = s->exchanges();
    StatusValues values;
    Json j;
    j["command"] = "status";
    j["ok"] = true;
    j["connection"] = s->road();
    j["road"] = s->road();  // the former name of "connection", kept for one version
    j["link"] = s->roadTarget();
    std::ostringstream text;
    text << "link       " << s->road() << ' ' << s->roadTarget() << '\n';

    double ra = 0.0;
    double dec = 0.0;
    check.start();
    // Ok stands in when nothing was asked. It cannot pass for a reading, because positionWhy tests
    // `up` before it looks at `read`.
    const int read = up ? s->driver().raDec(ra, dec, false) : Result::Ok;
    // :GRH# and :GDH# are behind the position; either may fail alone.
    const auto positionWhy = [&](const char* command) {
        // The widest cause wins: no link, then a failed driver call, then this one command. With
        // raDec() Ok but :GDH# unanswered, raWhy is empty and decWhy is not, so RA is shown and
        // Dec is null.
        return !up ? unlinked : read != Result::Ok ? callFailure(read) : check.notRead(command);
    };
    const std::string raWhy = positionWhy(":GRH#");
    const std::string decWhy = positionWhy(":GDH#");
    values.add(j, "ra", raWhy);
    values.add(j, "dec", decWhy);
    const std::string raText = raWhy.empty() ? formatRightAscension(ra) : notReadText(raWhy);
    const std::string decText = decWhy.empty() ? formatDeclination(dec) : notReadText(decWhy);
    j["ra_hours"] = raWhy.empty() ? Json(ra) : Json(nullptr);
    j["ra"] = raWhy.empty() ? Json(raText) : Json(nullptr);
    j["dec_degrees"] = decWhy.empty() ? Json(dec) : Json(nullptr);
    j["dec"] = decWhy.empty() ? Json(decText) : Json(nullptr);
    // Remembered only when both were read: `ra` and `dec` start at 0.0, and a fresh value stored
    // beside such a zero would be a position the mount never reported.
    if (raWhy.empty() && decWhy.empty()) {
        Session::Reading& last = s->lastPosition;
        last.valid = true;
        last.ra = ra;
        last.dec = dec;
        last.when = steadySeconds();
    }
    text << "RA         " << raText << '\n' << "Dec        " << decText << '\n';
    if (s->query<ControllerStateInterface>(ControllerStateAbi::InterfaceId)) {
        check.start();
        const ControllerStateReading state = up ? readControllerState(*s, ControllerStateAbi::ErrorState)
                                                : ControllerStateReading {};
        std::string why = !up ? unlinked : check.notRead(":GU#");
        // The exchange may have gone well and still bring no error code. Without this reason,
        // `state.errorCode` would be shown as if the controller had answered it.
        if (why.empty() && !state.errorRead)
            why = "no error character in the status reply";
        values.add(j, "controller_error", why);
        if (why.empty()) {
            const int code = state.errorCode;
            j["controller_error"] = {{"code", code}, {"text", controller_error::Codes[code].words}};
            text << "controller  " << controller_error::describe(code) << '\n';
        } else {
            j["controller_error"] = nullptr;
            text << "controller  " << notReadText(why) << '\n';
        }
    }
    if (auto* rates = s->query<TrackingRatesInterface>(InterfaceId::TrackingRates)) {
        bool on = false;
        double raRate = 0.0;
        double decRate = 0.0;
        check.start();
        const int result = up ? rates->trackingRates(on, raRate, decRate) : Result::Ok;
        // A failed call leaves the reason empty because the first branch below reports it by its
        // code, under "tracking_error" instead of "not_read".
        const std::string why = !up                    ? unlinked
                                : result != Result::Ok ? ""
                                                       : check.anyFailure();
        if (result != Result::Ok) {
            values.failed();
            j["tracking_error"] = result;
            text << "tracking   unknown: " << failureLine("tracking", result) << '\n';
        } else if (!why.empty()) {
            values.add(j, "tracking", why);
            j["tracking"] = nullptr;
            text << "tracking   " << notReadText(why) << '\n';
        } else {
            values.add(j, "tracking", "");
            const std::string name = trackingName(on, raRate, decRate);
            // Taken from the name and not from `on`, which is false for the lunar, solar and
            // custom names too: `on` false with offsets 0.549 and 0 gives "lunar", hence true
            // here.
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
        }
    }
    if (auto* parkInterface = s->query<ParkInterface>(InterfaceId::Park)) {
        check.start();
        // isParked() answers a bare bool, so a lost reply could look like "not parked". The check
        // on the next line decides whether the answer counts.
        const bool parked = up && parkInterface->isParked();
        const std::string why = up ? check.anyFailure() : unlinked;
        values.add(j, "parked", why);
        if (why.empty()) {
            j["parked"] = parked;
            text << "parked     " << (parked ? "yes" : "no") << '\n';
        } else {
            j["parked"] = nullptr;
            text << "parked     " << notReadText(why) << '\n';
        }
    }
    if (auto* gem =
            s->query<AsymmetricalEquatorialInterface>(InterfaceId::AsymmetricalEquatorial)) {
        bool beyond = false;
        check.start();
        const int side = up ? gem->beyondThePole(beyond) : Result::Ok;
        const std::string sideWhy = up ? check.anyFailure() : unlinked;
        // Here a failed exchange goes before the driver's code, the reverse of tracking: when both
        // occur, the side is null with its reason under "not_read". "pier_side_error" is left for
        // a code that came without a failed exchange.
        if (side == Result::Ok && sideWhy.empty()) {
            values.add(j, "pier_side", "");
            j["pier_side"] = beyond ? "west" : "east";
            text << "pier side  " << (beyond ? "west" : "east") << '\n';
        } else if (!sideWhy.empty()) {
            values.add(j, "pier_side", sideWhy);
            j["pier_side"] = nullptr;
            text << "pier side  " << notReadText(sideWhy) << '\n';
        } else {
            values.failed();
            j["pier_side_error"] = side;
            text << "pier side  unknown: " << failureLine("pier side", side) << '\n';
        }
        double east = 0.0;
        double west = 0.0;
        check.start();
        const int limits = up ? gem->gemLimits(east, west) : Result::Ok;
        // Each limit has its own command, so each gets its own reason and one can be shown without
        // the other.
        const std::string eastWhy = up ? check.notRead(":GXEe#") : unlinked;
        const std::string westWhy = up ? check.notRead(":GXEw#") : unlinked;
        values.add(j, "east_limit", eastWhy);
        values.add(j, "west_limit", westWhy);
        if (limits == Result::Ok && eastWhy.empty() && westWhy.empty()) {
            j["east_limit_hours"] = east;
            j["west_limit_hours"] = west;
            text << "limits     east " << east << " h, west " << west << " h\n";
        } else if (!eastWhy.empty() || !westWhy.empty()) {
            // With east read as 5.5 and west unanswered, the JSON gets 5.5 and null, and the text
            // "east 5.5 h, west not read: " followed by the reason.
            j["east_limit_hours"] = eastWhy.empty() ? Json(east) : Json(nullptr);
            j["west_limit_hours"] = westWhy.empty() ? Json(west) : Json(nullptr);
            text << "limits     east "
                 << (eastWhy.empty() ? hoursText(east) : notReadText(eastWhy))
                 << ", west "
                 << (westWhy.empty() ? hoursText(west) : notReadText(westWhy))
                 << '\n';
        } else {
            values.failed();
            values.failed();
            j["limits_error"] = limits;
            text << "limits     unknown: " << failureLine("limits", limits) << '\n';
        }
    }
    // The trace file the plug-in cannot write is said here too.
    const std::string trace = s->traceProblem();
    // Told but not counted in `values`, so a trace that cannot be written leaves the exit status
    // as it is.
    if (!trace.empty()) {
        j["trace_problem"] = trace;
        text << "trace      not written: " << trace << '\n';
    }
    // Must come before the nothingRead() test: with the link down every value has a reason and
    // none is read, so that test would match too and hide the link's own failure behind a vaguer
    // message.
    if (!up)
        return unlinkedStatus(ctx, *s, unanswered, j, text.str());
    // The link came up but not one value did. The table with its reasons still goes to stdout in
    // text mode; in JSON mode the "not_read" reasons stay in the object.
    if (values.nothingRead()) {
        const std::string line = "onstep-mount: status: nothing could be read from the controller";
        if (ctx.opts.json) {
            j["ok"] = false;
            j["exit"] = ExitFailed;
            j["error"] = "nothing could be read";
            j["message"] = line;
            ctx.out << j.dump() << std::endl;
        } else
            ctx.out << text.str();
        ctx.err << line << '\n';
        return ExitFailed;
    }
    // A status is whole or it has failed: a value lost part-way (the link
    // gone, a reply not come) is no success.
    if (!values.allRead()) {
        // With every interface offered there are eight values. If the link goes after tracking was
        // read, parked, the pier side and both limits are missing, and the message ends in "(4 of
        // 8 not read)".
        const std::string why = check.linkLost() ? "the link was lost part-way through" :
                                                    "not every value could be read";
        return ctx.output.shownFailed(j, text.str(), "status",
                                      why + " (" + std::to_string(values.unread()) + " of " +
                                          std::to_string(values.count()) + " not read)");
    }
    return ctx.output.done(j, text.str());
}


Run defineInfo(CLI::App& command)
{
    // The parser writes the flag after this function has returned, and the returned Run reads it
    // later still. The shared pointer captured below keeps that one bool alive for both.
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
    "status",
    "position, the controller's error state, tracking and its rate, parked, pier side, east and "
    "west limits",
    true, withoutArguments<status>};

}  // namespace cli
