#pragma once
// The controller object: holds the serial line and the controller state the
// driver keeps; every controller command is one of its operations. Each group
// of operations is implemented in the file named beside it.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "controller/clock.h"
#include "controller/exchange_record.h"
#include "controller/exchange_trace.h"
#include "host/driver_interfaces.h"

class OnStep {
public:
    OnStep();
    ~OnStep();
    OnStep(const OnStep&) = delete;
    OnStep& operator=(const OnStep&) = delete;

    // ---- object.cpp: services, options, rates
    void setSerialPort(SerXInterface* port);
    void setHostFacade(TheSkyXFacadeForDriversInterface* facade);
    void setClock(CommandClock* clock);  // null selects the monotonic clock
    void setPortSpeed(int speed);
    void setSyncLocationDataConnect(bool enabled);
    void setStopTrackingOnDisconnect(bool enabled);
    int setSlewRate(int rateIndex);
    int setGoToSlewRate(int rateIndex);
    int getGoToSlewRate();
    int getNbSlewRates();
    int getRateName(int rateIndex, std::string& name);
    // The TraceFile setting (empty: no trace); traceProblem says why a
    // trace that is on is not being written.
    void setTraceFile(const std::string& setting);
    std::string getTraceFile() const;
    std::string traceProblem() const;

    // ---- transport.cpp
    // How each exchange ended, for our own tools (never for the host).
    ExchangeDiagnosticsInterface& diagnostics() { return exchanges; }
    // The latest exchange's reply came but is not what the command gives.
    void markLastReplyUnreadable() { exchanges.markLastUnreadable(); }
    // terminator 4 selects fixed-count mode (the reply is complete after
    // `count` bytes); timeout 0, or fixed count 0, reads no reply.
    int sendCommand(std::string command, std::string& reply, int timeoutMs, char terminator,
                    int count);
    int readResponse(std::string& reply, int timeoutMs, char terminator, int count);
    static std::string& trim(std::string& text, const std::string& characters);
    static std::string& ltrim(std::string& text, const std::string& characters);
    static std::string& rtrim(std::string& text, const std::string& characters);

    // ---- connection.cpp
    int Connect(std::string portName);
    int Disconnect();
    void Reconnect(int portSpeed);
    bool isConnected() const { return connected.load(); }

    // ---- status.cpp
    int getStatus();
    int getFirmwareVersion(std::string& version);
    int getFirmwareName(std::string& name);
    // Queries the status; `code` is the error state of this reply, Unknown
    // when it could not be read (the last one read is kept all the same).
    int readErrorState(int& code);

    // ---- controller_state.cpp
    // :GE#: why the controller refused the command before it, as its two-digit code.
    int getLastCommandError(std::string& code);
    // :GA#: the mount's present altitude in degrees.
    int getAltitude(double& degrees);

    // ---- coordinates.cpp (no state, no serial line)
    void convertRaToHHMMSSt(double ra, std::string& text);
    void convertDecDegToDDMMSS_ForDecl(double degrees, std::string& text);
    void convertDecDegToDDMMSS_ForAlt(double degrees, std::string& text);
    void convertDecAzToDDMMSSs(double azimuth, std::string& text);
    // degreeDigits 0: as many digits as needed, no fill; otherwise zero-filled
    // to that many digits (3 for the site longitude, 2 for the latitude).
    void convertDecDegToDDMMSS(double degrees, std::string& text, int degreeDigits = 0);
    int convertHHMMSStToRa(std::string text, double& ra);
    int convertDDMMSSToDecDeg(std::string text, double& degrees);
    int parseFields(std::string text, std::vector<std::string>& fields, char separator);

    // ---- pointing.cpp
    int getRaAndDec(double& ra, double& dec);
    int setTarget(double ra, double dec);
    int setTargetAltAz(double altitude, double azimuth);
    int startSlewTo(double ra, double dec);
    int slewTargetRaDecEpochNow();
    int slewTargetAltAszEpochNow();
    int isSlewToComplete(bool& complete);
    int syncTo(double ra, double dec);
    int isAligned(bool& aligned);
    int Abort();

