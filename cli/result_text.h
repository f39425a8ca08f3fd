#pragma once
// What a result code means, in the words shown to the user.

#include <string>

namespace cli {

// The meaning of a driver or host-service result code; "unknown result" for
// codes no part of the system produces.
std::string resultText(int code);
// The meaning of `code` as the result of `operation` ("park", "track on"):
// for a refusal of an operation with known reasons, those reasons.
std::string resultText(const std::string& operation, int code);
// The meaning of `code` over a link of kind `connection` ("serial" or
// "network"): the port's codes are worded for the network there.
std::string resultText(const std::string& operation, int code, const std::string& connection);
// Why the controller refused a sync, from the digit of its E1..E9 answer to
// :CM# (the digits of the goto refusals); empty for any other answer.
std::string syncRefusal(const std::string& reply);
// True when resultText knows the code.
bool knownResult(int code);
// "goto: 229 the controller refused the goto: below the horizon"
std::string failureLine(const std::string& operation, int code);
std::string failureLine(const std::string& operation, int code, const std::string& connection);

}  // namespace cli
