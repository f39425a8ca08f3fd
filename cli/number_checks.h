#pragma once
// Checks of numbers typed as option values, with messages people read easily:
// "not a number: abc", "25 is out of range: hours from -12 to 14".

#include <string>

#include <CLI/CLI.hpp>

namespace cli {

// A decimal number from `low` to `high` inclusive; `unit` names what it counts ("hours").
CLI::Validator numberFrom(double low, double high, const std::string& unit);
// A whole number from `low` to `high` inclusive.
CLI::Validator integerFrom(long low, long high, const std::string& unit);
// "0.1", "86400", "-12": the shortest text of a limit.
std::string limitText(double value);

}  // namespace cli
