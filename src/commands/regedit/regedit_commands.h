#pragma once

#include "host/command_table.h"
#include "platform/registry.h"

namespace vellumine::commands::regedit {

inline constexpr const char *kClipboardKey = "SOFTWARE\\Microsoft\\Clipboard";
inline constexpr const char *kClipboardBackupKey = "SOFTWARE\\Microsoft\\Clipboard-Backup";

// Registers `valid_clipboard_regedit`, `valid_clipboard_backup_regedit`, `backup_clipboard_regedit`
// and `recover_clipboard_regedit`: on the GUI thread, no arguments, each answering a boolean.
void registerRegeditCommands(host::CommandTable &table, platform::Registry &registry);

} // namespace vellumine::commands::regedit
