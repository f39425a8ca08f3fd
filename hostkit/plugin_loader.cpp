/*
 * Turns a plug-in file into a running driver in two steps: PluginLibrary::open maps the file and
 * finds its entry points, then LoadedDriver::create calls the factory with the host's services. A
 * LoadedDriver holds a share of its library, so the code stays mapped for as long as the driver
 * lives. Both steps clear `error` first and report failure as a null pointer with a text.
 */
#include "hostkit/plugin_loader.h"

#include <dlfcn.h>

#include <utility>

#include "hostkit/basic_services.h"

namespace hostkit {
namespace {

// dlclose on every early way out of open().
struct HandleGuard {
    void* handle;
    ~HandleGuard()
    {
        if (handle)
            ::dlclose(handle);
    }
};

}  // namespace

std::shared_ptr<PluginLibrary> PluginLibrary::open(const std::string& path, std::string& error)
{
    // The dlerror call after this drops a message left by earlier calls, so the one read below
    // belongs to this dlopen.
    error.clear();
    ::dlerror();
    // RTLD_NOW makes an unresolved function fail here with a message instead of at its first call;
    // RTLD_LOCAL keeps the plug-in's symbols from satisfying those of libraries loaded later.
    HandleGuard guard {::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)};
    if (!guard.handle) {
        const char* why = ::dlerror();
        error = "cannot load plug-in " + path + ": " + (why ? why : "unknown reason");
        return nullptr;
    }
    void* name = ::dlsym(guard.handle, "sbPlugInName2");
    void* factory = ::dlsym(guard.handle, "sbPlugInFactory2");
    if (!name || !factory) {
        // When both entry points are missing, the text names sbPlugInName2 only.
        error = path + " is not a driver plug-in: entry point " +
                (name ? "sbPlugInFactory2" : "sbPlugInName2") + " missing";
        return nullptr;
    }
    auto library = std::shared_ptr<PluginLibrary>(
        new PluginLibrary(guard.handle, path, reinterpret_cast<PlugInNameFunction>(name),
                          reinterpret_cast<PlugInFactoryFunction>(factory)));
    // The library object closes the handle from now on. Without this line the guard would unmap
    // the code on return and leave both entry pointers dangling.
    guard.handle = nullptr;
    return library;
}

PluginLibrary::PluginLibrary(void* dlHandle, std::string file, PlugInNameFunction name,
                             PlugInFactoryFunction make)
    : handle(dlHandle), libraryPath(std::move(file)), nameEntry(name), factoryEntry(make)
{
}

PluginLibrary::~PluginLibrary()
{
    ::dlclose(handle);
}

int PluginLibrary::displayName(std::string& name) const
{
    // The text is copied out whatever the entry point returned, so callers must look at the result
    // before using the name.
    HostText text;
    const int result = nameEntry(text);
    name = text.text;
    return result;
}

std::unique_ptr<LoadedDriver> LoadedDriver::create(std::shared_ptr<PluginLibrary> library,
                                                   const std::string& displayName, int instance,
                                                   HostServices services, std::string& error)
{
    error.clear();
    if (!library) {
        error = "no plug-in loaded";
        return nullptr;
    }
    void* made = nullptr;
    // get() only lends the services; the unique_ptrs stay responsible until `made` shows that a
    // driver exists.
    const int result = library->factory()(
        displayName.c_str(), instance, services.serialPort.get(), services.facade.get(),
        services.sleeper.get(), services.settings.get(), services.logger.get(),
        services.mutex.get(), services.tickCount.get(), &made);
    if (!made) {
        // No driver took the services over: they go with `services`.
        error = "the plug-in " + library->path() + " made no driver (factory result " +
                std::to_string(result) + ")";
        return nullptr;
    }
    // The driver owns the services now and deletes them itself.
    services.serialPort.release();
    services.facade.release();
    services.sleeper.release();
    services.settings.release();
    services.logger.release();
    services.mutex.release();
    services.tickCount.release();
    // The factory hands the driver out as its MountDriverInterface.
    std::unique_ptr<LoadedDriver> loaded(
        new LoadedDriver(std::move(library), static_cast<MountDriverInterface*>(made)));
    // Checked after wrapping, because a factory may report failure and still hand out a driver
    // that has to be deleted.
    if (result != 0) {
        error = "the plug-in's factory failed with result " + std::to_string(result);
        return nullptr;  // destroys the driver, then releases the library
    }
    return loaded;
}

LoadedDriver::LoadedDriver(std::shared_ptr<PluginLibrary> library, MountDriverInterface* made)
    : lib(std::move(library)), mount(made)
{
}

// Members are destroyed after this body, so `lib` gives up its share only once the delete has
// returned.
LoadedDriver::~LoadedDriver()
{
    delete mount;  // the driver's code runs while the library is still mapped
    mount = nullptr;
}

}  // namespace hostkit
