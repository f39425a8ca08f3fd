#pragma once
// The tracking rates as the commands name them.

#include <string>

namespace cli {

// "sidereal", "off", "lunar", "solar" or "custom", from what the driver answers.
std::string trackingName(bool on, double raRate, double decRate);

}  // namespace cli
