// The driver may call only operations known to stand in the host's tables.
// declared_operations.txt, beside this file, lists every host interface with the
// operations the host declares, in table order; these tests read the
// declarations in host/ and fail on any interface, operation or order that
// the list does not give. Declarations are read as every host but a
// Microsoft-ABI one sees them (the plain branch of X2_MICROSOFT_TABLES);
// the Windows stage checks that branch against the plain one.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Operations = std::vector<std::string>;
using Interfaces = std::map<std::string, Operations>;

const char* const HostDir = ONSTEP_HOST_DIR;
const char* const DeclaredOperations = ONSTEP_DECLARED_OPERATIONS;
const char* const HostHeaders[] = {"services.h", "gui.h", "driver_interfaces.h", "plugin_entry.h",
                                   "result_codes.h", "table_abi.h"};

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool isWordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether `word` stands in `text` as a whole word.
bool hasWord(const std::string& text, const std::string& word)
{
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const bool before = at == 0 || !isWordChar(text[at - 1]);
        const std::size_t end = at + word.size();
        if (before && (end == text.size() || !isWordChar(text[end])))
            return true;
    }
    return false;
}

std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The identifier that ends just before `end` (blanks skipped).
std::string wordBefore(const std::string& text, std::size_t end)
{
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\n'))
        --end;
    std::size_t start = end;
    while (start > 0 && isWordChar(text[start - 1]))
        --start;
    return text.substr(start, end - start);
}

std::string withoutComments(const std::string& header)
{
    std::string out;
    for (std::size_t at = 0; at < header.size();) {
        if (header.compare(at, 2, "//") == 0) {
            at = header.find('\n', at);
            if (at == std::string::npos)
                break;
        } else if (header.compare(at, 2, "/*") == 0) {
            const std::size_t end = header.find("*/", at + 2);
            at = end == std::string::npos ? header.size() : end + 2;
            out += ' ';
        } else {
            out += header[at++];
        }
    }
    return out;
}

// Replaces every MACRO(Name) by what `expand` makes of Name.
std::string expanded(std::string text, const std::string& macro,
                     const std::function<std::string(const std::string&)>& expand)
{
    for (std::size_t at = text.find(macro + "("); at != std::string::npos;
         at = text.find(macro + "(", at)) {
        const std::size_t close = text.find(')', at);
        const std::size_t open = at + macro.size() + 1;
        const std::string name = trimmed(text.substr(open, close - open));
        const std::string replacement = expand(name);
        text.replace(at, close + 1 - at, replacement);
        at += replacement.size();
    }
    return text;
}

// Comments out, and the lines of the Microsoft branch of X2_MICROSOFT_TABLES.
std::string plainDeclarations(const std::string& header)
{
    std::istringstream lines(withoutComments(header));
    std::string line;
    std::string kept;
    // Per open conditional: whether it is the Microsoft-tables one, and
    // whether its current branch is the Microsoft branch.
    std::vector<std::pair<bool, bool>> open;
    while (std::getline(lines, line)) {
        const std::string bare = trimmed(line);
        if (!bare.empty() && bare[0] == '#') {
            std::istringstream words(bare.substr(1));
            std::string directive;
            words >> directive;
            const bool tables = bare.find("X2_MICROSOFT_TABLES") != std::string::npos;
            if (directive == "ifdef" || directive == "if")
                open.emplace_back(tables, tables);
            else if (directive == "ifndef")
                open.emplace_back(tables, false);
            else if (directive == "else" && !open.empty())
                open.back().second = !open.back().second && open.back().first;
            else if (directive == "endif" && !open.empty())
                open.pop_back();
            continue;
        }
        bool microsoft = false;
        for (const auto& level : open)
            microsoft = microsoft || (level.first && level.second);
        if (!microsoft)
            kept += line + "\n";
    }
    // A table's first and last entries, as the macros give them here.
    kept = expanded(kept, "X2_TABLE_BEGIN",
                    [](const std::string& name) { return "virtual ~" + name + "();"; });
    return expanded(kept, "X2_TABLE_END", [](const std::string&) { return std::string(); });
}

