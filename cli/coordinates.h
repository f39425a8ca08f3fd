#pragma once
// Coordinates as the user types and reads them.

#include <string>

namespace cli {

// A whole text that is one finite decimal number ("2.5", "-1e3").
bool parseNumber(const std::string& text, double& value);

// "5.5" or "05:30:00" (HH:MM or HH:MM:SS[.s]) -> hours in [0, 24).
bool parseRightAscension(const std::string& text, double& hours, std::string& error);
// "-16.7161" or "-16:42:58" (also with ° ' " or spaces) -> degrees in [-90, 90].
bool parseDeclination(const std::string& text, double& degrees, std::string& error);
// "48.8566,2.3522": latitude, longitude with east positive (the map convention).
bool parseSite(const std::string& text, double& latitude, double& longitudeEast,
               std::string& error);

// HH:MM:SS.s
std::string formatRightAscension(double hours);
// +DD°MM'SS"
std::string formatDeclination(double degrees);

}  // namespace cli
