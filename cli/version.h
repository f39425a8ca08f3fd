#pragma once
// The text of --version: the release, and the plug-in this run would load
// with the driver version it reports.

#include <ostream>
#include <string>

#include "cli/session.h"

namespace cli {

// `pluginLoaded` is false when the plug-in cannot be loaded; the text then says why.
std::string versionText(const GlobalOptions& options, std::ostream& diagnostics,
                        bool& pluginLoaded);

}  // namespace cli