// One member declaration: a destructor that takes a slot, an operation, or nothing.
void addMember(const std::string& statement, Operations& operations)
{
    if (!hasWord(statement, "virtual") && !hasWord(statement, "override"))
        return;
    const std::size_t paren = statement.find('(');
    if (paren == std::string::npos)
        return;
    const std::string name = wordBefore(statement, paren);
    const std::size_t tilde = statement.rfind('~', paren);
    if (tilde != std::string::npos &&
        trimmed(statement.substr(tilde + 1, paren - tilde - 1)) == name) {
        // An override of the destructor a base declared takes no slot of its own.
        if (operations.empty() || operations.front() != "destructor")
            operations.insert(operations.begin(), "destructor");
        return;
    }
    operations.push_back(name.compare(0, 6, "unused") == 0 ? "unused" : name);
}

// Every class defined in the text (not a forward declaration, nor a template
// parameter), with its operations in declaration order.
Interfaces interfacesIn(const std::string& header)
{
    const std::string text = plainDeclarations(header);
    Interfaces found;
    for (std::size_t at = text.find("class"); at != std::string::npos;
         at = text.find("class", at + 1)) {
        if ((at > 0 && isWordChar(text[at - 1])) ||
            (at + 5 < text.size() && isWordChar(text[at + 5])))
            continue;
        std::size_t nameStart = text.find_first_not_of(" \t\n", at + 5);
        std::size_t nameEnd = nameStart;
        while (nameEnd < text.size() && isWordChar(text[nameEnd]))
            ++nameEnd;
        const std::string name = text.substr(nameStart, nameEnd - nameStart);
        std::size_t next = text.find_first_not_of(" \t\n", nameEnd);
        if (next != std::string::npos && text.compare(next, 5, "final") == 0)
            next = text.find_first_not_of(" \t\n", next + 5);
        if (name.empty() || next == std::string::npos || (text[next] != ':' && text[next] != '{'))
            continue;
        const std::size_t body = text.find_first_of(";{", next);
        if (body == std::string::npos || text[body] != '{')
            continue;
        Operations& operations = found[name];
        std::size_t pos = body + 1;
        std::string statement;
        while (pos < text.size() && text[pos] != '}') {
            const char c = text[pos++];
            if (c == ';') {
                addMember(statement, operations);
                statement.clear();
            } else if (c == '{') {
                // A function body or an enumeration: the declaration ends with it.
                addMember(statement, operations);
                statement.clear();
                for (int depth = 1; pos < text.size() && depth > 0; ++pos)
                    depth += text[pos] == '{' ? 1 : text[pos] == '}' ? -1 : 0;
            } else if (c == ':' && (trimmed(statement) == "public" ||
                                    trimmed(statement) == "protected" ||
                                    trimmed(statement) == "private")) {
                statement.clear();
            } else {
                statement += c;
            }
        }
    }
    return found;
}

Interfaces declaredList()
{
    Interfaces listed;
    std::istringstream lines(readFile(DeclaredOperations));
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t colon = line.find(':');
        if (line.empty() || line[0] == '#' || colon == std::string::npos)
            continue;
        std::istringstream words(line.substr(colon + 1));
        Operations& operations = listed[line.substr(0, colon)];
        for (std::string word; words >> word;)
            operations.push_back(word);
    }
    return listed;
}

Interfaces hostDeclarations(const std::map<std::string, std::string>& replaced = {})
{
    Interfaces all;
    for (const char* file : HostHeaders) {
        const auto swap = replaced.find(file);
        const std::string text =
            swap != replaced.end() ? swap->second : readFile(std::string(HostDir) + "/" + file);
        for (auto& entry : interfacesIn(text))
            all[entry.first] = entry.second;
    }
    return all;
}

std::string joined(const Operations& operations)
{
    std::string out;
    for (const std::string& op : operations)
        out += (out.empty() ? "" : " ") + op;
    return out;
}

