#pragma once
// The host facade: site and time zone as configured, local date and time from
// the system clock, and the GUI service handed out by general command 101.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/gui.h"
#include "host/services.h"

namespace hostkit {

struct SiteConfig {
    double latitude = 0.0;       // degrees, north positive
    double longitudeWest = 0.0;  // degrees, WEST positive (the controller's convention)
    double timeZone = 0.0;       // standard-time offset from UTC in hours, east positive
};

class HostFacade final : public TheSkyXFacadeForDriversInterface {
public:
    using GuiFactory = std::function<std::unique_ptr<X2GUIInterface>(X2GUIEventInterface*)>;

    // Without a factory, a headless GUI service reading its forms from formFolder.
    HostFacade(SiteConfig site, std::string formFolder, GuiFactory factory = {});
    ~HostFacade() override;

    double siteLatitude() override;
    double siteLongitude() override;
    double timeZone() override;
    int localDateTime(int& year, int& month, int& day, int& hour, int& minute, double& seconds,
                      int& daylightSaving) override;
    int generalCommand(const int& command, void* input, void* output) override;

    // GUI services handed out and not yet taken back.
    std::size_t guisOut() const;
    // The standard-time offset of the system's local zone now, in hours.
    static double systemTimeZone();

private:
    SiteConfig site;
    std::string forms;
    GuiFactory makeGui;
    mutable std::mutex guard;
    std::vector<std::unique_ptr<X2GUIInterface>> handedOut;
};

}  // namespace hostkit
