#pragma once
// Which processor a library is built for, read from its own ELF header, so
// that a plug-in is never put into a host folder of another architecture.

#include <string>

namespace hostkit {

enum class Architecture { Unknown, X86_64, X86, Arm64, Arm32 };

// "x86-64", "64-bit ARM (aarch64)", ...
const char* architectureName(Architecture architecture);

// The architecture of the library at `path`; Unknown with the reason in
// `problem` when it cannot be read or is no ELF library of a known machine.
Architecture libraryArchitecture(const std::string& path, std::string& problem);

// The architecture this program is built for.
Architecture programArchitecture();

}  // namespace hostkit
