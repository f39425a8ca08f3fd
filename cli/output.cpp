/*
 * Prints the outcome of a command and returns the matching exit status, so a caller can hand the
 * result straight on. Failures with a result code meet in coded, and those told in words,
 * interruptions included, in tell. With JSON on, the object is written to stdout and flushed
 * before the plain line goes to stderr. shownFailed differs in that it completes an object the
 * caller has already filled.
 */
#include "cli/output.h"

#include "cli/exit_codes.h"
#include "cli/result_text.h"

namespace cli {
namespace {

// "status: link" -> command "status", step "link"; "track lunar" -> command "track".
void commandFields(Json& j, const std::string& operation)
{
    // Without a space or colon, `end` is npos and the whole text is the command. A step needs a
    // colon followed by a space, and keeps everything after the first such pair.
    const std::size_t end = operation.find_first_of(" :");
    j["command"] = operation.substr(0, end);
    const std::size_t step = operation.find(": ");
    if (step != std::string::npos)
        j["step"] = operation.substr(step + 2);
}

}  // namespace

Output::Output(bool json, std::ostream& output, std::ostream& diagnostics)
    : asJson(json), out(output), err(diagnostics)
{
}

int Output::done(const Json& j, const std::string& text)
{
    // "exit" is set on a copy, but "ok" is not added, so the caller's object must carry it. Plain
    // text is written as it stands and needs its own final line break.
    if (asJson) {
        Json object = j;
        object["exit"] = ExitOk;
        out << object.dump() << std::endl;
    } else
        out << text;
    return ExitOk;
}

int Output::failure(const std::string& operation, int code, const std::string& detail)
{
    std::string line = failureLine(operation, code, connection);
    if (!detail.empty())
        line += " (" + detail + ")";
    // The line joins words and detail, while the object keeps them apart as "error" and "detail".
    return coded(operation, code, resultText(operation, code, connection), detail, line);
}

int Output::failureAs(const std::string& operation, int code, const std::string& words)
{
    // Operation "goto" with code 5 and words "below horizon" reads "goto: 5 below horizon".
    return coded(operation, code, words, "", operation + ": " + std::to_string(code) + " " + words);
}

int Output::coded(const std::string& operation, int code, const std::string& error,
                  const std::string& detail, const std::string& line)
{
    if (asJson) {
        Json j;
        commandFields(j, operation);
        j["ok"] = false;
        j["exit"] = ExitFailed;
        j["code"] = code;
        j["error"] = error;
        // The key is left out when there is no detail, rather than set to an empty string.
        if (!detail.empty())
            j["detail"] = detail;
        j["message"] = line;
        out << j.dump() << std::endl;
    }
    err << "onstep-mount: " << line << '\n';
    return ExitFailed;
}

int Output::problem(const std::string& operation, const std::string& text)
{
    tell(operation, text, false);
    return ExitFailed;
}

int Output::shownFailed(Json j, const std::string& text, const std::string& operation,
                        const std::string& why)
{
    // `j` is the function's own copy, so an "ok" the caller set to true is overwritten here. No
    // command or step is added.
    if (asJson) {
        j["ok"] = false;
        j["exit"] = ExitFailed;
        j["error"] = why;
        j["message"] = operation + ": " + why;
        out << j.dump() << std::endl;
    } else
        out << text;
    err << "onstep-mount: " << operation << ": " << why << '\n';
    return ExitFailed;
}

int Output::interruptedBy(const std::string& operation, const std::string& what)
{
    tell(operation, what, true);
    return ExitInterrupted;
}

void Output::tell(const std::string& operation, const std::string& text, bool byInterrupt)
{
    if (asJson) {
        Json j;
        commandFields(j, operation);
        j["ok"] = false;
        // Must agree with the status that problem and interruptedBy return, since tell itself
        // returns none.
        j["exit"] = byInterrupt ? ExitInterrupted : ExitFailed;
        if (byInterrupt)
            j["interrupted"] = true;
        j["error"] = text;
        j["message"] = operation + ": " + text;
        out << j.dump() << std::endl;
    }
    err << "onstep-mount: " << operation << ": " << text << '\n';
}

namespace {

// The object of a usage error: exit status 2, what was wrong, and the line said.
Json usageObject(const std::string& command, const std::string& complaint,
                 const std::string& message)
{
    Json j;
    // Both branches are wrapped in Json because the conditional needs one common type.
    j["command"] = command.empty() ? Json(nullptr) : Json(command);
    j["ok"] = false;
    j["exit"] = ExitUsage;
    j["usage"] = true;
    j["error"] = complaint;
    j["message"] = message;
    return j;
}

}  // namespace

int Output::rejected(const std::string& line, const std::string& complaint,
                     const std::string& command)
{
    // The typed line takes the place of the program's name on stderr, and no usage line follows.
    if (asJson) {
        Json j = usageObject(command, complaint, line + ": " + complaint);
        j["line"] = line;
        out << j.dump() << std::endl;
    }
    err << line << ": " << complaint << '\n';
    return ExitUsage;
}

int Output::usage(const std::string& complaint, const std::string& command)
{
    // The complaint serves as both error and message; the usage line goes to stderr only.
    if (asJson)
        out << usageObject(command, complaint, complaint).dump() << std::endl;
    err << "onstep-mount: " << complaint << '\n' << UsageLine << '\n';
    return ExitUsage;
}

}  // namespace cli
