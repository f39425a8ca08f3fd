#pragma once
// The one reader of decimal numbers in controller replies (coordinate fields,
// limits). It depends on neither the process locale nor the C++ runtime's
// number conversions, so the plug-in loads on systems whose runtime is older
// than the one it was built with.

#include <string_view>

// Reads the decimal number `text` begins with: white space (space, tab, line
// feed, carriage return, vertical tab, form feed) is skipped, then an optional
// sign, digits with an optional fraction ("5", "5.", ".5") and an optional
// exponent that counts only when digits follow it ("1e" reads as 1); whatever
// follows the number is ignored. The value is the double nearest to the
// decimal value (ties to even); a magnitude below the smallest double reads
// as zero of the number's sign. False, with `value` untouched, when the text
// begins with no such number (empty, "abc", "-", ".", "inf", "nan") or the
// number is beyond the largest double.
bool readDecimalNumber(std::string_view text, double& value);
