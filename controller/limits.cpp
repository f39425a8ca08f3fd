#include <cmath>
#include <locale>
#include <sstream>

#include "controller/OnStep.h"
#include "host/result_codes.h"

namespace {
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the decimal number a reply begins with: blanks skipped, an optional
// sign, digits with an optional fraction and exponent; the rest is ignored.
// False when the reply holds no such number (empty, "abc", "inf", "-").
bool leadingNumber(const std::string& text, double& value)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    const std::size_t begin = i;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < n && isDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && isDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    // An exponent counts only when digits follow it ("1e" reads as 1).
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < n && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < n && isDigit(text[j])) {
            while (j < n && isDigit(text[j]))
                ++j;
            i = j;
        }
    }

    // The classic locale keeps the host's decimal separator out of it.
    std::istringstream in(text.substr(begin, i - begin));
    in.imbue(std::locale::classic());
    double parsed = 0.0;
    in >> parsed;
    if (in.fail() || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

// A limit in whole degrees as hours; 0.0 when the reply holds no number.
bool limitHours(const std::string& reply, double& hours)
{
    double degrees = 0.0;
    const bool readable = leadingNumber(reply, degrees);
    hours = readable ? degrees / 15.0 : 0.0;
    return readable;
}
}  // namespace

// :Gm# -> pier side E#, W# or N#
int OnStep::IsBeyondThePole(bool& beyond)
{
    beyond = false;
    std::string reply;
    const int result = sendCommand(":Gm#", reply, ReplyTimeoutMs, '#', 1);
    // A partial reply that already says west counts as well.
    if (reply.find('W') != std::string::npos)
        beyond = true;
    return result;
}

int OnStep::getLimits(double& eastLimitHours, double& westLimitHours)
{
    std::string reply;
    // :GXEe# -> axis-1 minimum limit in whole degrees then #, e.g. -180#
    sendCommand(":GXEe#", reply, ReplyTimeoutMs, '#', 1);
    const bool eastReadable = limitHours(reply, eastLimitHours);

    // :GXEw# -> axis-1 maximum limit in whole degrees then #, e.g. 180#
    const int result = sendCommand(":GXEw#", reply, ReplyTimeoutMs, '#', 1);
    const bool westReadable = limitHours(reply, westLimitHours);

    if (result != Result::Ok)
        return result;
    if (!eastReadable || !westReadable)
        return Result::CommandFailed;
    return Result::Ok;
}
