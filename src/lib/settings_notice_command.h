#pragma once

namespace vellumine::host {
class CommandTable;
class StoreService;
} // namespace vellumine::host

namespace vellumine::lib {

// take_settings_file_notice (no arguments): why settings.json did not load, so the list window can
// tell the user that the settings in use are the defaults. Null when the file loaded, or once a
// page has been told; else {kind, file}:
//   "damaged"   it did not parse and was kept aside as FILE; the settings started anew
//   "tooLarge"  it was larger than the store allows and was kept aside as FILE; the same
//   "leftAlone" FILE is no file the store can use (a folder, a pipe, a device, unreadable): it
//               was left as it is, and changes are not saved
//   "danglingLink" FILE is a link to TARGET, which does not exist ({kind, file, target}): the
//               same
void registerSettingsNoticeCommand(host::CommandTable &table, host::StoreService &stores);

} // namespace vellumine::lib
