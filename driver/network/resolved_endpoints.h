#pragma once
// The resolver's answers as endpoints to try, for both platform files: the
// resolver's types and calls are the same on both. Included after the
// platform's socket headers, whose names it uses.

#include <cstring>
#include <string>
#include <vector>

#include "driver/network/tcp_socket.h"

namespace netlink {

// Takes the list getaddrinfo gave (and frees it); false with the reason when
// no address is usable.
template <class AddressInfo>
bool collectEndpoints(AddressInfo* found, const std::string& host,
                      std::vector<Endpoint>& endpoints, std::string& error)
{
    for (const AddressInfo* entry = found; entry; entry = entry->ai_next) {
        if (static_cast<std::size_t>(entry->ai_addrlen) > sizeof(Endpoint::address))
            continue;
        Endpoint endpoint;
        endpoint.family = entry->ai_family;
        endpoint.socketType = entry->ai_socktype;
        endpoint.protocol = entry->ai_protocol;
        endpoint.length = static_cast<std::size_t>(entry->ai_addrlen);
        std::memcpy(endpoint.address.data(), entry->ai_addr, endpoint.length);
        char numeric[NI_MAXHOST] = {};
        if (getnameinfo(entry->ai_addr, static_cast<socklen_t>(entry->ai_addrlen), numeric,
                        sizeof numeric, nullptr, 0, NI_NUMERICHOST) == 0)
            endpoint.text = numeric;
        endpoints.push_back(endpoint);
    }
    freeaddrinfo(found);
    if (endpoints.empty()) {
        error = host + ": no address to connect to";
        return false;
    }
    return true;
}

}  // namespace netlink
