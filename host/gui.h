#pragma once
// The host's dialog services: the GUI service that loads and runs a form, the
// control exchange for the loaded form, and the driver's event receiver.

#include "host/table_abi.h"

class X2GUIExchangeInterface {
public:
    X2_TABLE_BEGIN(X2GUIExchangeInterface)
    virtual int setText(const char* controlName, const char* text) = 0;
    virtual int setEnabled(const char* controlName, const bool& enabled) = 0;
    virtual int setCurrentIndex(const char* controlName, const int& position) = 0;
    virtual int currentIndex(const char* controlName) = 0;
    virtual int setChecked(const char* controlName, const int& state) = 0;
    virtual int isChecked(const char* controlName) = 0;
    virtual int messageBox(const char* title, const char* message) = 0;
    X2_TABLE_END(X2GUIExchangeInterface)
};

class X2GUIInterface {
public:
    X2_TABLE_BEGIN(X2GUIInterface)
    virtual int loadUserInterface(const char* formFileName, const int& deviceType,
                                  const int& instanceIndex) = 0;
    virtual X2GUIExchangeInterface* exchange() = 0;
    virtual int exec(bool& pressedOk) = 0;
    X2_TABLE_END(X2GUIInterface)
};

// Receives the form's events ("on_<control>_clicked", "on_timer"). Its table
// has no destructor entry.
class X2GUIEventInterface {
public:
    virtual void uiEvent(X2GUIExchangeInterface* exchange, const char* eventName) = 0;

protected:
    ~X2GUIEventInterface() = default;
};
