/*
 * Turns the trace-file setting into a full path by placing whatever is not absolute under the
 * platform's home folder, and builds the default path there too.
 */
#include "controller/trace_path.h"

#include "platform/platform.h"

namespace trace_path {

std::string resolve(const std::string& setting, std::string& why)
{
    why.clear();
    if (setting.empty())
        return std::string();
    // Only a lone ~ or one followed by a slash or backslash means home; "~bob" is an ordinary
    // relative name.
    const bool fromHomeSign =
        setting[0] == '~' && (setting.size() == 1 || setting[1] == '/' || setting[1] == '\\');
    if (!fromHomeSign && platform::isAbsolutePath(setting))
        return setting;
    const std::string home = platform::homeFolder();
    if (home.empty()) {
        why = "the system names no home folder to find it in";
        return std::string();
    }
    // Dropping just the ~ keeps the setting's own separator: "~/a.log" with home "/home/u" gives
    // "/home/u/a.log".
    if (fromHomeSign)
        return home + setting.substr(1);
    return home + platform::pathSeparator() + setting;
}

std::string defaultSetting()
{
    const std::string home = platform::homeFolder();
    if (home.empty())
        return DefaultFileName;
    return home + platform::pathSeparator() + DefaultFileName;
}

}  // namespace trace_path
