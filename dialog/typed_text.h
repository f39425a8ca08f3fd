#pragma once
// A line edit's text as the user typed it, read back through the host's
// control exchange.

#include <cstddef>
#include <string>

#include "host/gui.h"

namespace dialog {

// The longest text taken from a line edit, as long as a text setting that
// can be read back.
constexpr std::size_t TypedTextLimit = 255;

// The text of `control` without leading and trailing blanks (spaces, tabs);
// empty when the exchange gives nothing back. `cut` is set when the text is
// longer than that, so that what came back is only its start.
std::string typedText(X2GUIExchangeInterface* form, const char* control, bool& cut);

}  // namespace dialog
