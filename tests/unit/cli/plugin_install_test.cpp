// plugin install, uninstall and status against fake host trees: where the
// host is found, which plug-in folder is chosen, the library's architecture
// read from its header, files put in place whole or not at all.
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/app.h"
#include "cli/exit_codes.h"
#include "cli/host_folder.h"
#include "cli/plugin_files.h"
#include "cli/staged_files.h"
#include "hostkit/hardware_list.h"
#include "hostkit/library_architecture.h"
#include "hostkit/library_exports.h"
#include "hostkit/sha256.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using hostkit::Architecture;

// The missing parent folders are made first, so a case can name a path deep in a tree that does
// not exist yet. An existing file is truncated, which is how the tests overwrite installed files.
// The stream is a temporary: it is flushed and closed at the end of the statement, so the bytes
// can be read back as soon as the function returns.
void writeFile(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The first 20 bytes of an ELF file: magic, class, byte order, type, machine.
std::string elfHeader(unsigned char elfClass, unsigned type, unsigned machine)
{
    // Seven bytes of identification: the four magic bytes, the class (1 for 32-bit, 2 for 64-bit),
    // then 1 for little-endian and 1 for the format version. The resize pads them with zeros to
    // the 16 bytes after which the type field starts.
    std::string header = {'\x7f', 'E', 'L', 'F', static_cast<char>(elfClass), 1, 1};
    header.resize(16, '\0');
    // Type and machine are two bytes each, low byte first. Machine 183 is 0x00B7, so it is written
    // as B7 00; the order has to agree with the byte order declared above.
    for (unsigned value : {type, machine}) {
        header += static_cast<char>(value & 0xff);
        header += static_cast<char>(value >> 8);
    }
    // 20 bytes and 44 zeros make 64, the size of a 64-bit ELF header. Every field after the
    // machine is therefore zero, the section count included, so the result has the header of a
    // library and no symbol table.
    return header + std::string(44, '\0');
}

// A little-endian ELF library with a dynamic symbol table that defines
// `symbols` as global functions: the parts of a library its exports are read from.
std::string elfLibrary(unsigned char elfClass, unsigned machine,
                       const std::vector<std::string>& symbols)
{
    // Class 2 is the 64-bit layout. The two classes differ in the width of addresses and offsets
    // and also in the order of a symbol's fields, so the choice recurs in every step below.
    const bool wide = elfClass == 2;
    // `size` bytes of `value`, the lowest first; past its eight, zeros.
    auto put = [](std::string& out, std::uint64_t value, unsigned size) {
        // Callers may ask for more than eight bytes, as the 16 zeros of a 64-bit symbol do. The
        // test on i keeps the shift below 64 bits, past which its result would be undefined.
        for (unsigned i = 0; i < size; ++i)
            out += static_cast<char>(i < 8 ? (value >> (8 * i)) & 0xff : 0);
    };
    // The table opens with an empty name, because offset 0 in an ELF string table stands for no
    // name. For EntryPoints the first name is then at 1 and the second at 15: one leading zero, 13
    // letters and the zero that ends them.
    std::string strings(1, '\0');
    std::string table(wide ? 24 : 16, '\0');  // the null symbol
    for (const std::string& name : symbols) {
        // The offset is taken before the name is appended, so it points at the name's first byte;
        // this is what the symbol stores in place of the text.
        const std::size_t at = strings.size();
        strings += name + '\0';
        put(table, at, 4);
        // A 64-bit symbol is name 4, info 1, other 1, section 2, value 8, size 8: 24 bytes. A
        // 32-bit one puts value and size, 4 bytes each, before info, other and section: 16 bytes.
        // Both sums must match the entry size given in the symbol section's header below.
        if (wide) {
            table += static_cast<char>(0x12);  // global function
            table += '\0';
            put(table, 1, 2);                  // defined in section 1
            put(table, 0, 16);
        } else {
            put(table, 0, 8);
            table += static_cast<char>(0x12);
            table += '\0';
            // The section index must not be 0, which marks a symbol the library imports from
            // elsewhere and does not define. Section 1 happens to be the string table here; what
            // counts is that the symbol is defined at all.
            put(table, 1, 2);
        }
    }
    // Type 3 is a shared library. The header comes back 64 bytes long, which is right for class 2;
    // for class 1 the resize cuts it to the 52 bytes of a 32-bit header, losing nothing but zeros.
    std::string file = elfHeader(elfClass, 3, machine);
    file.resize(wide ? 64 : 52, '\0');
    // Each offset is the file's size just before its part is appended, so these lines must keep
    // their order. With both entry points in a 64-bit file, the strings start at 64, the symbols
    // at 96 (32 bytes of strings) and the section headers at 168 (three symbols of 24 bytes).
    const std::size_t stringsAt = file.size();
    file += strings;
    const std::size_t tableAt = file.size();
    file += table;
    const std::size_t sectionsAt = file.size();
    // Sections: none, the names (STRTAB, 3), the symbols (DYNSYM, 11, linked to 1).
    auto section = [&](std::uint32_t type, std::uint64_t offset, std::uint64_t size,
                       std::uint32_t link, std::uint64_t entry) {
        // The fields add up to 64 bytes when wide and 40 otherwise, the entry sizes written into
        // the file header further down. A field added or widened here without changing those would
        // make a reader find the second and third section headers at the wrong place.
        std::string header;
        put(header, 0, 4);
        put(header, type, 4);
        put(header, 0, wide ? 16 : 8);  // flags, address
        put(header, offset, wide ? 8 : 4);
        put(header, size, wide ? 8 : 4);
        put(header, link, 4);
        put(header, 0, 4);
        put(header, 0, wide ? 8 : 4);  // alignment
        put(header, entry, wide ? 8 : 4);
        file += header;
    };
    // The position in the file is the section's index, so the order of the three calls matters:
    // index 0 is the reserved empty section, and the symbol section's link of 1 has to meet the
    // string table as the second one.
    section(0, 0, 0, 0, 0);
    section(3, stringsAt, strings.size(), 0, 0);
    section(11, tableAt, table.size(), 1, wide ? 24 : 16);
    // The header was written before the place of the sections was known, so its fields are patched
    // in now. Each replace puts in as many bytes as it takes out; a different length would shift
    // everything behind it and spoil the offsets already stored.
    std::string fields;
    if (wide) {
        put(fields, sectionsAt, 8);  // e_shoff at 0x28
        file.replace(0x28, 8, fields);
        fields.clear();
        put(fields, 64, 2);  // e_shentsize at 0x3A, e_shnum at 0x3C
        put(fields, 3, 2);
        file.replace(0x3A, 4, fields);
    } else {
        put(fields, sectionsAt, 4);  // e_shoff at 0x20
        file.replace(0x20, 4, fields);
        fields.clear();
        put(fields, 40, 2);  // e_shentsize at 0x2E, e_shnum at 0x30
        put(fields, 3, 2);
        file.replace(0x2E, 4, fields);
    }
    return file;
}

// The two functions a library must export to be accepted as a driver plug-in. Libraries made with
// this list pass that check, so a case that uses them can fail on its architecture alone.
const std::vector<std::string> EntryPoints = {"sbPlugInName2", "sbPlugInFactory2"};

// Every file and folder under `root` with its mode and content's checksum.
std::map<std::string, std::string> listing(const std::string& root)
{
    // The key is the path relative to the root; the value is the mode in decimal and, for a
    // regular file, its checksum: mode 0644 gives "420 " and the hex digits. Two listings are
    // equal when no entry was added, removed, changed in content or given another mode. Owners and
    // times are not recorded, so a change in those goes unnoticed.
    std::map<std::string, std::string> all;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat info {};
        ::lstat(entry.path().c_str(), &info);
        std::string what = std::to_string(info.st_mode & 07777);
        if (entry.is_regular_file())
            what += " " + hostkit::fileSha256Hex(entry.path().string());
        all[fs::relative(entry.path(), root).string()] = what;
    }
    return all;
}

