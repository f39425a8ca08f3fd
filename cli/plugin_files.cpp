/*
 * Lists the three files of an install, each with its source, its place in the host's folders and
 * its mode, and judges whether a list file belongs to this plug-in. An empty source means the file
 * was not found or no library was given; the target paths are filled in either way.
 */
#include "cli/plugin_files.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "hostkit/hardware_list.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// `name` beside `library`, else in `fallbackFolder`; empty when in neither.
std::string companion(const std::string& library, const std::string& fallbackFolder,
                      const char* name)
{
    // The library's own folder comes first, so a file beside it wins over one in the fallback
    // folder.
    for (const fs::path& folder : {fs::path(library).parent_path(), fs::path(fallbackFolder)}) {
        const std::string candidate = (folder / name).string();
        // A bare library name has an empty parent folder; without this test the name would be
        // looked for in the current folder.
        if (!folder.empty() && fileExists(candidate))
            return candidate;
    }
    return "";
}

}  // namespace

bool fileExists(const std::string& path)
{
    std::error_code error;
    return !path.empty() && fs::is_regular_file(path, error);
}

std::vector<OurFile> ourFiles(const HostFolder& host, const std::string& library,
                              const std::string& fallbackFolder)
{
    // Without a library the sources stay empty, even if the fallback folder holds the files.
    const bool withSources = !library.empty();
    auto sourceOf = [&](const char* name) {
        return withSources ? companion(library, fallbackFolder, name) : std::string();
    };
    return {
        {OurFile::Library, "plug-in", withSources && fileExists(library) ? library : "",
         host.mountPlugins + "/" + InstalledLibraryFile, 0755},
        {OurFile::Form, "form", sourceOf(FormFile), host.mountPlugins + "/" + FormFile, 0644},
        {OurFile::List, "list file", sourceOf(ListFile), host.listFolder + "/" + ListFile, 0644},
    };
}

bool listFileIsOurs(const std::string& path, std::string& why)
{
    std::vector<hostkit::HardwareListEntry> entries;
    std::string problem;
    if (!hostkit::readHardwareList(path, entries, problem)) {
        why = "it does not read as a list file: " + problem;
        return false;
    }
    // An empty list would pass the loop below and count as ours.
    if (entries.empty()) {
        why = "it has no entry";
        return false;
    }
    // One entry for another library is enough to make the whole file not ours.
    for (const hostkit::HardwareListEntry& entry : entries) {
        if (entry.libraryName != ListedLibraryName) {
            why = "its entry names the library " + entry.libraryName + ", not " +
                  ListedLibraryName;
            return false;
        }
    }
    return true;
}

}  // namespace cli
