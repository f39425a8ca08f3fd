/*
 * Turns a text of command and reply lines into a list and replays it strictly in order. load()
 * reads a file and hands it to parse(), which decodes the escapes once, so next() returns ready
 * bytes. A single position, shared by next() and expected(), moves only on a match.
 */
#include "sim/script.h"

#include <fstream>
#include <sstream>

namespace sim {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool unescape(const std::string& in, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out += in[i];
            continue;
        }
        if (++i >= in.size()) return false;
        switch (in[i]) {
            case 'r': out += '\r'; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 's': out += ' '; break;
            case '\\': out += '\\'; break;
            case 'x': {
                // Both digits must exist: in \x41, i is 1 and i + 2 is 3, within size 4. The
                // digits 4 and 1 give 65; i then rests on the last digit for the loop to step
                // past.
                if (i + 2 >= in.size()) return false;
                int hi = hexValue(in[i + 1]), lo = hexValue(in[i + 2]);
                if (hi < 0 || lo < 0) return false;
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                break;
            }
            default: return false;
        }
    }
    return true;
}

}  // namespace

bool Script::parse(const std::string& text, std::string& error) {
    lines.clear();
    pos = 0;
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        ++number;
        // getline leaves the carriage return of a CRLF file, which would otherwise end up in the
        // reply.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        if (raw.empty() || raw.compare(0, 2, "//") == 0) continue;
        Line line;
        // Later blanks belong to the reply. Without a blank, find gives npos and substr takes the
        // whole line as the command; a leading blank gives an empty command, which is rejected
        // below.
        std::size_t blank = raw.find(' ');
        line.command = raw.substr(0, blank);
        std::string reply = blank == std::string::npos ? "" : raw.substr(blank + 1);
        if (line.command.empty() || line.command[0] != ':' || line.command.back() != '#' ||
            !unescape(reply, line.reply)) {
            error = "line " + std::to_string(number) + ": malformed: " + raw;
            return false;
        }
        lines.push_back(std::move(line));
    }
    return true;
}

bool Script::load(const std::string& path, std::string& error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        error = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    text << f.rdbuf();
    return parse(text.str(), error);
}

std::optional<std::string> Script::next(const std::string& command) {
    // finished() is tested first to keep the index in range. A mismatch leaves the position, so
    // expected() still names the awaited command.
    if (finished() || lines[pos].command != command) return std::nullopt;
    return lines[pos++].reply;
}

const std::string& Script::expected() const {
    // Static because a reference is returned; one into the list stays valid only until the next
    // parse().
    static const std::string none;
    return finished() ? none : lines[pos].command;
}

}  // namespace sim
