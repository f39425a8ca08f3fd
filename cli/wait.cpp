#include "cli/wait.h"

#include <chrono>
#include <iomanip>
#include <sstream>

#include "cli/coordinates.h"
#include "cli/exit_codes.h"
#include "cli/interrupt.h"
#include "host/result_codes.h"

namespace cli {
namespace {

// The line after a completed motion: where the mount is and how long it took.
int finished(Context& ctx, Session& s, const std::string& operation,
             std::chrono::steady_clock::time_point start, const Json& extra)
{
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double ra = 0.0, dec = 0.0;
    const int read = s.driver().raDec(ra, dec, false);
    Json j;
    j["command"] = operation;
    j["ok"] = true;
    j["seconds"] = elapsed;
    for (const auto& field : extra.items())
        j[field.key()] = field.value();
    std::string text = operation + ": complete in " + seconds(elapsed) + " s";
    if (read == Result::Ok) {
        j["ra_hours"] = ra;
        j["dec_degrees"] = dec;
        j["ra"] = formatRightAscension(ra);
        j["dec"] = formatDeclination(dec);
        text += ", at RA " + formatRightAscension(ra) + "  Dec " + formatDeclination(dec);
    }
    return ctx.output.done(j, text + "\n");
}

}  // namespace


std::string seconds(double value)
{
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << value;
    return text.str();
}

int waitFor(Context& ctx, Session& s, const std::string& operation,
            const std::function<int(bool&)>& poll)
{
    InterruptScope scope;
    const auto start = std::chrono::steady_clock::now();
    double lastLine = -1.0;
    bool progressShown = false;
    std::ostream& progress = ctx.opts.json ? ctx.err : ctx.out;
    const auto endProgress = [&] {
        if (progressShown)
            progress << '\n';
        progressShown = false;
    };
    for (;;) {
        bool complete = false;
        const int result = poll(complete);
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (result != Result::Ok) {
            endProgress();
            return ctx.output.failure(operation, result);
        }
        if (complete) {
            endProgress();
            return ExitOk;
        }
        if (interrupted()) {
            endProgress();
            s.driver().abort();
            s.unlink();
            return ctx.output.interruptedBy(operation, "interrupted; abort sent, unlinked");
        }
        if (elapsed >= ctx.opts.timeoutSeconds) {
            endProgress();
            s.driver().abort();
            return ctx.output.problem(operation, "not complete after " +
                                                     seconds(ctx.opts.timeoutSeconds) +
                                                     " s; abort sent");
        }
        const bool everySecond = elapsed - lastLine >= 1.0;
        if (ctx.terminal || everySecond) {
            double ra = 0.0;
            double dec = 0.0;
            const int read = s.driver().raDec(ra, dec, false);
            std::string line = operation + ": ";
            line += read == Result::Ok
                        ? "RA " + formatRightAscension(ra) + "  Dec " + formatDeclination(dec)
                        : "position unknown (" + std::to_string(read) + ")";
            line += "  " + seconds(elapsed) + " s";
            if (ctx.terminal && !ctx.opts.json) {
                progress << '\r' << line << "\x1b[K" << std::flush;
                progressShown = true;
            } else if (everySecond) {
                progress << line << '\n' << std::flush;
            }
            if (everySecond)
                lastLine = elapsed;
        }
        pause(250);
    }
}

int followMotion(Context& ctx, Session& s, const std::string& operation, int started,
                 const std::function<int(bool&)>& poll, const std::function<int()>& end,
                 const Json& extra)
{
    if (started != Result::Ok)
        return ctx.output.failure(operation, started);
    const auto start = std::chrono::steady_clock::now();
    const int waited = waitFor(ctx, s, operation, poll);
    if (waited != ExitOk)
        return waited;
    const int ended = end();
    if (ended != Result::Ok)
        return ctx.output.failure(operation, ended);
    return finished(ctx, s, operation, start, extra);
}

}  // namespace cli
