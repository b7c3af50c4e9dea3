#pragma once

namespace vellumine::host {

class CommandTable;
class GlobalShortcutService;

// plugin:global-shortcut|register {shortcuts: [accelerator, ...]} or {shortcut}, unregister (the
// same arguments) and is_registered {shortcut} -> boolean. Presses reach the registering window as
// the event GlobalShortcutService::kShortcutEvent; frontend/src/host/globalShortcut.ts dispatches
// them to the handlers.
void registerGlobalShortcutCommands(CommandTable &table, GlobalShortcutService &service);

} // namespace vellumine::host
