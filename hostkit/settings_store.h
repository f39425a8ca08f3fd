#pragma once
// Settings service backed by an INI file. Every write replaces the file
// atomically, and a file that cannot be parsed is never overwritten.

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "host/services.h"

namespace hostkit {

class IniSettingsStore final : public BasicIniUtilInterface {
public:
    struct Entry {
        std::string section;
        std::string key;
        std::string value;
    };
    using RenameFunction = std::function<int(const char* from, const char* to)>;

    explicit IniSettingsStore(std::string filePath);

    int readInt(const char* section, const char* key, const int& defaultValue) override;
    int writeInt(const char* section, const char* key, const int& value) override;
    int readString(const char* section, const char* key, const char* defaultValue, char* buffer,
                   int bufferSize) override;
    int writeString(const char* section, const char* key, const char* value) override;

    // Takes the key out of the file (its default applies again), keeping the
    // rest of the file as it is; Ok when it was not stored.
    int removeKey(const char* section, const char* key);

    // $XDG_CONFIG_HOME/onstep-mount/settings.ini, else ~/.config/onstep-mount/settings.ini.
    static std::string defaultPath();

    const std::string& path() const { return filePath; }
    // Empty while the file is readable (or absent); otherwise "FILE:LINE: reason".
    // Also set, with the file left as it is, when the last write found a file
    // that no rewrite could reproduce ("FILE: cannot be rewritten ...").
    std::string problem() const;
    std::vector<Entry> entries() const;
    bool lookup(const std::string& section, const std::string& key, std::string& value) const;

    // A value seen by every read of this store but never written to the file
    // (command-line flags that hold for one run only). Writing that same value
    // leaves the file as it is; writing another stores it and ends the override.
    void setOverride(const std::string& section, const std::string& key, const std::string& value);

    // Names may not be empty, may not contain a line break, a NUL, "[" or "]",
    // nor (keys) "=" or ":", and may not start or end with blanks or start a comment;
    // section names are no longer than MaxSectionName.
    static bool storableName(const std::string& text, bool isKey);
    // Values may not contain a line break or a NUL, may not start or end with
    // blanks, and may not hold what the reader would take for a comment.
    static bool storableValue(const std::string& text);
    // Longest line the reader takes whole.
    static constexpr std::size_t MaxLine = 199;
    // Longest section name the reader keeps; it cuts longer ones short.
    static constexpr std::size_t MaxSectionName = 49;

    // Replaces rename(2) in the atomic write (lets a test make the last step fail).
    void setRenameFunction(RenameFunction function) { renameFile = std::move(function); }

private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> keys;
        // Gives `key` this value, in its place when the section has it, else at the end.
        void set(const std::string& key, const std::string& value);
    };
    // The section of that name in `data`; null when there is none.
    static Section* sectionNamed(std::vector<Section>& data, const std::string& name);
    static int collect(void* user, const char* section, const char* name, const char* value);
    bool loadLocked(std::string& problemOut, std::vector<Section>& sectionsOut,
                    std::string* textOut = nullptr) const;
    bool findLocked(const std::string& section, const std::string& key, std::string& value) const;
    int storeLocked(const std::string& section, const std::string& key, const std::string& value,
                    bool remove = false);
    static bool sameSettings(const std::vector<Section>& a, const std::vector<Section>& b);
    std::string serialise(const std::vector<Section>& data) const;
    void removeDeadWritersFiles() const;
    int replaceFile(const std::string& text);

    std::string filePath;
    std::string problemText;
    std::vector<Section> sections;
    std::map<std::pair<std::string, std::string>, std::string> overrides;
    RenameFunction renameFile;
    mutable std::mutex storeMutex;
};

}  // namespace hostkit
