#pragma once
// The dialog's "Test" of a network address: one link to that address alone
// (no other is tried, nothing is scanned), bounded by the network link's
// connect time-out, then the controller's firmware name and version read
// and the link dropped.

#include <string>

#include "driver/network/network_link.h"

namespace dialog {

struct ProbeOutcome {
    bool found = false;  // a controller answered both queries
    std::string text;    // for the status label: what answered, or why nothing did
};

ProbeOutcome probeController(const std::string& address, const netlink::LinkSeam& seam);

}  // namespace dialog
