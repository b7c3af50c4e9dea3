#pragma once

#include "host/app_folders.h"
#include "host/command_table.h"

namespace vellumine::host::services {

// The path commands "plugin:path|...", with "/" as the separator:
//   resolve_directory {directory: BaseDirectory number, path?}  the folder (PATH joined below it)
//   join, resolve {paths: [text]}; normalize, dirname, extname, is_absolute {path}; basename {path, ext?}
// Answers texts (is_absolute a boolean); see path_text.h for each operation.
void registerPathCommands(CommandTable &table, const AppFolders &folders);

} // namespace vellumine::host::services
