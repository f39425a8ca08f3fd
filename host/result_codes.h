#pragma once

// Result codes shared by the driver object, the controller object and the host.
namespace Result {
constexpr int Ok = 0;
constexpr int BadCoordinateText = 1;    // a coordinate reply could not be read
constexpr int BadRateIndex = 4;         // rate index outside 0..9, nothing sent
constexpr int RateNameIndex = 5;        // rate name asked for an index outside 0..9
constexpr int Timeout = 6;              // no reply, or an incomplete one, in time
constexpr int PortOpenFailed = 200;     // the serial port could not be opened
constexpr int CommandFailed = 206;      // the controller refused or failed a command
constexpr int NotConnected = 208;       // serial write code: the device is gone
constexpr int ReplyTooLong = 209;       // the reply would exceed 256 bytes
constexpr int NoDialogService = 211;    // the host offered no dialog service
constexpr int NotLinked = 215;          // the driver is not linked
// Goto refusals, by the controller's one-digit answer to :MS# / :MA#.
constexpr int GotoBelowHorizon = 229;   // 1
constexpr int GotoAboveOverhead = 255;  // 2
constexpr int GotoStandby = 22011;      // 3, and any answer outside the table
constexpr int GotoParked = 278;         // 4
constexpr int GotoInProgress = 279;     // 5
constexpr int GotoOutsideLimits = 230;  // 6
}  // namespace Result
