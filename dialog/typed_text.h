#pragma once
// A line edit's text as the user typed it, read back through the host's
// control exchange.

#include <string>

#include "host/gui.h"

namespace dialog {

// The text of `control` without leading and trailing blanks (spaces, tabs);
// empty when the exchange gives nothing back.
std::string typedText(X2GUIExchangeInterface* form, const char* control);

}  // namespace dialog
