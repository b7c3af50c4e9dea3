#pragma once

namespace vellumine::host {
class CommandTable;
} // namespace vellumine::host

namespace vellumine::commands::plugin {

// get_plugin_catalogue_url (no arguments): the address the plugin store fetches the catalogue from.
void registerCatalogueCommand(host::CommandTable &table);

} // namespace vellumine::commands::plugin
