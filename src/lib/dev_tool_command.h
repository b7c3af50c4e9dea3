#pragma once

namespace vellumine::host {
class CommandTable;
}

namespace vellumine::lib {

// open_dev_tool {windowName}: the developer tools of the window with that label.
void registerDevToolCommand(host::CommandTable &table);

} // namespace vellumine::lib
