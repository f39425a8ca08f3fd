#pragma once
// A GUI service without a screen: it reads the form file, keeps the state of
// every control in memory, and "runs" the form by returning at once with OK
// not pressed.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/gui.h"

namespace hostkit {

struct FormControl {
    std::string className;            // e.g. QComboBox, QCheckBox, QPushButton
    std::vector<std::string> items;   // list entries (QComboBox)
    std::string text;
    bool enabled = true;
    int checked = 0;                  // 1 ticked
    int currentIndex = -1;            // -1: no item selected
    bool isList() const { return className == "QComboBox"; }
    bool isCheckable() const
    {
        return className == "QCheckBox" || className == "QRadioButton";
    }
};

// The controls of a form, by object name, and their exchange operations.
class FormModel final : public X2GUIExchangeInterface {
public:
    using MessageSink = std::function<void(const std::string& title, const std::string& text)>;

    // Reads a form description; false with a reason when it cannot be read.
    bool loadFile(const std::string& path, std::string& problem);
    bool loadText(const std::string& xml, std::string& problem);

    int setText(const char* controlName, const char* text) override;
    int setEnabled(const char* controlName, const bool& enabled) override;
    int setCurrentIndex(const char* controlName, const int& position) override;
    int currentIndex(const char* controlName) override;
    int setChecked(const char* controlName, const int& state) override;
    int isChecked(const char* controlName) override;
    int messageBox(const char* title, const char* message) override;

    const FormControl* control(const std::string& name) const;
    const std::map<std::string, FormControl>& controls() const { return byName; }
    const std::vector<std::pair<std::string, std::string>>& messages() const { return shown; }
    void setMessageSink(MessageSink sink) { messageSink = std::move(sink); }

private:
    FormControl* find(const char* name);
    std::map<std::string, FormControl> byName;
    std::vector<std::pair<std::string, std::string>> shown;
    MessageSink messageSink;
};

class HeadlessGui final : public X2GUIInterface {
public:
    // Form files named without a folder are looked up in formFolder.
    HeadlessGui(std::string formFolder, X2GUIEventInterface* eventReceiver);

    int loadUserInterface(const char* formFileName, const int& deviceType,
                          const int& instanceIndex) override;
    X2GUIExchangeInterface* exchange() override;
    int exec(bool& pressedOk) override;

    FormModel& model() { return form; }
    X2GUIEventInterface* receiver() const { return events; }
    const std::string& loadProblem() const { return problem; }

private:
    std::string folder;
    X2GUIEventInterface* events;
    FormModel form;
    bool loaded = false;
    std::string problem;
};

}  // namespace hostkit
