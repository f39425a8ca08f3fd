#pragma once
// The host's hardware list file, read by its rules: lines starting with "//"
// are comments, every other line is one entry of ten fields, each followed
// by "|". Standard C++ only, so that the plug-in's tests read it on every
// platform.

#include <string>
#include <vector>

namespace hostkit {

struct HardwareListEntry {
    std::string version;       // "2" for this form of the line
    std::string manufacturer;  // what the user picks first in the host's list
    std::string model;         // then this
    std::string comment;
    std::string mapsTo;        // a single space: no built-in driver
    std::string libraryName;   // the library's file name without its extension
    std::string developer;     // left empty
    bool windows = false;
    bool mac = false;
    bool onLinux = false;
};

// The entries of `text`; false with the first bad line's number and fault in `problem`.
// Blank lines are skipped; a line may end in CRLF.
bool parseHardwareList(const std::string& text, std::vector<HardwareListEntry>& entries,
                       std::string& problem);

// The same for the file at `path`; false also when it cannot be read.
bool readHardwareList(const std::string& path, std::vector<HardwareListEntry>& entries,
                      std::string& problem);

}  // namespace hostkit
