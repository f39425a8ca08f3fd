#include "controller/OnStep.h"
#include "host/result_codes.h"

// Placeholder until this group is built: answers as a silent controller would.
int OnStep::setSiteData(double, double, double) { return Result::CommandFailed; }
int OnStep::setSiteLongitude(std::string) { return Result::CommandFailed; }
int OnStep::setSiteLatitude(std::string) { return Result::CommandFailed; }
int OnStep::setSiteTimezone(std::string) { return Result::CommandFailed; }
int OnStep::syncDate() { return Result::CommandFailed; }
int OnStep::syncTime() { return Result::CommandFailed; }
int OnStep::getLocalDate(std::string&) { return Result::CommandFailed; }
int OnStep::getLocalTime(std::string&) { return Result::CommandFailed; }
int OnStep::getSiteLongitude(std::string&) { return Result::CommandFailed; }
int OnStep::getSiteLatitude(std::string&) { return Result::CommandFailed; }
int OnStep::getSiteTZ(std::string&) { return Result::CommandFailed; }
int OnStep::getSiteData(std::string&, std::string&, std::string&) { return Result::CommandFailed; }
