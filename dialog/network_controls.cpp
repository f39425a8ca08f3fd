#include "dialog/network_controls.h"

#include <vector>

#include "driver/network/network_address.h"

namespace dialog {

void showNetworkAddress(X2GUIExchangeInterface* form, const std::string& stored)
{
    const int ticked = stored.empty() ? 0 : 1;
    form->setChecked("checkBoxNetwork", ticked);
    form->setText("networkAddress", stored.c_str());
}

std::string chosenNetworkAddress(X2GUIExchangeInterface* form, const std::string& stored)
{
    if (form->isChecked("checkBoxNetwork") != 1)
        return "";
    constexpr int BufferSize = 256;
    std::vector<char> buffer(BufferSize, '\0');
    form->getText("networkAddress", buffer.data(), BufferSize);
    buffer[BufferSize - 1] = '\0';
    std::string typed = buffer.data();
    const std::size_t first = typed.find_first_not_of(" \t");
    const std::size_t last = typed.find_last_not_of(" \t");
    typed = first == std::string::npos ? "" : typed.substr(first, last - first + 1);

    netlink::NetworkAddress address;
    std::string reason;
    if (netlink::parseNetworkAddress(typed, address, reason))
        return typed;
    const std::string kept = stored.empty() ? "the mount stays on the serial port"
                                            : "the stored address " + stored + " is kept";
    const std::string message = "The network address \"" + typed + "\" cannot be used: " +
                                reason + ". Give HOST:PORT, HOST (port 9999) or [IPv6]:PORT; " +
                                kept + ".";
    form->messageBox("OnStep Network", message.c_str());
    return stored;
}

}  // namespace dialog
