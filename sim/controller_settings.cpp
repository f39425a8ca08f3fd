/*
 * Turns each change of a controller setting into the range, rounding and stored form of one of two
 * firmware generations, chosen once at construction. The constructor fills in power-up values,
 * then lays over them what the store holds for the same generation. The setters for limits,
 * backlash and pulse rate check their argument before touching anything, update the member, then
 * write the shared map of stored text through save(). The compensation methods change members
 * only, so their state does not outlive the object.
 */
#include "sim/controller_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace sim {
namespace {

constexpr long kHorizonMin = -30, kHorizonMax = 30;
constexpr long kOverheadMin = 60, kOverheadMax = 90;
constexpr long kBacklashMax = 3600;

std::string number(double value) {
    // Seventeen significant digits let a double come back from the text unchanged.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", value);
    return buf;
}

bool readNumber(const SettingsStore::Values& values, const char* key, double& out) {
    const auto it = values.find(key);
    // On empty text strtod leaves the end pointer at the terminator, which the check below would
    // accept as 0, so empty values are turned away here.
    if (it == values.end() || it->second.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(it->second.c_str(), &end);
    if (*end != '\0' || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// The older generation keeps a meridian limit in one byte: whole degrees up
// to 60, then two degrees a step (the division drops the odd degree).
long compressMeridian(long degrees) {
    // 75 becomes (75 - 60) / 2 + 60 = 67, and expandMeridian() turns 67 back into 74.
    if (degrees > 60) return (degrees - 60) / 2 + 60;
    if (degrees < -60) return (degrees + 60) / 2 - 60;
    return degrees;
}

long expandMeridian(long code) {
    if (code > 60) return (code - 60) * 2 + 60;
    if (code < -60) return (code + 60) * 2 - 60;
    return code;
}

}  // namespace

// `current` is declared ahead of the members whose values depend on it, since members initialise
// in declaration order.
ControllerSettings::ControllerSettings(const SettingsDefaults& defaults)
    : current(defaults.currentGeneration),
      stepsPerDegree(defaults.stepsPerDegree),
      store(defaults.storePath),
      horizon(std::clamp(defaults.horizonDeg, kHorizonMin, kHorizonMax)),
      overhead(std::clamp(defaults.overheadDeg, kOverheadMin, kOverheadMax)),
      // Fresh memory: 15 degrees each side; the older line's first boot
      // writes 7.5, which it keeps as 8.
      meridianEast(current ? 15.0 : 8.0),
      meridianWest(current ? 15.0 : 8.0),
      flipHome_(current ? FlipHome::Visit : FlipHome::Direct),
      pulseRate_(current ? 1 : 2) {
    loadStore();
}

void ControllerSettings::loadStore() {
    const SettingsStore::Values values = store.load();
    const auto generation = values.find("generation");
    // Memory written by the other firmware line reads as never written.
    if (generation == values.end() || generation->second != (current ? "10" : "4")) return;
    // Copied only after the generation matched, so the next save() does not carry over values of
    // the other line.
    stored = values;
    double v = 0;
    // The current line clamps a stored value into range; the older one
    // replaces it with its default and reports a memory error.
    auto limit = [this](long read, long low, long high, long fallback) {
        // A stored horizon of 45 gives 30 here, but -10 and nvInitError on the older line.
        if (current) return std::clamp(read, low, high);
        if (read >= low && read <= high) return read;
        nvInitError = true;
        return fallback;
    };
    if (readNumber(values, "horizon", v)) horizon = limit(std::lround(v), kHorizonMin, kHorizonMax, -10);
    if (readNumber(values, "overhead", v)) overhead = limit(std::lround(v), kOverheadMin, kOverheadMax, 80);
    for (auto [key, target] : {std::pair<const char*, double*>{"meridian-east", &meridianEast},
                               std::pair<const char*, double*>{"meridian-west", &meridianWest}}) {
        if (!readNumber(values, key, v)) continue;
        if (current) {
            *target = std::clamp(v, -360.0, 360.0);
        } else {
            // The byte code is undone before the range check: 120 stands for 180 degrees, while
            // 121 gives 182 and is replaced by 0.
            const long d = expandMeridian(std::lround(v));
            const bool bad = d < -180 || d > 180;
            *target = bad ? 0.0 : static_cast<double>(d);
            nvInitError = nvInitError || bad;
        }
    }
    for (auto [key, target] : {std::pair<const char*, double*>{"backlash-ra", &backlashRa_},
                               std::pair<const char*, double*>{"backlash-dec", &backlashDec_}}) {
        // Not limited here; backlashArcsec() clamps to 0..3600 on each read.
        if (readNumber(values, key, v)) *target = v;
    }
    if (readNumber(values, "pulse-rate", v)) pulseRate_ = static_cast<int>(std::clamp(std::lround(v), 0L, 2L));
}

void ControllerSettings::save(const std::string& key, const std::string& value) {
    stored["generation"] = current ? "10" : "4";
    stored[key] = value;
    store.save(stored);
}

CommandError ControllerSettings::setHorizon(long degrees) {
    if (degrees < kHorizonMin || degrees > kHorizonMax) return CommandError::ParamRange;
    horizon = degrees;
    save("horizon", std::to_string(degrees));
    return CommandError::None;
}

CommandError ControllerSettings::setOverhead(long degrees) {
    if (degrees < kOverheadMin || degrees > kOverheadMax) return CommandError::ParamRange;
    overhead = degrees;
    save("overhead", std::to_string(degrees));
    return CommandError::None;
}

// One degree of hour angle is four minutes of time, so 7.5 degrees read as 30.
long ControllerSettings::minutesOf(double degrees) const { return std::lround(degrees * 4.0); }

CommandError ControllerSettings::setMeridian(double& degrees, long minutes, const char* key) {
    if (current) {
        const double d = minutes / 4.0;
        if (d < -360.0 || d > 360.0) return CommandError::ParamRange;
        degrees = d;
        save(key, number(d));
        return CommandError::None;
    }
    const long d = minutes / 4;  // the fraction of a degree is dropped
    // Checked after the division, so 723 minutes pass as 180 degrees; 31 minutes are kept as 7
    // degrees and read back as 28.
    if (d < -180 || d > 180) return CommandError::ParamRange;
    degrees = static_cast<double>(d);
    save(key, std::to_string(compressMeridian(d)));
    return CommandError::None;
}

void ControllerSettings::selectCompensation(Compensation mode) {
    compensation_ = mode;
    if (current) {
        dual = false;
        return;
    }
    // Off forgets the dual-axis choice, whereas moving between Refraction and Model keeps it.
    if (mode == Compensation::Off) rememberedDual = false;
    dual = mode != Compensation::Off && rememberedDual;
}

void ControllerSettings::singleAxis() {
    rememberedDual = false;
    dual = false;
}

void ControllerSettings::dualAxis() {
    rememberedDual = true;
    // With compensation off the choice is only remembered; on the older generation the next
    // selectCompensation() applies it.
    if (compensation_ != Compensation::Off) dual = true;
}

long ControllerSettings::backlashArcsec(double kept) const {
    // At 1280 steps per degree, 36 arc-seconds are kept as 13 steps, which come to 36.56 and read
    // back as 37.
    double arcsec = current ? kept : kept * 3600.0 / stepsPerDegree;
    return std::clamp(std::lround(arcsec), 0L, kBacklashMax);
}

CommandError ControllerSettings::setBacklash(double& target, long arcsec, const char* key) {
    if (arcsec < 0 || arcsec > kBacklashMax) return CommandError::ParamRange;
    if (current) {
        target = static_cast<double>(arcsec);
        save(key, std::to_string(arcsec));
        return CommandError::None;
    }
    const long steps = std::lround(arcsec * stepsPerDegree / 3600.0);
    target = static_cast<double>(steps);
    save(key, std::to_string(steps & 0xFFFF));  // a 16-bit word in the memory
    return CommandError::None;
}

void ControllerSettings::setPulseRate(int index) {
    // An index already in force returns early too, which spares a write to the store.
    if (index < 0 || index > 2 || index == pulseRate_) return;
    pulseRate_ = index;
    save("pulse-rate", std::to_string(index));
}

}  // namespace sim
