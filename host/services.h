#pragma once
// The host's services as the driver sees them. Entries the driver never calls
// are kept as placeholders so that every later entry keeps its table slot.

#include <cstdint>

#include "host/table_abi.h"

class SerXInterface {
public:
    enum Parity { NoParity = 0, OddParity = 1, EvenParity = 2, MarkParity = 3, SpaceParity = 4 };

    X2_TABLE_BEGIN(SerXInterface)
    virtual int open(const char* portName, const std::uint64_t& baudRate, const Parity& parity,
                     const char* options) = 0;
    virtual int close() = 0;
    virtual bool isOpen() const = 0;
    virtual int flushOutput() = 0;
    virtual int purgeInput() = 0;
    virtual int unusedSerialEntry() { return 0; }
    virtual int read(void* buffer, std::uint64_t toRead, std::uint64_t& actuallyRead,
                     std::uint64_t& timeoutMs) = 0;
    virtual int write(const void* data, std::uint64_t& length, std::uint64_t& written) = 0;
    virtual int bytesWaiting(int& count) = 0;
    X2_TABLE_END(SerXInterface)
};

class TheSkyXFacadeForDriversInterface {
public:
    X2_TABLE_BEGIN(TheSkyXFacadeForDriversInterface)
    virtual int unusedFacadeEntry1() { return 0; }
    virtual int unusedFacadeEntry2() { return 0; }
    virtual double siteLatitude() = 0;
    virtual double siteLongitude() = 0;
    virtual double timeZone() = 0;
    virtual int unusedFacadeEntry6() { return 0; }
    virtual int unusedFacadeEntry7() { return 0; }
    virtual int unusedFacadeEntry8() { return 0; }
    virtual int unusedFacadeEntry9() { return 0; }
    virtual int localDateTime(int& year, int& month, int& day, int& hour, int& minute,
                              double& seconds, int& daylightSaving) = 0;
    virtual int unusedFacadeEntry11() { return 0; }
    virtual int unusedFacadeEntry12() { return 0; }
    virtual int unusedFacadeEntry13() { return 0; }
    virtual int unusedFacadeEntry14() { return 0; }
    virtual int unusedFacadeEntry15() { return 0; }
    virtual int unusedFacadeEntry16() { return 0; }
    virtual int unusedFacadeEntry17() { return 0; }
    virtual int unusedFacadeEntry18() { return 0; }
    // 101: create a GUI service (in: X2GUIEventInterface*, out: X2GUIInterface**);
    // 102: release it (out: X2GUIInterface**).
    virtual int generalCommand(const int& command, void* input, void* output) = 0;
    X2_TABLE_END(TheSkyXFacadeForDriversInterface)
};

// Facade general-command numbers used by the settings dialog.
namespace FacadeCommand {
constexpr int CreateGuiService = 101;
constexpr int ReleaseGuiService = 102;
}  // namespace FacadeCommand

class BasicIniUtilInterface {
public:
    X2_TABLE_BEGIN(BasicIniUtilInterface)
    virtual int readInt(const char* section, const char* key, const int& defaultValue) = 0;
    virtual int writeInt(const char* section, const char* key, const int& value) = 0;
    virtual int unusedIniEntry3() { return 0; }
    virtual int unusedIniEntry4() { return 0; }
    virtual int readString(const char* section, const char* key, const char* defaultValue,
                           char* buffer, int bufferSize) = 0;
    virtual int writeString(const char* section, const char* key, const char* value) = 0;
    X2_TABLE_END(BasicIniUtilInterface)
};

class MutexInterface {
public:
    X2_TABLE_BEGIN(MutexInterface)
    virtual int lock() = 0;
    virtual int unlock() = 0;
    X2_TABLE_END(MutexInterface)
};

// The sleep, logger and tick-count services are held and released, and the
// logger is handed back to the host on request; the driver calls none of
// their operations, so none is declared here. Our own hosts add theirs in
// their implementations.
class SleeperInterface {
public:
    X2_TABLE_BEGIN(SleeperInterface)
    X2_TABLE_END(SleeperInterface)
};

class LoggerInterface {
public:
    X2_TABLE_BEGIN(LoggerInterface)
    X2_TABLE_END(LoggerInterface)
};

class TickCountInterface {
public:
    X2_TABLE_BEGIN(TickCountInterface)
    X2_TABLE_END(TickCountInterface)
};

class BasicStringInterface {
public:
    X2_TABLE_BEGIN(BasicStringInterface)
    virtual int unusedStringEntry1() { return 0; }
    virtual int unusedStringEntry2() { return 0; }
    virtual int setText(const char* text) = 0;
    X2_TABLE_END(BasicStringInterface)
};
