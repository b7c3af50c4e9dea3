#pragma once

namespace vellumine::platform {
class Autostart;
}

namespace vellumine::host {

class CommandTable;

// plugin:autostart|is_enabled, enable, disable, each with {}: the entry that `autostart` describes.
void registerAutostartCommands(CommandTable &table, const platform::Autostart &autostart);

} // namespace vellumine::host
