#pragma once
// Serial devices present on this machine.

#include <string>
#include <vector>

namespace cli {

struct SerialDevice {
    std::string path;    // as the user should name it (by-id link first)
    std::string device;  // the device node it leads to
};

// /dev/serial/by-id/* first, then ttyUSB*, ttyACM* and the ttyS* that have a UART behind them.
std::vector<SerialDevice> listSerialDevices();

}  // namespace cli
