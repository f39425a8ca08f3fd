#pragma once
// What a result code means, in the words shown to the user.

#include <string>

namespace cli {

// The meaning of a driver or host-service result code; "unknown result" for
// codes no part of the system produces.
std::string resultText(int code);
// True when resultText knows the code.
bool knownResult(int code);
// "goto: 229 the controller refused the goto: below the horizon"
std::string failureLine(const std::string& operation, int code);

}  // namespace cli
