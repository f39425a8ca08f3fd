#pragma once
// Where the planetarium program is installed, and where in its tree a mount
// plug-in goes: the install folder named in the file the program writes
// under the home folder (or given on the command line), and the plug-in
// folder of its tree for a library of a given architecture.

#include <string>
#include <vector>

#include "hostkit/library_architecture.h"

namespace cli {

// ~/Library/Application Support/.../TheSkyXInstallPath.txt under `home`.
std::string installPathFile(const std::string& home);

struct HostFolder {
    std::string installDir;   // the program's install folder
    std::string foundBy;      // how: "--host-dir" or the install-path file's path
    std::string common;       // <installDir>/Resources/Common
    std::string pluginFolderName;  // PlugIns64, PlugInsARM32, PlugInsARM64 or PlugIns
    std::string mountPlugins;      // <common>/<plug-in folder>/MountPlugIns
    std::string listFolder;        // <common>/Miscellaneous Files
    // The libraries the plug-in folder holds: by its name, and for PlugIns
    // those of the computer this runs on.
    hostkit::Architecture architecture = hostkit::Architecture::Unknown;
    // The MountPlugIns folder of every plug-in folder the tree has, the chosen one among them.
    std::vector<std::string> everyMountPlugins;
};

// The host named by `hostDir` when given, else by the install-path file under
// `home`. Its plug-in folder is the first, in the host's order, of those that
// hold `wanted` libraries; when none does (or `wanted` is Unknown), the first
// that exists, as the host itself takes it. False with a one-line reason
// (naming the file looked for, or what the folder lacks) when there is none.
bool findHostFolder(const std::string& hostDir, const std::string& home,
                    hostkit::Architecture wanted, HostFolder& found, std::string& problem);

// The home folder: $HOME, else the user database's.
std::string homeFolder();

}  // namespace cli
