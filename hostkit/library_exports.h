#pragma once
// The functions a library offers to the program that loads it, read from the
// dynamic symbol table of its ELF file, so that a library of any processor
// can be told to be a plug-in or not without loading it.

#include <set>
#include <string>

namespace hostkit {

// The names the library at `path` defines in its dynamic symbol table with
// global or weak binding and default or protected visibility. False with the
// reason in `problem` when the file cannot be read, is no 32- or 64-bit
// little-endian ELF file, or has no dynamic symbol table.
bool libraryExports(const std::string& path, std::set<std::string>& names, std::string& problem);

}  // namespace hostkit
