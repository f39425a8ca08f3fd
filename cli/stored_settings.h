#pragma once
// The settings file checked on load with the rules `settings set` applies: a
// stored value that breaks them is not used (its default is), and its text
// stays in the file until the user mends or unsets it.

#include <string>
#include <vector>

#include "cli/setting_rules.h"
#include "hostkit/settings_store.h"

namespace cli {

struct SettingProblem {
    const KnownKey* key;
    std::string stored;  // the text in the file
    std::string why;     // the rule it breaks
    // "SlewRate=42: SlewRate must be a rate index from 0 to 9; the default 6 is used"
    std::string text() const;
};

// Every known setting whose stored text breaks its rule.
std::vector<SettingProblem> settingProblems(const hostkit::IniSettingsStore& store);
// Makes the store answer the defaults for those settings, for this run only.
void useDefaultsFor(hostkit::IniSettingsStore& store, const std::vector<SettingProblem>& problems);
// The stored value of a known setting when it keeps its rule; false otherwise.
bool validSetting(const hostkit::IniSettingsStore& store, const char* section, const char* key,
                  std::string& value);

}  // namespace cli
