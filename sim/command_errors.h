#pragma once
// Why the controller refused the last command, as `:GE#` numbers it.

namespace sim {

enum class CommandError {
    None = 0,
    Zero = 1,
    CommandUnknown = 2,
    ReplyUnknown = 3,
    ParamRange = 4,
    ParamForm = 5,
    AlignFail = 6,
    AlignNotActive = 7,
    NotParkedOrAtHome = 8,
    Parked = 9,
    ParkFailed = 10,
    NotParked = 11,
    NoParkPosition = 12,
    GotoFail = 13,
    LibraryFull = 14,
    BelowHorizon = 15,
    AboveOverhead = 16,
    InStandby = 17,
    InPark = 18,
    GotoInProgress = 19,
    OutsideLimits = 20,
    HardwareFault = 21,
    MountInMotion = 22,
    Unspecified = 23,
    Null = 24,  // leaves the last error as it was (what `:GE#` itself sets)
};

}  // namespace sim
