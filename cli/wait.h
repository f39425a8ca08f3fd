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

}  // namespace cli
