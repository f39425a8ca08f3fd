#pragma once
// A host facade with settable site, time zone, local date and time, and a
// general command a test can answer (the dialog's GUI service).

#include <functional>
#include <vector>

#include "host/gui.h"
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
    // The dialog's GUI service. When guiService is set, command 101 records its
    // input as the event receiver and hands the service out through the output
    // (or answers guiServiceResult when that is non-zero); command 102 takes it
    // back. onGeneralCommand, when set, answers every command instead.
    X2GUIInterface* guiService = nullptr;
    int guiServiceResult = 0;
    X2GUIEventInterface* guiEventReceiver = nullptr;
    int guiHandedOut = 0;
    int guiHandedBack = 0;
    int guiBadHandBacks = 0;  // 102 whose output did not hold the service handed out
    std::function<void()> onGuiHandBack;
    std::vector<int> generalCommands;

    int generalCommand(const int& command, void* input, void* output) override
    {
        generalCommands.push_back(command);
        if (onGeneralCommand)
            return onGeneralCommand(command, input, output);
        if (command == FacadeCommand::CreateGuiService && guiService) {
            guiEventReceiver = static_cast<X2GUIEventInterface*>(input);
            if (guiServiceResult != 0)
                return guiServiceResult;
            *static_cast<X2GUIInterface**>(output) = guiService;
            ++guiHandedOut;
            return 0;
        }
        if (command == FacadeCommand::ReleaseGuiService && guiHandedOut > guiHandedBack) {
            auto* slot = static_cast<X2GUIInterface**>(output);
            if (slot == nullptr || *slot != guiService)
                ++guiBadHandBacks;
            ++guiHandedBack;
            if (onGuiHandBack)
                onGuiHandBack();
            return 0;
        }
        return 1;
    }
};
