#pragma once
// The program's commands, one a line; each is defined in the file of its group.

#include "cli/command.h"

namespace cli {

extern const Command PortsCommand;     // ports.cpp
extern const Command InfoCommand;      // status.cpp
extern const Command StatusCommand;    // status.cpp
extern const Command GotoCommand;      // pointing.cpp
extern const Command SyncCommand;      // pointing.cpp
extern const Command AbortCommand;     // pointing.cpp
extern const Command ParkCommand;      // parking.cpp
extern const Command UnparkCommand;    // parking.cpp
extern const Command TrackCommand;     // tracking.cpp
extern const Command MoveCommand;      // motion.cpp
extern const Command DialogCommand;    // dialog.cpp
extern const Command GuideCommand;     // motion.cpp
extern const Command SettingsCommand;  // settings.cpp
extern const Command ControllerCommand;  // controller.cpp
extern const Command TraceCommand;     // trace.cpp
extern const Command ShellCommand;     // shell.cpp
extern const Command PluginCommand;    // plugin.cpp

}  // namespace cli