// The mask keeps the nine permission bits, so the result compares directly with an octal literal
// such as 0755u.
unsigned modeOf(const std::string& path)
{
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

TEST(Sha256, MatchesTheStandardVectors)
{
    // The empty input is a block made of padding alone, the smallest case there is.
    EXPECT_EQ(hostkit::sha256Hex(""),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hostkit::sha256Hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Two blocks: the padding spills into a second one.
    EXPECT_EQ(hostkit::sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // A thousand bytes are 15 whole blocks of 64 and 40 bytes over, so this case depends on the
    // state being carried from block to block, which the short inputs hardly exercise.
    EXPECT_EQ(hostkit::sha256Hex(std::string(1000, 'a')),
              "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3");
}

// One row of the header table. The bytes become a file of their own, and the name becomes part of
// the test's name, so it must be unique in the table and hold letters, digits and underscores
// alone.
struct HeaderCase {
    const char* name;
    std::string bytes;
    Architecture expected;
    const char* problem;  // part of the reason, when Unknown
};

class LibraryHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(LibraryHeader, GivesTheMachineOrSaysWhyNot)
{
    ScratchFolder folder("onstep-elf");
    const std::string file = folder.file("lib.so");
    writeFile(file, GetParam().bytes);
    std::string problem;
    EXPECT_EQ(hostkit::libraryArchitecture(file, problem), GetParam().expected);
    // The reason is looked at just for Unknown; rows with a known machine leave it empty. It is
    // matched as a part of the message, so the wording around it may change freely.
    if (GetParam().expected == Architecture::Unknown) {
        EXPECT_NE(problem.find(GetParam().problem), std::string::npos) << problem;
    }
}

// The rows that must fail each break one thing. Program differs from X86_64 in its type alone, 2
// for an executable; Riscv is a sound library of a machine that is not supported, and its number
// must be in the message. Cut keeps 18 bytes, so the magic is there but the two bytes of the
// machine are not.
INSTANTIATE_TEST_SUITE_P(
    Headers, LibraryHeader,
    ::testing::Values(HeaderCase {"X86_64", elfHeader(2, 3, 62), Architecture::X86_64, ""},
                      HeaderCase {"Aarch64", elfHeader(2, 3, 183), Architecture::Arm64, ""},
                      HeaderCase {"Armhf", elfHeader(1, 3, 40), Architecture::Arm32, ""},
                      HeaderCase {"I386", elfHeader(1, 3, 3), Architecture::X86, ""},
                      HeaderCase {"Program", elfHeader(2, 2, 62), Architecture::Unknown,
                                  "not a shared library"},
                      HeaderCase {"Riscv", elfHeader(2, 3, 243), Architecture::Unknown,
                                  "ELF machine 243"},
                      HeaderCase {"WindowsDll", "MZ\x90" + std::string(100, '\0'),
                                  Architecture::Unknown, "Windows library"},
                      HeaderCase {"Cut", elfHeader(2, 3, 62).substr(0, 18), Architecture::Unknown,
                                  "no ELF header"},
                      HeaderCase {"Text", "not a library at all", Architecture::Unknown,
                                  "no ELF header"}),
    [](const ::testing::TestParamInfo<HeaderCase>& tested) { return tested.param.name; });

TEST(LibraryHeader, OfTheBuiltPlugInIsThisProgramsArchitecture)
{
    std::string problem;
    EXPECT_EQ(hostkit::libraryArchitecture(CLI_PLUGIN_PATH, problem),
              hostkit::programArchitecture())
        << problem;
    // Without this check the comparison above would also pass if both functions gave Unknown.
    EXPECT_NE(hostkit::programArchitecture(), Architecture::Unknown);
}

// One row of the exports table. The path has two meanings, settled by the flag: a real library on
// disk is checked where it lies, while made-up bytes are first written to a scratch file.
struct ExportsCase {
    const char* name;
    std::string path;  // a file, or the bytes of one when `bytes`
    bool bytes;
    const char* missing;  // part of the reason it is no plug-in; empty: it is one
};

class PlugInExports : public ::testing::TestWithParam<ExportsCase> {};

TEST_P(PlugInExports, AreBothEntryPointsOrSayWhichLack)
{
    ScratchFolder folder("onstep-exports");
    std::string path = GetParam().path;
    if (GetParam().bytes) {
        path = folder.file("lib.so");
        writeFile(path, GetParam().path);
    }
    // An empty answer means that the library is a plug-in; otherwise the answer is the reason that
    // it is none. Made-up libraries have no program headers and could not be loaded on any
    // machine, so the symbols must be read from the file itself.
    const std::string why = cli::entryPointsMissing(path);
    if (std::string(GetParam().missing).empty())
        EXPECT_EQ(why, "");
    else
        EXPECT_NE(why.find(GetParam().missing), std::string::npos) << why;
}

// The two built libraries show that the reader copes with what a real linker writes; the others
// isolate one condition each. Armhf covers the 32-bit symbol layout, and Aarch64NameOnly requires
// that just the lacking function is named. NoSymbolTable is a bare header with no sections.
INSTANTIATE_TEST_SUITE_P(
    Libraries, PlugInExports,
    ::testing::Values(
        ExportsCase {"TheBuiltPlugIn", CLI_PLUGIN_PATH, false, ""},
        ExportsCase {"ABuiltLibraryOfOtherFunctions", CLI_NOT_A_PLUGIN_PATH, false,
                     "does not export sbPlugInName2 and sbPlugInFactory2"},
        ExportsCase {"Armhf", elfLibrary(1, 40, EntryPoints), true, ""},
        ExportsCase {"Aarch64NameOnly", elfLibrary(2, 183, {"sbPlugInName2"}), true,
                     "does not export sbPlugInFactory2"},
        ExportsCase {"NoSymbolTable", elfHeader(2, 3, 62), true, "no dynamic symbol table"},
        ExportsCase {"Text", "not a library", true, "not a little-endian ELF library"}),
    [](const ::testing::TestParamInfo<ExportsCase>& tested) { return tested.param.name; });

// A fake install of the host, and a home whose install-path file may name it.
// Public: a table's rows prepare the tree through it.
class FakeHost : public ::testing::Test {
public:
    // Lays out the part of the tree that all tests share: the common folder with its place for
    // list files, and an empty home. No plug-in folder and no install-path file are made, since
    // which of them exist is what the tests vary; each adds its own before it runs the program.
    void SetUp() override
    {
        ASSERT_TRUE(scratch.ok());
        ::chmod(scratch.path().c_str(), 0755);  // another user must reach it too
        host = scratch.file("TheSkyX");
        home = scratch.file("home");
        common = host + "/Resources/Common";
        fs::create_directories(common + "/Miscellaneous Files");
        fs::create_directories(home);
        // The program reads the install-path file under $HOME: the fake one.
        if (const char* real = std::getenv("HOME"))
            realHome = real;
        ::setenv("HOME", home.c_str(), 1);
    }
    void TearDown() override
    {
        // An empty realHome means that there was no value to save, and HOME is then unset again.
        // The environment belongs to the whole process, so a value left behind would reach the
        // tests that run after this one.
        if (realHome.empty())
            ::unsetenv("HOME");
        else
            ::setenv("HOME", realHome.c_str(), 1);
    }
    void addPluginFolder(const std::string& name)
    {
        fs::create_directories(common + "/" + name + "/MountPlugIns");
    }
    // The text goes in exactly as given, with no line end added, because the line end is itself
    // under test.
    void writePathFile(const std::string& text)
    {
        writeFile(cli::installPathFile(home), text);
    }
    std::string mountPlugins(const std::string& folder) const
    {
        return common + "/" + folder + "/MountPlugIns";
    }
    // The list file is kept apart from the library and the form, in a folder of its own. An
    // install therefore writes to two folders, and one of them can refuse while the other accepts.
    std::string listFile() const { return common + "/Miscellaneous Files/mountlist OnStepMount.txt"; }

    // The program in-process, with the built plug-in unless `args` name one.
    struct Outcome {
        int code;
        std::string out, err;
    };
    Outcome run(std::vector<std::string> args)
    {
        // The default plug-in stands before the caller's arguments, so a test that passes --plugin
        // again gives the option twice and counts on the later one being used. The settings file
        // lies in the scratch folder, which keeps the tests off the settings of the person running
        // them.
        std::vector<std::string> all = {"onstep-mount", "--settings", scratch.file("settings.ini"),
                                        "--plugin", CLI_PLUGIN_PATH};
        all.insert(all.end(), args.begin(), args.end());
        // These are pointers into the strings of the vector above. That vector must be complete
        // before the loop and stay unchanged until runCli returns, or the pointers would dangle.
        std::vector<const char*> argv;
        for (const std::string& arg : all)
            argv.push_back(arg.c_str());
        std::istringstream in;
        std::ostringstream out, err;
        const int code = cli::runCli(static_cast<int>(argv.size()), argv.data(), in, out, err);
        return {code, out.str(), err.str()};
    }
    // The same as the user `nobody` when run as root, whom permission bits
    // stop as they stop any user; the program's own user otherwise.
    Outcome runAsOtherUser(std::vector<std::string> args)
    {
        // An ordinary user is already stopped by permission bits, so no second process is needed.
        // In that case the outcome also holds the standard output, which the forked path below
        // leaves empty.
        if (::geteuid() != 0)
            return run(args);
        // A forked child has its own copy of memory, so its outcome cannot simply be returned. The
        // error text comes back through this pipe and the exit code through the child's exit
        // status.
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0)
            return {-1, "", "no pipe"};
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeEnds[0]);
            const passwd* nobody = ::getpwnam("nobody");
            // The group is changed before the user: once the process has given up root it may no
            // longer change its group. Exit code 99 reports that there is no such user or that the
            // change failed.
            if (!nobody || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
                ::_exit(99);
            // The child runs the command and leaves through _exit, which skips the exit handlers
            // and buffered output it inherited. A plain return would carry on with the test
            // program in a second process.
            const Outcome outcome = run(args);
            const std::string text = outcome.err;
            (void)!::write(pipeEnds[1], text.data(), text.size());
            ::_exit(outcome.code);
        }
        ::close(pipeEnds[1]);
        // The parent has closed its own writing end by now; otherwise read would wait for an end
        // of file that cannot come. Reading is done before waiting, because a child whose text is
        // larger than the pipe's buffer would block in write while the parent blocked in waitpid.
        std::string err;
        char buffer[512];
        for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
            err.append(buffer, static_cast<std::size_t>(got));
        ::close(pipeEnds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        // A child killed by a signal has no exit code and gives -1, so a crash is not mistaken for
        // a refusal.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, "", err};
    }

    ScratchFolder scratch {"onstep-host"};
    // realHome is the HOME the process had before the test; the others are paths inside the
    // scratch folder. They are filled in SetUp, so they are empty until then.
    std::string host, home, common, realHome;
};

struct PathFileCase {
    const char* name;
    const char* end;  // after the folder's name in the file
};

// Combines the fake host with a table of values, so each row runs in a fresh tree. The other
// parameterised fixtures on FakeHost are built the same way.
class InstallPathFile : public FakeHost, public ::testing::WithParamInterface<PathFileCase> {};

TEST_P(InstallPathFile, NamesTheHostWhateverTheLineEnd)
{
    addPluginFolder("PlugIns64");
    writePathFile(host + GetParam().end);
    cli::HostFolder found;
    std::string problem;
    // The empty first argument means that no folder was named, so the search has to go by the file
    // in the home. A line end left on the path would give a folder that does not exist, and this
    // assertion would fail.
    ASSERT_TRUE(cli::findHostFolder("", home, Architecture::Unknown, found, problem)) << problem;
    EXPECT_EQ(found.installDir, host);
    EXPECT_EQ(found.foundBy, cli::installPathFile(home));
    EXPECT_EQ(found.mountPlugins, mountPlugins("PlugIns64"));
}

INSTANTIATE_TEST_SUITE_P(LineEnds, InstallPathFile,
                         ::testing::Values(PathFileCase {"None", ""}, PathFileCase {"Newline", "\n"},
                                           PathFileCase {"Crlf", "\r\n"}),
                         [](const ::testing::TestParamInfo<PathFileCase>& tested) {
                             return tested.param.name;
                         });

TEST_F(FakeHost, NoHostIsOneLineNamingTheFileLookedForAndTheOption)
{
    // A complete host stands in the tree throughout, so the first two failures can come from
    // nothing but the install-path file: first it is absent, then it names a folder beside the
    // real one.
    addPluginFolder("PlugIns64");
    const Outcome missingFile = run({"plugin", "install"});
    EXPECT_EQ(missingFile.code, cli::ExitFailed);
    EXPECT_EQ(missingFile.err, "onstep-mount: plugin install: no host found: there is no " +
                                   cli::installPathFile(home) +
                                   " (the planetarium program writes it when it first runs); "
                                   "name its install folder with --host-dir DIR\n");

    writePathFile(host + "-gone\n");
    const Outcome missingFolder = run({"plugin", "status"});
    EXPECT_EQ(missingFolder.code, cli::ExitFailed);
    EXPECT_EQ(missingFolder.err, "onstep-mount: plugin status: no host found: " +
                                     cli::installPathFile(home) + " names " + host +
                                     "-gone, which does not exist; name the install folder with "
                                     "--host-dir DIR\n");

    // The home exists but has nothing in it, which separates a folder that is no host from the
    // folder of the previous step, which is not there at all.
    const Outcome notAHost = run({"plugin", "install", "--host-dir", home});
    EXPECT_EQ(notAHost.code, cli::ExitFailed);
    EXPECT_EQ(notAHost.err, "onstep-mount: plugin install: " + home +
                                " is not the planetarium program's install folder: it has no "
                                "Resources/Common\n");
}

// sudo may set HOME to root's own: run as root with that home, the message
// says where the file was looked for; run otherwise, it does not.
TEST_F(FakeHost, NoHostInRootsHomeSaysThatSudoMayHaveResetHome)
{
    const passwd* root = ::getpwuid(0);
    ASSERT_NE(root, nullptr);
    // With a real install-path file in root's home, the lookup would find or name whatever that
    // file says, and the outcome would depend on the machine.
    if (fs::exists(cli::installPathFile(root->pw_dir)))
        GTEST_SKIP() << "root's home has an install-path file";
    cli::HostFolder found;
    std::string problem;
    EXPECT_FALSE(cli::findHostFolder("", root->pw_dir, Architecture::Unknown, found, problem));
    const bool told = problem.find("; run as root, it was looked for in root's home folder "
                                   "(sudo may have reset HOME); name its install folder with "
                                   "--host-dir DIR") != std::string::npos;
    // Compared as two truths, so both directions are tested: the hint must appear when the
    // effective user is root and must be absent for anyone else, though the same home is searched.
    EXPECT_EQ(told, ::geteuid() == 0) << problem;
}

// One tree to choose from. The folders are created in the order given; library is the architecture
// asked for, and architecture is the one the chosen folder is expected to hold.
struct LayoutCase {
    const char* name;
    std::vector<const char*> folders;
    Architecture library;  // the library's; Unknown: none known
    const char* chosen;
    Architecture architecture;  // Unknown: this program's
};

class PluginFolderChoice : public FakeHost, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(PluginFolderChoice, IsTheFirstOfTheLibrarysArchitectureElseTheFirstThatExists)
{
    for (const char* folder : GetParam().folders)
        addPluginFolder(folder);
    cli::HostFolder found;
    std::string problem;
    ASSERT_TRUE(cli::findHostFolder(host, home, GetParam().library, found, problem)) << problem;
    EXPECT_EQ(found.foundBy, "--host-dir");
    EXPECT_EQ(found.pluginFolderName, GetParam().chosen);
    EXPECT_EQ(found.mountPlugins, mountPlugins(GetParam().chosen));
    // The name PlugIns alone does not tell an architecture, so a host with just that folder is
    // expected to take this program's. Unknown in the row stands for that, as the answer depends
    // on the machine that runs the test.
    const Architecture expected = GetParam().architecture == Architecture::Unknown
                                      ? hostkit::programArchitecture()
                                      : GetParam().architecture;
    EXPECT_EQ(found.architecture, expected);
}

// The rows with both ARM folders separate the rule from the order of creation. ARM64 is made first
// each time, yet with no library known, or with an x86-64 one that has no folder here, ARM32 is
// chosen. An arm64 library gets its own folder even when it is not the first in that order.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PluginFolderChoice,
    ::testing::Values(
        LayoutCase {"X86_64", {"PlugIns", "PlugIns64"}, Architecture::X86_64, "PlugIns64",
                    Architecture::X86_64},
        LayoutCase {"OnlyPlugIns", {"PlugIns"}, Architecture::X86_64, "PlugIns",
                    Architecture::Unknown},
        LayoutCase {"BothArmFoldersForArm64", {"PlugInsARM64", "PlugInsARM32"},
                    Architecture::Arm64, "PlugInsARM64", Architecture::Arm64},
        LayoutCase {"BothArmFoldersForArm32", {"PlugInsARM64", "PlugInsARM32"},
                    Architecture::Arm32, "PlugInsARM32", Architecture::Arm32},
        LayoutCase {"AllThreeForArm64", {"PlugInsARM64", "PlugInsARM32", "PlugIns64"},
                    Architecture::Arm64, "PlugInsARM64", Architecture::Arm64},
        LayoutCase {"NoLibraryTakesTheHostsOrder", {"PlugInsARM64", "PlugInsARM32"},
                    Architecture::Unknown, "PlugInsARM32", Architecture::Arm32},
        LayoutCase {"NoFolderOfItsOwnTakesTheFirst", {"PlugInsARM64", "PlugInsARM32"},
                    Architecture::X86_64, "PlugInsARM32", Architecture::Arm32},
        LayoutCase {"Arm64", {"PlugIns", "PlugInsARM64"}, Architecture::Arm64, "PlugInsARM64",
                    Architecture::Arm64}),
    [](const ::testing::TestParamInfo<LayoutCase>& tested) { return tested.param.name; });

TEST_F(FakeHost, MissingMountPlugInFolderIsNotAHost)
{
    // The plug-in folder is made by hand, because addPluginFolder would add the MountPlugIns
    // folder whose absence is tested. The message has to name the full relative path, so that the
    // user sees which level is lacking.
    fs::create_directories(common + "/PlugIns64");
    cli::HostFolder found;
    std::string problem;
    EXPECT_FALSE(cli::findHostFolder(host, home, Architecture::Unknown, found, problem));
    EXPECT_NE(problem.find("it has no Resources/Common/PlugIns64/MountPlugIns"), std::string::npos)
        << problem;
}

TEST_F(FakeHost, StagedFilesAppearOnlyWhenCommittedAndNeverHalfWritten)
{
    const std::string folder = scratch.file("staged");
    fs::create_directories(folder);
    std::string problem;
    {
        // The inner scope ends the life of a set that was staged but not committed. Its first file
        // had been accepted before the second failed, so the empty folder checked after the scope
        // shows that the set took its temporary file away with it.
        cli::StagedFiles files;
        ASSERT_TRUE(files.stage(folder + "/a", "first", 0755, -1, -1, problem)) << problem;
        // The second target's folder is missing: the set is given up.
        EXPECT_FALSE(files.stage(folder + "/missing/b", "second", 0644, -1, -1, problem));
        EXPECT_NE(problem.find(folder + "/missing"), std::string::npos) << problem;
    }
    EXPECT_TRUE(fs::is_empty(folder));

    cli::StagedFiles files;
    writeFile(folder + "/b", "older");
    ASSERT_TRUE(files.stage(folder + "/a", "first", 0755, -1, -1, problem)) << problem;
    ASSERT_TRUE(files.stage(folder + "/b", "second", 0644, -1, -1, problem)) << problem;
    // Between stage and commit the targets must look untouched: the new one does not exist yet and
    // the old one still holds its earlier text.
    EXPECT_FALSE(fs::exists(folder + "/a"));
    EXPECT_EQ(ScratchFolder::read(folder + "/b"), "older");
    ASSERT_TRUE(files.commit(problem)) << problem;
    EXPECT_EQ(ScratchFolder::read(folder + "/a"), "first");
    EXPECT_EQ(ScratchFolder::read(folder + "/b"), "second");
    EXPECT_EQ(modeOf(folder + "/a"), 0755u);
    EXPECT_EQ(modeOf(folder + "/b"), 0644u);
    // Exactly two entries, counted while the set is still alive: commit itself leaves no temporary
    // file or saved earlier copy beside the targets.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
}

// One way for a commit to fail. The number counts renames and is also used as an index into the
// targets, so it must lie between 0 and 2 and relies on one counted rename for each target, in the
// order of staging.
struct RenameFailure {
    const char* name;
    int failing;   // which rename of the commit fails, from 0
    bool upgrade;  // the targets hold earlier copies
};

class StagedRollback : public ::testing::TestWithParam<RenameFailure> {};

// Three files in two folders, as an install writes them; one rename fails.
TEST_P(StagedRollback, GivesEveryTargetBackWhatItHeld)
{
    ScratchFolder scratch("onstep-rollback");
    const std::string plugins = scratch.file("plugins"), lists = scratch.file("lists");
    const std::vector<std::string> targets = {plugins + "/lib.so", plugins + "/form.ui",
                                              lists + "/list.txt"};
    fs::create_directories(plugins);
    fs::create_directories(lists);
    // For an upgrade the targets get earlier contents, and the first also gets mode 0700. That
    // differs from the 0644 of the staged files, so a rollback that brought back the bytes but not
    // the mode would show up in the final listing.
    if (GetParam().upgrade) {
        for (const std::string& target : targets)
            writeFile(target, "earlier " + target);
        ::chmod(targets[0].c_str(), 0700);
    }
    const auto before = listing(scratch.path());
    int renames = 0;
    {
        // Stands in for the system's rename and fails once, with errno set as a real failure would
        // set it. The counter goes on rising, so later calls, such as those that put earlier files
        // back, go through to the real function.
        cli::StagedFiles files([&](const char* from, const char* to) {
            if (renames++ == GetParam().failing) {
                errno = EIO;
                return -1;
            }
            return ::rename(from, to);
        });
        std::string problem;
        for (const std::string& target : targets)
            ASSERT_TRUE(files.stage(target, "new " + target, 0644, -1, -1, problem)) << problem;
        EXPECT_FALSE(files.commit(problem));
        // The message must name the target whose rename failed. With failing at 1 the library is
        // already in place when form.ui fails, so the claim that nothing was changed holds only if
        // the library is taken back again.
        EXPECT_EQ(problem, "cannot put " + targets[GetParam().failing] +
                               " in place: Input/output error; nothing was changed");
        // What was there before is back at once, not when the set goes.
        for (const std::string& target : targets) {
            EXPECT_EQ(fs::exists(target), GetParam().upgrade) << target;
            if (GetParam().upgrade) {
                EXPECT_EQ(ScratchFolder::read(target), "earlier " + target);
            }
        }
    }
    // Compared after the set is gone and over the whole scratch folder, so a leftover temporary
    // file, a saved copy or a changed mode in either folder would be found.
    EXPECT_EQ(listing(scratch.path()), before);
}

// Each position is tried with and without earlier files because the way back differs: after a new
// install the files already placed must be removed, after an upgrade their earlier copies must
// return. A failure at 0 checks that nothing is undone that was not done.
INSTANTIATE_TEST_SUITE_P(
    EachRename, StagedRollback,
    ::testing::Values(RenameFailure {"FirstOfANewInstall", 0, false},
                      RenameFailure {"SecondOfANewInstall", 1, false},
                      RenameFailure {"ThirdOfANewInstall", 2, false},
                      RenameFailure {"FirstOfAnUpgrade", 0, true},
                      RenameFailure {"SecondOfAnUpgrade", 1, true},
                      RenameFailure {"ThirdOfAnUpgrade", 2, true}),
    [](const ::testing::TestParamInfo<RenameFailure>& tested) { return tested.param.name; });

TEST_F(FakeHost, InstallReinstallStatusAndUninstallLeaveTheTreeAsItWas)
{
    addPluginFolder("PlugIns64");
    // Another driver's library and list file lie in the same two folders. They are part of the
    // first listing, so the comparison at the end also shows that uninstall left them alone.
    writeFile(mountPlugins("PlugIns64") + "/libOtherMount.so", "another plug-in");
    writeFile(common + "/Miscellaneous Files/mountlist Other.txt", "//x\n2|O|P|c| |libOther||1|0|1|\n");
    const auto before = listing(host);

    const Outcome first = run({"plugin", "install", "--host-dir", host});
    ASSERT_EQ(first.code, cli::ExitOk) << first.err;
    const std::string library = mountPlugins("PlugIns64") + "/libOnStepMount.so";
    const std::string form = mountPlugins("PlugIns64") + "/OnStep.ui";
    const std::string plugin = CLI_PLUGIN_PATH;
    // One path names the plug-in; the form and the list file are expected from the folder beside
    // it.
    const std::string built = fs::path(plugin).parent_path().string();
    EXPECT_EQ(ScratchFolder::read(library), ScratchFolder::read(plugin));
    EXPECT_EQ(ScratchFolder::read(form), ScratchFolder::read(built + "/OnStep.ui"));
    EXPECT_EQ(ScratchFolder::read(listFile()),
              ScratchFolder::read(built + "/mountlist OnStepMount.txt"));
    EXPECT_EQ(modeOf(library), 0755u);
    EXPECT_EQ(modeOf(form), 0644u);
    EXPECT_EQ(modeOf(listFile()), 0644u);
    for (const std::string& path : {library, form, listFile()})
        EXPECT_NE(first.out.find("wrote " + path), std::string::npos) << first.out;
    EXPECT_EQ(first.out.find("replaced"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("Restart the planetarium program"), std::string::npos);
    // The host finds the library by the listed name and its own extension.
    std::vector<hostkit::HardwareListEntry> entries;
    std::string problem;
    // The list names the library without an extension, so the test adds .so as the host would.
    // This ties the two installed files together: renaming the library without changing the list
    // file would break the install though each copy succeeded.
    ASSERT_TRUE(hostkit::readHardwareList(listFile(), entries, problem)) << problem;
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(fs::exists(mountPlugins("PlugIns64") + "/" + entries[0].libraryName + ".so"));

    // The same files again: nothing changes, and it is no upgrade.
    const Outcome same = run({"--json", "plugin", "install", "--host-dir", host});
    ASSERT_EQ(same.code, cli::ExitOk) << same.err;
    const auto unchanged = nlohmann::json::parse(same.out);
    EXPECT_EQ(unchanged["upgrade"], false);
    EXPECT_EQ(unchanged["restart_needed"], false);
    for (const auto& file : unchanged["files"])
        EXPECT_EQ(file["previous"], "the same") << file.dump();
    EXPECT_NE(run({"plugin", "install", "--host-dir", host}).out.find("Nothing changed"),
              std::string::npos);

    // An older copy of ours is replaced, and the output says so.
    writeFile(library, ScratchFolder::read(plugin) + "an older build");
    // The bytes added after the end leave the header and the symbol table as they were, so the
    // installed file still counts as our plug-in but differs in content. That makes it an upgrade,
    // unlike the plain text written in the next step.
    const Outcome again = run({"--json", "plugin", "install", "--host-dir", host});
    ASSERT_EQ(again.code, cli::ExitOk) << again.err;
    EXPECT_EQ(ScratchFolder::read(library), ScratchFolder::read(plugin));
    const auto installed = nlohmann::json::parse(again.out);
    EXPECT_EQ(installed["upgrade"], true);
    EXPECT_EQ(installed["files"][0]["replaced"], true);
    // The files are reported in a fixed order, library first and form second. The untouched form
    // is still the same, so the upgrade here comes from the library alone.
    EXPECT_EQ(installed["files"][0]["previous"], "our earlier copy");
    EXPECT_EQ(installed["files"][1]["previous"], "the same");

    // A file at our path that is no plug-in is replaced, named as not ours: no upgrade.
    writeFile(library, "not a library");
    const Outcome mended = run({"--json", "plugin", "install", "--host-dir", host});
    ASSERT_EQ(mended.code, cli::ExitOk) << mended.err;
    const auto replaced = nlohmann::json::parse(mended.out);
    EXPECT_EQ(replaced["upgrade"], false);
    // Replacing a foreign file is no upgrade but still changes what the host loads, so the two
    // flags part ways here.
    EXPECT_EQ(replaced["restart_needed"], true);
    EXPECT_EQ(replaced["files"][0]["previous"], "not ours");
    EXPECT_EQ(ScratchFolder::read(library), ScratchFolder::read(plugin));

    const Outcome status = run({"plugin", "status", "--host-dir", host, "--json"});
    ASSERT_EQ(status.code, cli::ExitOk) << status.err;
    const auto shown = nlohmann::json::parse(status.out);
    EXPECT_EQ(shown["host"]["install_dir"], host);
    EXPECT_EQ(shown["host"]["found_by"], "--host-dir");
    EXPECT_EQ(shown["missing"].size(), 0u);
    for (const auto& file : shown["files"])
        EXPECT_EQ(file["same_as_ours"], true) << file.dump();
    // Compared with a literal, so this line has to change together with the version the plug-in
    // reports.
    EXPECT_EQ(shown["files"][0]["driver_version"], "1.2");

    // The edited form stays in place for the uninstall that follows, so this also shows that our
    // form is removed when its text no longer matches.
    writeFile(form, "changed by hand");
    const Outcome changed = run({"plugin", "status", "--host-dir", host});
    EXPECT_NE(changed.out.find("differs from this program's"), std::string::npos) << changed.out;

    const Outcome removed = run({"plugin", "uninstall", "--host-dir", host});
    ASSERT_EQ(removed.code, cli::ExitOk) << removed.err;
    // The tree equals the listing taken before the first install, so the three files are gone, the
    // folders remain and nothing was left by the four installs in between.
    EXPECT_EQ(listing(host), before);
    const Outcome gone = run({"--json", "plugin", "status", "--host-dir", host});
    EXPECT_EQ(nlohmann::json::parse(gone.out)["missing"].size(), 3u) << gone.out;
}

// A tree whose state refuses the install; the tree is then left as it was.
struct RefusalCase {
    const char* name;
    std::function<void(FakeHost&)> prepare;
    std::vector<std::string> extra;  // after `plugin install --host-dir HOST`
    const char* said;
};

class RefusedInstall : public FakeHost, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedInstall, LeavesTheTreeAsItWas)
{
    addPluginFolder("PlugIns64");
    // The obstacle is placed before the listing is taken; it belongs to the tree that the refused
    // install has to leave alone.
    GetParam().prepare(*this);
    const auto before = listing(host);
    std::vector<std::string> args = {"plugin", "install", "--host-dir", host};
    args.insert(args.end(), GetParam().extra.begin(), GetParam().extra.end());
    const Outcome refused = run(args);
    EXPECT_EQ(refused.code, cli::ExitFailed);
    EXPECT_NE(refused.err.find(GetParam().said), std::string::npos) << refused.err;
    // Exactly one line end: the refusal is a single line, with no second message after it.
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
    EXPECT_EQ(listing(host), before);
}

// The two folders occupy places where a file would go, one in each target folder. Each refusal
// must come before anything is written, or the library would already be in the tree. The last row
// has a clean tree and is refused for the plug-in itself.
INSTANTIATE_TEST_SUITE_P(
    Trees, RefusedInstall,
    ::testing::Values(
        RefusalCase {"ListFileIsAFolder",
                     [](FakeHost& tree) { fs::create_directories(tree.listFile()); }, {},
                     "mountlist OnStepMount.txt is a folder, not our list file: it is left as "
                     "it is and nothing was installed"},
        RefusalCase {"FormIsAFolder",
                     [](FakeHost& tree) {
                         fs::create_directories(tree.mountPlugins("PlugIns64") + "/OnStep.ui");
                     },
                     {}, "OnStep.ui is a folder, not our form"},
        RefusalCase {"LibraryIsNoPlugIn", [](FakeHost&) {}, {"--plugin", CLI_NOT_A_PLUGIN_PATH},
                     "it is no driver plug-in: it does not export sbPlugInName2 and "
                     "sbPlugInFactory2; nothing was installed"}),
    [](const ::testing::TestParamInfo<RefusalCase>& tested) { return tested.param.name; });

// An installed file changed into one that is not ours; status names it and fails.
struct StatusProblemCase {
    // One way to spoil a finished install. The function changes a single file, so that exactly one
    // problem is expected, and the text is looked for within that problem's line.
    const char* name;
    std::function<void(FakeHost&)> spoil;
    const char* problem;
};

class StatusProblem : public FakeHost,
                      public ::testing::WithParamInterface<StatusProblemCase> {};

TEST_P(StatusProblem, IsListedAndFails)
{
    addPluginFolder("PlugIns64");
    // The install must succeed first; otherwise the status would list missing files, and the test
    // would fail for a reason that has nothing to do with its row.
    ASSERT_EQ(run({"plugin", "install", "--host-dir", host}).code, cli::ExitOk);
    GetParam().spoil(*this);
    const Outcome shown = run({"plugin", "status", "--host-dir", host});
    EXPECT_EQ(shown.code, cli::ExitFailed);
    // The line end in front makes sure that the word starts a line and is not found inside another
    // message.
    const std::size_t line = shown.out.find("\nproblem: ");
    ASSERT_NE(line, std::string::npos) << shown.out;
    // The search is confined to the text from that line up to the next line end, so the expected
    // words cannot be matched by the ordinary list of files printed around it.
    EXPECT_NE(shown.out.substr(line, shown.out.find('\n', line + 1) - line)
                  .find(GetParam().problem),
              std::string::npos)
        << shown.out;
    EXPECT_EQ(shown.out.find("nothing missing"), std::string::npos) << shown.out;
    EXPECT_EQ(shown.err, "onstep-mount: plugin status: 1 problem with the installed files "
                         "(listed above)\n");
    // The same tree is asked again in JSON, where the result must agree with the exit code and
    // list the same single problem.
    const Outcome json = run({"plugin", "status", "--host-dir", host, "--json"});
    const auto j = nlohmann::json::parse(json.out);
    EXPECT_EQ(j["ok"], false);
    EXPECT_EQ(j["exit"], cli::ExitFailed);
    ASSERT_EQ(j["problems"].size(), 1u);
}

// Each library row gets one step further than the one before: text is no library, the built
// non-plug-in is a real library without the entry points, and the aarch64 one has both but does
// not suit the folder. The last two rows spoil the form and the list file and leave the library
// intact.
INSTANTIATE_TEST_SUITE_P(
    Spoiled, StatusProblem,
    ::testing::Values(
        StatusProblemCase {"LibraryIsText",
                           [](FakeHost& tree) {
                               writeFile(tree.mountPlugins("PlugIns64") + "/libOnStepMount.so",
                                         "not a library");
                           },
                           "the plug-in "},
        StatusProblemCase {"LibraryIsNoPlugIn",
                           [](FakeHost& tree) {
                               fs::copy_file(CLI_NOT_A_PLUGIN_PATH,
                                             tree.mountPlugins("PlugIns64") + "/libOnStepMount.so",
                                             fs::copy_options::overwrite_existing);
                           },
                           "is not ours: it is no driver plug-in"},
        StatusProblemCase {"LibraryOfAnotherArchitecture",
                           [](FakeHost& tree) {
                               writeFile(tree.mountPlugins("PlugIns64") + "/libOnStepMount.so",
                                         elfLibrary(2, 183, EntryPoints));
                           },
                           "is not ours: it is built for 64-bit ARM (aarch64), not for the "
                           "folder's x86-64"},
        StatusProblemCase {"FormOfAnotherDialog",
                           [](FakeHost& tree) {
                               writeFile(tree.mountPlugins("PlugIns64") + "/OnStep.ui",
                                         "<ui version=\"4.0\"><class>Other</class></ui>");
                           },
                           "the form "},
        StatusProblemCase {"ForeignListFile",
                           [](FakeHost& tree) {
                               writeFile(tree.listFile(),
                                         "//x\n2|Other|Mount|c| |libOtherMount||1|0|1|\n");
                           },
                           "is not ours: its entry names the library libOtherMount"}),
    [](const ::testing::TestParamInfo<StatusProblemCase>& tested) { return tested.param.name; });

TEST_F(FakeHost, ForeignListFileOfOurNameIsLeftAndNothingIsInstalled)
{
    addPluginFolder("PlugIns64");
    // The file has our name, but its entry points at another library. Ownership is judged by that
    // entry, so neither install nor uninstall may touch the file.
    const std::string foreign = "//x\n2|Other|Mount|c| |libOtherMount||1|0|1|\n";
    writeFile(listFile(), foreign);
    const auto before = listing(host);
    const Outcome refused = run({"plugin", "install", "--host-dir", host});
    EXPECT_EQ(refused.code, cli::ExitFailed);
    EXPECT_EQ(refused.err, "onstep-mount: plugin install: " + listFile() +
                               " is not ours: its entry names the library libOtherMount, not "
                               "libOnStepMount; it is left as it is and nothing was installed\n");
    EXPECT_EQ(listing(host), before);
    // Nor does uninstall take it.
    const Outcome removed = run({"plugin", "uninstall", "--host-dir", host});
    // Leaving a foreign file behind is not a failure: uninstall still succeeds, with the file's
    // text unchanged.
    EXPECT_EQ(removed.code, cli::ExitOk) << removed.err;
    EXPECT_EQ(ScratchFolder::read(listFile()), foreign);
}

TEST_F(FakeHost, LibraryOfAnotherArchitectureIsRefusedAndTheRightOneInstalled)
{
    // The host has an armhf folder and no other, so the built plug-in is measured against that
    // one. The refusal must name both architectures and the build that would fit.
    addPluginFolder("PlugInsARM32");
    const auto before = listing(host);
    const Outcome refused = run({"plugin", "install", "--host-dir", host});
    EXPECT_EQ(refused.code, cli::ExitFailed);
    EXPECT_NE(refused.err.find(std::string("is built for ") +
                               hostkit::architectureName(hostkit::programArchitecture()) +
                               ", but PlugInsARM32 holds 32-bit ARM (armhf) plug-ins: install "
                               "the 32-bit ARM (armhf) build"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(listing(host), before);

    // Any file whose header says armhf goes in; the form and list file come from this build.
    const std::string armhf = scratch.file("armhf/libOnStepMount.so");
    // The file stands alone in its folder, with no form or list file beside it, so those must come
    // from elsewhere for the install to succeed.
    writeFile(armhf, elfLibrary(1, 40, EntryPoints));
    const Outcome installed = run({"plugin", "install", "--host-dir", host, "--plugin", armhf});
    ASSERT_EQ(installed.code, cli::ExitOk) << installed.err;
    EXPECT_EQ(ScratchFolder::read(mountPlugins("PlugInsARM32") + "/libOnStepMount.so"),
              ScratchFolder::read(armhf));
    EXPECT_TRUE(fs::exists(mountPlugins("PlugInsARM32") + "/OnStep.ui"));
    // The driver's version is learnt by loading the library, which cannot be done for another
    // architecture. Status then says that it is unknown and why.
    const Outcome status = run({"plugin", "status", "--host-dir", host});
    EXPECT_NE(status.out.find("driver version unknown (built for 32-bit ARM (armhf), not loadable "
                              "here)"),
              std::string::npos)
        << status.out;
}

TEST_F(FakeHost, NoPlugInToCopyIsOneLine)
{
    addPluginFolder("PlugIns64");
    const Outcome missing =
        run({"plugin", "install", "--host-dir", host, "--plugin", scratch.file("libNone.so")});
    EXPECT_EQ(missing.code, cli::ExitFailed);
    EXPECT_EQ(missing.err, "onstep-mount: plugin install: no plug-in to copy: there is no " +
                               scratch.file("libNone.so") +
                               " (build it, or name one with --plugin LIB)\n");
    // The form and the list file could have been copied without the library; the empty folder
    // shows that the install does not begin until it has all it needs.
    EXPECT_TRUE(fs::is_empty(mountPlugins("PlugIns64")));
}

TEST_F(FakeHost, ReadOnlyListFolderGivesItsErrorAndLeavesNothingBehind)
{
    addPluginFolder("PlugIns64");
    const std::string lists = common + "/Miscellaneous Files";
    // The plug-in folder takes files, the list folder does not.
    if (::geteuid() == 0) {
        // Root is not stopped by permission bits, so the command will run as nobody. That user is
        // given the plug-in folder alone; the list folder stays with root, and writing there
        // fails.
        const passwd* nobody = ::getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        ASSERT_EQ(::chown(mountPlugins("PlugIns64").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    } else {
        ASSERT_EQ(::chmod(lists.c_str(), 0555), 0);
    }
    // Our files from a folder the other user reaches whatever the build folder's rights.
    const std::string copies = scratch.file("copies");
    fs::create_directories(copies);
    const fs::path built = fs::path(CLI_PLUGIN_PATH).parent_path();
    for (const char* name : {"libOnStepMount.so", "OnStep.ui", "mountlist OnStepMount.txt"})
        fs::copy_file(built / name, fs::path(copies) / name);
    fs::permissions(copies, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    const auto before = listing(host);
    const Outcome refused = runAsOtherUser(
        {"plugin", "install", "--host-dir", host, "--plugin", copies + "/libOnStepMount.so"});
    ::chmod(lists.c_str(), 0755);
    EXPECT_EQ(refused.code, cli::ExitFailed);
    // The command to run again names the host: sudo may reset HOME.
    EXPECT_EQ(refused.err.rfind("onstep-mount: plugin install: cannot write in " + lists +
                                    " (Permission denied): run `onstep-mount plugin install "
                                    "--host-dir " + host + " --plugin " + copies +
                                    "/libOnStepMount.so` with the rights of the folder's owner (",
                                0),
              0u)
        << refused.err;
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1);
    EXPECT_EQ(listing(host), before);
}

TEST_F(FakeHost, RunAsRootTheFilesGoToTheInstallFoldersOwner)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give files to another user";
    addPluginFolder("PlugIns64");
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // Just the top folder changes hands; the folders below it still belong to root. Files that
    // took their owner from the folder they are written to would stay with root and fail the
    // checks, so the owner must come from the install folder itself.
    ASSERT_EQ(::chown(host.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    const Outcome installed = run({"plugin", "install", "--host-dir", host});
    ASSERT_EQ(installed.code, cli::ExitOk) << installed.err;
    for (const std::string& path : {mountPlugins("PlugIns64") + "/libOnStepMount.so",
                                    mountPlugins("PlugIns64") + "/OnStep.ui", listFile()}) {
        // All three files are checked for both user and group, since they lie in two different
        // folders and one could be missed.
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0) << path;
        EXPECT_EQ(info.st_uid, nobody->pw_uid) << path;
        EXPECT_EQ(info.st_gid, nobody->pw_gid) << path;
    }
}

}  // namespace
