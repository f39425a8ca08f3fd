/*
 * Simulates an equatorial telescope mount that advances only when asked. Calls that need the
 * current state first run update(), which steps model time t up to the clock and checks the
 * meridian and the other limits after each step. Position is held as right ascension and
 * declination, and the hour angle is derived from sidereal time, so whatever shifts sidereal time
 * must adjust ra_ too. Slews, park, homing and meridian flips share one state, slew, begun by
 * startSlew() and finished in step(), while manual moves run beside it through the moveAxis
 * fields. generalError carries a limit code that blocks gotos, moves and parking until the mount
 * is back within its limits.
 */
#include "sim/mount_model.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "sim/formats.h"

namespace sim {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;
constexpr double kStep = 0.05;  // integration step, seconds
constexpr double kSiderealPerSolar = 1.00273790935;

// fmod keeps the sign of its argument, so negative hours need the extra 24: -1 becomes 23, and 25
// becomes 1.
double wrap24(double h) {
    h = std::fmod(h, 24.0);
    return h < 0 ? h + 24.0 : h;
}

// Maps hours to -12 up to but not including 12, negative being east of the meridian: 13 becomes
// wrap24(25) - 12 = -11, and 12 itself becomes -12.
double wrapHa(double h) {
    h = wrap24(h + 12.0) - 12.0;
    return h;
}

// Moves value toward target by at most maxStep; true when it got there.
bool approach(double& value, double target, double maxStep) {
    // With value 10, target 12 and maxStep 1.5 the first call leaves 11.5 and returns false; the
    // second finds 0.5 left, lands exactly on 12 and returns true. Once there, further calls keep
    // returning true, which the settling phases in step() rely on.
    double d = target - value;
    if (std::fabs(d) <= maxStep) {
        value = target;
        return true;
    }
    value += d > 0 ? maxStep : -maxStep;
    return false;
}

// atoi stops at the first character that is not a digit, so "10.28u" counts as 10. Text that does
// not start with a number gives 0 and so the older generation.
bool isCurrentFirmware(const std::string& version) { return std::atoi(version.c_str()) >= 10; }

SettingsDefaults settingsDefaultsOf(const MountConfig& config) {
    SettingsDefaults d;
    d.currentGeneration = isCurrentFirmware(config.firmware);
    // Limits go to the settings as whole degrees, rounded to the nearest: 79.6 becomes 80.
    d.horizonDeg = std::lround(config.horizonDeg);
    d.overheadDeg = std::lround(config.overheadDeg);
    d.stepsPerDegree = config.stepsPerDegree;
    d.storePath = config.storePath;
    return d;
}

double gmstHours(double unixSeconds) {
    // Days since the J2000 epoch: 2440587.5 is the Julian date of Unix time 0. At Unix time
    // 946728000 d is 0 and the result is 18.697 h.
    double d = unixSeconds / 86400.0 + 2440587.5 - 2451545.0;
    return wrap24(18.697374558 + 24.06570982441908 * d);
}

}  // namespace

MountModel::MountModel(const MountConfig& config, const SimClock& c)
    : cfg(config), settings_(settingsDefaultsOf(config)), clock(c), t(c.monotonic()),
      mono0(c.monotonic()), unix0(c.unixTime()),
      dateSet(config.clockSet), timeSet(config.clockSet), parkSaved(config.parkPositionSaved) {
    // The home position points at the celestial pole of the site's hemisphere, with axis 1 at -90
    // degrees (-6 h). Until setParkHere() stores another position, parking goes to this same
    // place.
    homeDec = cfg.latitude < 0 ? -90.0 : 90.0;
    homeHa = -6.0;
    parkHa = homeHa;
    parkDec = homeDec;
    // Makes the controller's clock start at kPowerUpUnixTime whatever the host's clock says. It
    // must come before the lstAt() calls below, which read utcOffset.
    if (!cfg.clockSet) utcOffset = kPowerUpUnixTime - unix0;
    // Code 15 is not one of the limit errors, so it blocks no goto or move; a successful goto or
    // trackingOn() clears it.
    if (settings_.memoryInitError()) generalError = 15;  // shows as '?'
    dec_ = homeDec;
    ra_ = wrap24(lstAt(t) - homeHa);
    if (cfg.startParked && parkSaved) {
        park_ = ParkState::Parked;
        atHome = false;
        ra_ = wrap24(lstAt(t) - parkHa);
        dec_ = parkDec;
    }
}

