/*
 * Implements the platform functions on POSIX calls; a failed file operation puts the errno text in
 * why, which success leaves alone.
 */
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/platform.h"

namespace platform {

std::string homeFolder()
{
    std::string home;
    const char* fromEnvironment = std::getenv("HOME");
    if (fromEnvironment && *fromEnvironment) {
        home = fromEnvironment;
    } else {
        // No HOME (a service, a stripped environment): the password database.
        long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
        // sysconf gives -1 when it names no limit, and 16384 bytes serve then. The strings in
        // entry point into this buffer, so pw_dir is copied while it lives.
        std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
        passwd entry {};
        passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
            found->pw_dir)
            home = found->pw_dir;
    }
    // "/home/u//" becomes "/home/u", while "/" alone stays as the root.
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return home;
}

bool isAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

char pathSeparator() { return '/'; }

std::string errorText(int error) { return std::strerror(error); }

std::FILE* openForAppend(const std::string& path, std::string& why)
{
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (!file)
        why = errorText(errno);
    return file;
}

bool replaceFile(const std::string& from, const std::string& to, std::string& why)
{
    // rename() works only within one file system; across two it fails and why tells.
    if (std::rename(from.c_str(), to.c_str()) == 0)
        return true;
    why = errorText(errno);
    return false;
}

}  // namespace platform
