/*
 * Keeps a table of the settings with their defaults and meanings, and tells whether a value suits
 * its setting. Key lookup and both help texts walk the table, while the value checks are written
 * out by section and key name, so a new ranged setting needs a row and a branch. Nothing here
 * reads or writes the settings store, and the table's defaults serve only as help text.
 */
#include "cli/setting_rules.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "cli/coordinates.h"
#include "driver/network/network_address.h"
#include "hostkit/serial_port.h"

namespace cli {

// Row order is the order of the help text and of the name list. The size is fixed: an extra row
// does not compile, and a missing one leaves an empty row that the loops still visit.
const KnownKey KnownKeys[12] = {
    {"OnStepMount", "PortName", "", "serial device"},
    {"OnStepMount", "NetworkAddress", "", "HOST:PORT of the controller's network channel; empty: serial"},
    {"OnStepMount", "PortSpeed", "9600", "serial speed, bit/s"},
    {"OnStepMount", "SyncTime", "0", "push site, date and time when linking (0/1)"},
    {"OnStepMount", "StopTrackingOnDisconnect", "1", "stop tracking when unlinking (0/1)"},
    {"OnStepMount", "SlewRate", "6", "goto slew rate index 0-9"},
    {"OnStepMount", "GuideRate", "2", "guide rate index 0-9"},
    {"OnStepMount", "ParkPos", "0", "park preset 0-2"},
    {"OnStepMount", "TraceFile", "", "trace file of the exchange (relative: from home); empty: off"},
    {"Site", "Latitude", "0", "degrees, north positive"},
    {"Site", "Longitude", "0", "degrees, EAST positive (map convention)"},
    {"Site", "TimeZone", "system", TimeZoneMeaning},
};

// Takes the whole text or fails: "12ab" stops at 'a' and returns false, though `value` already
// holds 12. Use `value` only after true.
bool parseInteger(const std::string& text, long& value)
{
    // For empty text strtol stops at the terminator at once, which would pass below as a valid 0.
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an older error would fail
    // a good number.
    errno = 0;
    value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}

// Returns the message for the user, or empty when the value is accepted. Names are compared
// exactly, and a key without a rule, such as PortName, is accepted with any value.
std::string checkSetting(const std::string& section, const std::string& key,
                         const std::string& value)
{
    long integer = 0;
    double real = 0.0;
    if (section == Section) {
        if (key == "PortSpeed")
            return parseInteger(value, integer) && hostkit::PosixSerialPort::supportedSpeed(
                                                       static_cast<std::uint64_t>(integer))
                       ? ""
                       : "PortSpeed must be a standard speed from 1200 to 460800";
        if (key == "SyncTime" || key == "StopTrackingOnDisconnect")
            return parseInteger(value, integer) && (integer == 0 || integer == 1)
                       ? ""
                       : key + " must be 0 or 1";
        if (key == "SlewRate" || key == "GuideRate")
            return parseInteger(value, integer) && integer >= 0 && integer <= 9
                       ? ""
                       : key + " must be a rate index from 0 to 9";
        if (key == "NetworkAddress") {
            netlink::NetworkAddress address;
            std::string why;
            // The parse runs before the message is put together, so `why` is filled by then. An
            // empty value skips the parse, as it selects the serial port.
            return value.empty() || netlink::parseNetworkAddress(value, address, why)
                       ? ""
                       : "NetworkAddress must be HOST:PORT, HOST or [IPv6]:PORT (or empty for the "
                         "serial port): " + why;
        }
        if (key == "ParkPos")
            return parseInteger(value, integer) && integer >= 0 && integer <= 2
                       ? ""
                       : "ParkPos must be 0, 1 or 2";
        // The driver reads text settings into 255 bytes.
        if (key == "TraceFile")
            return value.size() <= 255 ? "" : "TraceFile must be a path of at most 255 bytes";
    }
    if (section == "Site") {
        if (key == "Latitude")
            return parseNumber(value, real) && real >= -90 && real <= 90
                       ? ""
                       : "Latitude must be degrees from -90 to 90";
        if (key == "Longitude")
            return parseNumber(value, real) && real >= -180 && real <= 180
                       ? ""
                       : "Longitude must be degrees from -180 to 180, east positive";
        // Fractions are allowed: 5.5 passes, 14.5 does not.
        if (key == "TimeZone")
            return parseNumber(value, real) && real >= -12 && real <= 14
                       ? ""
                       : "TimeZone must be hours from -12 to 14";
    }
    return "";
}

namespace {

bool sameLetters(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // tolower is undefined for negative values, which bytes above 127 would be where char is
        // signed.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

}  // namespace

// Ignores case. Without a dot the key matches in whichever section has it, so "latitude" finds
// Site.Latitude. The result points into the table and is null when nothing matches.
const KnownKey* findKnownKey(const std::string& text)
{
    const std::size_t dot = text.find('.');
    for (const KnownKey& known : KnownKeys) {
        const bool named = dot == std::string::npos
                               ? sameLetters(text, known.key)
                               : sameLetters(text.substr(0, dot), known.section) &&
                                     sameLetters(text.substr(dot + 1), known.key);
        if (named)
            return &known;
    }
    return nullptr;
}

std::string shortName(const KnownKey& known)
{
    return std::string(known.section) == Section
               ? std::string(known.key)
               : std::string(known.section) + "." + known.key;
}

std::string settingRulesText()
{
    std::string text = "Keys:\n";
    for (const KnownKey& known : KnownKeys) {
        std::string name = shortName(known);
        // Pads to 26 columns; a longer name still gets one blank before its meaning.
        name.resize(std::max<std::size_t>(name.size() + 1, 26), ' ');
        const std::string fallback = known.fallback;
        text += "  " + name + known.meaning + " (default " +
                (fallback.empty() ? std::string("empty") : fallback) + ")\n";
    }
    return text;
}

std::string knownKeyNames()
{
    std::string names;
    for (const KnownKey& known : KnownKeys)
        names += (names.empty() ? "" : ", ") + shortName(known);
    return names;
}

// Splits at the first dot, so "a.b.c" gives "a" and "b.c". `section` must not be the same string
// as `text`, which is read again after `section` is written.
void splitKey(const std::string& text, std::string& section, std::string& key)
{
    const std::size_t dot = text.find('.');
    if (dot == std::string::npos) {
        section = Section;
        key = text;
    } else {
        section = text.substr(0, dot);
        key = text.substr(dot + 1);
    }
}

}  // namespace cli
