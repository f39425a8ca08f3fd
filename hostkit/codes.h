#pragma once
// Result codes of our own host services, chosen outside the driver's range so
// that a code always tells which side produced it. 208 is shared on purpose:
// the driver marks itself not connected when a write answers it.

namespace HostCode {
constexpr int Ok = 0;
constexpr int BadArgument = 301;        // null or malformed argument
constexpr int UnsupportedSpeed = 302;   // not a standard termios speed, nothing opened
constexpr int PortBusy = 303;           // another program holds the port
constexpr int PortOpenError = 304;      // the device could not be opened or set up
constexpr int PortNotOpen = 305;        // an operation on a port that is not open
constexpr int PortIoError = 306;        // a read, write or control call failed
constexpr int PortTimeout = 307;        // a write or drain made no progress in time
constexpr int DeviceGone = 208;         // the device vanished (USB pulled, peer hung up)
constexpr int RefusedText = 310;        // a settings name or value that cannot be stored safely
constexpr int SettingsUnreadable = 311; // the settings file could not be parsed; nothing written
constexpr int SettingsWriteFailed = 312;// the settings file could not be replaced
constexpr int UnknownControl = 320;     // the form has no control of that name
constexpr int FormNotLoaded = 321;      // no form loaded, or the form file is unreadable
constexpr int UnknownCommand = 330;     // a facade general command we do not offer
}  // namespace HostCode
