#pragma once
// The dialog's network controls: the check box "checkBoxNetwork" ("Connect
// over the network"), the list "networkAddress" of the controller's usual
// addresses with "The stored address" last, the label "networkStored" that
// shows a stored address none of the items names, and the label
// "networkStatus" where the "Test" button reports.

#include <string>

#include "host/gui.h"

namespace dialog {

// List positions: the three addresses the form lists, then "The stored address".
constexpr int ListedAddressCount = 3;
constexpr int StoredAddressItem = 3;

// The address of a listed item; empty for "The stored address" and for any
// position outside the list.
std::string listedAddress(int position);

// The item that shows `stored`: the listed one naming the same host and port
// (names compared without regard to case), else "The stored address".
int itemShowing(const std::string& stored);

// Ticked with the stored address's item chosen when one is stored; unticked
// with the first item chosen otherwise.
void showNetworkAddress(X2GUIExchangeInterface* form, const std::string& stored);

// The address to store after OK: empty when the box is not ticked, the
// chosen item's address, or `stored` for "The stored address" (and for the
// item that showed it, so an unchanged OK changes nothing). "The stored
// address" with nothing stored keeps the serial road and says in a message
// box how to store one.
std::string chosenNetworkAddress(X2GUIExchangeInterface* form, const std::string& stored);

// The address the "Test" button links to: the chosen item's, else `stored`
// (empty when nothing is stored). The check box is not looked at.
std::string addressToTest(X2GUIExchangeInterface* form, const std::string& stored);

}  // namespace dialog