// Takes the time as an argument so that step() can ask for the start and the end of a step.
// Longitude counts west positive, so it is subtracted: 75 degrees west puts local sidereal time 5
// h behind Greenwich.
double MountModel::lstAt(double when) const {
    if (cfg.fixLst) return wrap24(cfg.lstHours + (when - mono0) * kSiderealPerSolar / 3600.0);
    double utc = unix0 + (when - mono0) + utcOffset;
    return wrap24(gmstHours(utc) - cfg.longitudeWest / 15.0);
}

double MountModel::utcNow() {
    update();
    return unix0 + (t - mono0) + utcOffset;
}

double MountModel::lst() {
    update();
    return lstAt(t);
}

bool MountModel::currentGeneration() const { return isCurrentFirmware(cfg.firmware); }

void MountModel::update() {
    double now = clock.monotonic();
    while (t < now) {
        // Plain tracking or drift is linear: one step covers any span.
        bool idle = slew == Slew::None && moveAxis1 == 0 && moveAxis2 == 0;
        double dt = idle ? now - t : std::min(kStep, now - t);
        // Tracking toward the west meridian limit: stop there to see it reached.
        if (idle && tracking && pier == PierSide::West)
            dt = std::min(dt, std::max(kStep, secondsToWestLimit()));
        step(dt);
        t += dt;
        // The meridian check must come before the limit check. Past the west limit, limitBeyond()
        // would report 7 and checkLimits() would stop tracking before a flip could start; once a
        // flip has begun, checkLimits() leaves the mount alone.
        checkMeridian();
        checkLimits();
    }
    // Runs even when no time has passed, so a limit changed in the settings takes effect on the
    // next call.
    checkLimits();
}

// The order decides which code is shown when several limits are exceeded: horizon first, then
// overhead, then meridian. The meridian limit counts only on the west side of the pier.
int MountModel::limitBeyond() const {
    const double ha = wrapHa(lstAt(t) - ra_);
    const double alt = altitudeOf(ha, dec_);
    if (alt < static_cast<double>(settings_.horizonDeg())) return 2;
    // An overhead limit of 90 is none.
    const long overhead = settings_.overheadDeg();
    if (overhead < 90 && alt > static_cast<double>(overhead)) return 12;
    if (pier == PierSide::West && ha * 15.0 > settings_.meridianWestDeg()) return 7;
    return 0;
}

void MountModel::checkLimits() {
    // Gotos, parks, homing and flips are judged by their targets; tracking by
    // where it has taken the mount.
    if (slew != Slew::None) return;
    const int beyond = limitBeyond();
    // While an error stands, the code follows the position: it may change from one limit to
    // another, or drop to 0 once the mount is within all of them. Tracking is not resumed by that.
    if (inLimitError()) {
        generalError = beyond;
        return;
    }
    if (!tracking || beyond == 0) return;
    generalError = beyond;
    tracking = false;
}


