#pragma once

namespace vellumine::host {
class CommandTable;
class StoreService;
} // namespace vellumine::host

namespace vellumine::lib {

// take_damaged_settings_file (no arguments): the path settings.json was kept aside under because it
// did not load, so the list window can tell the user the settings were reset. Answered once; null
// when the file loaded, or once a page has been told.
void registerSettingsResetCommand(host::CommandTable &table, host::StoreService &stores);

} // namespace vellumine::lib
