#pragma once
// What the controller says about itself when it stops or refuses, read
// through the plug-in's own interface for it, and put in the user's words.

#include <string>

#include "driver/controller_state_interface.h"

namespace cli {

class Session;

// Reads `parts` (ControllerStateAbi flags). Nothing is read, and every part is
// marked unread, without that interface or a link.
ControllerStateReading readControllerState(Session& s, int parts);

// The controller's own causes of a refusal: the reason it gives for the last
// command, its error state, and whether its date was ever set.
struct StatedCause {
    int reason = 0;           // :GE#'s code; 0 when it gives none
    std::string reasonWords;  // its words
    int error = -1;           // the error state; -1 when not read
    bool dateKnown = false;
    bool dateUnset = false;
};

StatedCause statedCause(const ControllerStateReading& reading);

// Whether `code` is a refusal that the controller may explain.
bool explainable(int code);

// The words of a refusal of `operation` with result `code`, from what the
// controller states; empty when it states nothing and the usual words hold.
// `plain` replaces the refusal's own words without its guesses.
std::string refusalWords(const std::string& operation, int code, const StatedCause& cause,
                         const std::string& plain = "");

// The cause of a refusal as the controller states it, asked right after the
// refused command; empty when it states none.
std::string askRefusalWords(Session& s, const std::string& operation, int code);

// The controller's error state when it is a limit, in which it ignores every
// motion; empty otherwise. Costs one status read.
std::string limitStop(Session& s);

}  // namespace cli
