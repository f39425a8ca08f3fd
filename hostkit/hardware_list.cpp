/*
 * Turns the text of a hardware list into entries, stopping at the first bad line. Reading a file
 * only fetches its bytes and passes them to the text parser, which drops comments and blank lines
 * and has each remaining line split and checked. A fault travels up as text, empty meaning none,
 * and gets its line number on the way.
 */
#include "hostkit/hardware_list.h"

#include <fstream>
#include <sstream>

namespace hostkit {
namespace {

constexpr std::size_t FieldCount = 10;

// "1" or "0" for a platform column.
bool platformFlag(const std::string& field, bool& flag)
{
    if (field != "0" && field != "1")
        return false;
    flag = field == "1";
    return true;
}

// One entry line (without its line end); empty answer when it is good.
std::string parseEntry(const std::string& line, HardwareListEntry& entry)
{
    // The line must not be empty, since back() needs a character; parseHardwareList skips blank
    // lines before it calls this.
    if (line.back() != '|')
        return "no '|' after the last field";
    std::vector<std::string> fields;
    std::size_t start = 0;
    // Each bar closes a field, so empty fields keep their place: "a||b|" gives "a", "" and "b".
    // The check above ensures that no text is left over after the last bar.
    for (std::size_t bar = line.find('|'); bar != std::string::npos;
         bar = line.find('|', start)) {
        fields.push_back(line.substr(start, bar - start));
        start = bar + 1;
    }
    if (fields.size() != FieldCount)
        return std::to_string(fields.size()) + " fields, not " + std::to_string(FieldCount);
    entry.version = fields[0];
    entry.manufacturer = fields[1];
    entry.model = fields[2];
    entry.comment = fields[3];
    entry.mapsTo = fields[4];
    entry.libraryName = fields[5];
    entry.developer = fields[6];
    if (entry.version != "2")
        return "version " + entry.version + ", not 2";
    if (entry.manufacturer.empty() || entry.model.empty())
        return "no manufacturer or model";
    if (entry.libraryName.empty())
        return "no library name";
    if (!platformFlag(fields[7], entry.windows) || !platformFlag(fields[8], entry.mac) ||
        !platformFlag(fields[9], entry.onLinux))
        return "a platform field is not 0 or 1";
    return "";
}

}  // namespace

bool parseHardwareList(const std::string& text, std::vector<HardwareListEntry>& entries,
                       std::string& problem)
{
    // Starts afresh, but after a fault the entries read before the bad line remain.
    entries.clear();
    std::istringstream lines(text);
    std::string line;
    // Skipped lines are counted too, so the number matches what an editor shows.
    for (int number = 1; std::getline(lines, line); ++number) {
        // The carriage return must go first, or it would hide the closing bar and make a blank
        // line look filled.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line.rfind("//", 0) == 0)
            continue;
        HardwareListEntry entry;
        const std::string fault = parseEntry(line, entry);
        if (!fault.empty()) {
            problem = "line " + std::to_string(number) + ": " + fault;
            return false;
        }
        entries.push_back(entry);
    }
    return true;
}

bool readHardwareList(const std::string& path, std::vector<HardwareListEntry>& entries,
                      std::string& problem)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problem = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parseHardwareList(text.str(), entries, problem);
}

}  // namespace hostkit
