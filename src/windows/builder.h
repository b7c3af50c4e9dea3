#pragma once

#include "host/window_options.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace vellumine::host {
class AppHandle;
class CommandTable;
} // namespace vellumine::host

namespace vellumine::windows {

// One setting of settings.json as the pages read it (host::readSetting); throws when the store
// cannot be opened.
using SettingReader = std::function<nlohmann::json(const std::string &key)>;

// The options of the main window `list`: fixed ones, then skip taskbar, always on top and the
// opening size from the settings, as the settings window shows them.
host::WindowOptions mainWindowOptions(const SettingReader &settings);

// Builds the hidden main window; throws with a text starting "Failed to build window".
void buildMainWindow(host::AppHandle &app);

// init_main_window.
void registerWindowBuilderCommands(host::CommandTable &table);

} // namespace vellumine::windows
