/*
 * Turns a given folder, or the one named in the install-path file, into the paths a mount plug-in
 * is installed to. findHostFolder checks the tree from the top down, and the first folder missing
 * ends the search with a reason in problem. It fills found as it goes, so after a false answer
 * found holds only what was worked out up to then. The disk is only read.
 */
#include "cli/host_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace cli {
namespace {

namespace fs = std::filesystem;

// The error_code form keeps a path that cannot be examined from throwing; it counts as no folder.
bool isFolder(const fs::path& path)
{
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

// The first line of the install-path file, without its line end.
bool readInstallPath(const std::string& file, std::string& folder, std::string& problem)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        problem = "no host found: there is no " + file +
                  " (the planetarium program writes it when it first runs); name its "
                  "install folder with --host-dir DIR";
        return false;
    }
    std::getline(in, folder);
    // getline takes off only the \n, so a file with \r\n line ends would leave a \r in the name
    // and the folder would not be found.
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
    // An empty HOME counts as unset and the user database is asked instead.
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir)
        return user->pw_dir;
    return "";
}

bool findHostFolder(const std::string& hostDir, const std::string& home, HostFolder& found,
                    std::string& problem)
{
    // Clears what an earlier search left, so a failure does not return the paths of another host.
    found = HostFolder();
    std::string folder = hostDir;
    found.foundBy = "--host-dir";
    if (folder.empty()) {
        found.foundBy = installPathFile(home);
        if (!readInstallPath(found.foundBy, folder, problem))
            return false;
    }
    std::error_code error;
    // A relative folder is taken from the current one. The clean-up works on the text alone and
    // follows no links: /opt/a/../sky/ becomes /opt/sky/, and the last slash goes below.
    const fs::path install = fs::absolute(folder, error).lexically_normal();
    found.installDir = install.string();
    // The size test keeps the root folder "/" from becoming an empty name.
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
    found.pluginFolderName = "PlugIns";
    found.architecture = hostkit::programArchitecture();
    // The first folder present wins, whatever computer this runs on: with PlugIns64 and
    // PlugInsARM64 both there, PlugIns64 is taken. With none of them, PlugIns stands, and whether
    // it exists shows only in the check of mountPlugins below.
    for (const PluginFolderName& candidate : PluginFolders) {
        if (isFolder(common / candidate.name)) {
            found.pluginFolderName = candidate.name;
            found.architecture = candidate.architecture;
            break;
        }
    }
    found.mountPlugins = (common / found.pluginFolderName / "MountPlugIns").string();
    found.listFolder = (common / "Miscellaneous Files").string();
    // Both folders must be there already. The message names the missing one from the install
    // folder down, such as Resources/Common/PlugIns64/MountPlugIns.
    for (const std::string& needed : {found.mountPlugins, found.listFolder}) {
        if (!isFolder(needed)) {
            problem = found.installDir +
                      " is not a complete install of the planetarium program: it has no " +
                      fs::path(needed).lexically_relative(install).string();
            return false;
        }
    }
    return true;
}

}  // namespace cli
