/*
 * Turns the text of an address into host and port, and back. The parser drops the scheme and then
 * goes by shape: brackets hold an IPv6 address, a single colon splits host from port, and anything
 * else is a host as a whole. The result grows in a local value and reaches the caller only after
 * the last check, so a failure sets error and leaves the caller's address alone.
 */
#include "driver/network/network_address.h"

#include <algorithm>

namespace netlink {
namespace {

constexpr const char* SchemePrefix = "tcp://";

bool parsePort(const std::string& digits, int& port, std::string& error, bool zeroAllowed)
{
    if (digits.empty()) {
        error = "the port number is missing after ':'";
        return false;
    }
    // The length is limited before std::stoi so that the conversion cannot overflow: five digits
    // give at most 99999, which the range check then refuses. Leading zeros count, so "00080" is
    // 80 but "000080" is refused.
    if (digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        error = "the port \"" + digits + "\" is not a number from 1 to 65535";
        return false;
    }
    const int value = std::stoi(digits);
    if (value < (zeroAllowed ? 0 : 1) || value > 65535) {
        error = "the port " + digits + " is not a number from 1 to 65535";
        return false;
    }
    port = value;
    return true;
}

// Letters, digits and the few marks of names and addresses (dots, dashes,
// underscores, colons and '%' of IPv6 zones).
bool plainHost(const std::string& host)
{
    return std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-' || c == '_' || c == ':' || c == '%';
    });
}

}  // namespace

std::string NetworkAddress::text() const
{
    // Brackets keep the colons of the host apart from the one before the port: "a::b" with port 80
    // gives "[a::b]:80".
    const bool ipv6 = host.find(':') != std::string::npos;
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

bool parseNetworkAddress(const std::string& text, NetworkAddress& address, std::string& error,
                         bool anyPortAllowed)
{
    std::string rest = text;
    if (rest.compare(0, std::char_traits<char>::length(SchemePrefix), SchemePrefix) == 0)
        rest.erase(0, std::char_traits<char>::length(SchemePrefix));
    if (rest.empty()) {
        error = "no host given";
        return false;
    }

    // The port starts as DefaultCommandPort and stays so when the text names none.
    NetworkAddress parsed;
    if (rest.front() == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string::npos) {
            error = "the IPv6 address has no closing ']'";
            return false;
        }
        parsed.host = rest.substr(1, close - 1);
        const std::string after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                error = "only ':' and a port may follow the ']'";
                return false;
            }
            if (!parsePort(after.substr(1), parsed.port, error, anyPortAllowed))
                return false;
        }
        // This also refuses "[]", whose host is empty.
        if (parsed.host.find(':') == std::string::npos) {
            error = "\"" + parsed.host + "\" in brackets is not an IPv6 address";
            return false;
        }
    } else {
        const std::size_t first = rest.find(':');
        const std::size_t last = rest.rfind(':');
        // In "mount:80" both searches find position 5, giving host "mount" and port 80.
        if (first != std::string::npos && first == last) {
            parsed.host = rest.substr(0, first);
            if (!parsePort(rest.substr(first + 1), parsed.port, error, anyPortAllowed))
                return false;
        } else {
            // No colon: a name or IPv4 address; several: a bare IPv6 address.
            parsed.host = rest;
        }
    }
    // Needed before plainHost, which accepts an empty text.
    if (parsed.host.empty()) {
        error = "no host given before the port";
        return false;
    }
    if (parsed.host.size() > 253 || !plainHost(parsed.host)) {
        error = "\"" + parsed.host + "\" is not a host name or address";
        return false;
    }
    address = parsed;
    error.clear();
    return true;
}

}  // namespace netlink
