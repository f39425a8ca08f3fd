/*
 * Builds the table from which a CommandSet fills its parser.
 */
#include "cli/commands/commands.h"

namespace cli {

// The vector is made at the first call, not during static initialization, so the order in which
// the files defining the constants are initialized does not matter.
const std::vector<Command>& allCommands()
{
    // In the order the help lists them.
    static const std::vector<Command> commands {
        PortsCommand,
        InfoCommand,
        StatusCommand,
        GotoCommand,
        SyncCommand,
        AbortCommand,
        ParkCommand,
        UnparkCommand,
        TrackCommand,
        MoveCommand,
        DialogCommand,
        GuideCommand,
        SettingsCommand,
        ControllerCommand,
        TraceCommand,
        ShellCommand,
        PluginCommand,
    };
    return commands;
}

}  // namespace cli
