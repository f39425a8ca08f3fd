#include <vector>

#include "driver/X2Mount.h"
#include "host/result_codes.h"

int X2Mount::establishLink()
try {
    HostLock lock(*this);
    std::string name;
    getPortName(name);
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
    name = "No port found";
    if (settingsStore == nullptr)
        return;
    name = readText("PortName", name);
}

std::string X2Mount::readText(const char* key, const std::string& fallback) const
{
    constexpr int BufferSize = 255;
    std::vector<char> buffer(BufferSize + 1, '\0');
    settingsStore->readString(SettingsSection, key, fallback.c_str(), buffer.data(), BufferSize);
    buffer[BufferSize] = '\0';  // a store that fills the whole buffer still ends the text
    return buffer.data();
}
