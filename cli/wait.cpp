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

// Garbled status replies in a row that a wait takes before it fails.
constexpr int MaxNoisyPolls = 3;

// A motion judged from replies that may answer earlier commands: its outcome
// is not known, and the mount is stopped rather than left to go on unseen.
int outOfStep(Context& ctx, Session& s, const std::string& operation, const char* what)
{
    s.driver().abort();
    // With "whether it started" as what, the message ends "so whether it started is not known;
    // abort sent".
    return ctx.output.problem(operation, std::string(ExchangeCheck::LateReplies) + ", so " + what +
                                             " is not known; abort sent");
}

// The line after a completed motion: where the mount is and how long it took.
// A position not read now is not shown as one: the last one truly read is, with its age.
int finished(Context& ctx, Session& s, const std::string& operation,
             std::chrono::steady_clock::time_point start, const Json& extra)
{
    // Taken before the position is read, so that the time of that exchange is not counted as
    // motion.
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double ra = 0.0, dec = 0.0;
    std::string why;
    const bool read = readPosition(s, ra, dec, why);
    Json j;
    j["command"] = operation;
    j["ok"] = true;
    j["seconds"] = elapsed;
    // Copied after the fixed fields, so an extra field named like one of them replaces it, while
    // the position fields set below win over extra.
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
            // Both times come from steadySeconds, so the difference is a true age even if the
            // system's clock was set meanwhile.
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


// Only differences between two answers mean anything, as the steady clock counts from an arbitrary
// point.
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
    // An Ok result is not enough: each of the two replies must also have been read. The first
    // reason found is kept, and ra and dec count only when the answer is true.
    why = check.notRead(":GRH#");
    if (why.empty())
        why = check.notRead(":GDH#");
    if (!why.empty())
        return false;
    // Stored only after both checks, so that finished can fall back on a position that was truly
    // read.
    s.lastPosition = {true, ra, dec, steadySeconds()};
    return true;
}

int callFailed(Context& ctx, Session& s, const std::string& operation, int code,
               const std::string& after)
{
    const ExchangeCheck& check = s.exchanges();
    const std::string then = after.empty() ? "" : "; " + after;
    if (code != Result::Ok && code != Result::NotLinked) {
        if (check.linkLost())
            return ctx.output.problem(
                operation, std::to_string(code) + " the controller is gone: " +
                               (s.road() == "network" ? "the network connection was closed"
                                                      : "the serial line hung up") +
                               "; link again once it is back" + then);
        if (check.allUnanswered() || check.anyFailure() == "no answer")
            return ctx.output.problem(operation, std::to_string(code) +
                                                     " the controller did not answer" + then);
        if (check.lateReplyTaken())
            return ctx.output.problem(operation, std::to_string(code) + " " +
                                                     ExchangeCheck::LateReplies +
                                                     ", so the outcome is not known" + then);
        const std::string unreadable = check.unreadableReplyTo();
        if (!unreadable.empty())
            return ctx.output.problem(operation, std::to_string(code) + " the reply to " +
                                                     unreadable +
                                                     " could not be read, so the outcome is "
                                                     "not known" + then);
        // The controller's own cause, when it states one, in place of the guesses.
        const std::string stated = askRefusalWords(s, operation, code);
        if (!stated.empty())
            return ctx.output.failureAs(operation, code,
                                        after.empty() ? stated : stated + " (" + after + ")");
    }
    return ctx.output.failure(operation, code, after);
}

std::string abortAfterFailure(Session& s, const std::string& stopsItself)
{
    // The record keeps the failure's exchanges: the failure is told from them
    // after this, and the latest :Q# in it is this abort's.
    const ExchangeCheck& check = s.exchanges();
    const int sent = s.driver().abort();
    if (sent == Result::Ok && check.notRead(":Q#").empty())
        return "abort sent";
    // What the record says of the :Q# write (the link lost), else the code.
    std::string why = check.notRead(":Q#");
    if (why.empty() || why.rfind("not asked", 0) == 0)
        why = std::to_string(sent) + " " + resultText(sent);
    return "abort not sent (" + why + "): the mount may still be moving" +
           (stopsItself.empty() ? "" : " (" + stopsItself + ")") +
           "; stop it at the controller (its handset, or its power)";
}

bool onlyNoise(const ExchangeCheck& check)
{
    return !check.linkLost() && !check.lateReplyTaken() && check.anyFailure() == "unreadable reply";
}

std::string seconds(double value)
{
    std::ostringstream text;
    // Without fixed, a precision of 1 would count significant digits and 12.3 would come out as
    // 1e+01.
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
    int noisyPolls = 0;
    for (;;) {
        bool complete = false;
        s.exchanges().start();
        const int result = poll(complete);
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // A status garbled by line noise is asked again, a few times in a row
        // at most, before the motion counts as failed.
        if (result != Result::Ok && onlyNoise(s.exchanges()) && ++noisyPolls < MaxNoisyPolls &&
            elapsed < ctx.opts.timeoutSeconds) {
            pause(250);
            continue;
        }
        if (result != Result::Ok) {
            endProgress();
            // The motion may go on unseen: it is stopped, as far as the line allows.
            const std::string aborted = abortAfterFailure(s);
            return callFailed(ctx, s, operation, result, aborted);
        }
        noisyPolls = 0;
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
    // A start that failed on the line (no answer, noise, the link lost),
    // not by a refusal the controller sent, may have started all the same.
    if (started != Result::Ok && !s.exchanges().anyFailure().empty())
        return callFailed(ctx, s, operation, started, abortAfterFailure(s));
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
        return callFailed(ctx, s, operation, ended, abortAfterFailure(s));
    return finished(ctx, s, operation, start, extra);
}

}  // namespace cli