// Advances the position by dt from model time t, which update() moves on afterwards; that is why
// deadlines are compared with t + dt. A slew takes the whole step, and tracking and manual moves
// apply only without one.
void MountModel::step(double dt) {
    double lstThen = lstAt(t);
    double lstNext = lstAt(t + dt);
    if (slew != Slew::None) {
        // The axes hold still against the sky's turning and move at the slew rate.
        double ha = wrapHa(lstThen - ra_);
        // A Goto aims at a point on the sky, so its hour angle is recomputed for the end of the
        // step; the other kinds aim at a fixed hour angle.
        double haTarget = slew == Slew::Goto ? wrapHa(lstNext - slewRa) : slewHa;
        if (slew == Slew::FlipWait) return;  // holds still at home
        if (slew == Slew::FlipTurn) {
            // On the target all the while (its right ascension held): only
            // the side of the pier changes.
            if (t + dt >= settleUntil) {
                slew = Slew::None;
                settleUntil = -1;
            }
            return;
        }
        // At 30 degrees per second a full step of 0.05 s moves an axis by at most 1.5 degrees.
        double maxStep = cfg.slewRateDegPerS * dt;
        double haDeg = ha * 15.0;
        // Axis 1 travels in plain degrees and does not cross the 180 degree point: from 170 to
        // -170 it goes 340 degrees back through 0, about 11.3 s at 30 degrees per second. Both
        // axes are moved before the results are combined, so one arriving early does not hold up
        // the other.
        bool axis1 = approach(haDeg, haTarget * 15.0, maxStep);
        bool axis2 = approach(dec_, slewDec, maxStep);
        ra_ = wrap24(lstNext - haDeg / 15.0);
        if (!(axis1 && axis2)) return;
        switch (slew) {
            case Slew::Goto:
                // Sets the exact target in place of the value converted back from degrees, so no
                // rounding error remains.
                ra_ = wrap24(slewRa);
                slew = Slew::None;
                break;
            case Slew::Fixed:
                slew = Slew::None;
                break;
            case Slew::FlipHome:
                if (settings_.flipHome() == FlipHome::Pause) {
                    slew = Slew::FlipWait;
                } else {
                    // The second leg of the flip is an ordinary Goto to the saved target. The side
                    // of the pier and tracking were settled when the flip began.
                    slew = Slew::Goto;
                    slewRa = flipRa;
                    slewDec = flipDec;
                }
                break;
            case Slew::FlipTurn:
            case Slew::FlipWait:
                break;
            case Slew::Home:
                // At home ('H') while still homing ('h') until the axes settle.
                atHome = true;
                pier = PierSide::None;
                // A negative settleUntil means the axes have only now arrived. Later steps find
                // them still on target and come back here until the deadline has passed.
                if (settleUntil < 0) settleUntil = t + dt + kHomeSettleS;
                if (t + dt >= settleUntil) {
                    slew = Slew::None;
                    settleUntil = -1;
                }
                break;
            case Slew::Park:
                if (settleUntil < 0) settleUntil = t + dt + kParkSettleS;
                if (t + dt >= settleUntil) {
                    slew = Slew::None;
                    settleUntil = -1;
                    // parkFails makes the park end as Failed after the full travel and settling
                    // time, not at the request.
                    park_ = cfg.parkFails ? ParkState::Failed : ParkState::Parked;
                    tracking = false;
                }
                break;
            case Slew::None:
                break;
        }
        return;
    }
    // Earth's turning against the tracking rate: without tracking the right
    // ascension grows at the sidereal rate.
    double trackRate = 0.0;
    if (tracking) {
        trackRate = rateKind == RateKind::Lunar   ? kLunarArcsecPerS
                    : rateKind == RateKind::Solar ? kSolarArcsecPerS
                                                  : kSiderealArcsecPerS;
    }
    // Arcseconds per second divided by 15 and 3600 give hours of right ascension per second.
    // Sidereal tracking leaves ra_ unchanged; the lunar rate lags by 0.549 arcseconds per second,
    // so ra_ grows by about 0.0366 h in an hour.
    ra_ += (kSiderealArcsecPerS - trackRate) / 15.0 / 3600.0 * dt;
    if (moveAxis1 != 0) {
        ra_ += moveAxis1 * moveRate1 * kSiderealArcsecPerS / 15.0 / 3600.0 * dt;
        if (t + dt >= moveEnd1) moveAxis1 = 0;
    }
    if (moveAxis2 != 0) {
        // Rate 6 is 20 times sidereal, about 0.084 degrees per second, so a move left to its 10 s
        // timeout covers about 0.84 degrees.
        dec_ += moveAxis2 * moveRate2 * kSiderealArcsecPerS / 3600.0 * dt;
        dec_ = std::clamp(dec_, -90.0, 90.0);
        if (t + dt >= moveEnd2) moveAxis2 = 0;
    }
    ra_ = wrap24(ra_);
}

