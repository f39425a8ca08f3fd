/*
 * Declares what a host looks up by name after loading the plug-in: one function for its name, one
 * that creates a driver. The function types at the end serve hosts that resolve both at run time.
 */
#pragma once
// The plug-in's two exported entry points, with C linkage.

#include "host/driver_interfaces.h"

#if defined(_WIN32)
#define ONSTEP_PLUGIN_EXPORT __declspec(dllexport)
#else
// Keeps the symbols visible even in a build that hides symbols by default.
#define ONSTEP_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
ONSTEP_PLUGIN_EXPORT int sbPlugInName2(BasicStringInterface& name);
// C linkage drops the parameter types from the symbol name, so a mismatch with
// PlugInFactoryFunction goes unnoticed at load time; change both together.
ONSTEP_PLUGIN_EXPORT int sbPlugInFactory2(const char* displayName, const int& instanceIndex,
                                          SerXInterface* serialPort,
                                          TheSkyXFacadeForDriversInterface* facade,
                                          SleeperInterface* sleeper,
                                          BasicIniUtilInterface* settings,
                                          LoggerInterface* logger, MutexInterface* mutex,
                                          TickCountInterface* tickCount, void** driver);
}

// Signatures for a host that loads the plug-in dynamically.
using PlugInNameFunction = int (*)(BasicStringInterface&);
using PlugInFactoryFunction = int (*)(const char*, const int&, SerXInterface*,
                                      TheSkyXFacadeForDriversInterface*, SleeperInterface*,
                                      BasicIniUtilInterface*, LoggerInterface*, MutexInterface*,
                                      TickCountInterface*, void**);
