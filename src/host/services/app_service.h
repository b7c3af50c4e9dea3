#pragma once

#include "host/application_context.h"
#include "host/command_table.h"

namespace vellumine::host::services {

// "plugin:app|name", "plugin:app|version" and "plugin:app|identifier" ({} -> text), from the context.
void registerAppCommands(CommandTable &table, const ApplicationContext &context);

} // namespace vellumine::host::services
