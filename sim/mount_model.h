#pragma once
// Model of the mount behind the simulated controller: pointing, gotos,
// tracking, manual moves, park and home, pier side, limits, site and clock.
// It reads time only through SimClock and advances lazily on every call.
// At power-up the motors are in standby until something moves or tracks.

#include <string>

#include "sim/command_errors.h"
#include "sim/controller_settings.h"
#include "sim/sim_clock.h"

namespace sim {

constexpr double kSiderealArcsecPerS = 15.0410681;
constexpr double kLunarArcsecPerS = 15.0410681 - 0.549;
constexpr double kSolarArcsecPerS = 15.0;
constexpr double kParkSettleS = 1.0;     // parked only after the mount came to rest
constexpr double kHomeSettleS = 0.8;     // 'H' shows this long before 'h' goes
// A controller without a clock chip counts from 01/01/00 00:00:00 at power-up.
constexpr double kPowerUpUnixTime = 946684800.0;
constexpr double kMoveTimeoutS = 10.0;   // a manual move ends by itself without a stop

enum class RateKind { Sidereal, Lunar, Solar };
enum class PierSide { None, East, West };
enum class ParkState { NotParked, Parking, Parked, Failed };

// Answers of a goto or sync request, as the controller numbers them.
enum GotoCode {
    kGotoStarted = 0,
    kBelowHorizon = 1,
    kAboveOverhead = 2,
    kStandby = 3,
    kParked = 4,
    kGotoInProgress = 5,
    kOutsideLimits = 6,
    kHardwareFault = 7,
    kAlreadyMoving = 8,
    kOtherError = 9,
};

struct MountConfig {
    double slewRateDegPerS = 30.0;
    std::string firmware = "10.28u";
    double latitude = 0.0;        // 0 and 0 at power-up, until a site is sent
    double longitudeWest = 0.0;   // west positive, as the controller keeps it
    double timezone = 0.0;        // hours added to local time to get UTC
    // Power-up limits while the store holds none (the firmware's defaults).
    double horizonDeg = -10.0;
    double overheadDeg = 80.0;
    long axis1MinDeg = -180;      // hour-angle limits of axis 1, in degrees
    long axis1MaxDeg = 180;
    bool startParked = false;
    bool parkPositionSaved = true;
    bool parkFails = false;       // a park that starts ends failed ('F')
    // A clock chip or GPS gives the controller the host's date and time from
    // power-up; without, it refuses gotos until both have been sent.
    bool clockSet = false;
    // The sky starts at a chosen sidereal time and runs on from there, whatever
    // site, date and time are set later (for demos and tests).
    bool fixLst = false;
    double lstHours = 0.0;
    // File that keeps what the controller's memory keeps through a restart.
    std::string storePath;
    double stepsPerDegree = 1280.0;  // the older generation keeps backlash in steps
};

class MountModel {
public:
    MountModel(const MountConfig& config, const SimClock& clock);

    // Brings the model to the clock's current time.
    void update();

    // Pointing, right ascension in hours and declination in degrees.
    double ra();
    double dec();
    double hourAngle();   // hours, -12..12
    double altitude();    // degrees

    void setTargetRa(double hours) { targetRa = hours; }
    void setTargetDec(double degrees) { targetDec = degrees; }
    void setTargetAlt(double degrees) { targetAlt = degrees; }
    void setTargetAz(double degrees) { targetAz = degrees; }
    double getTargetRa() const { return targetRa; }
    double getTargetDec() const { return targetDec; }

    int gotoTarget();   // GotoCode
    int gotoAltAz();    // GotoCode; the target stays fixed to the ground
    int syncToTarget(); // GotoCode
    void stop();        // ends gotos, park, homing and moves; tracking unchanged

    bool trackingOn();
    void trackingOff();
    void selectTrackingRate(RateKind kind);
    void selectRate(int index);
    int selectedRate() const { return rateIndex; }
    // :R0 .. :R2 also set the pulse-guide rate.
    double rateMultiple(int index) const;   // manual rate in multiples of sidereal

    void startMove(char direction);   // 'n', 's', 'e', 'w'
    void stopMove(char direction);

    // Each refusal leaves its reason in refusal().
    bool park();
    bool unpark();   // also "1" at home when not parked
    bool setParkHere();
    void home();
    // Goes on with a meridian flip that waits at home.
    void continueFlip();
    CommandError refusal() const { return refusal_; }

