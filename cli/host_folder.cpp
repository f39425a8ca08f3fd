/*
 * Settles on an install folder, given by the caller or read from the install-path file, and
 * derives from it the paths a plug-in install needs. findHostFolder runs in one pass: the install
 * folder, its Resources/Common, a plug-in folder chosen by architecture, then the two folders that
 * files go into. It stops at the first one lacking and puts the reason in `problem`. The result
 * may be partly filled by then, so its fields count only after true. The disk is only read here.
 */
#include "cli/host_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace cli {
namespace {

namespace fs = std::filesystem;

bool isFolder(const fs::path& path)
{
    // With the error_code overload, a path that is missing or cannot be examined answers false
    // instead of throwing.
    std::error_code error;
    return fs::is_directory(path, error);
}

struct PluginFolderName {
    const char* name;
    hostkit::Architecture architecture;
};

// In the order the host's installers look for them.
constexpr PluginFolderName PluginFolders[] = {
    {"PlugIns64", hostkit::Architecture::X86_64},
    {"PlugInsARM32", hostkit::Architecture::Arm32},
    {"PlugInsARM64", hostkit::Architecture::Arm64},
};

// Run as root with root's own home folder, as sudo may leave it, the user's
// install-path file is not where it is looked for: the message says so.
std::string rootsHome(const std::string& home)
{
    const passwd* root = ::getpwuid(0);
    // getpwuid may give null, so the entry and its pw_dir are tested before the comparison. The
    // empty answer lets the caller append the result unconditionally.
    return ::geteuid() == 0 && root && root->pw_dir && home == root->pw_dir
               ? "; run as root, it was looked for in root's home folder (sudo may have reset "
                 "HOME)"
               : "";
}

// The first line of the install-path file, without its line end.
bool readInstallPath(const std::string& file, const std::string& home, std::string& folder,
                     std::string& problem)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        problem = "no host found: there is no " + file +
                  " (the planetarium program writes it when it first runs)" + rootsHome(home) +
                  "; name its install folder with --host-dir DIR";
        return false;
    }
    // getline stops at '\n' only, so a file with "/opt/sky\r\n" yields "/opt/sky\r" and the loop
    // takes off the '\r'. An empty file and a blank first line both end as an empty folder,
    // refused below.
    std::getline(in, folder);
    while (!folder.empty() && (folder.back() == '\r' || folder.back() == '\n'))
        folder.pop_back();
    if (folder.empty()) {
        problem = "no host found: " + file + " names no folder; name the install folder "
                  "with --host-dir DIR";
        return false;
    }
    return true;
}

}  // namespace

std::string installPathFile(const std::string& home)
{
    return home +
           "/Library/Application Support/Software Bisque/TheSkyX Professional Edition/"
           "TheSkyXInstallPath.txt";
}

std::string homeFolder()
{
    // An empty HOME counts as unset and falls through to the user database.
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir)
        return user->pw_dir;
    return "";
}

bool findHostFolder(const std::string& hostDir, const std::string& home,
                    hostkit::Architecture wanted, HostFolder& found, std::string& problem)
{
    // The caller's object may hold an earlier result, and everyMountPlugins is appended to further
    // down.
    found = HostFolder();
    std::string folder = hostDir;
    found.foundBy = "--host-dir";
    if (folder.empty()) {
        found.foundBy = installPathFile(home);
        if (!readInstallPath(found.foundBy, home, folder, problem))
            return false;
    }
    std::error_code error;
    // A relative folder is taken from the current directory. Dots are resolved in the text alone,
    // without following links. If absolute fails it gives an empty path, which the folder test
    // below refuses.
    const fs::path install = fs::absolute(folder, error).lexically_normal();
    found.installDir = install.string();
    // The size test keeps "/" itself from becoming empty.
    if (found.installDir.size() > 1 && found.installDir.back() == '/')
        found.installDir.pop_back();  // "DIR/" is named as DIR
    if (!isFolder(install)) {
        problem = hostDir.empty() ? "no host found: " + found.foundBy + " names " +
                                        found.installDir +
                                        ", which does not exist; name the install folder "
                                        "with --host-dir DIR"
                                  : "no host found: there is no folder " + found.installDir;
        return false;
    }
    const fs::path common = install / "Resources" / "Common";
    if (!isFolder(common)) {
        problem = found.installDir +
                  " is not the planetarium program's install folder: it has no "
                  "Resources/Common";
        return false;
    }
    found.common = common.string();
    // The host's own choice is the first that exists; several may exist (one
    // per architecture), and the library goes to the first of its own.
    std::vector<PluginFolderName> present;
    // Table order is kept, so the front of `present` is the host's own choice.
    for (const PluginFolderName& candidate : PluginFolders)
        if (isFolder(common / candidate.name))
            present.push_back(candidate);
    // PlugIns is assumed here without a look at the disk; the check of its MountPlugIns at the end
    // catches a tree that lacks it.
    if (present.empty())
        present.push_back({"PlugIns", hostkit::programArchitecture()});
    // With PlugIns64 and PlugInsARM64 present, wanting Arm64 picks the second, while wanting Arm32
    // matches neither and stays with PlugIns64. The pointer goes into `present`, which must not
    // grow from here on.
    const PluginFolderName* chosen = &present.front();
    for (const PluginFolderName& candidate : present) {
        if (candidate.architecture == wanted) {
            chosen = &candidate;
            break;
        }
    }
    found.pluginFolderName = chosen->name;
    found.architecture = chosen->architecture;
    for (const PluginFolderName& candidate : present)
        found.everyMountPlugins.push_back((common / candidate.name / "MountPlugIns").string());
    found.mountPlugins = (common / found.pluginFolderName / "MountPlugIns").string();
    found.listFolder = (common / "Miscellaneous Files").string();
    for (const std::string& needed : {found.mountPlugins, found.listFolder}) {
        if (!isFolder(needed)) {
            // The path is shown relative to the install folder, as in
            // "Resources/Common/PlugIns64/MountPlugIns".
            problem = found.installDir +
                      " is not a complete install of the planetarium program: it has no " +
                      fs::path(needed).lexically_relative(install).string();
            return false;
        }
    }
    return true;
}

}  // namespace cli
