#pragma once

namespace vellumine::host {
class CommandTable;
}

namespace vellumine::tray {

class Tray;

// hide_win_msg (synchronous, no arguments, answers null). TRAY must outlive the table.
void registerTrayCommands(host::CommandTable &table, Tray &tray);

} // namespace vellumine::tray
