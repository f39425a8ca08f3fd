#include "cli/wait.h"

#include <chrono>
#include <iomanip>
#include <sstream>

#include "cli/controller_state.h"
#include "cli/coordinates.h"
#include "cli/exit_codes.h"
#include "cli/interrupt.h"
#include "cli/result_text.h"
#include "host/result_codes.h"

namespace cli {
namespace {

// A motion judged from replies that may answer earlier commands: its outcome
// is not known, and the mount is stopped rather than left to go on unseen.
int outOfStep(Context& ctx, Session& s, const std::string& operation, const char* what)
{
    s.driver().abort();
    return ctx.output.problem(operation, std::string(ExchangeCheck::LateReplies) + ", so " + what +
                                             " is not known; abort sent");
}

// The line after a completed motion: where the mount is and how long it took.
// A position not read now is not shown as one: the last one truly read is, with its age.
int finished(Context& ctx, Session& s, const std::string& operation,
             std::chrono::steady_clock::time_point start, const Json& extra)
{
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double ra = 0.0, dec = 0.0;
    std::string why;
    const bool read = readPosition(s, ra, dec, why);
    Json j;
    j["command"] = operation;
    j["ok"] = true;
    j["seconds"] = elapsed;
    for (const auto& field : extra.items())
        j[field.key()] = field.value();
    std::string text = operation + ": complete in " + seconds(elapsed) + " s";
    if (read) {
        j["ra_hours"] = ra;
        j["dec_degrees"] = dec;
        j["ra"] = formatRightAscension(ra);
        j["dec"] = formatDeclination(dec);
        text += ", at RA " + formatRightAscension(ra) + "  Dec " + formatDeclination(dec);
    } else {
        j["position_not_read"] = why;
        text += "; position not read (" + why + ")";
        const Session::Reading& last = s.lastPosition;
        if (last.valid) {
            const double age = steadySeconds() - last.when;
            j["last_read"] = {{"ra", formatRightAscension(last.ra)},
                              {"dec", formatDeclination(last.dec)},
                              {"seconds_ago", age}};
            text += ", last read " + seconds(age) + " s before: RA " +
                    formatRightAscension(last.ra) + "  Dec " + formatDeclination(last.dec);
        }
    }
    return ctx.output.done(j, text + "\n");
}

}  // namespace


double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool readPosition(Session& s, double& ra, double& dec, std::string& why)
{
    ExchangeCheck& check = s.exchanges();
    check.start();
    const int result = s.driver().raDec(ra, dec, false);
    if (result != Result::Ok) {
        why = std::to_string(result) + " " + resultText(result);
        return false;
    }
    why = check.notRead(":GRH#");
    if (why.empty())
        why = check.notRead(":GDH#");
    if (!why.empty())
        return false;
    s.lastPosition = {true, ra, dec, steadySeconds()};
    return true;
}

int callFailed(Context& ctx, Session& s, const std::string& operation, int code)
{
    const ExchangeCheck& check = s.exchanges();
    if (code != Result::Ok && code != Result::NotLinked) {
        if (check.linkLost())
            return ctx.output.problem(
                operation, std::to_string(code) + " the controller is gone: " +
                               (s.road() == "network" ? "the network connection was closed"
                                                      : "the serial line hung up") +
                               "; link again once it is back");
        if (check.allUnanswered())
            return ctx.output.problem(operation, std::to_string(code) +
                                                     " the controller did not answer");
        if (check.lateReplyTaken())
            return ctx.output.problem(operation, std::to_string(code) + " " +
                                                     ExchangeCheck::LateReplies +
                                                     ", so the outcome is not known");
        const std::string unreadable = check.unreadableReplyTo();
        if (!unreadable.empty())
            return ctx.output.problem(operation, std::to_string(code) + " the reply to " +
                                                     unreadable +
                                                     " could not be read, so the outcome is "
                                                     "not known");
        // The controller's own cause, when it states one, in place of the guesses.
        const std::string stated = askRefusalWords(s, operation, code);
        if (!stated.empty())
            return ctx.output.failureAs(operation, code, stated);
    }
    return ctx.output.failure(operation, code);
}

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
        s.exchanges().start();
        const int result = poll(complete);
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (result != Result::Ok) {
            endProgress();
            return callFailed(ctx, s, operation, result);
        }
        if (s.exchanges().lateReplyTaken()) {
            endProgress();
            return outOfStep(ctx, s, operation, "whether it is complete");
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
            std::string why;
            const bool read = readPosition(s, ra, dec, why);
            std::string line = operation + ": ";
            line += read ? "RA " + formatRightAscension(ra) + "  Dec " + formatDeclination(dec)
                         : "position not read (" + why + ")";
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
        return callFailed(ctx, s, operation, started);
    if (s.exchanges().lateReplyTaken())
        return outOfStep(ctx, s, operation, "whether it started");
    const auto start = std::chrono::steady_clock::now();
    const int waited = waitFor(ctx, s, operation, poll);
    if (waited != ExitOk)
        return waited;
    s.exchanges().start();
    const int ended = end();
    if (ended != Result::Ok)
        return callFailed(ctx, s, operation, ended);
    return finished(ctx, s, operation, start, extra);
}

}  // namespace cli
