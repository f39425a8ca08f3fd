/*
 * Loads a form's XML into a map from control name to state, then answers the driver's exchange
 * calls from that map without drawing anything. HeadlessGui works out the path and has its
 * FormModel read the file; only after a successful load does it give out the model for exchange.
 * Running the form changes no control and reports at once that OK was not pressed. The XML tree is
 * dropped after loading, since the map holds copies.
 */
#include "hostkit/headless_gui.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <pugixml.hpp>

#include "hostkit/codes.h"

namespace hostkit {
namespace {

// The text directly inside an element: its character data and CDATA together.
std::string ownText(const pugi::xml_node& element)
{
    // A comment or a CDATA section can split the text into several nodes, so the parts are joined.
    // Text in nested elements is left out.
    std::string text;
    for (const pugi::xml_node part : element.children()) {
        if (part.type() == pugi::node_pcdata || part.type() == pugi::node_cdata)
            text += part.value();
    }
    return text;
}

pugi::xml_node firstElement(const pugi::xml_node& parent)
{
    for (const pugi::xml_node child : parent.children()) {
        if (child.type() == pugi::node_element)
            return child;
    }
    // An empty node, which tests as false; propertyValue relies on that.
    return {};
}

// The value of <property name="..."> inside a widget: the text of its first element.
bool propertyValue(const pugi::xml_node& widget, const std::string& name, std::string& value)
{
    // Looks at direct children only, so the properties of nested widgets and of list items are not
    // taken for the widget's own. A match without an inner element is passed over, and value is
    // left alone when nothing is found.
    for (const pugi::xml_node property : widget.children("property")) {
        const pugi::xml_node content = firstElement(property);
        if (property.attribute("name").value() == name && content) {
            value = ownText(content);
            return true;
        }
    }
    return false;
}

FormControl readControl(const pugi::xml_node& widget)
{
    FormControl control;
    control.className = widget.attribute("class").value();
    std::string value;
    if (propertyValue(widget, "text", value))
        control.text = value;
    // A missing property keeps the default from FormControl. Only the exact word "false" disables
    // a control, and only "true" ticks it.
    if (propertyValue(widget, "enabled", value))
        control.enabled = value != "false";
    if (propertyValue(widget, "checked", value))
        control.checked = value == "true" ? 1 : 0;
    // An item without a text still adds an empty label, so that later items keep their positions.
    for (const pugi::xml_node item : widget.children("item")) {
        std::string label;
        propertyValue(item, "text", label);
        control.items.push_back(label);
    }
    // A list with items starts on the first, and the form's own index counts only if it is in
    // range: with three items, 2 selects the last, while 5 or -1 leaves 0.
    if (control.isList()) {
        control.currentIndex = control.items.empty() ? -1 : 0;
        if (propertyValue(widget, "currentIndex", value)) {
            const int index = std::atoi(value.c_str());
            if (index >= 0 && index < static_cast<int>(control.items.size()))
                control.currentIndex = index;
        }
    }
    return control;
}

// The line, counted from 1, of the byte at `offset`.
int lineAt(const std::string& text, std::ptrdiff_t offset)
{
    const std::size_t end = std::min(static_cast<std::size_t>(std::max<std::ptrdiff_t>(offset, 0)),
                                     text.size());
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + end, '\n'));
}

}  // namespace

bool FormModel::loadFile(const std::string& path, std::string& problem)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problem = path + ": cannot be read";
        return false;
    }
    std::ostringstream whole;
    whole << in.rdbuf();
    if (!loadText(whole.str(), problem)) {
        problem = path + ": " + problem;
        return false;
    }
    return true;
}

// Forms are UTF-8, as the form designer writes them; text of blanks alone is
// kept. A file with no element at all (empty, blanks, comments) is not a form
// rather than malformed.
bool FormModel::loadText(const std::string& xml, std::string& problem)
{
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(
        xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_utf8);
    if (!parsed && parsed.status != pugi::status_no_document_element) {
        problem =
            "line " + std::to_string(lineAt(xml, parsed.offset)) + ": " + parsed.description();
        return false;
    }
    const pugi::xml_node ui = document.child("ui");
    if (!ui) {
        problem = "not a form description (no <ui> element)";
        return false;
    }
    // Every named widget at any depth, in document order: a later one of the
    // same name replaces an earlier one.
    std::map<std::string, FormControl> found;
    // The name test also drops widgets with no name attribute, because comparing a missing
    // attribute is false in XPath.
    for (const pugi::xpath_node widget : ui.select_nodes(".//widget[@name != '']"))
        found[widget.node().attribute("name").value()] = readControl(widget.node());
    // Replaced only once everything has been read, so a failed load keeps the earlier controls. A
    // successful one ends all pointers obtained from find or control.
    byName = std::move(found);
    return true;
}

