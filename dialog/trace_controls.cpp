/*
 * Shows the trace setting in the dialog and reads the check box back as a setting, with the
 * default file standing in for an empty one both times.
 */
#include "dialog/trace_controls.h"

#include "controller/trace_path.h"

namespace dialog {

void showTraceFile(X2GUIExchangeInterface* form, const std::string& stored,
                   const std::string& problem)
{
    const std::string shown = stored.empty() ? trace_path::defaultSetting() : stored;
    form->setChecked("checkBoxTrace", stored.empty() ? 0 : 1);
    form->setText("traceFile", shown.c_str());
    form->setText("traceProblem", problem.c_str());
}

std::string chosenTraceFile(X2GUIExchangeInterface* form, const std::string& stored)
{
    // Empty differs from any stored file, so unticking makes the caller write the setting.
    if (form->isChecked("checkBoxTrace") != 1)
        return "";
    return stored.empty() ? trace_path::defaultSetting() : stored;
}

}  // namespace dialog