// Names each interface that differs from the list, with both sides.
std::string differences(const Interfaces& declared, const Interfaces& listed)
{
    std::string out;
    for (const auto& entry : declared) {
        const auto it = listed.find(entry.first);
        if (it == listed.end())
            out += entry.first + ": not in the list\n";
        else if (it->second != entry.second)
            out += entry.first + ": declares [" + joined(entry.second) + "], the host [" +
                   joined(it->second) + "]\n";
    }
    for (const auto& entry : listed)
        if (!declared.count(entry.first))
            out += entry.first + ": listed, not declared\n";
    return out;
}

TEST(DeclaredOperations, EveryHostInterfaceDeclaresExactlyTheListedOperationsInOrder)
{
    const Interfaces listed = declaredList();
    ASSERT_GE(listed.size(), 28u) << "the list was not read";
    EXPECT_EQ(differences(hostDeclarations(), listed), "");
}

// The reader itself: each of these changes to a real header must show.
struct Change {
    const char* name;
    const char* file;
    const char* find;     // text of the real header ...
    const char* replace;  // ... replaced by this
    const char* named;    // the interface the difference names
};

struct DeclaredChangeTest : ::testing::TestWithParam<Change> {};

TEST_P(DeclaredChangeTest, IsFound)
{
    const Change& c = GetParam();
    std::string text = readFile(std::string(HostDir) + "/" + c.file);
    const std::size_t at = text.find(c.find);
    ASSERT_NE(at, std::string::npos) << c.find;
    text.replace(at, std::string(c.find).size(), c.replace);
    const std::string found = differences(hostDeclarations({{c.file, text}}), declaredList());
    EXPECT_NE(("\n" + found).find("\n" + std::string(c.named) + ":"), std::string::npos) << found;
}

INSTANTIATE_TEST_SUITE_P(
    Host, DeclaredChangeTest,
    ::testing::Values(
        // The text read that once stood after the message box.
        Change {"TextReadAfterTheMessageBox", "gui.h",
                "virtual int messageBox(const char* title, const char* message) = 0;",
                "virtual int messageBox(const char* title, const char* message) = 0;\n"
                "    virtual int getText(const char* controlName, char* buffer,\n"
                "                        const int& bufferSize) = 0;",
                "X2GUIExchangeInterface"},
        Change {"TwoOperationsSwapped", "gui.h",
                "    virtual int setChecked(const char* controlName, const int& state) = 0;\n"
                "    virtual int isChecked(const char* controlName) = 0;",
                "    virtual int isChecked(const char* controlName) = 0;\n"
                "    virtual int setChecked(const char* controlName, const int& state) = 0;",
                "X2GUIExchangeInterface"},
        Change {"AnOperationWithABody", "services.h", "    X2_TABLE_END(SleeperInterface)",
                "    virtual int sleep(const int& milliseconds) { return milliseconds; }\n"
                "    X2_TABLE_END(SleeperInterface)",
                "SleeperInterface"},
        Change {"APlaceholderDropped", "services.h",
                "    virtual int unusedIniEntry4() { return 0; }\n", "", "BasicIniUtilInterface"},
        Change {"AnInterfaceNotListed", "gui.h", "class X2GUIInterface {",
                "class X2GUIExtras {\npublic:\n    virtual int extra() = 0;\n};\n\n"
                "class X2GUIInterface {",
                "X2GUIExtras"},
        Change {"AnOperationOnlyOutsideMicrosoftTables", "driver_interfaces.h",
                "    virtual int raDec(double& ra, double& dec, const bool& cached) = 0;",
                "    virtual int raDec(double& ra, double& dec, const bool& cached) = 0;\n"
                "#ifndef X2_MICROSOFT_TABLES\n    virtual int extra() = 0;\n#endif",
                "MountDriverInterface"}),
    [](const ::testing::TestParamInfo<Change>& p) { return std::string(p.param.name); });

}  // namespace
