#pragma once
// The host facade: site and time zone as configured, local date and time from
// the system clock, and the GUI service handed out by general command 101.
// The local date and time always go with the time zone (and its daylight-saving
// flag) it answers, so that the controller works out the true UTC from them.

#include <chrono>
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
    // Offset from UTC in hours, east positive, summer time included: the local
    // time given is UTC plus this, and daylight saving is never flagged.
    double timeZone = 0.0;
    // Instead of timeZone, the computer's own zone: its standard-time offset,
    // its local time, and its daylight-saving flag while summer time is in force.
    bool systemZone = false;
};

class HostFacade final : public TheSkyXFacadeForDriversInterface {
public:
    using GuiFactory = std::function<std::unique_ptr<X2GUIInterface>(X2GUIEventInterface*)>;
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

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
    // The clock the date and time are read from (tests set a fixed instant).
    void setWallClock(WallClock clock);

private:
    SiteConfig site;
    std::string forms;
    GuiFactory makeGui;
    WallClock wallClock;
    mutable std::mutex guard;
    std::vector<std::unique_ptr<X2GUIInterface>> handedOut;
};

}  // namespace hostkit
