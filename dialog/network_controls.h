#pragma once
// The dialog's network controls: "checkBoxNetwork" ("Connect over the
// network") and the line edit "networkAddress" for the "NetworkAddress"
// setting.

#include <string>

#include "host/gui.h"

namespace dialog {

// Ticked with the address shown when one is stored; unticked and empty otherwise.
void showNetworkAddress(X2GUIExchangeInterface* form, const std::string& stored);

// The address to store after OK: empty when the box is not ticked, the
// address typed when it parses. An address that does not parse keeps
// `stored` and says why in a message box.
std::string chosenNetworkAddress(X2GUIExchangeInterface* form, const std::string& stored);

}  // namespace dialog
