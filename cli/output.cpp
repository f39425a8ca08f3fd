#include "cli/output.h"

#include "cli/exit_codes.h"
#include "cli/result_text.h"

namespace cli {
namespace {

// "status: link" -> command "status", step "link"; "track lunar" -> command "track".
void commandFields(Json& j, const std::string& operation)
{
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
    if (asJson)
        out << j.dump() << std::endl;
    else
        out << text;
    return ExitOk;
}

int Output::failure(const std::string& operation, int code, const std::string& detail)
{
    std::string line = failureLine(operation, code, connection);
    if (!detail.empty())
        line += " (" + detail + ")";
    if (asJson) {
        Json j;
        commandFields(j, operation);
        j["ok"] = false;
        j["code"] = code;
        j["error"] = resultText(operation, code, connection);
        if (!detail.empty())
            j["detail"] = detail;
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
        if (byInterrupt)
            j["interrupted"] = true;
        j["error"] = text;
        out << j.dump() << std::endl;
    }
    err << "onstep-mount: " << operation << ": " << text << '\n';
}

int Output::usage(const std::string& complaint)
{
    err << "onstep-mount: " << complaint << '\n' << UsageLine << '\n';
    return ExitUsage;
}

}  // namespace cli
