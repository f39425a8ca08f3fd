#pragma once
// Obtains the host's GUI service for one run of the settings dialog and hands
// it back when it goes out of scope.

#include "host/gui.h"
#include "host/services.h"

class X2Mount;

class X2ModalUIUtil {
public:
    // Asks the driver for its event receiver, then the host for a GUI service.
    X2ModalUIUtil(X2Mount* driver, TheSkyXFacadeForDriversInterface* facade);
    // Hands the GUI service back to the host, if one was obtained.
    ~X2ModalUIUtil();
    X2ModalUIUtil(const X2ModalUIUtil&) = delete;
    X2ModalUIUtil& operator=(const X2ModalUIUtil&) = delete;

    // The GUI service; none when the host offers none. The host is asked only
    // until it has handed one out.
    X2GUIInterface* X2UI();

private:
    TheSkyXFacadeForDriversInterface* facade = nullptr;
    X2GUIInterface* guiService = nullptr;
    X2GUIEventInterface* eventReceiver = nullptr;
};
