#include "driver/X2Mount.h"
#include "host/result_codes.h"

// Placeholder until this group is built: answers as an unlinked driver.
void X2Mount::driverInfoDetailedInfo(BasicStringInterface&) const {}
double X2Mount::driverInfoVersion() const { return 1.2; }
void X2Mount::deviceInfoNameShort(BasicStringInterface&) const {}
void X2Mount::deviceInfoNameLong(BasicStringInterface&) const {}
void X2Mount::deviceInfoDetailedDescription(BasicStringInterface&) const {}
void X2Mount::deviceInfoFirmwareVersion(BasicStringInterface&) {}
void X2Mount::deviceInfoModel(BasicStringInterface&) {}
void X2Mount::portName(BasicStringInterface&) const {}
void X2Mount::setPortName(const char*) {}
unsigned int X2Mount::baudRate() const { return 115200; }
void X2Mount::setBaudRate(unsigned int) {}
bool X2Mount::isBaudRateFixed() const { return true; }
SerXInterface::Parity X2Mount::parity() const { return SerXInterface::NoParity; }
void X2Mount::setParity(const SerXInterface::Parity&) {}
bool X2Mount::isParityFixed() const { return true; }
