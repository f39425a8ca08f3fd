#pragma once
// A fixed exchange to replay: each line holds a command and the exact reply
// bytes, separated by the first blank, e.g.
//   :GU# nNpHEo020#
//   :Sr05:30:00.0000# 1
//   :Q#
// A line with the command alone has no reply. Lines starting with "//" and
// empty lines are skipped. The reply may use \r \n \t \\ \s (blank) and \xHH.

#include <optional>
#include <string>
#include <vector>

namespace sim {

class Script {
public:
    // Reads a script text; on a malformed line returns false and sets error.
    bool parse(const std::string& text, std::string& error);
    bool load(const std::string& path, std::string& error);

    // The reply of the next line when the command matches it (and moves on);
    // nothing when the script is over or the command differs.
    std::optional<std::string> next(const std::string& command);
    bool finished() const { return pos >= lines.size(); }
    const std::string& expected() const;

private:
    struct Line {
        std::string command;
        std::string reply;
    };
    std::vector<Line> lines;
    std::size_t pos = 0;
};

}  // namespace sim
