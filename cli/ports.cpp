/*
 * Builds the list of serial devices by scanning /dev/serial/by-id and then /dev by name prefix.
 * Links are resolved to their device nodes first, and those nodes go into a set, so the later /dev
 * scan adds only devices that no link led to. Plain ttyS nodes must also pass a driver query.
 */
#include "cli/ports.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>

namespace cli {
namespace {

std::vector<std::string> entries(const std::string& folder, const std::string& prefix)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    // A folder that cannot be opened, such as by-id when it does not exist, simply yields no
    // names.
    if (!dir)
        return names;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && name.compare(0, prefix.size(), prefix) == 0)
            names.push_back(folder + "/" + name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::string resolved(const std::string& path)
{
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

// Most machines list ttyS0..31 whether or not a UART is fitted; keep those that have one.
bool uartPresent(const std::string& path)
{
    // O_NONBLOCK keeps the open from waiting for a carrier signal, and O_NOCTTY keeps the port
    // from becoming the controlling terminal. A port that cannot be opened counts as absent.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    serial_struct info {};
    const bool present = ::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
    ::close(fd);
    return present;
}

}  // namespace

std::vector<SerialDevice> listSerialDevices()
{
    std::vector<SerialDevice> found;
    std::set<std::string> seen;
    for (const std::string& link : entries("/dev/serial/by-id", "")) {
        const std::string device = resolved(link);
        found.push_back(SerialDevice {link, device});
        seen.insert(device);
    }
    for (const char* prefix : {"ttyUSB", "ttyACM", "ttyS"}) {
        for (const std::string& node : entries("/dev", prefix)) {
            if (seen.count(node))
                continue;
            if (std::string(prefix) == "ttyS" && !uartPresent(node))
                continue;
            found.push_back(SerialDevice {node, node});
            seen.insert(node);
        }
    }
    return found;
}

}  // namespace cli
