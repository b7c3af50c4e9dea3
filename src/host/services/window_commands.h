#pragma once

namespace vellumine::host {

class CommandTable;

// plugin:webview|create_webview_window and the window operations that pages may call.
void registerWindowCommands(CommandTable &table);

} // namespace vellumine::host
