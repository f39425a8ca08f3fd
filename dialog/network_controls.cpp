#include "dialog/network_controls.h"

#include "dialog/typed_text.h"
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
    bool cut = false;
    const std::string typed = typedText(form, "networkAddress", cut);

    netlink::NetworkAddress address;
    std::string reason;
    if (cut)
        reason = "it is longer than " + std::to_string(TypedTextLimit) + " characters";
    else if (netlink::parseNetworkAddress(typed, address, reason))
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