    // ---- tracking.cpp
    int setTrackingRates(bool trackingOn, bool ignoreRates, double raRate, double decRate);
    int getTrackRates(bool& trackingOn, double& raRate, double& decRate);
    // After a tracking start: 0 when the status shows tracking, 206 when it
    // still shows 'n', else the status query's failure.
    int checkTrackingStarted();

    // ---- motion.cpp
    int startOpenLoopMove(MountDriverInterface::MoveDir direction, unsigned int rateIndex);
    int stopOpenLoopMove();

    // ---- park.cpp
    int gotoPark();
    int isParkingComplete(bool& complete);
    int getAtPark(bool& parked);
    int unPark();
    int isUnparkDone(bool& done);
    int homeMount();
    int isHomingDone(bool& done);
    int gotoParkPos(double altitude, double azimuth);
    int setCurentPosAsPark();

    // ---- limits.cpp
    int IsBeyondThePole(bool& beyond);
    int getLimits(double& eastLimitHours, double& westLimitHours);

    // ---- site.cpp
    int setSiteData(double longitude, double latitude, double timeZone);
    int setSiteLongitude(std::string text);
    int setSiteLatitude(std::string text);
    int setSiteTimezone(std::string text);
    int syncDate();
    int syncTime();
    int getLocalDate(std::string& date);
    int getLocalTime(std::string& time);
    int getSiteLongitude(std::string& longitude);
    int getSiteLatitude(std::string& latitude);
    int getSiteTZ(std::string& timeZone);
    int getSiteData(std::string& longitude, std::string& latitude, std::string& timeZone);

private:
    friend class OnStepTestAccess;  // unit tests inspect the members below

    // The rate the controller applies for the right-ascension offset that
    // means "not tracking".
    static constexpr double SiderealRate = 15.0410681;
    static constexpr int ReplyLimit = 256;
    // sendCommand's terminator value that selects fixed-count mode.
    static constexpr char FixedCountMode = 4;
    // Every command that reads a reply waits this long for it.
    static constexpr int ReplyTimeoutMs = 2000;

    struct TimeValue {
        std::int64_t seconds = 0;
        std::int64_t microseconds = 0;
    };
    TimeValue currentTime();
    // Trace lines of a reply: the bytes read, then what was wrong with it.
    void traceReply(const char* bytes, int received, int outcome, int timeoutMs, int waiting);
    // Starts a goto with :MS# or :MA# and maps the controller's answer.
    int startGoto(const char* command);
    // Marks the latest exchange unreadable when its one-character answer is
    // neither "1" nor "0" (nothing is marked for no answer at all).
    void checkNumericReply(const std::string& reply);
    // A numeric reply "0": the controller refused the command.
    static bool isRefusal(const std::string& reply) { return !reply.empty() && reply[0] == '0'; }
    // Records how the exchange of `command` ended, from the transport's result.
    void recordExchange(const std::string& command, int result, const std::string& reply);
    // Sends a command answered "1" or "0", then refreshes the status: the
    // status query's failure first, then 206 for a refusal, else 0.
    int numericCommandThenStatus(const char* command);

    SerXInterface* serialPort = nullptr;
    TheSkyXFacadeForDriversInterface* hostFacade = nullptr;
    CommandClock* clock = nullptr;
    ExchangeTrace trace;
    ExchangeRecord exchanges;

    std::atomic<bool> connected{false};
    int portSpeed = 9600;
    std::string serialPortName;
    bool syncLocationOnConnect = false;
    bool stopTrackingOnDisconnect = false;

    // Status snapshot, refreshed as a whole by getStatus.
    bool tracking = false;
    bool slewing = false;
    bool parked = false;
    bool parking = false;
    bool atHome = false;
    bool homing = false;  // 'h': homing under way; 'H' shows before it ends
    int trackingRateKind = 0;
    // The error state of the last status reply read (controller_error.h),
    // Unknown until one is read. Kept apart from the flags above: a failed
    // read leaves the last one read.
    int controllerError = -1;
    bool errorStateRead = false;  // the latest status query gave controllerError

    double lastRa = 0.0;
    double lastDec = 0.0;
    double lastRaRate = 0.0;
    double lastDecRate = 0.0;
    int moveDirection = -1;  // none until the first manual move
    int goToSlewRate = 0;
    std::vector<std::string> rateNames;
    TimeValue lastCommandTime;
};
