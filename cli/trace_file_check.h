#pragma once
// Whether the plug-in can write the trace file a TraceFile setting names:
// checked when it is stored, when linking and in `status`, since the plug-in
// itself drops the trace without a word when it cannot open the file.

#include <string>

namespace cli {

// Empty when the file can be written (or made); otherwise why not, e.g.
// "the folder /home/u/mount does not exist".
std::string traceFileProblem(const std::string& setting);
// True when `path` names a folder.
bool isFolder(const std::string& path);

}  // namespace cli
