#pragma once

#include "host/command_table.h"

namespace vellumine::commands::web {

// Registers `fetch_page_title` (a task on the worker pool; argument `url`).
void registerWebCommands(host::CommandTable &table);

} // namespace vellumine::commands::web
