/*
 * Builds the text of a trace: lines with a time stamp, a tag and escaped data, and a UTC date and
 * time. The functions keep no state; the line builders append to the caller's string, and numbers
 * pass through one zero-filling helper that takes no negative values.
 */
#include "controller/trace_line.h"

namespace trace_line {
namespace {

const char HexDigits[] = "0123456789ABCDEF";

// Digits of a non-negative number, at least `width` of them (zero-filled).
void appendNumber(std::string& out, std::int64_t value, int width)
{
    // Digits are collected last first and then written backwards, so 7 at width 3 gives "007". The
    // limit of 20 stays inside the buffer and exceeds the 19 digits an int64 can need.
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && count < 20);
    while (count < width && count < 20)
        digits[count++] = '0';
    while (count > 0)
        out += digits[--count];
}

// Civil date of a day count since 1970-01-01 (proleptic Gregorian).
void civilFromDays(std::int64_t days, std::int64_t& year, int& month, int& day)
{
    // Moves day 0 to 0000-03-01, so a leap day falls at the end of its year. 1970-01-01 becomes
    // 719468: era 4, year 369 of the era, day 306, month index 10, hence January 1.
    days += 719468;
    // Division truncates toward zero; the offset makes negative days round down instead.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    // January and February close a year that began in March, so they belong to the next calendar
    // year.
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

void appendPrintable(std::string& out, const void* data, std::size_t length)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char c = bytes[i];
        // Doubled so that a real backslash cannot be confused with an escape such as \x06.
        if (c == '\\') {
            out += "\\\\";
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += "\\x";
            out += HexDigits[c >> 4];
            out += HexDigits[c & 0x0F];
        }
    }
}

void appendLine(std::string& out, std::int64_t elapsedMicros, char tag, const void* data,
                std::size_t length)
{
    const bool negative = elapsedMicros < 0;
    const std::int64_t magnitude = negative ? -elapsedMicros : elapsedMicros;
    std::string stamp;
    if (negative)
        stamp += '-';
    appendNumber(stamp, magnitude / 1000, 1);
    stamp += '.';
    appendNumber(stamp, magnitude % 1000, 3);
    // Pads to ten characters to align the columns: 1234567 microseconds give "1234.567" with two
    // spaces before it. Longer stamps are not cut.
    if (stamp.size() < 10)
        out.append(10 - stamp.size(), ' ');
    out += stamp;
    out += " ms ";
    out += tag;
    out += ' ';
    appendPrintable(out, data, length);
    out += '\n';
}

std::string wallClockText(std::int64_t epochMicros)
{
    const std::int64_t microsPerDay = 86400LL * 1000000LL;
    std::int64_t days = epochMicros / microsPerDay;
    std::int64_t ofDay = epochMicros % microsPerDay;
    // Times before 1970 leave a negative remainder: -1 microsecond becomes the last microsecond of
    // day -1, shown as 1969-12-31T23:59:59.999Z.
    if (ofDay < 0) {
        ofDay += microsPerDay;
        --days;
    }
    std::int64_t year = 0;
    int month = 0;
    int day = 0;
    civilFromDays(days, year, month, day);
    const std::int64_t seconds = ofDay / 1000000;
    std::string out;
    appendNumber(out, year < 0 ? 0 : year, 4);
    out += '-';
    appendNumber(out, month, 2);
    out += '-';
    appendNumber(out, day, 2);
    out += 'T';
    appendNumber(out, seconds / 3600, 2);
    out += ':';
    appendNumber(out, seconds / 60 % 60, 2);
    out += ':';
    appendNumber(out, seconds % 60, 2);
    out += '.';
    appendNumber(out, ofDay / 1000 % 1000, 3);
    out += 'Z';
    return out;
}

}  // namespace trace_line
