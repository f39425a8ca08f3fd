/*
 * Pairs each file of a plug-in install with its source and its target, and judges whether a file
 * already at a target is ours. ourFiles builds the list and looks at the disk only for sources;
 * notOurs then takes one item and examines its target by content, according to its kind. Most
 * content checks answer with the reason for refusal, so an empty string means passed, while
 * listFileIsOurs returns a bool and fills `why`. Nothing here copies or removes a file.
 */
#include "cli/plugin_files.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

#include "hostkit/hardware_list.h"
#include "hostkit/library_exports.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// `name` beside `library`, else in `fallbackFolder`; empty when in neither.
std::string companion(const std::string& library, const std::string& fallbackFolder,
                      const char* name)
{
    // The library's own folder comes first, so a companion there wins over the fallback.
    for (const fs::path& folder : {fs::path(library).parent_path(), fs::path(fallbackFolder)}) {
        const std::string candidate = (folder / name).string();
        // A bare library name has an empty parent path; without this test the candidate would be
        // looked up in the current directory.
        if (!folder.empty() && fileExists(candidate))
            return candidate;
    }
    return "";
}

// The entry points the host looks up in a plug-in library.
constexpr const char* EntryPoints[] = {"sbPlugInName2", "sbPlugInFactory2"};
// The class our dialog's form file declares.
constexpr const char* FormClass = "<class>OnStepSettings</class>";

std::string formNotOurs(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as empty text and is reported as no form file.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.find("<ui") == std::string::npos)
        return "it is not a form file";
    if (text.find(FormClass) == std::string::npos)
        return "it is the form of another dialog";
    return "";
}

}  // namespace

std::string entryPointsMissing(const std::string& path)
{
    std::set<std::string> exported;
    std::string problem;
    if (!hostkit::libraryExports(path, exported, problem))
        return problem;
    std::string missing;
    for (const char* name : EntryPoints) {
        // With both absent this builds "sbPlugInName2 and sbPlugInFactory2".
        if (exported.count(name) == 0)
            missing += (missing.empty() ? "" : " and ") + std::string(name);
    }
    return missing.empty() ? "" : "it is no driver plug-in: it does not export " + missing;
}

std::string notOurs(const OurFile& file, hostkit::Architecture architecture)
{
    std::error_code error;
    // Tested first because fileExists is false for a folder too, and the reason would be less
    // exact.
    if (fs::is_directory(file.target, error))
        return "it is a folder, not a file";
    if (!fileExists(file.target))
        return "it is not a file";
    std::string why;
    switch (file.kind) {
    case OurFile::Library: {
        const hostkit::Architecture built = hostkit::libraryArchitecture(file.target, why);
        // Must come before the comparison: if the folder's architecture were Unknown as well, the
        // two would compare equal and pass.
        if (built == hostkit::Architecture::Unknown)
            return why;
        if (built != architecture)
            return std::string("it is built for ") + hostkit::architectureName(built) +
                   ", not for the folder's " + hostkit::architectureName(architecture);
        return entryPointsMissing(file.target);
    }
    case OurFile::Form: return formNotOurs(file.target);
    // The call fills `why` before the conditional reads it.
    case OurFile::List: return listFileIsOurs(file.target, why) ? "" : why;
    }
    return "";
}

bool fileExists(const std::string& path)
{
    std::error_code error;
    return !path.empty() && fs::is_regular_file(path, error);
}

std::vector<OurFile> ourFiles(const HostFolder& host, const std::string& library,
                              const std::string& fallbackFolder)
{
    const bool withSources = !library.empty();
    // Without a library no companion is searched for, not even in the fallback folder.
    auto sourceOf = [&](const char* name) {
        return withSources ? companion(library, fallbackFolder, name) : std::string();
    };
    // A library path that names no file gives an empty source, yet the form and list file are
    // still looked for beside it. The target's name is fixed, whatever the source is called.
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
    // Without this test an empty list would pass, as the loop below would find nothing to refuse.
    if (entries.empty()) {
        why = "it has no entry";
        return false;
    }
    for (const hostkit::HardwareListEntry& entry : entries) {
        // One entry with another library name refuses the whole file. The match is exact, so
        // "libOnStepMount.so" does not count.
        if (entry.libraryName != ListedLibraryName) {
            why = "its entry names the library " + entry.libraryName + ", not " +
                  ListedLibraryName;
            return false;
        }
    }
    return true;
}

}  // namespace cli
