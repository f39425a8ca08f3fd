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

std::string chosenTraceFile(X2GUIExchangeInterface* form, const std::string& stored)
{
    if (form->isChecked("checkBoxTrace") != 1)
        return "";
    bool cut = false;
    const std::string typed = typedText(form, "traceFile", cut);
    if (cut) {
        const std::string kept =
            stored.empty() ? "the trace stays off" : "the stored file " + stored + " is kept";
        const std::string message = "The trace file path is longer than " +
                                    std::to_string(TypedTextLimit) + " characters; " + kept + ".";
        form->messageBox("OnStep Trace", message.c_str());
        return stored;
    }
    // A ticked box asks for a trace: a blank path gets the file the dialog
    // offers when nothing is stored.
    return typed.empty() ? trace_path::defaultSetting() : typed;
}

}  // namespace dialog
