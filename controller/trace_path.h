#pragma once
// Where the TraceFile setting sends the trace: an absolute path as it is; a
// relative one, or one starting with ~, in the user's home folder.

#include <string>

namespace trace_path {

constexpr const char* DefaultFileName = "OnStepMount-trace.log";

// The path a setting names; empty for an empty setting, or empty with the
// reason in `why` when it cannot be resolved.
std::string resolve(const std::string& setting, std::string& why);

// The file DefaultFileName in the home folder.
std::string defaultSetting();

}  // namespace trace_path
