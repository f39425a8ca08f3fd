/*
 * Sets up the mount object and keeps its settings. One clock serves both the trace and the command
 * pacing, so the two are switched together. Rate indexes 0 to 9 select both a name and an :R
 * command. A goto rate chosen while unconnected is only stored, and startSlewTo sends it ahead of
 * the goto.
 */
#include "controller/OnStep.h"

#include "host/result_codes.h"

OnStep::OnStep()
    : clock(&monotonicClock()),
      rateNames{"0.25x",          "0.5x",      "1x (Guide)", "2x",       "4x (Centering)",
                "8x (Move)",      "24x (Slew)", "48x",        "Half-Max", "Max"}
{
    trace.setClock(clock);
    // The first command is paced as if one had just been written.
    lastCommandTime = currentTime();
}

OnStep::~OnStep() = default;

void OnStep::setSerialPort(SerXInterface* port) { serialPort = port; }
void OnStep::setHostFacade(TheSkyXFacadeForDriversInterface* facade) { hostFacade = facade; }

void OnStep::setClock(CommandClock* newClock)
{
    clock = newClock ? newClock : &monotonicClock();
    trace.setClock(clock);
    // Times from two clocks cannot be compared, so the pacing reference is taken afresh from the
    // new one.
    lastCommandTime = currentTime();
}

OnStep::TimeValue OnStep::currentTime()
{
    // 12345678 microseconds split into 12 seconds and 345678 microseconds.
    const std::int64_t now = clock->nowMicros();
    TimeValue t;
    t.seconds = now / 1000000;
    t.microseconds = now % 1000000;
    return t;
}

void OnStep::setPortSpeed(int speed) { portSpeed = speed; }
void OnStep::setSyncLocationDataConnect(bool enabled) { syncLocationOnConnect = enabled; }
void OnStep::setStopTrackingOnDisconnect(bool enabled) { stopTrackingOnDisconnect = enabled; }

// :R0# .. :R9# -> no reply; selects the rate of that index
int OnStep::setSlewRate(int rateIndex)
{
    // A negative index would put a malformed command on the line.
    if (rateIndex > 9 || rateIndex < 0)
        return Result::BadRateIndex;
    std::string reply;
    return sendCommand(":R" + std::to_string(rateIndex) + "#", reply, ReplyTimeoutMs, FixedCountMode, 0);
}

int OnStep::setGoToSlewRate(int rateIndex)
{
    // Stored before sending, so the choice stays even when the command fails.
    goToSlewRate = rateIndex;
    if (connected)
        return setSlewRate(goToSlewRate);
    return Result::Ok;
}

int OnStep::getGoToSlewRate() { return goToSlewRate; }

int OnStep::getNbSlewRates() { return static_cast<int>(rateNames.size()); }

int OnStep::getRateName(int rateIndex, std::string& name)
{
    // Bounds the index before the cast; on a bad one, name keeps its old text.
    if (rateIndex < 0 || rateIndex > 9)
        return Result::RateNameIndex;
    name = rateNames[static_cast<std::size_t>(rateIndex)];
    return Result::Ok;
}

void OnStep::setTraceFile(const std::string& setting) { trace.setSetting(setting); }
std::string OnStep::getTraceFile() const { return trace.setting(); }
std::string OnStep::traceProblem() const { return trace.problem(); }
