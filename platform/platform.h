#pragma once
// What the plug-in needs from the operating system beyond the standard
// library: the user's home folder and files named by UTF-8 paths. One source
// file per platform implements it.

#include <cstdio>
#include <string>

namespace platform {

// The user's home folder without a trailing separator; empty when the system
// names none.
std::string homeFolder();

// True for a path that names its file without a current folder.
bool isAbsolutePath(const std::string& path);

// The separator this platform puts between folder and file names.
char pathSeparator();

// Opens a file for appending (created when missing), binary. Null on failure,
// with the system's reason in `why`.
std::FILE* openForAppend(const std::string& path, std::string& why);

// The system's text for an errno value.
std::string errorText(int error);

// Renames `from` to `to`, replacing `to` when it exists; false with the
// system's reason in `why`.
bool replaceFile(const std::string& from, const std::string& to, std::string& why);

}  // namespace platform
