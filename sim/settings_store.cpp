/*
 * Turns a map of strings into key=value lines and back; the split is at the first '=', so "a=b=c"
 * reads as key "a" with value "b=c".
 */
#include "sim/settings_store.h"

#include <cstdio>
#include <fstream>

namespace sim {

SettingsStore::Values SettingsStore::load() const {
    Values values;
    if (path.empty()) return values;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos || eq == 0) continue;  // not a value: skipped
        values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

bool SettingsStore::save(const Values& values) const {
    if (path.empty()) return true;
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        for (const auto& [key, value] : values) out << key << '=' << value << '\n';
        out.flush();
        // Tested after the flush, so a failed open or a full disk returns before the rename and
        // the old file stays.
        if (!out) return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace sim
