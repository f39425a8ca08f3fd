// The driver may call only operations known to stand in the host's tables.
// host/declared_operations.txt lists every host interface with the
// operations the host declares, in table order; these tests read the
// declarations in host/ and fail on any interface, operation or order that
// the list does not give. Declarations are read as every host but a
// Microsoft-ABI one sees them (the plain branch of X2_MICROSOFT_TABLES);
// the Windows stage checks that branch against the plain one.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Operations = std::vector<std::string>;
using Interfaces = std::map<std::string, Operations>;

const char* const HostDir = ONSTEP_HOST_DIR;
const char* const HostHeaders[] = {"services.h", "gui.h", "driver_interfaces.h", "plugin_entry.h",
                                   "result_codes.h", "table_abi.h"};

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Comments out, and the lines of the Microsoft branch of X2_MICROSOFT_TABLES.
std::string plainDeclarations(const std::string& header)
{
    const std::string uncommented =
        std::regex_replace(std::regex_replace(header, std::regex(R"(/\*[\s\S]*?\*/)"), " "),
                           std::regex("//[^\n]*"), "");
    std::istringstream lines(uncommented);
    std::string line;
    std::string kept;
    // Per open conditional: whether it is the Microsoft-tables one, and
    // whether its current branch is the Microsoft branch.
    std::vector<std::pair<bool, bool>> open;
    while (std::getline(lines, line)) {
        std::smatch m;
        if (std::regex_search(line, m, std::regex(R"(^\s*#\s*(\w+)(.*))"))) {
            const std::string directive = m[1];
            const bool tables = m[2].str().find("X2_MICROSOFT_TABLES") != std::string::npos;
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
    kept = std::regex_replace(kept, std::regex(R"(X2_TABLE_BEGIN\s*\(\s*(\w+)\s*\))"),
                              "virtual ~$1();");
    return std::regex_replace(kept, std::regex(R"(X2_TABLE_END\s*\(\s*\w+\s*\))"), "");
}

// One member declaration: a destructor that takes a slot, an operation, or nothing.
void addMember(const std::string& statement, Operations& operations)
{
    const bool isVirtual = std::regex_search(statement, std::regex(R"(\b(virtual|override)\b)"));
    if (!isVirtual)
        return;
    if (std::regex_search(statement, std::regex(R"(~\s*\w+\s*\()"))) {
        // An override of the destructor a base declared takes no slot of its own.
        if (operations.empty() || operations.front() != "destructor")
            operations.insert(operations.begin(), "destructor");
        return;
    }
    std::smatch name;
    if (!std::regex_search(statement, name, std::regex(R"((\w+)\s*\()")))
        return;
    const std::string op = name[1];
    operations.push_back(op.compare(0, 6, "unused") == 0 ? "unused" : op);
}

// Every class defined in the text, with its operations in declaration order.
Interfaces interfacesIn(const std::string& header)
{
    const std::string text = plainDeclarations(header);
    Interfaces found;
    // A class with a body (not a forward declaration, nor a template parameter).
    const std::regex classHead(R"(\bclass\s+(\w+)\s*(?:final\s*)?(?::[^;{]*)?\{)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), classHead);
         it != std::sregex_iterator(); ++it) {
        Operations& operations = found[(*it)[1]];
        std::size_t at = static_cast<std::size_t>(it->position() + it->length());
        std::string statement;
        while (at < text.size() && text[at] != '}') {
            const char c = text[at++];
            if (c == ';') {
                addMember(statement, operations);
                statement.clear();
            } else if (c == '{') {
                // A function body or an enumeration: the declaration ends with it.
                addMember(statement, operations);
                statement.clear();
                for (int depth = 1; at < text.size() && depth > 0; ++at)
                    depth += text[at] == '{' ? 1 : text[at] == '}' ? -1 : 0;
            } else if (c == ':' && std::regex_search(statement, std::regex(R"(^\s*(public|protected|private)\s*$)"))) {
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
    std::istringstream lines(readFile(std::string(HostDir) + "/declared_operations.txt"));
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
        Change {"APlaceholderDropped", "services.h", "    virtual int unusedIniEntry4() { return 0; }\n",
                "", "BasicIniUtilInterface"},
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
