/*
 * Answers the host's questions about the driver and the mount, mostly with fixed texts or with one
 * of two texts picked by linkEstablished. Only the firmware version asks the controller, so it
 * alone takes the host lock here. The port name lives in the settings store, while the serial
 * parameters are constants whose setters ignore their argument.
 */
#include "driver/X2Mount.h"
#include "host/result_codes.h"

void X2Mount::driverInfoDetailedInfo(BasicStringInterface& text) const
{
    text.setText("OnStep X2 plugin by Corvane");
}

double X2Mount::driverInfoVersion() const { return 1.2; }

void X2Mount::deviceInfoNameShort(BasicStringInterface& text) const
{
    text.setText(linkEstablished ? "OnStep" : "Not connected1");
}

void X2Mount::deviceInfoNameLong(BasicStringInterface& text) const { text.setText("OnStep Mount"); }

void X2Mount::deviceInfoDetailedDescription(BasicStringInterface& text) const
{
    text.setText("OnStep mount");
}

void X2Mount::deviceInfoFirmwareVersion(BasicStringInterface& text)
try {
    // Without a link the host gets a fixed text and the controller is not asked.
    if (!linkEstablished) {
        text.setText("Not connected");
        return;
    }
    HostLock lock(*this);
    std::string version;
    onStep.getFirmwareVersion(version);  // empty when the controller gave no reply
    text.setText(version.c_str());
}
catch (...) {
    // the host's text stays as it was
}

void X2Mount::deviceInfoModel(BasicStringInterface& text)
{
    text.setText(linkEstablished ? "OnStep" : "Not connected");
}

void X2Mount::portName(BasicStringInterface& name) const
try {
    std::string configured;
    getPortName(configured);
    name.setText(configured.c_str());
}
catch (...) {
    // the host's text stays as it was
}

void X2Mount::setPortName(const char* name)
{
    // A null name or a missing store changes nothing. A new name takes effect when establishLink
    // next reads it through getPortName.
    if (settingsStore && name)
        settingsStore->writeString(SettingsSection, "PortName", name);
}

unsigned int X2Mount::baudRate() const { return 115200; }
void X2Mount::setBaudRate(unsigned int) {}
bool X2Mount::isBaudRateFixed() const { return true; }
SerXInterface::Parity X2Mount::parity() const { return SerXInterface::NoParity; }
void X2Mount::setParity(const SerXInterface::Parity&) {}
bool X2Mount::isParityFixed() const { return true; }
