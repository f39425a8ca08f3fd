#pragma once
// A folder of its own under /tmp for a test's files (POSIX hosts only: the
// host-side and command-line tests use it, the plug-in's tests do not).

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

// Makes /tmp/<prefix>-XXXXXX afresh and names it in `folder`; false when it cannot.
inline bool makeTempFolder(const std::string& prefix, std::string& folder)
{
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    if (!::mkdtemp(&pattern[0]))
        return false;
    folder = pattern;
    return true;
}

// Removes the folder and everything in it; false when that fails.
inline bool removeTempFolder(const std::string& folder)
{
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return !error;
}