double MountModel::ra() {
    update();
    return ra_;
}

double MountModel::dec() {
    update();
    return dec_;
}

double MountModel::hourAngle() {
    update();
    return wrapHa(lstAt(t) - ra_);
}

// The usual spherical formula for altitude, ha in hours and the rest in degrees. At latitude 50,
// declination 0 on the meridian gives 40. The clamp keeps rounding from pushing the sine past 1,
// where asin would return NaN.
double MountModel::altitudeOf(double ha, double dec) const {
    double lat = cfg.latitude * kDeg;
    double s = std::sin(lat) * std::sin(dec * kDeg) +
               std::cos(lat) * std::cos(dec * kDeg) * std::cos(ha * 15.0 * kDeg);
    return std::asin(std::clamp(s, -1.0, 1.0)) / kDeg;
}

double MountModel::altitude() {
    update();
    return altitudeOf(wrapHa(lstAt(t) - ra_), dec_);
}

bool MountModel::pierFor(double ha, PierSide& side) const {
    // West of the pier the mount looks east and may track past the meridian
    // up to the west limit; east of it, it may reach back past the meridian
    // by the east limit. The natural side comes first.
    const double haDeg = ha * 15.0;
    const bool westOk = haDeg <= settings_.meridianWestDeg() && haDeg <= 180.0;
    const bool eastOk = haDeg >= -settings_.meridianEastDeg() && haDeg >= -180.0;
    // A negative hour angle takes the west side if the west limit allows it, otherwise the east
    // side if its limit reaches that far. From 0 up the east side comes first, and the west is a
    // fallback needed only when the east limit is negative. side is left untouched when the result
    // is false.
    if (ha < 0 && westOk) {
        side = PierSide::West;
        return true;
    }
    if (eastOk) {
        side = PierSide::East;
        return true;
    }
    if (westOk) {
        side = PierSide::West;
        return true;
    }
    return false;
}

// Time until a target at fixed right ascension reaches the limit. With a limit of 15 degrees and
// an hour angle of -1 h, 2 sidereal hours remain, about 7180 s. At the lunar or solar rate the
// hour angle grows more slowly, so the estimate falls short and update() simply goes round again.
double MountModel::secondsToWestLimit() const {
    const double ha = wrapHa(lstAt(t) - ra_);
    return (settings_.meridianWestDeg() / 15.0 - ha) * 3600.0 / kSiderealPerSolar;
}

void MountModel::checkMeridian() {
    if (slew != Slew::None || !tracking || pier != PierSide::West) return;
    const double haDeg = wrapHa(lstAt(t) - ra_) * 15.0;
    if (haDeg <= settings_.meridianWestDeg()) return;
    // A flip is a goto to the same target from the east side: it cannot be
    // made where that goto would be refused.
    const double alt = altitudeOf(haDeg / 15.0, dec_);
    const long overhead = settings_.overheadDeg();
    const bool flipRefused = alt < static_cast<double>(settings_.horizonDeg()) ||
                             (overhead < 90 && alt > static_cast<double>(overhead)) ||
                             haDeg > static_cast<double>(cfg.axis1MaxDeg);
    if (!settings_.autoFlip() || flipRefused) {
        tracking = false;
        generalError = 7;
        return;
    }
    // The flip: to the same target from the east side of the pier. The older
    // line always goes through home; the current one unless told to go direct.
    flipRa = ra_;
    flipDec = dec_;
    pier = PierSide::East;
    const bool viaHome = settings_.flipHome() != FlipHome::Direct || !currentGeneration();
    if (viaHome) {
        startSlew(Slew::FlipHome, homeHa, homeDec);
    } else {
        startSlew(Slew::FlipTurn, 0.0, flipDec);
        // Must follow startSlew(), which resets settleUntil to -1. The half turn takes 6 s at 30
        // degrees per second.
        settleUntil = t + 180.0 / cfg.slewRateDegPerS;
    }
}

