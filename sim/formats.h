#pragma once
// Text forms of the controller: the strict readers of its set commands and
// the writers of its replies. Readers return false for a malformed or
// out-of-range text and leave the output untouched.

#include <cstdint>
#include <string>

namespace sim {

// HH:MM:SS.SSSS, HH:MM:SS or HH:MM.T; hours 0..23, seconds below 60.
bool parseRa(const std::string& text, double& hours);
// sDD*MM:SS[.SSS] (also sDD:MM:SS): sign required, exactly two degree digits,
// |value| at most 90. Seconds of 60 or more: refused with decimals, dropped
// without.
bool parseSignedDegrees(const std::string& text, double& degrees);
// DDD*MM:SS[.SSS] or DDD*MM'SS (seconds lost): no sign, three degree digits.
bool parseAzimuth(const std::string& text, double& degrees);
// [s]DDD*MM[:SS[.SSS]]: three degree digits; west positive, 180..360 east.
bool parseLongitude(const std::string& text, double& westDegrees);
// sHH or sHH:MM (MM 00, 30, 45); the current generation also takes a decimal
// number. Range -13.75..+12 hours.
bool parseTimezone(const std::string& text, bool currentGeneration, double& hours);
// MM/DD/YY; years up to 20 are read as 21YY. The day is not checked against
// the month's length.
bool parseDate(const std::string& text, int& year, int& month, int& day);
// HH:MM:SS or HH:MM:SS.SSS, as seconds of the day.
bool parseTime(const std::string& text, double& secondsOfDay);

// The firmware's strict integer reader: 1 to 6 characters, digits with an
// optional leading sign ("+" alone reads as 0).
bool parseFirmwareInteger(const std::string& text, long& value);
// Its lenient reader: leading digits with an optional sign, the rest ignored;
// text without digits reads as 0.
long parseLenientInteger(const std::string& text);

std::string formatRa(double hours);             // HH:MM:SS.SSSS
std::string formatDec(double degrees);          // sDD*MM:SS.SSS
std::string formatLongitude(double degrees);    // sDDD*MM:SS.SSS
std::string formatTimezone(double hours);       // sHH:MM
std::string formatDate(int year, int month, int day);  // MM/DD/YY
std::string formatTime(double secondsOfDay);    // HH:MM:SS.SSSS

// Proleptic Gregorian calendar, days counted from 1970-01-01.
std::int64_t daysFromCivil(int year, int month, int day);
void civilFromDays(std::int64_t days, int& year, int& month, int& day);

}  // namespace sim
