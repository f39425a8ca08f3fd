#pragma once
// What every command runs with: the options of the run, its streams, its
// output, and the session (the plug-in loaded, the link taken up on demand)
// that the commands of one run or one shell share.

#include <istream>
#include <memory>
#include <ostream>
#include <string>

#include "cli/output.h"
#include "cli/session.h"

namespace cli {

class Context {
public:
    Context(GlobalOptions options, std::istream& input, std::ostream& output,
            std::ostream& diagnostics);
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // Loads the plug-in unless loaded; prints the failure and answers null when it cannot.
    Session* loaded(const std::string& operation);
    // A link that failed because the controller did not answer in time.
    struct Unanswered {
        int code = 0;  // 0: the link did not fail so
        std::string detail;
    };
    // Loads and links; prints the failure and answers null when it cannot.
    // With `unanswered`, a link the controller did not answer is not printed
    // but told there, for a command that reports it in its own way.
    Session* linked(const std::string& operation, Unanswered* unanswered = nullptr);
    // The plug-in's interface `id`; null, with the failure printed, when it offers none.
    template <class Interface>
    Interface* need(Session& s, const char* id, const std::string& operation)
    {
        Interface* found = s.query<Interface>(id);
        if (!found)
            output.problem(operation, std::string("the plug-in does not offer ") + id);
        return found;
    }
    // Loads, links (`s` the session) and finds the plug-in's interface `id`;
    // null, with the failure printed, when any step fails.
    template <class Interface>
    Interface* linkedWith(const char* id, const std::string& operation, Session*& s)
    {
        s = linked(operation);
        return s ? need<Interface>(*s, id, operation) : nullptr;
    }

    GlobalOptions opts;
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    Output output;
    bool terminal = false;  // stdout is a terminal: progress redraws one line
    bool inShell = false;   // the commands come from the shell's prompt
    // Set when a step found a usage error (the simulator refused --sim-args):
    // the command's status is then ExitUsage, whatever it answered.
    bool usageError = false;

private:
    std::unique_ptr<Session> session;
};

}  // namespace cli
