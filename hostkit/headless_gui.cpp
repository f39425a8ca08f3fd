#include "hostkit/headless_gui.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "hostkit/codes.h"

namespace hostkit {
namespace {

// Just enough XML for a form description: elements, attributes, text,
// comments, processing instructions, CDATA and the five named entities.
struct XmlNode {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::vector<std::unique_ptr<XmlNode>> children;
    std::string text;

    const XmlNode* child(const std::string& childName) const
    {
        for (const auto& node : children) {
            if (node->name == childName)
                return node.get();
        }
        return nullptr;
    }
    std::string attribute(const std::string& key) const
    {
        const auto found = attributes.find(key);
        return found == attributes.end() ? std::string() : found->second;
    }
};

class XmlReader {
public:
    explicit XmlReader(const std::string& source) : in(source) {}

    std::unique_ptr<XmlNode> document(std::string& problem)
    {
        auto root = std::make_unique<XmlNode>();
        if (!content(*root, "") || !error.empty()) {
            problem = error.empty() ? "malformed form" : error;
            return nullptr;
        }
        return root;
    }

private:
    bool fail(const std::string& why)
    {
        if (error.empty())
            error = "line " + std::to_string(line()) + ": " + why;
        return false;
    }
    int line() const
    {
        int lines = 1;
        for (std::size_t i = 0; i < pos && i < in.size(); ++i)
            lines += in[i] == '\n';
        return lines;
    }
    bool starts(const char* text) const { return in.compare(pos, std::strlen(text), text) == 0; }
    bool skipPast(const char* text)
    {
        const std::size_t end = in.find(text, pos);
        if (end == std::string::npos)
            return fail(std::string("missing ") + text);
        pos = end + std::strlen(text);
        return true;
    }
    static bool nameChar(char c)
    {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' ||
               c == ':';
    }
    void blanks()
    {
        while (pos < in.size() && std::isspace(static_cast<unsigned char>(in[pos])))
            ++pos;
    }
    std::string decode(const std::string& raw)
    {
        std::string out;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '&') {
                out += raw[i];
                continue;
            }
            const std::size_t end = raw.find(';', i);
            if (end == std::string::npos) {
                out += raw[i];
                continue;
            }
            const std::string entity = raw.substr(i + 1, end - i - 1);
            if (entity == "lt") out += '<';
            else if (entity == "gt") out += '>';
            else if (entity == "amp") out += '&';
            else if (entity == "quot") out += '"';
            else if (entity == "apos") out += '\'';
            else if (!entity.empty() && entity[0] == '#') {
                const long code = entity.size() > 1 && entity[1] == 'x'
                                      ? std::strtol(entity.c_str() + 2, nullptr, 16)
                                      : std::strtol(entity.c_str() + 1, nullptr, 10);
                appendUtf8(out, code);
            } else {
                out += raw.substr(i, end - i + 1);
            }
            i = end;
        }
        return out;
    }
    static void appendUtf8(std::string& out, long code)
    {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // Reads children and text of `parent` up to its end tag (none for the document).
    bool content(XmlNode& parent, const std::string& endName)
    {
        if (++depth > 200)
            return fail("nested too deeply");
        while (pos < in.size()) {
            if (starts("<!--")) {
                if (!skipPast("-->"))
                    return false;
            } else if (starts("<![CDATA[")) {
                pos += 9;
                const std::size_t end = in.find("]]>", pos);
                if (end == std::string::npos)
                    return fail("unterminated CDATA");
                parent.text += in.substr(pos, end - pos);
                pos = end + 3;
            } else if (starts("<?") || starts("<!")) {
                if (!skipPast(">"))
                    return false;
            } else if (starts("</")) {
                pos += 2;
                const std::size_t begin = pos;
                while (pos < in.size() && nameChar(in[pos]))
                    ++pos;
                const std::string name = in.substr(begin, pos - begin);
                blanks();
                if (pos >= in.size() || in[pos] != '>')
                    return fail("malformed end tag");
                ++pos;
                if (name != endName)
                    return fail("</" + name + "> does not close <" + endName + ">");
                --depth;
                return true;
            } else if (in[pos] == '<') {
                if (!element(parent))
                    return false;
            } else {
                const std::size_t end = in.find('<', pos);
                const std::size_t stop = end == std::string::npos ? in.size() : end;
                parent.text += decode(in.substr(pos, stop - pos));
                pos = stop;
            }
        }
        --depth;
        if (!endName.empty())
            return fail("<" + endName + "> is not closed");
        return true;
    }

    bool element(XmlNode& parent)
    {
        ++pos;  // '<'
        auto node = std::make_unique<XmlNode>();
        const std::size_t begin = pos;
        while (pos < in.size() && nameChar(in[pos]))
            ++pos;
        node->name = in.substr(begin, pos - begin);
        if (node->name.empty())
            return fail("element without a name");
        for (;;) {
            blanks();
            if (pos >= in.size())
                return fail("unterminated tag <" + node->name + ">");
            if (starts("/>")) {
                pos += 2;
                parent.children.push_back(std::move(node));
                return true;
            }
            if (in[pos] == '>') {
                ++pos;
                XmlNode& placed = *node;
                parent.children.push_back(std::move(node));
                return content(placed, placed.name);
            }
            const std::size_t keyBegin = pos;
            while (pos < in.size() && nameChar(in[pos]))
                ++pos;
            const std::string key = in.substr(keyBegin, pos - keyBegin);
            blanks();
            if (key.empty() || pos >= in.size() || in[pos] != '=')
                return fail("malformed attribute in <" + node->name + ">");
            ++pos;
            blanks();
            if (pos >= in.size() || (in[pos] != '"' && in[pos] != '\''))
                return fail("unquoted attribute in <" + node->name + ">");
            const char quote = in[pos++];
            const std::size_t end = in.find(quote, pos);
            if (end == std::string::npos)
                return fail("unterminated attribute in <" + node->name + ">");
            node->attributes[key] = decode(in.substr(pos, end - pos));
            pos = end + 1;
        }
    }

    const std::string& in;
    std::size_t pos = 0;
    int depth = 0;
    std::string error;
};

// The value of <property name="..."> inside a widget: the text of its first child.
bool propertyValue(const XmlNode& widget, const std::string& name, std::string& value)
{
    for (const auto& node : widget.children) {
        if (node->name == "property" && node->attribute("name") == name &&
            !node->children.empty()) {
            value = node->children.front()->text;
            return true;
        }
    }
    return false;
}

void collectWidgets(const XmlNode& node, std::map<std::string, FormControl>& out)
{
    for (const auto& childNode : node.children) {
        const XmlNode& child = *childNode;
        if (child.name == "widget" && !child.attribute("name").empty()) {
            FormControl control;
            control.className = child.attribute("class");
            std::string value;
            if (propertyValue(child, "text", value))
                control.text = value;
            if (propertyValue(child, "enabled", value))
                control.enabled = value != "false";
            if (propertyValue(child, "checked", value))
                control.checked = value == "true" ? 1 : 0;
            for (const auto& item : child.children) {
                if (item->name == "item") {
                    std::string label;
                    propertyValue(*item, "text", label);
                    control.items.push_back(label);
                }
            }
            if (control.isList()) {
                control.currentIndex = control.items.empty() ? -1 : 0;
                if (propertyValue(child, "currentIndex", value)) {
                    const int index = std::atoi(value.c_str());
                    if (index >= 0 && index < static_cast<int>(control.items.size()))
                        control.currentIndex = index;
                }
            }
            out[child.attribute("name")] = control;
        }
        collectWidgets(child, out);
    }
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

bool FormModel::loadText(const std::string& xml, std::string& problem)
{
    XmlReader reader(xml);
    const auto root = reader.document(problem);
    if (!root)
        return false;
    const XmlNode* ui = root->child("ui");
    if (!ui) {
        problem = "not a form description (no <ui> element)";
        return false;
    }
    std::map<std::string, FormControl> found;
    collectWidgets(*ui, found);
    byName = std::move(found);
    return true;
}

FormControl* FormModel::find(const char* name)
{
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
    return control && control->isList() ? control->currentIndex : -1;
}

int FormModel::setChecked(const char* controlName, const int& state)
{
    FormControl* control = find(controlName);
    if (!control)
        return HostCode::UnknownControl;
    if (!control->isCheckable())
        return HostCode::BadArgument;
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
    loaded = false;
    if (!formFileName || !*formFileName) {
        problem = "no form file named";
        return HostCode::FormNotLoaded;
    }
    std::string path = formFileName;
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
    return loaded ? &form : nullptr;
}

int HeadlessGui::exec(bool& pressedOk)
{
    pressedOk = false;
    return loaded ? HostCode::Ok : HostCode::FormNotLoaded;
}

}  // namespace hostkit
