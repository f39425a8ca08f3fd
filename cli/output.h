#pragma once
// A command's outcome as the user reads it: text on stdout and failures on
// stderr, or (with --json) one JSON object per command on stdout as well.
// Every object has "ok" and "exit" (the program's exit status for it); a
// failure's also has "message", the line printed on stderr.

#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

namespace cli {

using Json = nlohmann::ordered_json;

class Output {
public:
    Output(bool json, std::ostream& out, std::ostream& err);

    // Success: `j` with --json, else `text`. Answers ExitOk.
    int done(const Json& j, const std::string& text);
    // A result code from the driver or a host service. Answers ExitFailed.
    int failure(const std::string& operation, int code, const std::string& detail = "");
    // A result code told in the words the controller gave for it. Answers ExitFailed.
    int failureAs(const std::string& operation, int code, const std::string& words);
    // A failure told in words. Answers ExitFailed.
    int problem(const std::string& operation, const std::string& text);
    // A result shown although the command failed: `text` on stdout (with
    // --json, `j` with ok false, `error` and `message`), then
    // "operation: why" on stderr. Answers ExitFailed.
    int shownFailed(Json j, const std::string& text, const std::string& operation,
                    const std::string& why);
    // The end of a wait by Ctrl-C: abort sent and unlinked by the caller. Answers ExitInterrupted.
    int interruptedBy(const std::string& operation, const std::string& what);
    // A usage error: the complaint, then the usage line (with --json also an
    // object naming `command`, null when none was chosen). Answers ExitUsage.
    int usage(const std::string& complaint, const std::string& command = "");

    // A line at the shell's prompt that was not understood: the line and the
    // complaint (with --json as an object). Answers ExitUsage.
    int rejected(const std::string& line, const std::string& complaint,
                 const std::string& command);

    bool json() const { return asJson; }
    // The kind of link the failures are worded for: "serial" or "network".
    void setConnection(const std::string& kind) { connection = kind; }

private:
    // A failure told in words, marked as an interruption when `byInterrupt`.
    void tell(const std::string& operation, const std::string& text, bool byInterrupt);
    // A result code's failure: `line` on stderr and, with --json, its object
    // with `error` (and `detail` when there is one).
    int coded(const std::string& operation, int code, const std::string& error,
              const std::string& detail, const std::string& line);

    bool asJson;
    std::string connection;
    std::ostream& out;
    std::ostream& err;
};

}  // namespace cli
