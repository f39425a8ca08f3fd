#pragma once
// The settings a user changes in the controller itself: horizon and overhead
// limits, meridian limits, automatic flip and what a flip does at home,
// tracking compensation, backlash and the pulse-guide rate. Each setter
// applies the rules of the firmware generation (ranges, whole-degree or
// whole-step quantising) and writes what that generation keeps through a
// power cycle to the store; the constructor reads it back as a power-up does.

#include <string>

#include "sim/command_errors.h"
#include "sim/settings_store.h"

namespace sim {

enum class FlipHome { Direct, Visit, Pause };
enum class Compensation { Off, Refraction, Model };

struct SettingsDefaults {
    bool currentGeneration = true;  // firmware 10 and later; false: the 4.x line
    long horizonDeg = -10;          // power-up values while the store holds none
    long overheadDeg = 80;
    // The older generation keeps backlash in motor steps.
    double stepsPerDegree = 1280.0;
    std::string storePath;          // empty: nothing is kept through a restart
};

class ControllerSettings {
public:
    explicit ControllerSettings(const SettingsDefaults& defaults);

    bool currentGeneration() const { return current; }

    long horizonDeg() const { return horizon; }
    long overheadDeg() const { return overhead; }
    CommandError setHorizon(long degrees);
    CommandError setOverhead(long degrees);

    // Meridian limits in minutes of hour angle past the meridian, as read
    // and sent; the older generation keeps whole degrees.
    long meridianEastMinutes() const { return minutesOf(meridianEast); }
    long meridianWestMinutes() const { return minutesOf(meridianWest); }
    double meridianEastDeg() const { return meridianEast; }
    double meridianWestDeg() const { return meridianWest; }
    CommandError setMeridianEast(long minutes) { return setMeridian(meridianEast, minutes, "meridian-east"); }
    CommandError setMeridianWest(long minutes) { return setMeridian(meridianWest, minutes, "meridian-west"); }

    bool autoFlip() const { return autoFlip_; }
    void setAutoFlip(bool on) { autoFlip_ = on; }
    FlipHome flipHome() const { return flipHome_; }
    void setFlipHome(FlipHome mode) { flipHome_ = mode; }

    Compensation compensation() const { return compensation_; }
    bool compensationDual() const { return dual; }
    // :To :Tr :Tn, then :T1 / :T2; the generations differ in what each does.
    void selectCompensation(Compensation mode);
    void singleAxis();
    void dualAxis();
    // The older generation's solar, lunar and king rates turn compensation off.
    void compensationOff() { compensation_ = Compensation::Off; dual = false; }

    // Backlash in arc-seconds, 0..3600; the older generation reads back
    // whole motor steps.
    long backlashRa() const { return backlashArcsec(backlashRa_); }
    long backlashDec() const { return backlashArcsec(backlashDec_); }
    CommandError setBacklashRa(long arcsec) { return setBacklash(backlashRa_, arcsec, "backlash-ra"); }
    CommandError setBacklashDec(long arcsec) { return setBacklash(backlashDec_, arcsec, "backlash-dec"); }

    int pulseRate() const { return pulseRate_; }

    // The older line found a stored value out of range at power-up and
    // replaced it with its default.
    bool memoryInitError() const { return nvInitError; }
    void setPulseRate(int index);   // 0..2, kept through a power cycle

private:
    long minutesOf(double degrees) const;
    CommandError setMeridian(double& degrees, long minutes, const char* key);
    long backlashArcsec(double stored) const;
    CommandError setBacklash(double& stored, long arcsec, const char* key);
    void loadStore();
    void save(const std::string& key, const std::string& value);

    bool current;
    double stepsPerDegree;
    SettingsStore store;
    SettingsStore::Values stored;   // the memory's contents, as last written

    long horizon;
    long overhead;
    double meridianEast;    // degrees (whole degrees on the older generation)
    double meridianWest;
    bool autoFlip_ = false;
    FlipHome flipHome_;
    Compensation compensation_ = Compensation::Off;
    bool dual = false;
    bool rememberedDual = false;   // older generation: applied to later :To / :Tr
    double backlashRa_ = 0;        // arc-seconds; steps on the older generation
    double backlashDec_ = 0;
    int pulseRate_;
    bool nvInitError = false;
};

}  // namespace sim
