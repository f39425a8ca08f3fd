#pragma once
// The files a plug-in install puts into the planetarium program's tree: the
// library and its form side by side in the mount plug-in folder, and the
// hardware list file that makes the program offer the mount. Each comes from
// this program's own copy: the library it would load, and the form and list
// file beside that library (else beside the program's default plug-in).

#include <sys/types.h>

#include <string>
#include <vector>

#include "cli/host_folder.h"
#include "hostkit/library_architecture.h"

namespace cli {

constexpr const char* InstalledLibraryFile = "libOnStepMount.so";
constexpr const char* FormFile = "OnStep.ui";
constexpr const char* ListFile = "mountlist OnStepMount.txt";
// The library name a list entry of ours gives: the file name without its extension.
constexpr const char* ListedLibraryName = "libOnStepMount";

struct OurFile {
    enum Kind { Library, Form, List };
    Kind kind;
    const char* what;    // "plug-in", "form", "list file"
    std::string source;  // this program's copy; empty when there is none
    std::string target;  // its place in the host's tree
    mode_t mode;
};

// The three files for `host`, from `library` and the form and list file
// beside it or, failing that, in `fallbackFolder`. An empty `library` leaves
// every source empty (for removing and listing).
std::vector<OurFile> ourFiles(const HostFolder& host, const std::string& library,
                              const std::string& fallbackFolder);

// True when the list file at `path` is ours: it has entries, and each names our
// library. Otherwise `why` says what it holds.
bool listFileIsOurs(const std::string& path, std::string& why);

// Why the library at `path` is no driver plug-in: the entry points the host
// calls that it does not export, or why its exports cannot be read. Empty
// when it exports both.
std::string entryPointsMissing(const std::string& path);

// Why the file installed at `file.target` is not ours; empty when it is. The
// library: an ELF library for `architecture` (the plug-in folder's) that
// exports both entry points; the form: a form file of our dialog; the list
// file: as listFileIsOurs. A folder or other non-file is never ours.
std::string notOurs(const OurFile& file, hostkit::Architecture architecture);

// True when `path` names an existing file (or a link to one).
bool fileExists(const std::string& path);

}  // namespace cli
