#pragma once
// Waiting for a motion to end: a progress line, abort on Ctrl-C and on time-out.

#include <functional>
#include <string>

#include "cli/context.h"

namespace cli {

// Polls until `poll` sets its flag, with a progress line (redrawn on a terminal,
// one a second otherwise; on stderr with --json). Answers ExitOk when complete;
// otherwise the failure, interruption or time-out is printed and its exit status answered.
int waitFor(Context& ctx, Session& s, const std::string& operation,
            const std::function<int(bool&)>& poll);

// A motion the driver started (`started` its result), waited for with waitFor,
// ended with `end`, then told: where the mount is and how long it took (and,
// with --json, the fields of `extra`, such as the target).
int followMotion(Context& ctx, Session& s, const std::string& operation, int started,
                 const std::function<int(bool&)>& poll, const std::function<int()>& end,
                 const Json& extra = Json::object());

// Seconds with one decimal: "2.5".
std::string seconds(double value);

// The steady clock in seconds, for the age of a reading.
double steadySeconds();

// The position, when the driver call behind it truly read it: remembered as
// the session's last reading. Otherwise false, with why in `why`.
bool readPosition(Session& s, double& ra, double& dec, std::string& why);

// The failure of a driver call of `operation` as the user reads it: when the
// exchanges behind it show the link lost or no answer at all, that is said,
// not the driver's refusal code alone. Answers ExitFailed.
// `after`, when given, is added to the line (e.g. what became of the abort).
int callFailed(Context& ctx, Session& s, const std::string& operation, int code,
               const std::string& after = "");

// After a failure once a motion may have started: one abort, best effort.
// Answers what became of it, for the failure line: "abort sent", or that it
// could not be sent and the mount may still be moving. `stopsItself`, when
// given, says how the motion ends without a stop.
std::string abortAfterFailure(Session& s, const std::string& stopsItself = "");

// The failed exchanges since the check's start were all replies that came
// but could not be read (line noise): a poll that may simply be asked again.
bool onlyNoise(const ExchangeCheck& check);

}  // namespace cli
