#pragma once
// Our own hosts' way to what the controller says about itself when it stops
// or refuses: its error state, the reason of its last refusal, its date and
// the mount's altitude. The driver hands this interface out under an
// identifier no planetarium host asks for; plain data only crosses it.

#include "host/table_abi.h"

namespace ControllerStateAbi {
constexpr const char* InterfaceId = "org.onstep-mount.ControllerStateInterface/1";
constexpr int TextSize = 96;

// The parts to read, in this order on the line. LastRefusal comes first, as
// the controller forgets the reason with the next command.
constexpr int LastRefusal = 1;  // :GE#
constexpr int ErrorState = 2;   // :GU#
constexpr int Date = 4;         // :GC#
constexpr int Altitude = 8;     // :GA#
}  // namespace ControllerStateAbi

struct ControllerStateReading {
    int errorRead = 0;    // 1: errorCode holds the state of the status just read
    int errorCode = 0;    // 0 to 15, as controller/controller_error.h names them
    int refusalRead = 0;  // 1: refusalCode holds the controller's reason
    int refusalCode = 0;  // the two-digit reason of the command before, 0 for none
    char refusal[ControllerStateAbi::TextSize] = {};  // its words
    int dateRead = 0;     // 1: dateUnset holds whether the date was never set
    int dateUnset = 0;    // 1: the controller's date reads 01/01/00, its power-up date
    int altitudeRead = 0;
    double altitude = 0.0;  // degrees
};

class ControllerStateInterface {
public:
    X2_TABLE_BEGIN(ControllerStateInterface)
    // Reads the parts asked for (ControllerStateAbi flags); 215 while not
    // linked. A part that could not be read is left marked unread.
    virtual int readControllerState(const int& parts, ControllerStateReading& state) = 0;
    X2_TABLE_END(ControllerStateInterface)
};
