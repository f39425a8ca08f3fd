#pragma once
// The dialog's trace controls: "checkBoxTrace" ("Write a trace of the
// controller exchange"), the line edit "traceFile" for the "TraceFile"
// setting and the label "traceProblem".

#include <string>

#include "host/gui.h"

namespace dialog {

// Ticked when a file is stored; the file shown is the stored one, else the
// default in the home folder, so ticking the box alone gives a usable file.
// `problem` says why the last trace could not be written (empty: nothing to say).
void showTraceFile(X2GUIExchangeInterface* form, const std::string& stored,
                   const std::string& problem);

// The setting to store after OK: empty when the box is not ticked (the text
// is then not read), the path typed when there is one, and the default file
// when the path was left blank. A path too long to be read back whole keeps
// `stored`, and a message box says why.
std::string chosenTraceFile(X2GUIExchangeInterface* form, const std::string& stored);

}  // namespace dialog
