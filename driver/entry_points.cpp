#include "driver/X2Mount.h"
#include "host/plugin_entry.h"
#include "host/result_codes.h"

extern "C" {

ONSTEP_PLUGIN_EXPORT int sbPlugInName2(BasicStringInterface& name)
{
    name.setText("OnStep Mount PlugIn");
    return Result::Ok;
}

// The driver is handed out as its MountDriverInterface (the primary base,
// at the object's own address); the host destroys it through that pointer.
ONSTEP_PLUGIN_EXPORT int sbPlugInFactory2(const char* displayName, const int& instanceIndex,
                                          SerXInterface* serialPort,
                                          TheSkyXFacadeForDriversInterface* facade,
                                          SleeperInterface* sleeper,
                                          BasicIniUtilInterface* settings,
                                          LoggerInterface* logger, MutexInterface* mutex,
                                          TickCountInterface* tickCount, void** driver)
{
    *driver = nullptr;
    try {
        X2Mount* mount = new X2Mount(displayName, instanceIndex, serialPort, facade, sleeper,
                                     settings, logger, mutex, tickCount);
        *driver = static_cast<MountDriverInterface*>(mount);
    } catch (...) {
        // No driver: the services stay the host's, which still holds them.
        return Result::CommandFailed;
    }
    return Result::Ok;
}

}  // extern "C"
