#pragma once
// Loads a driver plug-in the way the host does: dlopen, the two entry points,
// the services handed to the factory, further interfaces by identifier, and
// the driver destroyed through its virtual destructor before dlclose.

#include <memory>
#include <string>

#include "host/driver_interfaces.h"
#include "host/plugin_entry.h"

namespace hostkit {

// The seven services for one driver. The driver takes them over when it is made.
struct HostServices {
    std::unique_ptr<SerXInterface> serialPort;
    std::unique_ptr<TheSkyXFacadeForDriversInterface> facade;
    std::unique_ptr<SleeperInterface> sleeper;
    std::unique_ptr<BasicIniUtilInterface> settings;
    std::unique_ptr<LoggerInterface> logger;
    std::unique_ptr<MutexInterface> mutex;
    std::unique_ptr<TickCountInterface> tickCount;
};

class PluginLibrary {
public:
    // Null with a reason when the file is missing, is no library, or lacks an entry point.
    static std::shared_ptr<PluginLibrary> open(const std::string& path, std::string& error);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    const std::string& path() const { return libraryPath; }
    // The plug-in's display name.
    int displayName(std::string& name) const;
    PlugInFactoryFunction factory() const { return factoryEntry; }

private:
    PluginLibrary(void* dlHandle, std::string file, PlugInNameFunction name,
                  PlugInFactoryFunction make);
    void* handle;
    std::string libraryPath;
    PlugInNameFunction nameEntry;
    PlugInFactoryFunction factoryEntry;
};

class LoadedDriver {
public:
    // Null with a reason (and the factory's code, if it failed) when no driver was made.
    static std::unique_ptr<LoadedDriver> create(std::shared_ptr<PluginLibrary> library,
                                                const std::string& displayName, int instance,
                                                HostServices services, std::string& error);
    ~LoadedDriver();
    LoadedDriver(const LoadedDriver&) = delete;
    LoadedDriver& operator=(const LoadedDriver&) = delete;

    MountDriverInterface& driver() const { return *mount; }
    // The interface named by id, or null when the driver does not offer it.
    template <class Interface>
    Interface* query(const char* id) const
    {
        void* out = nullptr;
        if (mount->queryAbstraction(id, &out) != 0)
            return nullptr;
        return static_cast<Interface*>(out);
    }
    const PluginLibrary& library() const { return *lib; }

private:
    LoadedDriver(std::shared_ptr<PluginLibrary> library, MountDriverInterface* made);
    std::shared_ptr<PluginLibrary> lib;  // released after the driver is gone
    MountDriverInterface* mount;
};

}  // namespace hostkit
