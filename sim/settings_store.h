#pragma once
// The controller's non-volatile memory, kept in a file between runs of the
// simulator: one `key=value` line per stored value. A missing or unreadable
// file reads as memory never written.

#include <map>
#include <string>

namespace sim {

class SettingsStore {
public:
    using Values = std::map<std::string, std::string>;

    // An empty path keeps nothing: load() gives no values and save() does nothing.
    explicit SettingsStore(std::string filePath = {}) : path(std::move(filePath)) {}

    Values load() const;
    // Replaces the file whole (written beside it, then renamed over it), so
    // that a simulator killed while writing leaves the old contents.
    bool save(const Values& values) const;

private:
    std::string path;
};

}  // namespace sim