    ControllerSettings& settings() { return settings_; }

    std::string status();   // status characters, without '#'
    char pierSideLetter();  // 'E', 'W', or 'N' while none or homing
    long axis1Min() const { return cfg.axis1MinDeg; }
    long axis1Max() const { return cfg.axis1MaxDeg; }

    // A new longitude, date or time leaves the axes where they are: the hour
    // angle stays and the right ascension follows the new sidereal time.
    void setLongitude(double westDegrees);
    double longitude() const { return cfg.longitudeWest; }
    void setLatitude(double degrees) { cfg.latitude = degrees; }
    double latitude() const { return cfg.latitude; }
    void setTimezone(double hours) { cfg.timezone = hours; }
    double timezone() const { return cfg.timezone; }
    void setDate(int year, int month, int day);
    void setTime(double secondsOfDay);
    void localDate(int& year, int& month, int& day);
    double localTimeOfDay();
    double utcNow();   // controller's clock, seconds since 1970 UTC
    double lst();      // local sidereal time, hours

    const std::string& firmware() const { return cfg.firmware; }
    // The current firmware generation (10 and later) takes more forms.
    bool currentGeneration() const;

    // State, for tests and traces.
    bool isSlewing();
    bool isTracking();
    ParkState parkState();
    bool isAtHome();
    bool isMoving();
    bool inStandby() const { return standby; }

private:
    // A meridian flip: straight over (FlipTurn: the half turn of axis 1, on
    // the target), on its way through home, or waiting there; it ends as a
    // Goto to the target it was tracking.
    enum class Slew { None, Goto, Fixed, Park, Home, FlipTurn, FlipHome, FlipWait };

    void step(double dt);
    double lstAt(double t) const;
    double altitudeOf(double ha, double dec) const;
    int checkTarget(double ha, double dec);
    bool clockReady() const { return dateSet && timeSet; }
    void startSlew(Slew kind, double ha, double dec);
    // The side of the pier a goto to this hour angle takes within the
    // meridian limits; false when neither side may reach it.
    bool pierFor(double ha, PierSide& side) const;
    double secondsToWestLimit() const;
    void checkMeridian();   // stops tracking, or flips, past the west limit
    // The limit the mount stands beyond, as the status numbers it (2 horizon,
    // 12 overhead, 7 meridian); 0 for none.
    int limitBeyond() const;
    // Sets the limit error while tracking beyond a limit (and stops tracking),
    // holds it while the mount stays beyond, and clears it once it is not.
    void checkLimits();
    bool inLimitError() const { return generalError == 2 || generalError == 7 || generalError == 12; }
    bool refuse(CommandError why) {
        refusal_ = why;
        return false;
    }

    MountConfig cfg;
    ControllerSettings settings_;
    const SimClock& clock;
    double t;             // model time (clock's monotonic scale)
    double mono0, unix0;  // clock readings at power-up
    double utcOffset = 0; // controller clock minus host clock, seconds
    bool dateSet, timeSet;

    double ra_ = 0, dec_ = 90;
    double targetRa = 0, targetDec = 0, targetAlt = 0, targetAz = 0;
    bool tracking = false;
    RateKind rateKind = RateKind::Sidereal;
    int rateIndex = 6;   // 20x at power-up
    bool standby = true; // motors disabled
    CommandError refusal_ = CommandError::None;

    Slew slew = Slew::None;
    double slewRa = 0, slewHa = 0, slewDec = 0;   // slew target (Goto: ra; others: ha)
    double settleUntil = -1;                      // park, home: end of the settling time

    int moveAxis1 = 0, moveAxis2 = 0;             // +1 east/north, -1 west/south
    double moveRate1 = 0, moveRate2 = 0;          // multiples of sidereal
    double moveEnd1 = 0, moveEnd2 = 0;

    ParkState park_ = ParkState::NotParked;
    bool parkSaved;
    double parkHa, parkDec;
    PierSide parkPier = PierSide::None;
    bool atHome = true;
    PierSide pier = PierSide::None;
    double homeHa, homeDec;
    double flipRa = 0, flipDec = 0;   // target of a meridian flip under way
    int generalError = 0;             // last status character: 7 meridian limit, 15 memory
};

}  // namespace sim
