#include "dialog/trace_controls.h"

#include "controller/trace_path.h"
#include "dialog/typed_text.h"

namespace dialog {

void showTraceFile(X2GUIExchangeInterface* form, const std::string& stored,
                   const std::string& problem)
{
    const std::string shown = stored.empty() ? trace_path::defaultSetting() : stored;
    form->setChecked("checkBoxTrace", stored.empty() ? 0 : 1);
    form->setText("traceFile", shown.c_str());
    form->setText("traceProblem", problem.c_str());
}

std::string chosenTraceFile(X2GUIExchangeInterface* form)
{
    if (form->isChecked("checkBoxTrace") != 1)
        return "";
    const std::string typed = typedText(form, "traceFile");
    // A ticked box asks for a trace: a blank path gets the file the dialog
    // offers when nothing is stored.
    return typed.empty() ? trace_path::defaultSetting() : typed;
}

}  // namespace dialog
