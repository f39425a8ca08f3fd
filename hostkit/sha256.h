#pragma once
// SHA-256 of a file, in the hexadecimal form sha256sum prints, so that an
// installed copy can be compared with ours and the user can check it too.

#include <string>

namespace hostkit {

std::string sha256Hex(const std::string& bytes);
// Empty when the file cannot be read.
std::string fileSha256Hex(const std::string& path);

}  // namespace hostkit
