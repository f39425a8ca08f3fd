#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "controller/OnStep.h"
#include "host/result_codes.h"

namespace {

// g++ and clang check the arguments against the pattern; Microsoft's compiler
// has no such attribute.
#if defined(__GNUC__) || defined(__clang__)
#define ONSTEP_PRINTF_PATTERN __attribute__((format(printf, 1, 2)))
#else
#define ONSTEP_PRINTF_PATTERN
#endif
std::string format(const char* pattern, ...) ONSTEP_PRINTF_PATTERN;

std::string format(const char* pattern, ...)
{
    char buffer[64];
    va_list args;
    va_start(args, pattern);
    const int n = std::vsnprintf(buffer, sizeof buffer, pattern, args);
    va_end(args);
    if (n < 0)
        return std::string();
    return std::string(buffer, static_cast<std::size_t>(n) < sizeof buffer ? static_cast<std::size_t>(n)
                                                                           : sizeof buffer - 1);
}

// The controller counts the zone as hours added to local time to give
// universal time, so the host's sign is inverted. Half and three-quarter
// hours go out as sHH:MM, the form every firmware generation takes; whole
// hours as sHH; any other fraction as a plain decimal number.
std::string timeZoneText(double zone)
{
    const char sign = zone > 0 ? '-' : '+';
    const double magnitude = std::fabs(zone);
    const double whole = std::floor(magnitude);
    const double fraction = magnitude - whole;
    if (fraction == 0.5 || fraction == 0.75)
        return sign + format("%02.0f:%02d", whole, fraction == 0.5 ? 30 : 45);
    return sign + format("%02g", magnitude);
}

struct LocalDateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, daylightSaving = 0;
    double seconds = 0.0;
};

LocalDateTime localDateTime(TheSkyXFacadeForDriversInterface& facade)
{
    LocalDateTime now;
    facade.localDateTime(now.year, now.month, now.day, now.hour, now.minute, now.seconds,
                         now.daylightSaving);
    return now;
}

}  // namespace

int OnStep::setSiteData(double longitude, double latitude, double timeZone)
{
    if (hostFacade == nullptr)
        return Result::CommandFailed;

    // The controller takes exactly three degree digits for the longitude
    // and two for the latitude.
    std::string longitudeText;
    std::string latitudeText;
    convertDecDegToDDMMSS(longitude, longitudeText, 3);
    convertDecDegToDDMMSS(latitude, latitudeText, 2);

    if (localDateTime(*hostFacade).daylightSaving != 0)
        timeZone += 1.0;

    // Every step is tried whatever the ones before gave; the codes combine.
    int result = setSiteLongitude(longitudeText);
    result |= setSiteLatitude(latitudeText);
    result |= setSiteTimezone(timeZoneText(timeZone));
    result |= syncDate();
    result |= syncTime();
    return result;
}

// :Sg<sDDD*MM:SS># -> 1 or 0 (not read)
int OnStep::setSiteLongitude(std::string text)
{
    std::string reply;
    return sendCommand(":Sg" + text + "#", reply, 0, '#', 1);
}

// :St<sDD*MM:SS># -> 1 or 0 (not read)
int OnStep::setSiteLatitude(std::string text)
{
    std::string reply;
    return sendCommand(":St" + text + "#", reply, 0, '#', 1);
}

// :SG<sHH, sHH:MM or decimal hours># -> 1 or 0 (not read)
int OnStep::setSiteTimezone(std::string text)
{
    std::string reply;
    return sendCommand(":SG" + text + "#", reply, 0, '#', 1);
}

// :SC<MM/DD/YY># -> 1 or 0 (not read); the date is then read back with :GC#
int OnStep::syncDate()
{
    if (hostFacade == nullptr)
        return Result::CommandFailed;
    const LocalDateTime now = localDateTime(*hostFacade);

    std::string reply;
    const int result =
        sendCommand(":SC" + format("%02d/%02d/%02d", now.month, now.day, now.year % 1000) + "#", reply, 0,
                    '#', 1);
    std::string readBack;
    getLocalDate(readBack);
    return result;
}

// :SL<HH:MM:SS.SSS># -> 1 or 0 (not read); the time is then read back with :GLH#
int OnStep::syncTime()
{
    if (hostFacade == nullptr)
        return Result::CommandFailed;
    const LocalDateTime now = localDateTime(*hostFacade);

    // Seconds that would round up to 60.000 go out as 59.999: the controller
    // refuses a seconds field of 60 and this command reads no reply.
    const double seconds = now.seconds >= 59.9995 && now.seconds < 60.0 ? 59.999 : now.seconds;
    std::string reply;
    const int result =
        sendCommand(":SL" + format("%02d:%02d:%06.3f", now.hour, now.minute, seconds) + "#", reply, 0,
                    '#', 1);
    std::string readBack;
    getLocalTime(readBack);
    return result;
}

// :GC# -> local date MM/DD/YY then #
int OnStep::getLocalDate(std::string& date)
{
    std::string reply;
    const int result = sendCommand(":GC#", reply, ReplyTimeoutMs, '#', 1);
    if (result != Result::Ok)
        return result;
    if (reply.empty())
        return Result::CommandFailed;
    date = reply;
    return Result::Ok;
}

// :GLH# -> local time HH:MM:SS.SSSS then #
int OnStep::getLocalTime(std::string& time)
{
    std::string reply;
    const int result = sendCommand(":GLH#", reply, ReplyTimeoutMs, '#', 1);
    if (result != Result::Ok)
        return result;
    if (reply.empty())
        return Result::CommandFailed;
    time = reply;
    return Result::Ok;
}

// :GgH# -> longitude sDDD*MM:SS.SSS then #
int OnStep::getSiteLongitude(std::string& longitude)
{
    std::string reply;
    const int result = sendCommand(":GgH#", reply, ReplyTimeoutMs, '#', 1);
    if (result != Result::Ok)
        return result;
    longitude = reply;  // an empty reply gives an empty text
    return Result::Ok;
}

// :GtH# -> latitude sDD*MM:SS.SSS then #
int OnStep::getSiteLatitude(std::string& latitude)
{
    std::string reply;
    const int result = sendCommand(":GtH#", reply, ReplyTimeoutMs, '#', 1);
    if (result != Result::Ok)
        return result;
    latitude = reply;  // an empty reply gives an empty text
    return Result::Ok;
}

// :GG# -> hours added to local time to give universal time, sHH:MM then #
int OnStep::getSiteTZ(std::string& timeZone)
{
    std::string reply;
    const int result = sendCommand(":GG#", reply, ReplyTimeoutMs, '#', 1);
    if (result != Result::Ok)
        return result;
    if (reply.empty())
        return Result::CommandFailed;
    // Back to the host's sign. An unsigned reply is a positive zone: it gets
    // a minus in front rather than losing its first digit.
    if (reply[0] == '-')
        reply[0] = '+';
    else if (reply[0] == '+')
        reply[0] = '-';
    else if (reply[0] >= '0' && reply[0] <= '9')
        reply.insert(0, 1, '-');
    else
        reply[0] = '-';
    timeZone = reply;
    return Result::Ok;
}

int OnStep::getSiteData(std::string& longitude, std::string& latitude, std::string& timeZone)
{
    int result = getSiteLongitude(longitude);
    result |= getSiteLatitude(latitude);
    result |= getSiteTZ(timeZone);
    return result;
}
