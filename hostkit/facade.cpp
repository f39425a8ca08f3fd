/*
 * Answers the driver's questions about site, zone and time, and lends it GUI services through
 * general commands. Zone and local time both come from the same configuration and the same
 * replaceable clock, so they agree. GUI services stay owned by the facade: a create command stores
 * one and gives out a bare pointer, and a release command destroys it. The mutex covers that list
 * of services only, not the clock or the site.
 */
#include "hostkit/facade.h"

#include <cmath>
#include <cstdint>
#include <ctime>

#include "hostkit/codes.h"
#include "hostkit/headless_gui.h"

namespace hostkit {
namespace {

// Standard-time offset of the system's zone at `when`, in seconds.
long standardOffsetAt(std::time_t when)
{
    std::tm local {};
    if (!::localtime_r(&when, &local))
        return 0;
    // tm_gmtoff includes summer time, so an hour comes off while it is in force: 7200 in summer
    // gives 3600, the same as in winter.
    return local.tm_gmtoff - (local.tm_isdst > 0 ? 3600 : 0);
}

}  // namespace

HostFacade::HostFacade(SiteConfig siteConfig, std::string formFolder, GuiFactory factory)
    : site(siteConfig), forms(std::move(formFolder)), makeGui(std::move(factory)),
      wallClock([] { return std::chrono::system_clock::now(); })
{
    if (!makeGui) {
        // The factory captures a copy of the folder, so it does not depend on this object.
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
    // Asks the replaceable clock, not the system's, so that a fixed test instant gets the offset
    // that belongs to its date.
    if (site.systemZone)
        return standardOffsetAt(std::chrono::system_clock::to_time_t(wallClock())) / 3600.0;
    return site.timeZone;
}

int HostFacade::localDateTime(int& year, int& month, int& day, int& hour, int& minute,
                              double& seconds, int& daylightSaving)
{
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<microseconds>(wallClock().time_since_epoch()).count();
    // Whole seconds rounded down, so that the fraction is never negative.
    std::int64_t whole = sinceEpoch / 1000000;
    std::int64_t micros = sinceEpoch % 1000000;
    // Division truncates toward zero, so an instant before 1970 leaves a negative remainder: -1
    // microsecond becomes second -1 and 999999 microseconds.
    if (micros < 0) {
        --whole;
        micros += 1000000;
    }
    std::tm local {};
    if (site.systemZone) {
        const std::time_t when = static_cast<std::time_t>(whole);
        if (!::localtime_r(&when, &local))
            return HostCode::PortIoError;
        daylightSaving = local.tm_isdst > 0 ? 1 : 0;
    } else {
        // UTC shifted by the configured offset, read as a UTC calendar time.
        const std::time_t shifted =
            static_cast<std::time_t>(whole + std::llround(site.timeZone * 3600.0));
        // With a zone of 5.5 the shift is 19800 seconds, and 12:00 UTC reads as 17:30. localtime_r
        // here would add the computer's own offset on top.
        if (!::gmtime_r(&shifted, &local))
            return HostCode::PortIoError;
        daylightSaving = 0;
    }
    year = local.tm_year + 1900;
    month = local.tm_mon + 1;
    day = local.tm_mday;
    hour = local.tm_hour;
    minute = local.tm_min;
    seconds = local.tm_sec + static_cast<double>(micros) / 1e6;
    return HostCode::Ok;
}

double HostFacade::systemTimeZone()
{
    return standardOffsetAt(std::time(nullptr)) / 3600.0;
}

void HostFacade::setWallClock(WallClock clock)
{
    // An empty clock is ignored, so wallClock can be called at any time.
    if (clock)
        wallClock = std::move(clock);
}

int HostFacade::generalCommand(const int& command, void* input, void* output)
{
    if (command == FacadeCommand::CreateGuiService) {
        if (!output)
            return HostCode::BadArgument;
        auto** slot = static_cast<X2GUIInterface**>(output);
        *slot = nullptr;
        // The factory runs before guard is taken, so building a GUI does not hold up other
        // threads. The slot is already null if it yields nothing.
        std::unique_ptr<X2GUIInterface> gui = makeGui(static_cast<X2GUIEventInterface*>(input));
        if (!gui)
            return HostCode::FormNotLoaded;
        std::lock_guard<std::mutex> hold(guard);
        *slot = gui.get();
        // The pointer in the slot is good until it is released or the facade is destroyed.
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
