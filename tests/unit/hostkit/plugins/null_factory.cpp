// A plug-in whose factory makes no driver.
#include "host/plugin_entry.h"

extern "C" {

// Succeeds, so the failure below comes from the factory step alone.
ONSTEP_PLUGIN_EXPORT int sbPlugInName2(BasicStringInterface& name)
{
    name.setText("Null Factory");
    return 0;
}

// Reports failure in two ways: a null driver and the nonzero result 17.
ONSTEP_PLUGIN_EXPORT int sbPlugInFactory2(const char*, const int&, SerXInterface*,
                                          TheSkyXFacadeForDriversInterface*, SleeperInterface*,
                                          BasicIniUtilInterface*, LoggerInterface*,
                                          MutexInterface*, TickCountInterface*, void** driver)
{
    *driver = nullptr;
    return 17;
}
}
