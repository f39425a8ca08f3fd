/*
 * Finds stored settings that break their rules and puts the defaults over them in the store. The
 * list from settingProblems is meant to be handed to useDefaultsFor, and each entry can also be
 * told to the user through text().
 */
#include "cli/stored_settings.h"

namespace cli {

std::string SettingProblem::text() const
{
    const std::string fallback = key->fallback;
    return shortName(*key) + "=" + stored + ": " + why + "; " +
           (fallback.empty() ? std::string("it is left empty")
                             : "the default " + fallback + " is used");
}

std::vector<SettingProblem> settingProblems(const hostkit::IniSettingsStore& store)
{
    std::vector<SettingProblem> problems;
    for (const KnownKey& known : KnownKeys) {
        std::string value;
        // A setting that is not stored cannot break a rule, so it is skipped.
        if (!store.lookup(known.section, known.key, value))
            continue;
        const std::string why = checkSetting(known.section, known.key, value);
        // The address of the row stays good after the loop, because KnownKeys is a global array
        // and known refers into it.
        if (!why.empty())
            problems.push_back(SettingProblem {&known, value, why});
    }
    return problems;
}

void useDefaultsFor(hostkit::IniSettingsStore& store, const std::vector<SettingProblem>& problems)
{
    // The site's "system" time zone is no number: the reader keeps the system's.
    for (const SettingProblem& problem : problems)
        store.setOverride(problem.key->section, problem.key->key, problem.key->fallback);
}

bool validSetting(const hostkit::IniSettingsStore& store, const char* section, const char* key,
                  std::string& value)
{
    // The value may be filled even when the answer is false, namely when the text was found but
    // broke its rule.
    return store.lookup(section, key, value) && checkSetting(section, key, value).empty();
}

}  // namespace cli