void MountModel::continueFlip() {
    update();
    if (slew != Slew::FlipWait) return;
    slew = Slew::Goto;
    slewRa = flipRa;
    slewDec = flipDec;
}

// Shared by gotos and syncs, and changes nothing. The order sets which code wins: a parked mount
// answers kParked whatever the target, and states of the mount come before the position of the
// target.
int MountModel::checkTarget(double ha, double dec) {
    if (park_ == ParkState::Parked) return kParked;
    if (slew != Slew::None) return kGotoInProgress;
    if (!clockReady()) return kOutsideLimits;  // no date and time yet
    if (moveAxis1 != 0 || moveAxis2 != 0) return kAlreadyMoving;
    double alt = altitudeOf(ha, dec);
    if (alt < static_cast<double>(settings_.horizonDeg())) return kBelowHorizon;
    if (alt > static_cast<double>(settings_.overheadDeg())) return kAboveOverhead;
    double axis1 = ha * 15.0;
    if (axis1 < static_cast<double>(cfg.axis1MinDeg) || axis1 > static_cast<double>(cfg.axis1MaxDeg))
        return kOutsideLimits;
    return kGotoStarted;
}

// Common start of slews; callers do their checks first, because this clears atHome and standby. It
// does not set slewRa, so a Goto must fill that in afterwards. A failed park is forgotten with the
// next slew.
void MountModel::startSlew(Slew kind, double ha, double dec) {
    slew = kind;
    slewHa = ha;
    slewDec = dec;
    settleUntil = -1;
    atHome = false;
    standby = false;
    if (park_ == ParkState::Failed) park_ = ParkState::NotParked;
}

int MountModel::gotoTarget() {
    update();
    // A parked mount is let through so that checkTarget() can answer kParked in place of the limit
    // code.
    if (inLimitError() && park_ != ParkState::Parked) return kOutsideLimits;
    double ha = wrapHa(lstAt(t) - targetRa);
    int code = checkTarget(ha, targetDec);
    if (code != kGotoStarted) return code;
    // A sync at power-up leads here: it clears atHome but leaves standby on, so gotos answer
    // kStandby until something such as trackingOn() or a manual move ends standby.
    if (standby && !atHome) return kStandby;  // in standby only a goto from home wakes the motors
    PierSide side = PierSide::None;
    if (!pierFor(ha, side)) return kOutsideLimits;
    startSlew(Slew::Goto, ha, targetDec);
    slewRa = targetRa;
    pier = side;
    tracking = true;  // the mount tracks the target once there
    generalError = 0;
    return kGotoStarted;
}

int MountModel::gotoAltAz() {
    update();
    if (inLimitError() && park_ != ParkState::Parked) return kOutsideLimits;
    double lat = cfg.latitude * kDeg, alt = targetAlt * kDeg, az = targetAz * kDeg;
    // Converts altitude and azimuth to declination and hour angle, azimuth counting from north
    // through east. At latitude 0, altitude 0 and azimuth 90 give declination 0 and atan2(-1, 0),
    // which is -90 degrees or -6 h: due east.
    double sinDec = std::sin(lat) * std::sin(alt) + std::cos(lat) * std::cos(alt) * std::cos(az);
    double dec = std::asin(std::clamp(sinDec, -1.0, 1.0)) / kDeg;
    double ha = std::atan2(-std::sin(az) * std::cos(alt),
                           std::cos(lat) * std::sin(alt) - std::sin(lat) * std::cos(alt) * std::cos(az)) /
                kDeg / 15.0;
    int code = checkTarget(ha, dec);
    if (code != kGotoStarted) return code;
    if (standby && !atHome) return kStandby;
    PierSide side = PierSide::None;
    if (!pierFor(ha, side)) return kOutsideLimits;
    startSlew(Slew::Fixed, ha, dec);
    pier = side;
    generalError = 0;
    return kGotoStarted;
}

