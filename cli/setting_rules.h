#pragma once
// The settings the driver reads: their names, defaults and the values each accepts.

#include <string>

namespace cli {

// The driver's own section of the settings file.
constexpr const char* Section = "OnStepMount";

// What a time zone is, wherever one is given (--tz, Site.TimeZone): the
// offset in force at the site, so summer time is part of it.
constexpr const char* TimeZoneMeaning =
    "offset from UTC in force at the site, hours east positive, summer time included (Paris: 1 "
    "in winter, 2 in summer)";

// Settings the driver reads, with the defaults it uses when none is stored.
struct KnownKey {
    const char* section;
    const char* key;
    const char* fallback;
    const char* meaning;
};
extern const KnownKey KnownKeys[12];

// A whole text that is one decimal integer.
bool parseInteger(const std::string& text, long& value);
// An empty text when the value suits the key, otherwise why not.
std::string checkSetting(const std::string& section, const std::string& key,
                         const std::string& value);
// "Site.Latitude" -> "Site", "Latitude"; a key without a section is the driver's.
void splitKey(const std::string& text, std::string& section, std::string& key);
// The known setting that `text` names, in any case: "Section.Key", or the key
// alone ("slewrate" is OnStepMount.SlewRate, "latitude" Site.Latitude). Null
// when it names none.
const KnownKey* findKnownKey(const std::string& text);
// "PortName, NetworkAddress, ..., Site.TimeZone": the names `settings set` takes.
std::string knownKeyNames();
// One line per known setting: its name, default and meaning (for help texts).
std::string settingRulesText();
// The name a user types for a known setting: the driver's keys without their section.
std::string shortName(const KnownKey& known);

}  // namespace cli
