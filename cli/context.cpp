/*
 * Gives the commands their shared session, created at the first need. linked() builds on loaded(),
 * and both answer null once the failure is printed, except for an unanswered link that the caller
 * asked to report itself. The Context owns the session, so callers must not delete the pointer
 * they get.
 */
#include "cli/context.h"

#include <unistd.h>

#include <iostream>

#include "host/result_codes.h"

namespace cli {

Context::Context(GlobalOptions options, std::istream& input, std::ostream& standardOutput,
                 std::ostream& diagnostics)
    : opts(std::move(options)), in(input), out(standardOutput), err(diagnostics),
      output(opts.json, out, err)
{
    terminal = &out == &std::cout && ::isatty(STDOUT_FILENO);
}

Session* Context::loaded(const std::string& operation)
{
    if (!session)
        session = std::make_unique<Session>(opts, err);
    std::string error;
    if (!session->load(error)) {
        output.problem(operation, error);
        // Dropped so that the next command starts from a new Session, not a half-loaded one.
        session.reset();
        return nullptr;
    }
    return session.get();
}

Session* Context::linked(const std::string& operation, Unanswered* unanswered)
{
    Session* s = loaded(operation);
    if (!s)
        return nullptr;
    std::string detail;
    const int result = s->link(detail);
    if (result == Session::SimulatorUsage) {
        usageError = true;
        // Keeps the command's name alone: "track lunar" gives "track", and "info" stays whole.
        output.usage(detail, operation.substr(0, operation.find_first_of(" :")));
        return nullptr;
    }
    output.setConnection(s->road());
    if (result == Session::NoPortChosen) {
        output.problem(operation, detail);
        return nullptr;
    }
    if (result == Session::ZoneRefused) {
        output.problem(operation + ": link", detail);
        return nullptr;
    }
    if (result == Result::Timeout && unanswered) {
        *unanswered = {result, detail};
        return nullptr;
    }
    if (result != Result::Ok) {
        output.failure(operation + ": link", result, detail);
        return nullptr;
    }
    return s;
}

}  // namespace cli
