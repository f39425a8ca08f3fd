#pragma once
// The text of the "NetworkAddress" setting: HOST:PORT, HOST alone (the
// controller's standard command port), [IPv6]:PORT or [IPv6], a bare IPv6
// address, or a name the system resolves. A leading "tcp://" is accepted too.

#include <string>

namespace netlink {

constexpr int DefaultCommandPort = 9999;

struct NetworkAddress {
    std::string host;  // without brackets
    int port = DefaultCommandPort;

    // "host:port", with brackets around an IPv6 address.
    std::string text() const;
};

// True with `address` filled when `text` is a usable address; otherwise
// false with the reason in `error`, for the user. Port 0 ("any free port")
// is allowed only where a server chooses its port.
bool parseNetworkAddress(const std::string& text, NetworkAddress& address, std::string& error,
                         bool anyPortAllowed = false);

}  // namespace netlink