// Declares that the mount already points at the target: the position is overwritten and no slew
// starts. The pier side follows the sign of the hour angle alone, without the meridian limits that
// pierFor() applies.
int MountModel::syncToTarget() {
    update();
    double ha = wrapHa(lstAt(t) - targetRa);
    int code = checkTarget(ha, targetDec);
    if (code == kAlreadyMoving) code = kGotoStarted;  // a sync may land during a manual move
    if (code != kGotoStarted) return code;
    ra_ = wrap24(targetRa);
    dec_ = targetDec;
    pier = ha < 0 ? PierSide::West : PierSide::East;
    atHome = false;
    return kGotoStarted;
}

void MountModel::stop() {
    update();
    // An interrupted park is reported as Failed, not NotParked, until a new slew starts.
    if (slew == Slew::Park) park_ = ParkState::Failed;
    slew = Slew::None;
    settleUntil = -1;
    moveAxis1 = moveAxis2 = 0;
}

bool MountModel::trackingOn() {
    update();
    if (park_ == ParkState::Parked || park_ == ParkState::Parking) return refuse(CommandError::Parked);
    // The older generation does not start tracking during a goto.
    if (!currentGeneration() && slew != Slew::None) return refuse(CommandError::MountInMotion);
    // The current firmware takes :Te# before its date and time are set, yet
    // starts nothing: no tracking, the motors left in standby.
    if (currentGeneration() && !clockReady()) return true;
    tracking = true;
    atHome = false;
    standby = false;
    // Clears the error even if the mount still stands beyond a limit; in that case the next
    // update() raises it again and stops tracking.
    generalError = 0;
    return true;
}

void MountModel::trackingOff() {
    update();
    tracking = false;
}

void MountModel::selectRate(int index) {
    if (index < 0 || index > 9) return;
    rateIndex = index;
    settings_.setPulseRate(index);  // 0..2 only
}

void MountModel::selectTrackingRate(RateKind kind) {
    rateKind = kind;
    // The older generation's solar and lunar rates end compensation.
    if (!currentGeneration() && kind != RateKind::Sidereal) settings_.compensationOff();
}

double MountModel::rateMultiple(int index) const {
    static const double fixed[8] = {0.25, 0.5, 1, 2, 4, 8, 20, 48};
    if (index >= 0 && index < 8) return fixed[index];
    // Rates 8 and 9 follow the slew rate: at 30 degrees per second, rate 9 is about 7180 times
    // sidereal and rate 8 half of that.
    double max = cfg.slewRateDegPerS * 3600.0 / kSiderealArcsecPerS;
    return index == 8 ? max / 2.0 : max;
}

// The axes are independent, so a move on each can run at once. A new call for the same axis
// replaces its direction and rate and starts the timeout afresh; other letters change nothing. The
// rate is fixed at the start, so a later selectRate() does not affect a running move.
void MountModel::startMove(char direction) {
    update();
    // Stopped at a limit, the controller takes no guide or move.
    if (park_ == ParkState::Parked || slew != Slew::None || inLimitError()) return;
    double rate = rateMultiple(rateIndex);
    switch (direction) {
        case 'e': case 'w':
            moveAxis1 = direction == 'e' ? 1 : -1;
            moveRate1 = rate;
            moveEnd1 = t + kMoveTimeoutS;
            break;
        case 'n': case 's':
            moveAxis2 = direction == 'n' ? 1 : -1;
            moveRate2 = rate;
            moveEnd2 = t + kMoveTimeoutS;
            break;
        default:
            return;
    }
    atHome = false;
    standby = false;
}

