#include "hostkit/facade.h"

#include <sys/time.h>

#include <ctime>

#include "hostkit/codes.h"
#include "hostkit/headless_gui.h"

namespace hostkit {

HostFacade::HostFacade(SiteConfig siteConfig, std::string formFolder, GuiFactory factory)
    : site(siteConfig), forms(std::move(formFolder)), makeGui(std::move(factory))
{
    if (!makeGui) {
        const std::string folder = forms;
        makeGui = [folder](X2GUIEventInterface* receiver) {
            return std::unique_ptr<X2GUIInterface>(new HeadlessGui(folder, receiver));
        };
    }
}

HostFacade::~HostFacade() = default;

double HostFacade::siteLatitude()
{
    return site.latitude;
}

double HostFacade::siteLongitude()
{
    return site.longitudeWest;
}

double HostFacade::timeZone()
{
    return site.timeZone;
}

int HostFacade::localDateTime(int& year, int& month, int& day, int& hour, int& minute,
                              double& seconds, int& daylightSaving)
{
    timeval now {};
    ::gettimeofday(&now, nullptr);
    std::tm local {};
    const std::time_t whole = now.tv_sec;
    if (!::localtime_r(&whole, &local))
        return HostCode::PortIoError;
    year = local.tm_year + 1900;
    month = local.tm_mon + 1;
    day = local.tm_mday;
    hour = local.tm_hour;
    minute = local.tm_min;
    seconds = local.tm_sec + now.tv_usec / 1e6;
    daylightSaving = local.tm_isdst > 0 ? 1 : 0;
    return HostCode::Ok;
}

double HostFacade::systemTimeZone()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    if (!::localtime_r(&now, &local))
        return 0.0;
    const long standard = local.tm_gmtoff - (local.tm_isdst > 0 ? 3600 : 0);
    return standard / 3600.0;
}

int HostFacade::generalCommand(const int& command, void* input, void* output)
{
    if (command == FacadeCommand::CreateGuiService) {
        if (!output)
            return HostCode::BadArgument;
        auto** slot = static_cast<X2GUIInterface**>(output);
        *slot = nullptr;
        std::unique_ptr<X2GUIInterface> gui = makeGui(static_cast<X2GUIEventInterface*>(input));
        if (!gui)
            return HostCode::FormNotLoaded;
        std::lock_guard<std::mutex> hold(guard);
        *slot = gui.get();
        handedOut.push_back(std::move(gui));
        return HostCode::Ok;
    }
    if (command == FacadeCommand::ReleaseGuiService) {
        if (!output)
            return HostCode::BadArgument;
        auto** slot = static_cast<X2GUIInterface**>(output);
        std::lock_guard<std::mutex> hold(guard);
        for (auto it = handedOut.begin(); it != handedOut.end(); ++it) {
            if (it->get() == *slot) {
                handedOut.erase(it);
                *slot = nullptr;
                return HostCode::Ok;
            }
        }
        return HostCode::BadArgument;  // not one of ours: never delete it
    }
    return HostCode::UnknownCommand;
}

std::size_t HostFacade::guisOut() const
{
    std::lock_guard<std::mutex> hold(guard);
    return handedOut.size();
}

}  // namespace hostkit
