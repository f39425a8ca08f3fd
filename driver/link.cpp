/*
 * Opens and closes the connection to the controller over the transport the settings select: a
 * NetworkAddress that is not blank means the network link, otherwise the serial port is used.
 * Either way the port must be handed over with setSerialPort before Connect. linkEstablished keeps
 * the outcome for the other methods, while isLinked asks the controller object.
 */
#include <vector>

#include "driver/X2Mount.h"
#include "driver/network/network_link.h"
#include "host/result_codes.h"

int X2Mount::establishLink()
try {
    HostLock lock(*this);
    std::string name;
    getNetworkAddress(name);
    if (name.empty()) {
        // The serial road; a network link left open by an earlier attempt goes.
        if (networkLink)
            networkLink->close();
        onStep.setSerialPort(serialPort);
        getPortName(name);
    } else {
        // Made on first need and kept, so later attempts reuse it; the controller object gets only
        // a plain pointer.
        if (!networkLink)
            networkLink = networkSeam.makeLink();
        onStep.setSerialPort(networkLink.get());
    }
    const int result = onStep.Connect(name);
    linkEstablished = result == Result::Ok;
    return result;
}
catch (...) {
    return Result::CommandFailed;
}

int X2Mount::terminateLink()
try {
    HostLock lock(*this);
    const int result = onStep.Disconnect();
    linkEstablished = false;
    return result;
}
catch (...) {
    return Result::CommandFailed;
}

bool X2Mount::isLinked() const { return onStep.isConnected(); }

bool X2Mount::isEstablishLinkAbortable() const { return false; }

void X2Mount::getPortName(std::string& name) const
{
    // This text is the answer without a store and the fallback passed to the store otherwise.
    name = "No port found";
    if (settingsStore == nullptr)
        return;
    name = readText("PortName", name);
}

void X2Mount::getNetworkAddress(std::string& address) const
{
    address = settingsStore ? readText("NetworkAddress", "") : "";
    // Blanks around the text are not part of an address.
    const std::size_t first = address.find_first_not_of(" \t");
    const std::size_t last = address.find_last_not_of(" \t");
    // " mount " has first 1 and last 5, so five characters remain; a blank text becomes empty and
    // selects serial.
    address = first == std::string::npos ? "" : address.substr(first, last - first + 1);
}

std::string X2Mount::readText(const char* key, const std::string& fallback) const
{
    constexpr int BufferSize = 255;
    std::vector<char> buffer(BufferSize + 1, '\0');
    settingsStore->readString(SettingsSection, key, fallback.c_str(), buffer.data(), BufferSize);
    buffer[BufferSize] = '\0';  // a store that fills the whole buffer still ends the text
    return buffer.data();
}