// Either letter of a pair stops its axis, whichever way it is moving: 'w' also ends a move east.
void MountModel::stopMove(char direction) {
    update();
    if (direction == 'e' || direction == 'w') moveAxis1 = 0;
    if (direction == 'n' || direction == 's') moveAxis2 = 0;
}

// Returning true means parked already or on the way; step() sets the final state after arrival and
// kParkSettleS of rest. Calling it again during the park is refused as motion.
bool MountModel::park() {
    update();
    if (!parkSaved) return refuse(CommandError::NoParkPosition);
    if (park_ == ParkState::Parked) return true;
    if (park_ == ParkState::Parking) return refuse(CommandError::MountInMotion);
    if (slew != Slew::None || moveAxis1 != 0 || moveAxis2 != 0) return refuse(CommandError::MountInMotion);
    if (standby) return refuse(CommandError::InStandby);
    // Stopped at a limit: refused, and its reason left as it was.
    if (inLimitError()) return refuse(CommandError::None);
    startSlew(Slew::Park, parkHa, parkDec);
    park_ = ParkState::Parking;
    tracking = false;
    pier = parkPier;
    return true;
}

bool MountModel::unpark() {
    update();
    // Not parked but resting at home also succeeds: it only ends standby and, unlike a real
    // unpark, does not start tracking.
    if (park_ != ParkState::Parked) {
        if (!atHome || slew != Slew::None) return refuse(CommandError::NotParked);
        standby = false;
        return true;
    }
    if (!parkSaved) return refuse(CommandError::NoParkPosition);
    if (!clockReady()) return refuse(CommandError::Unspecified);
    park_ = ParkState::NotParked;
    tracking = true;
    standby = false;
    return true;
}

bool MountModel::setParkHere() {
    update();
    if (park_ == ParkState::Parked) return refuse(CommandError::Parked);
    if (slew != Slew::None || moveAxis1 != 0 || moveAxis2 != 0) return refuse(CommandError::MountInMotion);
    // Stored as an hour angle, not a right ascension, so the position stays fixed to the ground as
    // the sky turns.
    parkHa = wrapHa(lstAt(t) - ra_);
    parkDec = dec_;
    parkPier = pier;
    parkSaved = true;
    return true;
}

// Ends manual moves but is ignored during a slew. Unlike gotos, moves and parking it is not
// blocked by a limit error, so it can bring the mount off a limit: after homing, checkLimits()
// judges the home position and clears the code if that is within the limits.
void MountModel::home() {
    update();
    if (park_ == ParkState::Parked || slew != Slew::None) return;
    moveAxis1 = moveAxis2 = 0;
    startSlew(Slew::Home, homeHa, homeDec);  // also ends standby
    tracking = false;
}

