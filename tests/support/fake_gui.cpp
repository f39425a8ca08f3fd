/*
 * Logs every control call as a line of text and plays back a scripted modal session. Builder calls
 * queue closures in script_, and exec runs them in order; an event step hands the form to the
 * receiver recorded by the facade, whose calls then land in the same log. The script must
 * therefore be queued before exec, and events count as undelivered until the facade is attached
 * and holds a receiver.
 */
#include "fake_gui.h"

#include <algorithm>

namespace {
// Building a std::string from null is undefined, so null gets a visible marker.
std::string str(const char* text) { return text ? text : "<null>"; }
}  // namespace

int FakeForm::setText(const char* name, const char* value)
{
    calls.push_back("setText " + str(name) + "=" + str(value));
    text[str(name)] = str(value);
    return 0;
}

int FakeForm::setEnabled(const char* name, const bool& on)
{
    calls.push_back("setEnabled " + str(name) + "=" + (on ? "1" : "0"));
    enabled[str(name)] = on;
    return 0;
}

int FakeForm::setCurrentIndex(const char* name, const int& value)
{
    calls.push_back("setCurrentIndex " + str(name) + "=" + std::to_string(value));
    position[str(name)] = value;
    return 0;
}

int FakeForm::currentIndex(const char* name)
{
    calls.push_back("currentIndex " + str(name));
    auto it = position.find(str(name));
    // find instead of operator[], so that asking about an unknown list adds no entry.
    return it == position.end() ? -1 : it->second;
}

int FakeForm::setChecked(const char* name, const int& state)
{
    calls.push_back("setChecked " + str(name) + "=" + std::to_string(state));
    ticked[str(name)] = state;
    return 0;
}

int FakeForm::isChecked(const char* name)
{
    calls.push_back("isChecked " + str(name));
    auto it = ticked.find(str(name));
    return it == ticked.end() ? 0 : it->second;
}

int FakeForm::messageBox(const char* title, const char* message)
{
    calls.push_back("messageBox " + str(title) + "|" + str(message));
    messageBoxes.emplace_back(str(title), str(message));
    return 0;
}

std::vector<std::string> FakeForm::callsOf(const std::string& operation) const
{
    std::vector<std::string> out;
    // The space ends the operation name, so a longer name with the same start does not match.
    const std::string prefix = operation + " ";
    for (const auto& call : calls)
        if (call.compare(0, prefix.size(), prefix) == 0)
            out.push_back(call.substr(prefix.size()));
    return out;
}

std::vector<std::string> FakeForm::textsOf(const std::string& control) const
{
    std::vector<std::string> out;
    const std::string prefix = control + "=";
    for (const auto& call : callsOf("setText"))
        if (call.compare(0, prefix.size(), prefix) == 0)
            out.push_back(call.substr(prefix.size()));
    return out;
}

FakeGui& FakeGui::timer(int count)
{
    for (int i = 0; i < count; ++i)
        event("on_timer");
    return *this;
}

FakeGui& FakeGui::event(const std::string& name)
{
    // The receiver is looked up when the step runs, since it may be registered after the script is
    // queued.
    script_.push_back([this, name](FakeForm& f) {
        delivered.push_back(name);
        X2GUIEventInterface* receiver = facade_ ? facade_->guiEventReceiver : nullptr;
        if (receiver)
            receiver->uiEvent(&f, name.c_str());
        else
            ++undelivered;
    });
    return *this;
}

FakeGui& FakeGui::then(std::function<void(FakeForm&)> step)
{
    script_.push_back(std::move(step));
    return *this;
}

int FakeGui::loadUserInterface(const char* formFileName, const int& deviceType,
                               const int& instanceIndex)
{
    loads.push_back(str(formFileName) + " " + std::to_string(deviceType) + " " +
                    std::to_string(instanceIndex));
    return loadResult;
}

int FakeGui::exec(bool& pressedOk)
{
    ++execCalls;
    // Taken out before playing, so a step that queues more steps fills the next run and leaves
    // this loop's vector intact.
    auto script = std::move(script_);
    script_.clear();
    for (auto& step : script)
        step(form);
    // Read after the steps, so a step can still accept or cancel; the next run starts from Cancel.
    pressedOk = accepted_;
    accepted_ = false;
    return execResult;
}
