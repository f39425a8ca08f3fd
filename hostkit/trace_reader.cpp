/*
 * Turns trace text into entries and fetches the newest raw lines of a trace file. parseTrace()
 * splits a text into lines and keeps those that parseTraceLine() accepts, which in turn undoes the
 * escapes through unescape(). traceTail() goes another way: it returns lines unparsed, from the
 * current file and, when that is short, from the one with .1 added to its name.
 */
#include "hostkit/trace_reader.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>

namespace hostkit {
namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Decodes from position from to the end; \x0D, for example, gives 0 * 16 + 13, the byte 13. An
// unknown escape, a lone backslash at the end or a missing hex digit fails, with out holding what
// was decoded so far.
bool unescape(const std::string& in, std::size_t from, std::string& out)
{
    out.clear();
    for (std::size_t i = from; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out += in[i];
            continue;
        }
        if (++i >= in.size())
            return false;
        switch (in[i]) {
        case '\\': out += '\\'; break;
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 'x': {
            const int high = i + 1 < in.size() ? hexValue(in[i + 1]) : -1;
            const int low = i + 2 < in.size() ? hexValue(in[i + 2]) : -1;
            if (high < 0 || low < 0)
                return false;
            out += static_cast<char>(high * 16 + low);
            i += 2;
            break;
        }
        default: return false;
        }
    }
    return true;
}

// Appends the lines of one file to `lines`, keeping only the last `count`.
bool readLines(const std::string& path, std::size_t count, std::deque<std::string>& lines)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
        if (lines.size() > count)
            lines.pop_front();
    }
    return true;
}

}  // namespace

// The line "12.345 ms > :GR#" gives micros 12345, tag > and text :GR#. The entry is assigned only
// once the whole line has passed, so a refused line leaves it untouched.
bool parseTraceLine(const std::string& line, TraceEntry& entry)
{
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ')
        ++i;
    // The sign is kept apart because -0.250 has a whole part of 0, which cannot carry it; the
    // result is -250.
    bool negative = false;
    if (i < line.size() && line[i] == '-') {
        negative = true;
        ++i;
    }
    std::int64_t ms = 0;
    const std::size_t digits = i;
    // At most 15 digits are taken, so ms * 1000 stays within 64 bits; a sixteenth digit fails the
    // test for the point below.
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])) && i - digits < 15)
        ms = ms * 10 + (line[i++] - '0');
    if (i == digits || i + 4 > line.size() || line[i] != '.')
        return false;
    std::int64_t fraction = 0;
    for (std::size_t k = i + 1; k < i + 4; ++k) {
        if (!std::isdigit(static_cast<unsigned char>(line[k])))
            return false;
        fraction = fraction * 10 + (line[k] - '0');
    }
    i += 4;
    if (line.compare(i, 4, " ms ") != 0 || i + 6 > line.size() || line[i + 5] != ' ')
        return false;
    const char tag = line[i + 4];
    if (std::strchr("><!=", tag) == nullptr)
        return false;
    TraceEntry parsed;
    parsed.micros = (ms * 1000 + fraction) * (negative ? -1 : 1);
    parsed.tag = tag;
    if (!unescape(line, i + 6, parsed.text))
        return false;
    entry = std::move(parsed);
    return true;
}

std::vector<TraceEntry> parseTrace(const std::string& text)
{
    std::vector<TraceEntry> entries;
    std::istringstream in(text);
    std::string line;
    TraceEntry entry;
    while (std::getline(in, line)) {
        if (parseTraceLine(line, entry))
            entries.push_back(entry);
    }
    return entries;
}

bool traceTail(const std::string& path, std::size_t count, std::vector<std::string>& lines,
               std::string& problem)
{
    std::deque<std::string> newest;
    const bool current = readLines(path, count, newest);
    // Saved now, because reading the older file may change errno.
    const int currentError = errno;
    std::deque<std::string> older;
    bool previous = false;
    // With count 100 and 30 lines in the current file, the last 70 of the older one are fetched
    // and later placed in front.
    if (newest.size() < count)
        previous = readLines(path + ".1", count - newest.size(), older);
    if (!current && !previous) {
        problem = path + ": " + std::strerror(currentError ? currentError : ENOENT);
        return false;
    }
    lines.assign(older.begin(), older.end());
    lines.insert(lines.end(), newest.begin(), newest.end());
    return true;
}

}  // namespace hostkit
