#pragma once
// The dialog's trace controls: the check box "checkBoxTrace" ("Write a trace
// of the controller exchange"), the label "traceFile" naming the file and
// the label "traceProblem". The file itself is chosen outside the dialog
// (the "TraceFile" setting).

#include <string>

#include "host/gui.h"

namespace dialog {

// Ticked when a file is stored; the file shown is the stored one, else the
// default in the home folder, which ticking the box alone then chooses.
// `problem` says why the last trace could not be written (empty: nothing to say).
void showTraceFile(X2GUIExchangeInterface* form, const std::string& stored,
                   const std::string& problem);

// The setting to store after OK: empty when the box is not ticked, else the
// stored file, or the default one when none is stored.
std::string chosenTraceFile(X2GUIExchangeInterface* form, const std::string& stored);

}  // namespace dialog
