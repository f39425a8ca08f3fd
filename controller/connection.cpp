#include "controller/OnStep.h"
#include "host/result_codes.h"

// Placeholder until this group is built: answers as a silent controller would.
int OnStep::Connect(std::string) { return Result::PortOpenFailed; }
int OnStep::Disconnect() { connected = false; return Result::Ok; }
void OnStep::Reconnect(int speed) { portSpeed = speed; }
