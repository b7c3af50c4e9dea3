#pragma once

namespace vellumine::host {

class CommandTable;

// plugin:event|emit, emit_to, listen, unlisten: pages emitting events to every window or to one.
void registerEventCommands(CommandTable &table);

} // namespace vellumine::host