FormControl* FormModel::find(const char* name)
{
    // A null name counts as unknown, and the setters then answer UnknownControl. The check must
    // come first, since the lookup builds a string from the name.
    if (!name)
        return nullptr;
    const auto found = byName.find(name);
    return found == byName.end() ? nullptr : &found->second;
}

const FormControl* FormModel::control(const std::string& name) const
{
    const auto found = byName.find(name);
    return found == byName.end() ? nullptr : &found->second;
}

int FormModel::setText(const char* controlName, const char* text)
{
    FormControl* control = find(controlName);
    if (!control)
        return HostCode::UnknownControl;
    control->text = text ? text : "";
    return HostCode::Ok;
}

int FormModel::setEnabled(const char* controlName, const bool& enabled)
{
    FormControl* control = find(controlName);
    if (!control)
        return HostCode::UnknownControl;
    control->enabled = enabled;
    return HostCode::Ok;
}

// Like a real list, a position outside the items leaves no item selected.
int FormModel::setCurrentIndex(const char* controlName, const int& position)
{
    FormControl* control = find(controlName);
    if (!control)
        return HostCode::UnknownControl;
    if (!control->isList())
        return HostCode::BadArgument;
    control->currentIndex =
        position >= 0 && position < static_cast<int>(control->items.size()) ? position : -1;
    return HostCode::Ok;
}

int FormModel::currentIndex(const char* controlName)
{
    const FormControl* control = find(controlName);
    // An unknown name, a control that is not a list and a list with nothing selected all give -1.
    return control && control->isList() ? control->currentIndex : -1;
}

int FormModel::setChecked(const char* controlName, const int& state)
{
    FormControl* control = find(controlName);
    if (!control)
        return HostCode::UnknownControl;
    if (!control->isCheckable())
        return HostCode::BadArgument;
    // Any nonzero state is stored as 1, so 2 reads back as 1.
    control->checked = state != 0 ? 1 : 0;
    return HostCode::Ok;
}

int FormModel::isChecked(const char* controlName)
{
    const FormControl* control = find(controlName);
    return control && control->isCheckable() ? control->checked : 0;
}

int FormModel::messageBox(const char* title, const char* message)
{
    // Stored before the sink is called, so messages() already includes it by then. Null texts are
    // stored as empty ones.
    shown.emplace_back(title ? title : "", message ? message : "");
    if (messageSink)
        messageSink(shown.back().first, shown.back().second);
    return HostCode::Ok;
}

HeadlessGui::HeadlessGui(std::string formFolder, X2GUIEventInterface* eventReceiver)
    : folder(std::move(formFolder)), events(eventReceiver)
{
}

int HeadlessGui::loadUserInterface(const char* formFileName, const int& /*deviceType*/,
                                   const int& /*instanceIndex*/)
{
    // Cleared first, so that after a failed reload exchange gives null, even though the model may
    // still hold the previous form's controls.
    loaded = false;
    if (!formFileName || !*formFileName) {
        problem = "no form file named";
        return HostCode::FormNotLoaded;
    }
    std::string path = formFileName;
    // A name containing a slash is used as it stands. With the folder "forms", "a.ui" becomes
    // "forms/a.ui"; with an empty folder it is relative to the working directory.
    if (path.find('/') == std::string::npos && !folder.empty())
        path = folder + "/" + path;
    if (!form.loadFile(path, problem))
        return HostCode::FormNotLoaded;
    loaded = true;
    problem.clear();
    return HostCode::Ok;
}

X2GUIExchangeInterface* HeadlessGui::exchange()
{
    // Points into this object, so it must not be used after the GUI service is released.
    return loaded ? &form : nullptr;
}

int HeadlessGui::exec(bool& pressedOk)
{
    // Set before the load check, so the caller reads false even when no form is loaded. The event
    // receiver is not called.
    pressedOk = false;
    return loaded ? HostCode::Ok : HostCode::FormNotLoaded;
}

}  // namespace hostkit
