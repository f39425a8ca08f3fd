#include "driver/X2Mount.h"
#include "host/result_codes.h"

// Placeholder until this group is built: answers as an unlinked driver.
int X2Mount::establishLink() { return Result::PortOpenFailed; }
int X2Mount::terminateLink() { return Result::Ok; }
bool X2Mount::isLinked() const { return onStep.isConnected(); }
bool X2Mount::isEstablishLinkAbortable() const { return false; }
void X2Mount::getPortName(std::string& name) const { name = "No port found"; }
