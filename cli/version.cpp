/*
 * Builds the version text by trying to load the plug-in in a session of its own. The release line
 * comes first whether or not the load succeeds.
 */
#include "cli/version.h"

#include <sstream>

#ifndef ONSTEP_VERSION
#define ONSTEP_VERSION "unknown"
#endif

namespace cli {

std::string versionText(const GlobalOptions& options, std::ostream& diagnostics,
                        bool& pluginLoaded)
{
    std::ostringstream text;
    text << "onstep-mount " << ONSTEP_VERSION << '\n';
    Session session(options, diagnostics);
    std::string error;
    // The driver is asked for its version only after a successful load; otherwise the error text
    // takes that place.
    pluginLoaded = session.load(error);
    if (pluginLoaded)
        text << "plug-in " << session.plugin() << ", driver version "
             << session.driver().driverInfoVersion();
    else
        text << "plug-in: " << error;
    return text.str();
}

}  // namespace cli
