/*
 * Opens a link to one address, asks for the firmware name and version through a temporary OnStep,
 * and words the result for the user.
 */
#include "dialog/controller_probe.h"

#include <cstdint>

#include "controller/OnStep.h"
#include "host/result_codes.h"

namespace dialog {
namespace {

std::string whyNoAnswer(int code)
{
    switch (code) {
    case Result::Timeout: return "no answer in time";
    case Result::ReplyTooLong: return "an answer too long to be a controller's";
    case netlink::LinkCode::PeerGone: return "the connection was closed";
    default: return "error " + std::to_string(code);
    }
}

}  // namespace

ProbeOutcome probeController(const std::string& address, const netlink::LinkSeam& seam)
{
    const std::unique_ptr<netlink::NetworkLink> link = seam.makeLink();
    const std::uint64_t speed = 0;  // not used by a network link
    const SerXInterface::Parity parity = SerXInterface::NoParity;
    if (link->open(address.c_str(), speed, parity, nullptr) != netlink::LinkCode::Ok)
        return {false, "Not reached: " + link->lastError()};

    // A controller object of its own, so the mount's state and trace stay as they are.
    OnStep controller;
    // Clock and port must be set before the first query, since sendCommand uses both. The
    // controller is declared after the link and so is destroyed before it.
    controller.setClock(seam.clock);
    controller.setSerialPort(link.get());
    std::string name;
    std::string version;
    // The version is asked for only once the name has been read, so `failed` holds the first
    // error.
    int failed = controller.getFirmwareName(name);
    if (failed == Result::Ok)
        failed = controller.getFirmwareVersion(version);
    // Closed before the result is judged, so success and failure both drop the link.
    link->close();
    if (failed != Result::Ok)
        return {false, "Reached " + address + ", but no controller answered: " +
                           whyNoAnswer(failed)};
    return {true, "Found " + name + " " + version + " at " + address};
}

}  // namespace dialog
