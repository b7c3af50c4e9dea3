#pragma once

#include "host/command_table.h"
#include "platform/system_control.h"

namespace vellumine::commands::system {

// Registers `check_admin` (on the GUI thread, a boolean), `restart_computer` and `open_folder`
// (argument `path`); the last two are tasks that answer null or an error text.
void registerSystemCommands(host::CommandTable &table, platform::SystemControl &system);

} // namespace vellumine::commands::system
