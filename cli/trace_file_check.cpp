/*
 * Predicts whether a trace file could be opened for writing, without creating or opening it. An
 * existing file is judged by its own permission, a missing one by its folder's.
 */
#include "cli/trace_file_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include "controller/trace_path.h"

namespace cli {

bool isFolder(const std::string& path)
{
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string traceFileProblem(const std::string& setting)
{
    std::string why;
    const std::string path = trace_path::resolve(setting, why);
    // No path and no reason means that there is no trace to write, which is no problem.
    if (path.empty())
        return why.empty() ? std::string() : why;
    // Tested first, since stat and access can both succeed on a folder too.
    if (isFolder(path))
        return path + " is a folder, not a file";
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0)
        return ::access(path.c_str(), W_OK) == 0 ? "" : path + " cannot be written (permission)";
    const std::size_t slash = path.find_last_of('/');
    // "t.log" gives ".", "/t.log" gives "/", and "/a/t.log" gives "/a".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (!isFolder(folder))
        return "the folder " + folder + " does not exist, so " + path + " cannot be written";
    // Making a file needs both write and search permission on its folder.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "the folder " + folder + " cannot be written (permission), so " + path +
               " cannot be made";
    return "";
}

}  // namespace cli
