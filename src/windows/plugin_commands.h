#pragma once

namespace vellumine::host {
class CommandTable;
} // namespace vellumine::host

namespace vellumine::windows {

class PluginRunner;

// invoke_external_plugin {pluginId, pluginName, cmd, payload}: the plugin's reply text.
void registerPluginCommands(host::CommandTable &table, PluginRunner &runner);

} // namespace vellumine::windows
