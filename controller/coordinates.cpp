#include "controller/OnStep.h"
#include "host/result_codes.h"

// Placeholder until this group is built: answers as a silent controller would.
void OnStep::convertRaToHHMMSSt(double, std::string& text) { text.clear(); }
void OnStep::convertDecDegToDDMMSS_ForDecl(double, std::string& text) { text.clear(); }
void OnStep::convertDecDegToDDMMSS_ForAlt(double, std::string& text) { text.clear(); }
void OnStep::convertDecAzToDDMMSSs(double, std::string& text) { text.clear(); }
void OnStep::convertDecDegToDDMMSS(double, std::string& text, int) { text.clear(); }
int OnStep::convertHHMMSStToRa(std::string, double& ra) { ra = 0; return Result::BadCoordinateText; }
int OnStep::convertDDMMSSToDecDeg(std::string, double& d) { d = 0; return Result::BadCoordinateText; }
int OnStep::parseFields(std::string, std::vector<std::string>&, char) { return 1; }
