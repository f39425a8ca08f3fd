#pragma once
// The sky of every simulator a test starts. Unless a test asks for the
// computer's clock by name, the simulator's local sidereal time starts at a
// fixed hour, so that whether a target is above the horizon never depends on
// the hour the test runs at. At 4.5 h the usual target, RA 05:30 Dec -16:42,
// stands an hour east of the meridian.

#include <string>
#include <vector>

namespace testsky {

inline constexpr const char* kLstHours = "4.5";

enum class Sky {
    Fixed,          // the sidereal time starts at kLstHours (or where the test's --lst says)
    ComputerClock,  // the sky follows the computer's clock: for tests about the clock itself
};

inline bool namesLst(const std::string& word)
{
    return word == "--lst" || word.rfind("--lst=", 0) == 0;
}

inline bool namesLst(const std::vector<std::string>& words)
{
    for (const std::string& word : words)
        if (namesLst(word))
            return true;
    return false;
}

// onstep-sim's arguments with the fixed sky added, unless they give their own.
inline std::vector<std::string> simArguments(std::vector<std::string> args, Sky sky = Sky::Fixed)
{
    if (sky == Sky::Fixed && !namesLst(args))
        args.insert(args.end(), {"--lst", kLstHours});
    return args;
}

// The same for an options text, as --sim-args takes it.
inline std::string simOptions(const std::string& options, Sky sky = Sky::Fixed)
{
    if (sky != Sky::Fixed || options.find("--lst") != std::string::npos)
        return options;
    return options + (options.empty() ? "" : " ") + "--lst " + kLstHours;
}

// onstep-mount's arguments: the simulator it may start gets the fixed sky,
// through the value of their last --sim-args, or a --sim-args of its own put
// first (a later one would take its place). Nothing after "--" is touched.
inline std::vector<std::string> cliArguments(std::vector<std::string> args, Sky sky = Sky::Fixed)
{
    if (sky != Sky::Fixed)
        return args;
    std::size_t last = args.size();
    for (std::size_t i = 0; i < args.size() && args[i] != "--"; ++i) {
        if (args[i] == "--sim-args" && i + 1 < args.size())
            last = i + 1;
        else if (args[i].rfind("--sim-args=", 0) == 0)
            last = i;
    }
    if (last == args.size()) {
        args.insert(args.begin(), {"--sim-args", simOptions("")});
    } else if (args[last].rfind("--sim-args=", 0) == 0) {
        const std::string prefix = "--sim-args=";
        args[last] = prefix + simOptions(args[last].substr(prefix.size()));
    } else {
        args[last] = simOptions(args[last]);
    }
    return args;
}

}  // namespace testsky
