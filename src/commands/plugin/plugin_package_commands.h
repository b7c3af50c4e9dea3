#pragma once

#include "utils/plugin_folder.h"

namespace vellumine::host {
class CommandTable;
} // namespace vellumine::host

namespace vellumine::commands::plugin {

// read_plugin_package {path}: the package's manifest entry (see findPackageManifest).
// install_plugin_package {pluginId, path} or {pluginId, data (base64 of the package)}: null once
// the package is installed as the plugin folder's PLUGIN_ID (see installPluginPackage).
void registerPluginPackageCommands(host::CommandTable &table, utils::PluginPathReader pluginPath);

} // namespace vellumine::commands::plugin
