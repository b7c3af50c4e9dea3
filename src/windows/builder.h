#pragma once

#include "host/window_options.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

namespace vellumine::host {
class AppHandle;
class CommandTable;
} // namespace vellumine::host

namespace vellumine::windows {

// One key of settings.json, or nothing when absent; throws when the store cannot be opened.
using SettingReader = std::function<std::optional<nlohmann::json>(const std::string &key)>;

// The options of the main window `list`: fixed ones, then skip taskbar, always on top and the
// opening size from the settings (with the native fallbacks for missing or ill-typed keys).
host::WindowOptions mainWindowOptions(const SettingReader &settings);

// Builds the hidden main window; throws with a text starting "Failed to build window".
void buildMainWindow(host::AppHandle &app);

// init_main_window.
void registerWindowBuilderCommands(host::CommandTable &table);

} // namespace vellumine::windows
