#pragma once
// A host GUI service and the control exchange of its loaded form. The form
// records every control call and keeps each control's state; the service runs
// a scripted modal session (clicks, timer events, user edits) and ends it with
// OK or Cancel.

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fake_facade.h"
#include "host/gui.h"

class FakeForm final : public X2GUIExchangeInterface {
public:
    // Every call in order, as "<operation> <control>[=<value>]", e.g.
    // "setEnabled pushButton=0", "setText homingProgress=Homing |",
    // "currentIndex comboBox", "messageBox OnStep Homing|Error while homing : 206".
    std::vector<std::string> calls;

    std::map<std::string, std::string> text;
    std::map<std::string, bool> enabled;
    std::map<std::string, int> position;  // list positions; unknown lists answer -1
    std::map<std::string, int> ticked;    // unknown check boxes answer 0
    std::vector<std::pair<std::string, std::string>> messageBoxes;

    int setText(const char* name, const char* value) override;
    int setEnabled(const char* name, const bool& on) override;
    int setCurrentIndex(const char* name, const int& value) override;
    int currentIndex(const char* name) override;
    int setChecked(const char* name, const int& state) override;
    int isChecked(const char* name) override;
    int messageBox(const char* title, const char* message) override;

    // The calls of one operation ("setText", ...), in order.
    std::vector<std::string> callsOf(const std::string& operation) const;
    // The texts given to one control, in order.
    std::vector<std::string> textsOf(const std::string& control) const;
    void forgetCalls()
    {
        calls.clear();
        messageBoxes.clear();
    }
};

class FakeGui final : public X2GUIInterface {
public:
    FakeForm form;
    int loadResult = 0;
    bool offerForm = true;
    int execResult = 0;

    std::vector<std::string> loads;  // "<file> <device type> <instance index>"
    int execCalls = 0;
    std::vector<std::string> delivered;  // event names handed to the receiver
    int undelivered = 0;                 // events with no receiver to take them

    // Hands this service out through the facade's general command.
    void serveThrough(FakeFacade& facade)
    {
        facade_ = &facade;
        facade.guiService = this;
    }

    // The next modal run, step by step; exec plays it once and forgets it.
    FakeGui& click(const std::string& control) { return event("on_" + control + "_clicked"); }
    FakeGui& timer(int count = 1);
    FakeGui& event(const std::string& name);
    FakeGui& then(std::function<void(FakeForm&)> step);
    FakeGui& accept() { accepted_ = true; return *this; }
    FakeGui& cancel() { accepted_ = false; return *this; }

    int loadUserInterface(const char* formFileName, const int& deviceType,
                          const int& instanceIndex) override;
    X2GUIExchangeInterface* exchange() override { return offerForm ? &form : nullptr; }
    int exec(bool& pressedOk) override;

private:
    FakeFacade* facade_ = nullptr;
    std::vector<std::function<void(FakeForm&)>> script_;
    bool accepted_ = false;
};
