#pragma once
// A host facade with settable site, time zone, local date and time, and a
// general command a test can answer (the dialog's GUI service).

#include <functional>

#include "host/services.h"

class FakeFacade final : public TheSkyXFacadeForDriversInterface {
public:
    double latitude = 48.8566;
    double longitude = -2.3522;  // west positive, as the controller counts
    double zone = 1.0;
    int year = 2024, month = 3, day = 5, hour = 21, minute = 4;
    double seconds = 7.25;
    int daylightSaving = 0;

    int siteQueries = 0;
    int dateTimeQueries = 0;
    std::function<int(int command, void* input, void* output)> onGeneralCommand;

    double siteLatitude() override { ++siteQueries; return latitude; }
    double siteLongitude() override { ++siteQueries; return longitude; }
    double timeZone() override { ++siteQueries; return zone; }
    int localDateTime(int& y, int& mo, int& d, int& h, int& mi, double& s, int& dst) override
    {
        ++dateTimeQueries;
        y = year; mo = month; d = day; h = hour; mi = minute; s = seconds; dst = daylightSaving;
        return 0;
    }
    int generalCommand(const int& command, void* input, void* output) override
    {
        return onGeneralCommand ? onGeneralCommand(command, input, output) : 1;
    }
};
