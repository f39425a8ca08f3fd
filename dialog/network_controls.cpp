/*
 * Translates between the stored network address and the dialog's check box, list and labels.
 * Opening the dialog runs from text to controls: the stored address is parsed, matched against the
 * list and shown as an item. OK and the "Test" button run the other way, from the chosen position
 * to an address. An empty string means no address throughout, and nothing is kept between calls,
 * so the caller passes the stored text in each time.
 */
#include "dialog/network_controls.h"

#include <algorithm>
#include <cctype>

#include "driver/network/network_address.h"

namespace dialog {
namespace {

// In the form's order: the name the controller announces by multicast DNS,
// its own access point, its default fixed address on a network.
const char* const ListedAddresses[ListedAddressCount] = {"OnStep.local:9999", "192.168.0.1:9999",
                                                         "192.168.0.2:9999"};

std::string lowered(std::string text)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 may hold.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

std::string listedAddress(int position)
{
    if (position < 0 || position >= ListedAddressCount)
        return "";
    return ListedAddresses[position];
}

int itemShowing(const std::string& stored)
{
    netlink::NetworkAddress address;
    std::string ignored;
    // Text that does not parse still counts as stored: it selects item 3, and showNetworkAddress
    // then displays it unchanged in the label.
    if (!netlink::parseNetworkAddress(stored, address, ignored))
        return StoredAddressItem;
    const std::string wanted = lowered(address.text());
    for (int i = 0; i < ListedAddressCount; ++i) {
        if (lowered(ListedAddresses[i]) == wanted)
            return i;
    }
    return StoredAddressItem;
}

void showNetworkAddress(X2GUIExchangeInterface* form, const std::string& stored)
{
    const int ticked = stored.empty() ? 0 : 1;
    const int item = stored.empty() ? 0 : itemShowing(stored);
    form->setChecked("checkBoxNetwork", ticked);
    form->setCurrentIndex("networkAddress", item);
    form->setText("networkStored", item == StoredAddressItem ? stored.c_str() : "");
    form->setText("networkStatus", "");
}

std::string chosenNetworkAddress(X2GUIExchangeInterface* form, const std::string& stored)
{
    if (form->isChecked("checkBoxNetwork") != 1)
        return "";
    const int item = form->currentIndex("networkAddress");
    const std::string listed = listedAddress(item);
    // The stored spelling wins over the listed one. With "onstep.local:9999" stored and item 0
    // left chosen, the stored text comes back, so the caller's comparison finds no change and
    // writes nothing.
    if (!listed.empty())
        return !stored.empty() && itemShowing(stored) == item ? stored : listed;
    if (stored.empty())
        form->messageBox("OnStep Network",
                         "No network address is stored, so the mount stays on the serial port. "
                         "Store one with: onstep-mount settings set NetworkAddress HOST:PORT, "
                         "or in the host's settings; then choose \"The stored address\".");
    return stored;
}

std::string addressToTest(X2GUIExchangeInterface* form, const std::string& stored)
{
    const std::string listed = listedAddress(form->currentIndex("networkAddress"));
    return listed.empty() ? stored : listed;
}

}  // namespace dialog
