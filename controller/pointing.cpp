#include <cmath>

#include "controller/OnStep.h"
#include "host/result_codes.h"

namespace {
constexpr int RetryPauseMs = 200;

// A goto or sync target the controller could only misread: not a number, or
// outside the sky. Nothing is sent for it.
bool isValidTarget(double ra, double dec)
{
    return std::isfinite(ra) && std::isfinite(dec) && ra >= 0.0 && ra <= 24.0 && dec >= -90.0 &&
           dec <= 90.0;
}

// The controller answers a set command with "1" (taken) or "0" (refused).
bool isAcceptance(const std::string& reply) { return !reply.empty() && reply[0] == '1'; }

// Maps the one-digit answer to :MS# / :MA# to the host's goto result. The
// answer is read as a leading decimal integer (white space, sign, digits);
// an answer with no such integer is taken as an unknown refusal.
int gotoResult(const std::string& reply)
{
    std::size_t i = 0;
    while (i < reply.size() && (reply[i] == ' ' || reply[i] == '\t' || reply[i] == '\n' ||
                                reply[i] == '\r' || reply[i] == '\v' || reply[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < reply.size() && (reply[i] == '+' || reply[i] == '-')) {
        negative = reply[i] == '-';
        ++i;
    }
    if (i >= reply.size() || reply[i] < '0' || reply[i] > '9')
        return Result::GotoStandby;
    long value = 0;
    for (; i < reply.size() && reply[i] >= '0' && reply[i] <= '9'; ++i) {
        if (value < 1000)  // anything this large is outside the table already
            value = value * 10 + (reply[i] - '0');
    }
    if (negative && value != 0)
        return Result::GotoStandby;
    switch (value) {
    case 0: return Result::Ok;
    case 1: return Result::GotoBelowHorizon;
    case 2: return Result::GotoAboveOverhead;
    case 3: return Result::GotoStandby;
    case 4: return Result::GotoParked;
    case 5: return Result::GotoInProgress;
    case 6: return Result::GotoOutsideLimits;
    default: return Result::GotoStandby;
    }
}
}  // namespace

int OnStep::getRaAndDec(double& ra, double& dec)
{
    std::string reply;
    // One query, asked again once after a pause when the first try fails.
    auto askWithRetry = [this, &reply](const char* command) {
        const int first = sendCommand(command, reply, ReplyTimeoutMs, '#', 1);
        if (first == Result::Ok)
            return first;
        clock->sleepMs(RetryPauseMs);
        clock->yieldThread();
        return sendCommand(command, reply, ReplyTimeoutMs, '#', 1);
    };
    // A failed or unreadable answer keeps the last position read.
    auto keepLastKnown = [this, &ra, &dec]() {
        ra = lastRa;
        dec = lastDec;
        return Result::Ok;
    };

    // :GRH# -> right ascension HH:MM:SS.SSSS#
    if (askWithRetry(":GRH#") != Result::Ok) {
        return keepLastKnown();
    }
    if (reply.empty()) {
        exchanges.markLastUnreadable();
        return Result::CommandFailed;
    }
    if (convertHHMMSStToRa(reply, ra) != Result::Ok) {
        exchanges.markLastUnreadable();
        return keepLastKnown();
    }
    lastRa = ra;

    // :GDH# -> declination sDD*MM:SS.SSS#
    if (askWithRetry(":GDH#") != Result::Ok) {
        return keepLastKnown();
    }
    if (reply.empty()) {
        exchanges.markLastUnreadable();
        return Result::CommandFailed;
    }
    double declination = 0.0;
    if (convertDDMMSSToDecDeg(reply, declination) != Result::Ok) {
        exchanges.markLastUnreadable();
        return keepLastKnown();
    }
    dec = declination;
    lastDec = declination;
    return Result::Ok;
}

int OnStep::setTarget(double ra, double dec)
{
    std::string text;
    std::string reply;

    // :SrHH:MM:SS.SSSS# -> 1 taken, 0 refused
    convertRaToHHMMSSt(ra, text);
    int result = sendCommand(":Sr" + text + "#", reply, ReplyTimeoutMs, FixedCountMode, 1);
    checkNumericReply(reply);
    if (isRefusal(reply))
        return Result::CommandFailed;
    if (result != Result::Ok && !isAcceptance(reply))
        return result;

    // :SdsDD*MM:SS.SSS# -> 1 taken, 0 refused
    convertDecDegToDDMMSS_ForDecl(dec, text);
    result = sendCommand(":Sd" + text + "#", reply, ReplyTimeoutMs, FixedCountMode, 1);
    checkNumericReply(reply);
    if (isRefusal(reply))
        return Result::CommandFailed;
    if (result == Result::Ok || isAcceptance(reply))
        return Result::Ok;
    return result;
}

int OnStep::setTargetAltAz(double altitude, double azimuth)
{
    std::string text;
    std::string reply;

    // :SzDDD*MM:SS# -> 1 taken, 0 refused
    convertDecAzToDDMMSSs(azimuth, text);
    int result = sendCommand(":Sz" + text + "#", reply, ReplyTimeoutMs, FixedCountMode, 1);
    if (result != Result::Ok)
        return result;
    if (isRefusal(reply))
        return Result::CommandFailed;

    // :SasDD*MM:SS# -> 1 taken, 0 refused
    convertDecDegToDDMMSS_ForAlt(altitude, text);
    result = sendCommand(":Sa" + text + "#", reply, ReplyTimeoutMs, FixedCountMode, 1);
    if (result != Result::Ok)
        return result;
    if (isRefusal(reply))
        return Result::CommandFailed;
    return Result::Ok;
}

int OnStep::startSlewTo(double ra, double dec)
{
    if (!isValidTarget(ra, dec))
        return Result::CommandFailed;

    setSlewRate(goToSlewRate);  // the goto runs at the configured rate whatever it answers
    const int result = setTarget(ra, dec);
    if (result != Result::Ok)
        return result;
    const int slew = slewTargetRaDecEpochNow();
    // Set even for a refused goto: the next poll asks the controller and clears it.
    slewing = true;
    return slew;
}

int OnStep::startGoto(const char* command)
{
    std::string reply;
    const int result = sendCommand(command, reply, ReplyTimeoutMs, FixedCountMode, 1);
    if (result != Result::Ok && result != Result::Timeout)
        return Result::CommandFailed;
    if (reply.empty())  // no answer in time: the slew counts as started
        return Result::Ok;
    if (reply[0] < '0' || reply[0] > '9')
        exchanges.markLastUnreadable();
    return gotoResult(reply);
}

// :MS# -> one digit: 0 goto started, 1..9 refused (no #)
int OnStep::slewTargetRaDecEpochNow() { return startGoto(":MS#"); }

// :MA# -> one digit: 0 goto started, 1..9 refused (no #)
int OnStep::slewTargetAltAszEpochNow() { return startGoto(":MA#"); }

int OnStep::isSlewToComplete(bool& complete)
{
    complete = false;
    if (!slewing) {
        complete = true;
        return Result::Ok;
    }
    const int result = getStatus();
    if (result != Result::Ok)
        return result;
    complete = !slewing;
    return Result::Ok;
}

int OnStep::syncTo(double ra, double dec)
{
    if (!isValidTarget(ra, dec))
        return Result::CommandFailed;

    int result = setTarget(ra, dec);
    if (result != Result::Ok)
        return result;

    // :CM# -> N/A# synced, E1# .. E9# refused
    std::string reply;
    result = sendCommand(":CM#", reply, ReplyTimeoutMs, '#', 1);
    if (result != Result::Ok)
        return result;
    // A reply the firmware never gives is no answer to the sync: a failed
    // read, whatever it was. An empty answer is no refusal.
    if (!reply.empty() && reply != "N/A" &&
        !(reply.size() == 2 && reply[0] == 'E' && reply[1] >= '1' && reply[1] <= '9')) {
        exchanges.markLastUnreadable();
        return Result::CommandFailed;
    }
    result = (!reply.empty() && reply[0] == 'E') ? Result::CommandFailed : Result::Ok;
    lastRa = ra;
    lastDec = dec;
    return result;
}

int OnStep::isAligned(bool& aligned)
{
    aligned = true;
    return Result::Ok;
}

// :Q# -> no reply; stops a goto and guiding
int OnStep::Abort()
{
    std::string reply;
    return sendCommand(":Q#", reply, 0, '#', 1);
}
