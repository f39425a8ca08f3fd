#pragma once
// Read-outs of the controller's date, time and site shared by the dialog's
// opening and its actions.

#include <string>

#include "controller/OnStep.h"
#include "host/gui.h"

namespace dialog {

// Reads the time, then the date; "time_date" becomes "<date> - <first 8
// characters of the time>" only when both reads succeed, else keeps its text.
inline void refreshDateTime(OnStep& onStep, X2GUIExchangeInterface* form)
{
    std::string time;
    std::string date;
    const int timeRead = onStep.getLocalTime(time);
    const int dateRead = onStep.getLocalDate(date);
    if (timeRead != 0 || dateRead != 0)
        return;
    const std::string shown = date + " - " + time.substr(0, 8);
    form->setText("time_date", shown.c_str());
}

// The site read-outs show whatever was read, also after a failed read.
inline void showSite(OnStep& onStep, X2GUIExchangeInterface* form)
{
    std::string longitude;
    std::string latitude;
    std::string timeZone;
    onStep.getSiteData(longitude, latitude, timeZone);
    form->setText("longitude", longitude.c_str());
    form->setText("latitude", latitude.c_str());
    form->setText("timezone", ("GMT " + timeZone).c_str());
}

}  // namespace dialog