// Clients read this by letter and by position from the end: the last three characters are pulse
// rate, manual rate and error. At power-up with compensation and flip options off and pulse rate 2
// it gives "nNpHEo260".
std::string MountModel::status() {
    update();
    const bool current = currentGeneration();
    std::string s;
    if (!tracking) s += 'n';
    if (slew == Slew::None) s += 'N';
    switch (park_) {
        case ParkState::NotParked: s += 'p'; break;
        case ParkState::Parking: s += 'I'; break;
        case ParkState::Parked: s += 'P'; break;
        case ParkState::Failed: s += 'F'; break;
    }
    if (atHome) s += 'H';
    if (current && slew == Slew::Home) s += 'h';
    if (moveAxis1 != 0 || moveAxis2 != 0) s += 'g';
    switch (settings_.compensation()) {
        case Compensation::Refraction: s += settings_.compensationDual() ? "r" : "rs"; break;
        case Compensation::Model: s += settings_.compensationDual() ? "t" : "ts"; break;
        case Compensation::Off:
            // Only the current generation shows the rate.
            if (current && rateKind == RateKind::Lunar) s += '(';
            if (current && rateKind == RateKind::Solar) s += 'O';
            break;
    }
    const FlipHome flipHome = settings_.flipHome();
    if (slew == Slew::FlipWait) s += 'w';
    if (current && flipHome == FlipHome::Visit) s += 'v';
    if (flipHome == FlipHome::Pause) s += 'u';
    if (settings_.autoFlip()) s += 'a';
    s += 'E';  // German equatorial mount
    s += pier == PierSide::East ? 'T' : pier == PierSide::West ? 'W' : 'o';
    s += static_cast<char>('0' + settings_.pulseRate());
    s += static_cast<char>('0' + rateIndex);
    // Codes above 9 run on into the characters after '9': 12 shows as '<' and 15 as '?'.
    s += static_cast<char>('0' + generalError);
    return s;
}

char MountModel::pierSideLetter() {
    update();
    // During homing pier still holds the side the mount came from, as step() clears it only on
    // arrival; this hides it.
    if (slew == Slew::Home || pier == PierSide::None) return 'N';
    return pier == PierSide::East ? 'E' : 'W';
}

void MountModel::setLongitude(double westDegrees) {
    // The hour angle must be read before the longitude changes, because it depends on sidereal
    // time. Going 15 degrees further west sets sidereal time back 1 h, and ra_ drops by 1 h with
    // it.
    double ha = hourAngle();
    cfg.longitudeWest = westDegrees;
    ra_ = wrap24(lstAt(t) - ha);
}

void MountModel::setDate(int year, int month, int day) {
    double ha = hourAngle();
    double local = utcNow() - cfg.timezone * 3600.0;
    double days = std::floor(local / 86400.0);
    double sod = local - days * 86400.0;
    double newLocal = static_cast<double>(daysFromCivil(year, month, day)) * 86400.0 + sod;
    // Shifts the clock by whole days and keeps the local time of day. With timezone 5 and 02:00
    // UTC on 10 March, it is 21:00 on 9 March locally; setting 12 March adds 3 days, 259200 s.
    utcOffset += newLocal - local;
    ra_ = wrap24(lstAt(t) - ha);
    dateSet = true;
}

void MountModel::setTime(double secondsOfDay) {
    double ha = hourAngle();
    double local = utcNow() - cfg.timezone * 3600.0;
    double days = std::floor(local / 86400.0);
    // Keeps the local date and replaces the time within it. Gotos stay refused until setDate() has
    // been called as well, unless the clock was set at power-up.
    double newLocal = days * 86400.0 + secondsOfDay;
    utcOffset += newLocal - local;
    ra_ = wrap24(lstAt(t) - ha);
    timeSet = true;
}

void MountModel::localDate(int& year, int& month, int& day) {
    double local = utcNow() - cfg.timezone * 3600.0;
    // floor, not truncation, gives the right day before 1970: one second before the epoch belongs
    // to day -1, not day 0.
    civilFromDays(static_cast<std::int64_t>(std::floor(local / 86400.0)), year, month, day);
}

double MountModel::localTimeOfDay() {
    double local = utcNow() - cfg.timezone * 3600.0;
    return local - std::floor(local / 86400.0) * 86400.0;
}

bool MountModel::isSlewing() {
    update();
    return slew != Slew::None;
}

bool MountModel::isTracking() {
    update();
    return tracking;
}

ParkState MountModel::parkState() {
    update();
    return park_;
}

bool MountModel::isAtHome() {
    update();
    return atHome;
}

bool MountModel::isMoving() {
    update();
    return moveAxis1 != 0 || moveAxis2 != 0;
}

}  // namespace sim
